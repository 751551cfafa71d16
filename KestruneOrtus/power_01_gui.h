// The generic power amp's face in the rack: the drive and output level knobs, each showing and setting one
// stock parameter of the module.
#pragma once

#include "kwxModulePanel.h"

class kwxControl;

class power_01_gui : public kwxModulePanel {
public:
    power_01_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position);

    wxString getBackgroundFileName() override { return "power_01_background.jpg"; }
    bool OnCreatePanelAndControls() override;
    void OnReflectGUI() override;
    // Each knob names its stock id without sending anything.
    int getLearnParameter(kwxControl* pControl) override;

private:
    void OnScrollDrive(wxScrollEvent& event);
    void OnScrollOutputAdjust(wxScrollEvent& event);
    void sendKnob(int iStockIndex, kwxControl* pKnob);
    void showKnob(int iStockIndex, kwxControl* pKnob);

    kwxControl* m_pDrive = nullptr;
    kwxControl* m_pOutputAdjust = nullptr;

    wxDECLARE_EVENT_TABLE();
};
