// The multi-tap delay's face in the rack: delay time with a tip in milliseconds and beats per minute, tap levels,
// feedback, mix and depth knobs and a tap-tempo button. delay2_gui is the two-tap delay's face (taps 2 and 3 gone).
#pragma once

#include "kwxBoundPanel.h"

class kwxControl;
class kwxPushButton;

class delay_gui : public kwxBoundPanel {
public:
    delay_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position);

    bool OnCreatePanelAndControls() override;
    void OnReflectGUI() override;
    int getLearnParameter(kwxControl* pControl) override;

    // The delay knob's tip for a delay of fDelayMs.
    static wxString delayTip(float fDelayMs);

private:
    void OnDelayChanged(wxScrollEvent& event);
    void OnTapTempo(wxCommandEvent& event);
    void dropTwoTaps();

    kwxControl* m_pDelay = nullptr;
    kwxPushButton* m_pTap = nullptr;
};

class delay2_gui : public delay_gui {
public:
    using delay_gui::delay_gui;
    wxString getBackgroundFileName() override { return "delay2_background.jpg"; }
};
