// What the headless engine asks of the rack editor and the module panels: make a panel, let a panel go, ask for a
// refresh, show something. The rack installs its answers at start-up, so no engine file includes a rack header.
#pragma once

#include <string>

class autoParamMidiMap;
class kwxGenericGUI;
class kwxModulePanel;
class Vo_miscCoreAccess;
class Vo_miscNativeAccess;
class wxPoint;
class wxString;
class wxWindow;

enum class kwxFileChooserMode { Open, Save };

// Each entry is given a live editor, panel or dialog (never null) and keeps the thread rules of the rack call it
// stands for. Without a rack (a headless program) no panel or dialog is made and the rest does nothing.
class kwxRackHooks {
public:
    virtual ~kwxRackHooks() = default;

    // ---- make a panel or a dialog ----
    // The face of a module whose own createGUI made none (null without a parent window to show it in).
    virtual kwxModulePanel* makePlaceholderPanel(wxWindow* pParent, Vo_miscCoreAccess* pCore,
                                                 Vo_miscNativeAccess* pEngine, const wxPoint& position);
    virtual autoParamMidiMap* makeMidiMap(wxWindow* pParent, int iId);

    // ---- let a panel or a dialog go ----
    // The module is going: its panel closes itself (any thread, under the engine lock).
    virtual void releasePanel(kwxModulePanel* pPanel);
    virtual void releaseMidiMap(autoParamMidiMap* pDialog);

    // ---- ask for a refresh ----
    // The panel shows its module's values again (any thread: flagged for the editor's timer).
    virtual void refreshPanel(kwxModulePanel* pPanel);
    // The panel's controls take the enabled states of their parameters (GUI thread).
    virtual void refreshPanelEnables(kwxModulePanel* pPanel);
    virtual void refreshEditor(kwxGenericGUI* pEditor);
    virtual void refreshModuleConfiguration(kwxGenericGUI* pEditor, bool bSynchronous);
    virtual void freezeDisplay(kwxGenericGUI* pEditor);

    // ---- show something, or ask the user ----
    virtual void showCpuLoad(kwxGenericGUI* pEditor, float fPercent);
    // Posts the editor's command to load the module's default cabinet file (any thread).
    virtual void askLoadDefaultCabinet(kwxGenericGUI* pEditor, const wxString& cabinet, Vo_miscCoreAccess* pCore);
    virtual kwxModulePanel* chainHeaderPanel(kwxGenericGUI* pEditor);
    // The editor as a parent window, null while it has no native window.
    virtual wxWindow* shownEditorWindow(kwxGenericGUI* pEditor);
    virtual void saveDocumentation(kwxModulePanel* pPanel, int iCategory);
    // The chosen full path, empty when cancelled (pEditor may be null here).
    virtual std::string chooseFile(kwxGenericGUI* pEditor, kwxFileChooserMode mode, const std::string& extension,
                                   const std::string& title);
    // Fills the dialog for the engine's parameter and runs it modally (GUI thread).
    virtual void showMidiMap(autoParamMidiMap* pDialog, Vo_miscNativeAccess* pEngine, int iModule,
                             int iStockParameterIndex);
    // A MIDI message for the open dialog; true when it took it.
    virtual bool passMidiToMap(autoParamMidiMap* pDialog, int iStatus, int iData1, int iData2);
};

// The rack's hooks when installed, else the headless ones above. Installed once, before any editor exists.
void kwxSetRackHooks(kwxRackHooks* pHooks);
kwxRackHooks& kwxRack();
