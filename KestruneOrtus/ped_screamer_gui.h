// The overdrive pedal's face in the rack: drive, tone, level, bass, mid and mix knobs and the germanium switch,
// each showing and setting one stock parameter of the module.
#pragma once

#include "kwxModulePanel.h"

class kwxControl;
class kwxPushButton;

class ped_screamer_gui : public kwxModulePanel {
public:
    ped_screamer_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                     const wxPoint& position);

    wxString getBackgroundFileName() override { return "ped_screamer_background.jpg"; }
    bool OnCreatePanelAndControls() override;
    void OnReflectGUI() override;

private:
    void OnScrollDrive(wxScrollEvent& event);
    void OnScrollTone(wxScrollEvent& event);
    void OnScrollVolume(wxScrollEvent& event);
    void OnButtonGermanium(wxCommandEvent& event);
    void OnScrollBass(wxScrollEvent& event);
    void OnScrollMid(wxScrollEvent& event);
    void OnScrollMix(wxScrollEvent& event);
    void sendKnob(int iStockIndex, kwxControl* pKnob);
    void showKnob(int iStockIndex, kwxControl* pKnob);

    kwxControl* m_pDrive = nullptr;
    kwxControl* m_pTone = nullptr;
    kwxControl* m_pVolume = nullptr;
    kwxPushButton* m_pGermanium = nullptr;
    kwxControl* m_pBass = nullptr;
    kwxControl* m_pMid = nullptr;
    kwxControl* m_pMix = nullptr;

    wxDECLARE_EVENT_TABLE();
};
