// STAND-IN for the rack editor window (the rack editor issue replaces it with its window class and keeps these
// operations): what the engine calls on its editor. An event handler, so events can be queued to it from any
// thread; everything else runs on the GUI thread.
#pragma once

#include <wx/event.h>
#include <wx/weakref.h>

#include <mutex>
#include <vector>

class kwxModulePanel;
class wxWindow;

class kwxGenericGUI : public wxEvtHandler {
public:
    kwxGenericGUI() = default;
    // Registrations still held are dropped (a dialog that outlives its editor unregisters on nothing).
    ~kwxGenericGUI() override;

    // false: posts IDS_ASYNC_REFRESH_MODULES to the editor itself; true: rebuilds the rack at once.
    virtual void refreshModuleConfiguration(bool bSynchronous) = 0;
    // Repaints the whole editor; the engine calls it once after making a new editor.
    virtual void OnRefreshGUI() = 0;
    virtual void showCpuLoad(float fPercent) = 0;
    // Stops redrawing until the next rebuild (program loads).
    virtual void freezeDisplay() = 0;
    // The rack's chain header panel, null until the editor has made it.
    virtual kwxModulePanel* getChainHeaderPanel() = 0;

    // ---- modal-window stack: every modal dialog of the rack is registered while it exists ----
    // The first registration disables the module panels; nested registrations keep them disabled.
    void storeModalWindowOnStack(wxWindow* pDialog);
    // The first entry equal to the dialog goes; an unknown dialog changes nothing. The last one enables the
    // module panels again.
    void removeModalWindowOnStack(wxWindow* pDialog);
    // Switches the panels of the chain's modules (not the chain header, not the empty slots). The rack editor
    // implements it over the panels it placed; the stand-in has none.
    virtual void setModulePanelsEnabled(bool bEnable);
    int getModalWindowCount();
    // The editor as a window once it is one (the rack editor is), else null.
    wxWindow* getEditorWindow();

    // The skinned message box over the editor (may be null): formats the text (printf rules, data as "%s"
    // arguments), shows it and answers 2, 4, 8 or 16 (YES, OK, NO, CANCEL), 10 when the text cannot be
    // formatted. Off the GUI thread the text is logged, the box posted and the default answer returned.
    static int kwxMessage(kwxGenericGUI* pEditor, long style, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

private:
    std::recursive_mutex m_modalLock; // guards the list and the panel switching
    std::vector<wxWindow*> m_modalWindows; // not owned, in registration order
};

// Registers a dialog on an editor's stack for as long as it lives. The editor is held weakly: a dialog
// destroyed after its editor unregisters on nothing.
class autoModalWindow {
public:
    autoModalWindow() = default;
    ~autoModalWindow();
    autoModalWindow(const autoModalWindow&) = delete;
    autoModalWindow& operator=(const autoModalWindow&) = delete;

    // No editor: nothing is registered. A second call first ends the earlier registration.
    void set(wxWindow* pDialog, kwxGenericGUI* pEditor);

private:
    void release();

    wxWindow* m_pDialog = nullptr;
    wxWeakRef<kwxGenericGUI> m_pEditor;
};

// The first rack editor on the window's parent chain (the window itself included), null when there is none.
kwxGenericGUI* kwxFindEditor(wxWindow* pWindow);

// The process-wide switch that keeps clicks from the host's own windows while a rack dialog is open: on while
// any editor holds a registration. X11 offers no hook into windows the toolkit did not create, so it filters
// nothing; modality comes from the toolkit's modal run.
bool kwxIsForeignWindowFilterOn();

// Command event ids of the editor (the XRC ids of those names).
int kwxIdLoadDefaultCabinet();   // IDS_LOAD_DEFAULT_CABINET
int kwxIdAsyncRefreshModules();  // IDS_ASYNC_REFRESH_MODULES
int kwxIdAsyncReflectGUI();      // IDS_ASYNC_REFLECT_GUI
