// STAND-IN for the rack editor window (the rack editor issue replaces it with its window class and keeps these
// operations): what the engine calls on its editor. An event handler, so events can be queued to it from any
// thread; everything else runs on the GUI thread.
#pragma once

#include <wx/event.h>

class kwxModulePanel;

class kwxGenericGUI : public wxEvtHandler {
public:
    ~kwxGenericGUI() override = default;

    // false: posts IDS_ASYNC_REFRESH_MODULES to the editor itself; true: rebuilds the rack at once.
    virtual void refreshModuleConfiguration(bool bSynchronous) = 0;
    // Repaints the whole editor; the engine calls it once after making a new editor.
    virtual void OnRefreshGUI() = 0;
    virtual void showCpuLoad(float fPercent) = 0;
    // Stops redrawing until the next rebuild (program loads).
    virtual void freezeDisplay() = 0;
    // The rack's chain header panel, null until the editor has made it.
    virtual kwxModulePanel* getChainHeaderPanel() = 0;
};

// Command event ids of the editor (the XRC ids of those names).
int kwxIdLoadDefaultCabinet();   // IDS_LOAD_DEFAULT_CABINET
int kwxIdAsyncRefreshModules();  // IDS_ASYNC_REFRESH_MODULES
int kwxIdAsyncReflectGUI();      // IDS_ASYNC_REFLECT_GUI
