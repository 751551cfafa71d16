// The rack editor: a borderless panel stacking the chain header, one panel per module of the chain and empty
// slots, with a scroll bar; it turns the panels' edit requests into engine chain edits and rebuilds the stack on
// the GUI thread. The engine calls refreshModuleConfiguration, freezeDisplay and getChainHeaderPanel from any
// thread under its lock; everything else runs on the GUI thread. The product editor creates the window.
#pragma once

#include <wx/dnd.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <atomic>
#include <mutex>
#include <vector>

class kwxBitmap;
class kwxGenericGUI;
class kwxModulePanel;
class Vo_miscNativeAccess;
class wxScrollBar;

// Files dropped on the editor (or on a panel of it) go to the editor, one by one; the drop is always accepted.
class kwxFileDropTarget : public wxFileDropTarget {
public:
    explicit kwxFileDropTarget(kwxGenericGUI* pEditor) : m_pEditor(pEditor) {}
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& fileNames) override;

private:
    kwxGenericGUI* m_pEditor;
};

class kwxGenericGUI : public wxPanel {
public:
    static constexpr int kUnitPixels = 64;
    static constexpr int kStackWidth = 750;
    static constexpr int kEmptySlots = 16;

    // Stores the engine and the parent; the window itself is made by OnCreatePanel.
    explicit kwxGenericGUI(Vo_miscNativeAccess* pEngine = nullptr, wxWindow* pParent = nullptr);
    // Hands back the application's top-window role and tells the engine its editor is gone; registrations still
    // held are dropped (a dialog that outlives its editor unregisters on nothing).
    ~kwxGenericGUI() override;

    // ---- the product editor's hooks ----
    // Creates the window and its fixed children; ends with a synchronous rebuild. The base makes nothing.
    virtual bool OnCreatePanel();
    // Repaints the whole editor; the engine calls it once after making a new editor.
    virtual void OnRefreshGUI() = 0;
    // One file dropped on the editor; the base does nothing.
    virtual bool OnFileDropped(const wxString& path);
    // Makes the chain header at the position; the base has none.
    virtual kwxModulePanel* createChainHeaderPanel(const wxPoint& position);

    // ---- what the engine calls ----
    // Runs OnCreatePanel, then installs the file drop target (owned by the window from then on).
    bool createPanelAndDropTarget();
    // false (any thread): posts IDS_ASYNC_REFRESH_MODULES to the editor itself, the GUI thread freezes the
    // display when it takes it; true (GUI thread): rebuilds the stack at once.
    virtual void refreshModuleConfiguration(bool bSynchronous);
    // Stops redrawing until the next rebuild thaws it. Off the GUI thread nothing happens here: the rebuild
    // request that follows every engine freeze freezes when the GUI thread takes it.
    virtual void freezeDisplay();
    void thawDisplay();
    virtual void showCpuLoad(float fPercent);
    // The rack's chain header panel, null until the first rebuild made it.
    virtual kwxModulePanel* getChainHeaderPanel();

    // ---- stack, scrolling and drops (GUI thread) ----
    void setScrollPosition(int iPosition, bool bUpdateScrollBar, bool bMovePanels);
    void OnMouseWheel(wxMouseEvent& event);
    bool handleDroppedFile(const wxString& path);
    int getScrollPosition() const { return m_iScrollPosition; }
    int getTotalHeight() const { return m_iTotalHeight; }
    bool isDisplayFrozen() const { return m_bFrozen; }
    wxScrollBar* getScrollBar() const { return m_pScrollBar; }
    kwxModulePanel* getEmptyPanel(int iSlot) const;
    Vo_miscNativeAccess* getEngine() const { return m_pVoPlugin; }

    // ---- modal-window stack: every modal dialog of the rack is registered while it exists ----
    // The first registration disables the module panels; nested registrations keep them disabled.
    void storeModalWindowOnStack(wxWindow* pDialog);
    // The first entry equal to the dialog goes; an unknown dialog changes nothing. The last one enables the
    // module panels again.
    void removeModalWindowOnStack(wxWindow* pDialog);
    // Switches the panels of the chain's modules (not the chain header, not the empty slots).
    virtual void setModulePanelsEnabled(bool bEnable);
    int getModalWindowCount();
    // The window dialogs of the editor stand on: the editor once its window exists, else its parent.
    wxWindow* getEditorWindow();

