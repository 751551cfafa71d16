// The tuner's face in the rack: a needle meter over +-50 cents and a strobe whose bars drift with the deviation,
// both with the note's name, drawn ten times a second from the module's analysis; the reference pitch of A, the
// silence switch and the noise button.
#pragma once

#include "kwxModulePanel.h"

#include <wx/timer.h>

class kwxBitmap;
class kwxControl;
class kwxFontBunch;
class kwxPushButton;
class kwxStaticBitmap;

class utl_tuner_gui : public kwxModulePanel {
public:
    static constexpr int kTimerId = 99;
    static constexpr int kActiveTickMs = 100;
    static constexpr int kIdleTickMs = 1000;

    utl_tuner_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position);
    ~utl_tuner_gui() override;

    int getButtonMask() override { return 43; } // enable, load and save
    wxString getBackgroundFileName() override { return "utl_tuner_background.jpg"; }
    bool OnCreatePanelAndControls() override;
    void OnReflectGUI() override;
    int getLearnParameter(kwxControl* pControl) override;

    // One tick: both displays from the module's note, deviation and clarity.
    void OnTimer(wxTimerEvent& event);

    // What tests read.
    wxTimer* getTimer() const { return m_pTimer; }
    int lastInterval() const { return m_iLastInterval; }
    float strobePhase() const { return m_fStrobePhase; }
    float needleCents() const { return m_fNeedleCents; }
    float lastNeedleOpacity() const { return m_fLastNeedleOpacity; }
    bool needleNameShown() const { return m_bNeedleName; }
    bool strobeNameShown() const { return m_bStrobeName; }
    wxColour barColour() const { return m_barColour; }
    wxString lastName() const { return m_lastName; }
    kwxStaticBitmap* getGraph() const { return m_pGraph; }
    kwxStaticBitmap* getStrobe() const { return m_pStrobe; }
    const kwxBitmap* getGraphBackground() const { return m_pGraphBackground; }

private:
    void OnReferenceChanged(wxScrollEvent& event);
    void OnSilence(wxCommandEvent& event);
    void OnNoise(wxCommandEvent& event);
    void restart(int iMilliseconds);
    bool isModuleActive();
    void drawScale();
    void drawNeedle(int note, float cents, float clarity, float jump);
    void drawStrobe(int note, float cents, float clarity, float jump);
    wxString noteName(int note);
    void wrapPhase();

    wxTimer* m_pTimer = nullptr;
    kwxStaticBitmap* m_pGraph = nullptr;
    kwxStaticBitmap* m_pStrobe = nullptr;
    kwxBitmap* m_pGraphBackground = nullptr;
    kwxBitmap* m_pStrobeBackground = nullptr;
    kwxFontBunch* m_pFonts = nullptr;
    kwxControl* m_pReference = nullptr;
    kwxPushButton* m_pSilence = nullptr;
    kwxPushButton* m_pNoise = nullptr;
    int m_iLastNote = -1;
    float m_fLastCents = 0.0f;
    float m_fStrobeCents = 0.0f;
    float m_fLastClarity = 0.0f;
    float m_fStrobeClarity = 0.0f;
    float m_fStrobePhase = 0.0f;
    float m_fNeedleCents = 0.0f;
    // the last tick's drawing, for tests
    int m_iLastInterval = 0;
    float m_fLastNeedleOpacity = 0.0f;
    bool m_bNeedleName = false;
    bool m_bStrobeName = false;
    wxColour m_barColour;
    wxString m_lastName;

    wxDECLARE_EVENT_TABLE();
};

// Test seam: false keeps the panels' timers stopped, so a test calls the ticks itself.
void kwxSetTunerTimerRunning(bool bRunning);
