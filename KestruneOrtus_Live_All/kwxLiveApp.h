// The standalone program's application: owns the format wrapper (and through it the engine) and the
// preferences; its start-up and exit steps are free functions so tests can run them in their own application.
#pragma once

#include "kwxFormatWrapper.h"
#include "kwxPref/kwxPref.h"

#include <wx/app.h>

#include <memory>
#include <string>

class mainFrame;
class kwxPortAudio;
class kwxPortMidi;

// Start-up: engine, preferences, live preset, main window (hidden until its show time) and the editor panel.
mainFrame* kwxLiveStartUp(kwxFormatWrapper& wrapper, kwxPref& prefs, std::unique_ptr<kwxPortAudio> audioLibrary,
                          std::unique_ptr<kwxPortMidi> midiLibrary);
// Exit: keeps the current program in the live preset file, then deletes the engines.
void kwxLiveShutDown(kwxFormatWrapper& wrapper);
// Reads the live preset file into the engine; a refused file is kept beside it as ".refused".
bool kwxLoadLivePreset(Vo_miscNativeAccess* pEngine, const std::string& path);
// Writes the engine's current program to the live preset file (temporary file, then rename).
bool kwxSaveLivePreset(Vo_miscNativeAccess* pEngine, const std::string& path);
std::string kwxLivePresetPath();

// Installs the SIGINT and SIGTERM handler that asks the main window to close.
void kwxInstallCloseSignals();

class MyApp : public wxApp {
public:
    MyApp();
    ~MyApp() override;
    bool OnInit() override;
    int OnExit() override;

    kwxFormatWrapperLive m_wrapper;
    kwxPref m_prefs;
};

extern MyApp* g_pMyApp;
