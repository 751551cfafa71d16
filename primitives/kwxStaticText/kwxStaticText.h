// A line of text drawn over the panel background at twice the size and halved (smooth edges); optionally
// clickable through an additional id and framed while hovered. Labels of the skins, dialogs and chooser.
#pragma once

#include "kwxControl/kwxControl.h"
#include "kwxControl/kwxControlXmlHandler.h"

class kwxStaticText : public kwxControl {
public:
    kwxStaticText() = default;
    kwxStaticText(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                  const wxString& name = "control");

    void setLabel(const wxString& label);
    void setAdditionalID(const wxString& name);
    void setAdditionalIDInt(int id);
    void setHoverFrame(bool on) { hoverFrame = on; }
    // Makes the text the caption of the sibling named: a click presses that control, and the text dims with it.
    void setCaptionFor(const wxString& name);
    int captionedControlId() const override { return captionForId; }
    void setTextOffset(int x, int y);

    bool OnDoComposeBitmap() override;
    void OnDrawOverlay(wxDC& dc) override;
    void OnLDownControl(wxMouseEvent& event) override;
    void OnDragControl(wxMouseEvent& event) override;
    void OnLostFocusControl(wxFocusEvent& event) override;
    void OnLeaveControl(wxMouseEvent& event) override;

    // The font height the fitting chose at the last composition (tests read it).
    int fittedFontHeight = 0;

    wxString text;
    int additionalId = -1;
    int captionForId = wxID_NONE;
    bool namedId = false; // additionalId came from an XRC name (such ids may be negative here)
    bool hoverFrame = false;
    bool hoverFrameSuppressed = false;
    int textOffsetX = 0, textOffsetY = 0;

private:
    wxDECLARE_DYNAMIC_CLASS(kwxStaticText);
};

// One picture file shown over the background (module logos, tweak pictures).
class kwxStaticBitmap : public kwxControl {
public:
    kwxStaticBitmap() = default;
    kwxStaticBitmap(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "control");
    ~kwxStaticBitmap() override;

    // Loads the picture (relative to the data folder) into a control that holds none; answers whether the
    // control now shows a picture (a missing file's 1 x 1 stand-in counts as none).
    bool setBitmapFile(const wxString& path);

    bool OnLoadBitmaps() override;
    bool OnReleaseBitmaps() override;
    void OnApplyHslModifiers() override;
    bool OnDoComposeBitmap() override;

    kwxBitmap* image = nullptr;
    bool imageFromFile = false;

private:
    wxDECLARE_DYNAMIC_CLASS(kwxStaticBitmap);
};

class kwxStaticTextXmlHandler : public kwxControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "kwxStaticText"); }

private:
    wxDECLARE_DYNAMIC_CLASS(kwxStaticTextXmlHandler);
};

class kwxStaticBitmapXmlHandler : public kwxControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "kwxStaticBitmap"); }

private:
    wxDECLARE_DYNAMIC_CLASS(kwxStaticBitmapXmlHandler);
};