    // The skinned message box over the editor (may be null): formats the text (printf rules, data as "%s"
    // arguments), shows it and answers 2, 4, 8 or 16 (YES, OK, NO, CANCEL), 10 when the text cannot be
    // formatted. Off the GUI thread the text is logged, the box posted and the default answer returned.
    static int kwxMessage(kwxGenericGUI* pEditor, long style, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    // A broken skin is shown to the user in one box per editor listing what is missing: every fault is logged;
    // those reported before the box shows are collected, and the box opens once the editor's window is on the
    // screen (at start-up the main window shows only after its start-up picture), so it stands above it.
    // Faults after the box are logged only. GUI thread.
    void reportSkinFault(const wxString& text);
    // The text of the one box for the collected faults (a single fault stands as it is).
    static wxString skinFaultBoxText(const std::vector<wxString>& faults);

    // Read by the module panels: whether skins/filmstrip_100.png existed when the editor was made.
    bool m_bFilmstrip100 = false;

protected:
    // ---- the rebuild's steps (GUI thread) ----
    void placeChainHeader();
    void placeModulePanels();
    void placeEmptySlots();
    void showEmptySlot(int iSlot);
    void clearEmptySlot(int iSlot);
    void addInsertButton(kwxModulePanel* pPanel);
    void placePanel(kwxModulePanel* pPanel);
    void finishRebuild();
    void movePanelsDown();
    void movePanelsUp();
    void updateScrollBar();
    int visibleHeight();
    bool isModuleIndexValid(int iIndex);

    // ---- event handlers ----
    void OnDeleteModuleByModuleCore(wxCommandEvent& event);
    void OnReplaceModuleByModuleCoreWithId(wxCommandEvent& event);
    void OnInsertModuleAfterByModuleCoreWithId(wxCommandEvent& event);
    void OnInsertModuleBeforeByModuleCoreWithId(wxCommandEvent& event);
    void OnAsyncRefreshModules(wxCommandEvent& event);
    void OnLoadDefaultCabinet(wxCommandEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void bindEditorEvents();
    // Counts a call of an engine-facing entry on the calling thread (kwxEditorCallsOnThisThread).
    static void countEngineCall();

    // ---- settings ----
    Vo_miscNativeAccess* m_pVoPlugin; // not owned
    wxWindow* m_pParent;              // the window OnCreatePanel creates the editor in
    wxWeakRef<wxWindow> m_pPreviousTopWindow;

    // ---- skin and children (the product editor fills them) ----
    kwxBitmap* m_pEmptyAbove = nullptr; // background of the first empty slot
    kwxBitmap* m_pEmptyBelow = nullptr; // background of every further empty slot
    std::atomic<kwxModulePanel*> m_pChainHeader{nullptr};
    kwxModulePanel* m_emptyPanels[kEmptySlots] = {};
    wxScrollBar* m_pScrollBar = nullptr;

    // ---- stack state ----
    int m_iScrollPosition = 0; // 0 or negative: a panel at stack height y shows at y + m_iScrollPosition
    int m_iTotalHeight = 0;    // of every panel the last rebuild stacked
    bool m_bFrozen = false;
    int m_iWheelRotation = 0;  // rotation not yet turned into whole wheel steps
    std::vector<wxWeakRef<kwxModulePanel>> m_modulePanels; // placed by the last rebuild, in chain order

private:
    std::recursive_mutex m_modalLock;      // guards the list and the panel switching
    std::vector<wxWindow*> m_modalWindows; // not owned, in registration order

    // ---- the one broken-skin box ----
    void showSkinFaultsOnceShown();
    void OnSkinFaultTimer(wxTimerEvent& event);
    std::vector<wxString> m_skinFaults; // collected until the box shows
    bool m_bSkinFaultShown = false;
    wxTimer m_skinFaultTimer;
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

// A control's missing or broken skin picture: into the box of the editor the window stands in (true), or false
// when it stands in none (the caller then shows its own box). GUI thread.
bool kwxReportSkinFaultToEditor(wxWindow* pWindow, const wxString& text);

// The process-wide switch that keeps clicks from the host's own windows while a rack dialog is open: on while
// any editor holds a registration. X11 offers no hook into windows the toolkit did not create, so it filters
// nothing; modality comes from the toolkit's modal run.
bool kwxIsForeignWindowFilterOn();

// How many times the engine-facing entries of any editor ran on the calling thread (tests: the audio thread
// must reach no editor).
int kwxEditorCallsOnThisThread();

// Command event ids of the editor (the XRC ids of those names).
int kwxIdLoadDefaultCabinet();                  // IDS_LOAD_DEFAULT_CABINET
int kwxIdAsyncRefreshModules();                 // IDS_ASYNC_REFRESH_MODULES
int kwxIdAsyncReflectGUI();                     // IDS_ASYNC_REFLECT_GUI
int kwxIdDeleteModuleByModuleCore();            // IDS_DELETE_MODULE_BY_MODULECORE
int kwxIdReplaceModuleByModuleCoreWithId();     // IDS_REPLACE_MODULE_BY_MODULECORE_WITH_ID
int kwxIdInsertModuleAfterByModuleCoreWithId(); // IDS_INSERT_MODULE_AFTER_BY_MODULECORE_WITH_ID
int kwxIdInsertModuleBeforeByModuleCoreWithId(); // IDS_INSERT_MODULE_BEFORE_BY_MODULECORE_WITH_ID
int kwxIdInsertModuleLast();                    // IDS_INSERT_MODULE_LAST
