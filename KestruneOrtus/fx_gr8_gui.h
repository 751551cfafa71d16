// The graphic equaliser's face in the rack: per band a gain fader whose tip reads the gain and the band's
// frequency, a reset button and a Tweak button that opens the band's filter editor. GUI thread.
#pragma once

#include "fx_gr8.h"
#include "kwxModulePanel.h"

class TweakModuleGenfilter;
class kwxControl;
class kwxPushButton;

class fx_gr8_gui : public kwxModulePanel {
public:
    fx_gr8_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position);

    wxString getBackgroundFileName() override { return "fx_gr8_background.jpg"; }
    bool OnCreatePanelAndControls() override;
    void OnReflectGUI() override;
    int getLearnParameter(kwxControl* pControl) override;
    // Also unbinds and closes an open filter editor, whose band goes with the module.
    void destroyFromModule() override;

    // The tip of a band's fader: "3.5 dB (1000 Hz)".
    static wxString tipText(float fGainDB, float fFrequencyHz);

private:
    void OnScrollGain(wxScrollEvent& event);
    void OnButtonReset(wxCommandEvent& event);
    void OnButtonTweak(wxCommandEvent& event);
    // The band whose control has this id, -1 for none.
    int bandOf(const int (&ids)[FX_GR8_BANDS], int id) const;
    void showBand(int k);
    void openFilterEditor(int k);

    int m_gainIds[FX_GR8_BANDS] = {};
    int m_resetIds[FX_GR8_BANDS] = {};
    int m_tweakIds[FX_GR8_BANDS] = {};
    kwxControl* m_pGains[FX_GR8_BANDS] = {};
    kwxPushButton* m_pResets[FX_GR8_BANDS] = {};
    kwxPushButton* m_pTweaks[FX_GR8_BANDS] = {};
    // The open filter editor; set and cleared under the engine lock.
    TweakModuleGenfilter* m_pOpenEditor = nullptr;

    wxDECLARE_EVENT_TABLE();
};
