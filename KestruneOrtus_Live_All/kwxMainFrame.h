// The standalone program's main window: menus around the engine's editor, the start-up systems check, the
// CPU load in the title, and the life cycle of the audio stream and MIDI input it owns. GUI thread only.
#pragma once

#include "kwxLiveLineSink.h"
#include "kwxLiveModalStack.h"

#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>

class kwxFormatWrapper;
class kwxLiveAudio;
class kwxLiveMidi;
class kwxPortAudio;
class kwxPortMidi;
class kwxPref;

// Set by the SIGINT and SIGTERM handler; the CPU display timer reads it and closes the window.
void kwxRequestMainFrameClose();
bool kwxMainFrameCloseRequested();
void kwxResetMainFrameCloseRequest();

class mainFrame : public wxFrame, public kwxLiveLineSink {
public:
    static constexpr int kMidiTimerId = 100;
    static constexpr int kStartAudioTimerId = 101;
    static constexpr int kShowFrameTimerId = 102;
    static constexpr int kCpuTimerId = 103;
    static constexpr int kStartAudioDelayMs = 2500;
    static constexpr int kShowFrameDelayMs = 2000;
    static constexpr int kCpuIntervalMs = 250;

    mainFrame(const wxString& title, kwxFormatWrapper* pWrapper, std::unique_ptr<kwxPortAudio> audioLibrary,
              std::unique_ptr<kwxPortMidi> midiLibrary, kwxPref* pPref);
    ~mainFrame() override;

    // Progress lines go to the start-up splash while it exists.
    void addLine(const std::string& line) override;
    void replaceLastLine(const std::string& line) override;

    kwxLiveAudio& audio() { return *m_pAudio; }
    kwxLiveMidi& midi() { return *m_pMidi; }
    // The CPU display step as the 250 ms timer runs it (tests call it directly).
    void updateCpuLoad();
    // The audio start as the 2500 ms timer runs it.
    void startAudioAndMidi();
    bool isStartAudioPending() const { return m_pStartAudioTimer != nullptr; }

    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnCustomMenu(wxCommandEvent& event);
    void OnAudioDevices(wxCommandEvent& event);
    void OnMidiDevices(wxCommandEvent& event);
    void OnMidiMap(wxCommandEvent& event);
    void OnSaveSnapshots(wxCommandEvent& event);
    void OnUserguide(wxCommandEvent& event);
    void OnWebsite(wxCommandEvent& event);
    void OnTimerStartAudio(wxTimerEvent& event);
    void OnTimerShowFrame(wxTimerEvent& event);
    void OnTimerCpuLoad(wxTimerEvent& event);

private:
    void buildMenus();
    void bindHandlers();
    void startTimers();
    void runSystemsCheck();
    void openSplash(int iAudioVersion);
    // A close asked for by a signal: the live preset first, then the open dialogs innermost out, then the window.
    void closeOnRequest();
    void keepLivePreset();

    kwxFormatWrapper* m_pWrapper;
    kwxPref* m_pPref;
    std::unique_ptr<kwxLiveAudio> m_pAudio;
    std::unique_ptr<kwxLiveMidi> m_pMidi;
    std::unique_ptr<wxTimer> m_pStartAudioTimer;
    std::unique_ptr<wxTimer> m_pShowFrameTimer;
    wxTimer m_cpuTimer;
    wxString m_sTitle;
    kwxLiveModalStack m_modalStack;
    bool m_bClosing = false; // a requested close is ending the dialogs; the live preset is kept
};

// The integer identifiers of the named commands (shared with skin controls of the same name).
int kwxLiveCommandId(const char* pName);

// Opens a file in the system's viewer for its type, or a web address in the browser, without a shell; answers
// whether something opened. Tests put their own in place; an empty function restores the toolkit's.
using kwxLiveLauncher = std::function<bool(const std::string& target, bool bWebAddress)>;
void kwxSetLiveLauncher(kwxLiveLauncher launcher);
