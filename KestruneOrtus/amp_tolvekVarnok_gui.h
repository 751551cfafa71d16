// The three-channel amplifier's face in the rack: channel buttons and selector, two gain knobs captioned by
// channel, master, tone and output knobs; one set of knobs shows and sets whichever channel the module has.
#pragma once

#include "kwxModulePanel.h"

class kwxControl;
class kwxFilmStripControl;

class amp_tolvekVarnok_gui : public kwxModulePanel {
public:
    amp_tolvekVarnok_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                         const wxPoint& position);

    wxString getBackgroundFileName() override { return "amp_tolvekVarnok_background.jpg"; }
    bool OnCreatePanelAndControls() override;
    void OnReflectGUI() override;
    // The base's enabling, then the channel's: Clean has no second gain.
    void doEnableDisableAllControls() override;
    void getButtonGroupPosition(int* x, int* y) override;
    // Every control names its stock id without sending anything; the selector the channel it stands at.
    int getLearnParameter(kwxControl* pControl) override;

private:
    enum class Channel { None, Clean, Crunch, Ultra };

    void OnScrollFirstGain(wxScrollEvent& event);
    void OnScrollSecondGain(wxScrollEvent& event);
    void OnScrollMaster(wxScrollEvent& event);
    void OnScrollBass(wxScrollEvent& event);
    void OnScrollMid(wxScrollEvent& event);
    void OnScrollTreble(wxScrollEvent& event);
    void OnSelectUltra(wxCommandEvent& event);
    void OnSelectCrunch(wxCommandEvent& event);
    void OnSelectClean(wxCommandEvent& event);
    void OnScrollChannel(wxScrollEvent& event);
    void OnScrollOutputAdjust(wxScrollEvent& event);

    // Reflect steps.
    Channel readChannel();
    void placeSelector(Channel channel);
    void showKnob(int iStockIndex, kwxControl* pKnob);
    void showCaptions(Channel channel);
    void showChannelLights(Channel channel);
    void showCaption(const char* xrcName, kwxControl* pStrip, const wxString& text);
    void showEnabling(Channel channel);
    static void enableControl(kwxControl* pControl, bool bEnable);

    void sendKnob(int iStockIndex, kwxControl* pKnob);
    void selectChannel(int iStockIndex);
    static int channelStockIndex(int iPosition);
    bool isModuleActive();

    kwxControl* m_pOutputAdjust = nullptr;
    kwxControl* m_pFirstGain = nullptr;
    kwxControl* m_pSecondGain = nullptr;
    kwxControl* m_pMaster = nullptr;
    kwxControl* m_pBass = nullptr;
    kwxControl* m_pMid = nullptr;
    kwxControl* m_pTreble = nullptr;
    kwxControl* m_pChannel = nullptr;

    wxDECLARE_EVENT_TABLE();
};
