// The rack's answers to the engine's hooks: each forwards to the editor, panel or dialog it names.
#include "kwxRackHookSet.h"

#include "autoParamMidiMap.h"
#include "kwxFileChooser.h"
#include "kwxGenericGUI.h"
#include "kwxModulePanel.h"
#include "kwxPlaceholderPanel.h"
#include "kwxRackHooks.h"

#include <wx/event.h>

namespace {

// Holds no data, so one instance can serve every editor. Where a method calls into the panel,
// editor or dialog it is given, it does so without a null check, so the engine has to pass a live
// one.
class kwxRackHookSet : public kwxRackHooks {
public:
    kwxModulePanel* makePlaceholderPanel(wxWindow* pParent, Vo_miscCoreAccess* pCore, Vo_miscNativeAccess* pEngine,
                                         const wxPoint& position) override
    {
        return kwxCreatePlaceholderPanel(pParent, pCore, pEngine, position);
    }

    // The leading :: reaches the free function; without it the name would find this method and
    // call itself without end.
    autoParamMidiMap* makeMidiMap(wxWindow* pParent, int iId) override { return ::makeMidiMap(pParent, iId); }
    void releasePanel(kwxModulePanel* pPanel) override { pPanel->destroyFromModule(); }
    // The dialog is deleted at once, so the caller's pointer is dead on return.
    void releaseMidiMap(autoParamMidiMap* pDialog) override { delete pDialog; }
    void refreshPanel(kwxModulePanel* pPanel) override { pPanel->reflectGUI(false); }
    void refreshPanelEnables(kwxModulePanel* pPanel) override { pPanel->doEnableDisableAllControls(); }
    void refreshEditor(kwxGenericGUI* pEditor) override { pEditor->OnRefreshGUI(); }

    void refreshModuleConfiguration(kwxGenericGUI* pEditor, bool bSynchronous) override
    {
        pEditor->refreshModuleConfiguration(bSynchronous);
    }

    void freezeDisplay(kwxGenericGUI* pEditor) override { pEditor->freezeDisplay(); }
    void showCpuLoad(kwxGenericGUI* pEditor, float fPercent) override { pEditor->showCpuLoad(fPercent); }

    void askLoadDefaultCabinet(kwxGenericGUI* pEditor, const wxString& cabinet, Vo_miscCoreAccess* pCore) override
    {
        // The question is queued, not asked here: wxPostEvent stores a copy of the event and
        // returns, and the editor handles it later from its event loop. The core travels as a bare
        // pointer, which the event does not keep alive.
        wxCommandEvent event(wxEVT_MENU, kwxIdLoadDefaultCabinet());
        event.SetString(cabinet);
        event.SetClientData(pCore);
        wxPostEvent(pEditor, event);
    }

    kwxModulePanel* chainHeaderPanel(kwxGenericGUI* pEditor) override { return pEditor->getChainHeaderPanel(); }

    wxWindow* shownEditorWindow(kwxGenericGUI* pEditor) override
    {
        // An editor object can exist without a native window, and then there is nothing to show a
        // dialog over, so the answer is null.
        return pEditor->GetHandle() != nullptr ? pEditor : nullptr;
    }

    void saveDocumentation(kwxModulePanel* pPanel, int iCategory) override { pPanel->saveDocumentation(iCategory); }

    std::string chooseFile(kwxGenericGUI* pEditor, kwxFileChooserMode mode, const std::string& extension,
                           const std::string& title) override
    {
        return kwxChooseFile(pEditor, mode, extension, title);
    }

    void showMidiMap(autoParamMidiMap* pDialog, Vo_miscNativeAccess* pEngine, int iModule,
                     int iStockParameterIndex) override
    {
        // The list is filled first because ShowModal returns only when the dialog is closed.
        pDialog->fillList(pEngine, iModule, iStockParameterIndex);
        pDialog->ShowModal();
    }

    bool passMidiToMap(autoParamMidiMap* pDialog, int iStatus, int iData1, int iData2) override
    {
        return pDialog->receiveMidiMessage(iStatus, iData1, iData2);
    }
};

} // namespace

void kwxInstallRackHooks()
{
    // Built on the first call and kept until the program ends, so the pointer handed over stays
    // valid; a repeated call installs the same object again.
    static kwxRackHookSet hooks;
    kwxSetRackHooks(&hooks);
}
