// The compressor pedal's face in the rack: compression, threshold, attack and level knobs, and a bar that a
// timer keeps showing the module's current gain reduction, 0 to 24 dB.
#pragma once

#include "kwxModulePanel.h"

#include <wx/timer.h>

class kwxControl;

class compressor_simple_gui : public kwxModulePanel {
public:
    static constexpr int kTimerId = 100;
    static constexpr int kFirstTickMs = 50;
    static constexpr int kTickMs = 100;
    static constexpr float kFullScaleDB = 24.0f; // the reduction the full bar shows

    compressor_simple_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                          const wxPoint& position);
    ~compressor_simple_gui() override;

    wxString getBackgroundFileName() override { return "comp_simple_background.jpg"; }
    bool OnCreatePanelAndControls() override;
    void OnReflectGUI() override;

    // The bar's value for a reduction of fReductionDB: -r / 24 within 0..1 (NaN shows nothing), 0 while the
    // module does not process.
    static float barValue(float fReductionDB, bool bActive);
    kwxControl* getBar() const { return m_pBar; }

    void OnTimer(wxTimerEvent& event);

private:
    void OnScrollCompression(wxScrollEvent& event);
    void OnScrollThreshold(wxScrollEvent& event);
    void OnScrollAttack(wxScrollEvent& event);
    void OnScrollVolume(wxScrollEvent& event);
    void sendKnob(int iStockIndex, kwxControl* pKnob);
    void showKnob(int iStockIndex, kwxControl* pKnob);
    void startTimer(int iMilliseconds);
    void updateBar();
    bool isModuleActive();

    wxTimer* m_pTimer = nullptr;
    kwxControl* m_pBar = nullptr;
    bool m_bUpdating = false;
    kwxControl* m_pCompression = nullptr;
    kwxControl* m_pThreshold = nullptr;
    kwxControl* m_pAttack = nullptr;
    kwxControl* m_pVolume = nullptr;

    wxDECLARE_EVENT_TABLE();
};
