// The skinned two-state button: toggle or momentary, radio groups among the buttons of one parent, a bound bool,
// a click event to the parent for every press, an optional dotted hover square. Panels and dialogs; GUI thread.
#pragma once

#include "kwxControl/kwxControl.h"
#include "kwxControl/kwxControlXmlHandler.h"

class kwxPushButton : public kwxControl {
public:
    kwxPushButton() = default;
    kwxPushButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                  const wxString& name = "control");
    ~kwxPushButton() override;

    // Sets the state from the program: silently, or as a click (event and gestures as a user's click).
    void setState(bool on, bool asClick);
    void setStatePointer(bool* variable);
    void switchOffGroup();
    void makeFacesFromOffImage(const kwxBitmap* off);
    void sendValueEvent() override;

    void OnDrawOverlay(wxDC& dc) override;
    void OnLostFocusControl(wxFocusEvent& event) override;
    void OnLDownControl(wxMouseEvent& event) override;
    void OnLUpControl(wxMouseEvent& event) override;
    void OnDragControl(wxMouseEvent& event) override;
    void OnDoubleClickControl(wxMouseEvent& event) override;
    void OnLeaveControl(wxMouseEvent& event) override;
    void OnApplyHslModifiers() override;
    bool OnLoadBitmaps() override;
    bool OnReleaseBitmaps() override;
    bool OnDoComposeBitmap() override;

    kwxBitmap* onBitmap = nullptr;
    kwxBitmap* offBitmap = nullptr;
    int group = 0;
    bool state = false;
    bool sticky = true;
    bool hoveringSquare = false;
    bool overlaySuppressed = false;
    bool* boundState = nullptr;

protected:
    void freeImages();
    void takeState(bool on);
    // Inverts the face's pixels on the dotted outline (drawn in our own buffer: GTK's cairo has no XOR).
    void drawHoverSquare(wxDC& dc);

private:
    wxDECLARE_DYNAMIC_CLASS(kwxPushButton);
};

class kwxPushButtonXmlHandler : public kwxControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "kwxPushButton"); }

protected:
    // The push button's properties, in their order (the perspective button's handler reads them too).
    void applyButtonProperties(kwxPushButton* button);

private:
    wxDECLARE_DYNAMIC_CLASS(kwxPushButtonXmlHandler);
};
