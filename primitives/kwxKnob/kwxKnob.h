// The rotary control: a rotor picture turned through about 270 degrees with the value, with shadow, overlay and a
// handle on its circle; dragged vertically through a 10 ms timer with weight, fine mode, snapping and a glide to
// the default. Base of the film-strip controls. GUI thread only.
#pragma once

#include "kwxControl/kwxControl.h"
#include "kwxControl/kwxControlXmlHandler.h"

#include <wx/timer.h>

class kwxKnob : public kwxControl {
public:
    static constexpr int kTimerId = 100;
    static constexpr int kTickMs = 10;
    static constexpr int kNoSnappedInteger = 268435455;

    kwxKnob();
    kwxKnob(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
            const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
            const wxString& name = "control");
    ~kwxKnob() override;

    void OnLDownControl(wxMouseEvent& event) override;
    void OnLUpControl(wxMouseEvent& event) override;
    void OnDragControl(wxMouseEvent&) override {}
    void OnDoubleClickControl(wxMouseEvent& event) override;
    void OnApplyHslModifiers() override;
    bool OnLoadBitmaps() override;
    bool OnDoComposeBitmap() override;
    void sendValueEvent() override;

    // One movement step with the pointer's screen position and the Shift key (the timer's tick).
    void trackMouse(const wxPoint& screen, bool shift);
    void OnTimer(wxTimerEvent& event);
    // The shown position (whole numbers while snapping) and its angle in radians.
    float shownPosition() const;
    float angle() const { return positionToAngle(shownPosition()); }
    // The handle's centre on the face for the current value.
    wxRealPoint handleCentre() const;
    // XRC "MOVEMENT_WEIGHT": 1.2 x the given weight, limited to 0..1.05.
    void setMovementWeight(float given);

    boost::shared_ptr<kwxBitmap> backImage, rotorImage, overlayImage, rotorShadowImage, handleMinImage,
        handleMaxImage;
    int lastSnappedInteger = kNoSnappedInteger;
    wxTimer motionTimer;
    float velocity = 0.0f;
    bool gliding = false;
    float glideTarget = 0.0f;
    int lastMouseY = 0;
    bool missingReported = false;

protected:
    void startMotionTimer();
    int snappedInteger() const;
    void postValue(float value);

private:
    void init();

    wxDECLARE_DYNAMIC_CLASS(kwxKnob);
    wxDECLARE_EVENT_TABLE();
};

class kwxKnobXmlHandler : public kwxControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "kwxKnob"); }

protected:
    // The knob's properties in their order (the film strips' handlers share most of them).
    void applyKnobProperties(kwxKnob* knob);

private:
    wxDECLARE_DYNAMIC_CLASS(kwxKnobXmlHandler);
};
