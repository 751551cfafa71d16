// The level tool's face in the rack: left and right output meters refreshed ten times a second, the output
// level knob, and a learn button that for five seconds sets the level bringing the loudest input peak to 0 dB.
#pragma once

#include "kwxModulePanel.h"

#include <wx/timer.h>

class kwxControl;
class kwxPushButton;

class utl_levels_gui : public kwxModulePanel {
public:
    static constexpr int kTimerId = 100;
    static constexpr int kTickMs = 100;
    static constexpr int kLearnTicks = 50;

    utl_levels_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position);
    ~utl_levels_gui() override;

    int getButtonMask() override { return 40; } // the enable button only
    wxString getBackgroundFileName() override { return "utl_levels_background.jpg"; }
    bool OnCreatePanelAndControls() override;
    void OnReflectGUI() override;
    int getLearnParameter(kwxControl* pControl) override;

    // One timer step: the meters, and while learning the learned level.
    void OnTimer(wxTimerEvent& event);
    bool isLearning() const { return m_iLearnCountdown > 0; }
    wxTimer* getTimer() const { return m_pTimer; }

private:
    void OnLevelChanged(wxScrollEvent& event);
    void OnLearn(wxCommandEvent& event);
    void showMeter(int iStockIndex, kwxControl* pMeter);
    void learnStep();
    void stopLearning();

    kwxControl* m_pLeft = nullptr;
    kwxControl* m_pRight = nullptr;
    kwxControl* m_pLevel = nullptr;
    wxTimer* m_pTimer = nullptr;
    int m_iLearnCountdown = -1;
    kwxPushButton* m_pLearn = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Test seam: false keeps the panels' timers unstarted, so a test calls the ticks itself.
void kwxSetLevelsTimerRunning(bool bRunning);
