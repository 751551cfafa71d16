// The rack editor's life, its command events (chain edits from the panels, the posted rebuild, the default
// cabinet), file drops and the modal-window stack.
#include "kwxGenericGUI.h"

#include "Vo_miscCoreAccess.h"
#include "Vo_miscNativeAccess.h"
#include "kwxLog/kwxLog.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/thread.h>
#include <wx/toplevel.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <atomic>

namespace {

// Registrations held by all editors of the process; the foreign-window switch is on while there are any.
std::atomic<int> g_iRegistrations{0};

// Each thread counts for itself, so no locking is needed and a thread reads only the calls it
// made: three calls on the GUI thread leave the audio thread's count at 0.
thread_local int t_iEditorCalls = 0;

// The cast gives null both when no application object exists and when it is a console application,
// so callers must test the result before using the top window.
wxApp* guiApp()
{
    return dynamic_cast<wxApp*>(wxAppConsole::GetInstance());
}

// The window a gone editor's top-window role goes back to, when it still stands.
bool canTakeTopRole(wxWindow* pWindow)
{
    return pWindow != nullptr && !pWindow->IsBeingDeleted() && wxTopLevelWindows.Find(pWindow) != nullptr;
}

} // namespace

int kwxEditorCallsOnThisThread()
{
    return t_iEditorCalls;
}

void kwxGenericGUI::countEngineCall()
{
    ++t_iEditorCalls;
}

// GetXRCID gives the same number for the same name throughout the process, so a sender and the
// bindings in bindEditorEvents agree through these functions without a fixed constant.
int kwxIdLoadDefaultCabinet()
{
    return wxXmlResource::GetXRCID("IDS_LOAD_DEFAULT_CABINET");
}

int kwxIdAsyncRefreshModules()
{
    return wxXmlResource::GetXRCID("IDS_ASYNC_REFRESH_MODULES");
}

int kwxIdAsyncReflectGUI()
{
    return wxXmlResource::GetXRCID("IDS_ASYNC_REFLECT_GUI");
}

int kwxIdDeleteModuleByModuleCore()
{
    return wxXmlResource::GetXRCID("IDS_DELETE_MODULE_BY_MODULECORE");
}

int kwxIdReplaceModuleByModuleCoreWithId()
{
    return wxXmlResource::GetXRCID("IDS_REPLACE_MODULE_BY_MODULECORE_WITH_ID");
}

int kwxIdInsertModuleAfterByModuleCoreWithId()
{
    return wxXmlResource::GetXRCID("IDS_INSERT_MODULE_AFTER_BY_MODULECORE_WITH_ID");
}

int kwxIdInsertModuleBeforeByModuleCoreWithId()
{
    return wxXmlResource::GetXRCID("IDS_INSERT_MODULE_BEFORE_BY_MODULECORE_WITH_ID");
}

int kwxIdInsertModuleLast()
{
    return wxXmlResource::GetXRCID("IDS_INSERT_MODULE_LAST");
}

// ---- life ----

kwxGenericGUI::kwxGenericGUI(Vo_miscNativeAccess* pEngine, wxWindow* pParent)
    : m_pVoPlugin(pEngine), m_pParent(pParent)
{
    m_bFilmstrip100 = wxFileExists(wxString::FromUTF8(kwxDataDir + "/skins/filmstrip_100.png"));
    bindEditorEvents();
    m_skinFaultTimer.SetOwner(this, wxWindow::NewControlId());
    Bind(wxEVT_TIMER, &kwxGenericGUI::OnSkinFaultTimer, this, m_skinFaultTimer.GetId());
}

kwxGenericGUI::~kwxGenericGUI()
{
    // The role is handed back only while this editor still holds it; a window that has taken it
    // since keeps it. With null set, wxWidgets falls back to the first entry of its top-level
    // window list.
    if (wxApp* pApp = guiApp(); pApp != nullptr && pApp->GetTopWindow() == this) {
        wxWindow* pPrevious = m_pPreviousTopWindow.get();
        pApp->SetTopWindow(canTakeTopRole(pPrevious) ? pPrevious : nullptr);
    }
    if (m_pVoPlugin != nullptr)
        m_pVoPlugin->detachGUI();
    std::lock_guard<std::recursive_mutex> lock(m_modalLock);
    // The process-wide count must lose the entries this editor still holds, otherwise
    // kwxIsForeignWindowFilterOn would stay true after the editor is gone.
    g_iRegistrations -= static_cast<int>(m_modalWindows.size());
    m_modalWindows.clear();
}

void kwxGenericGUI::bindEditorEvents()
{
    Bind(wxEVT_MENU, &kwxGenericGUI::OnDeleteModuleByModuleCore, this, kwxIdDeleteModuleByModuleCore());
    Bind(wxEVT_MENU, &kwxGenericGUI::OnReplaceModuleByModuleCoreWithId, this, kwxIdReplaceModuleByModuleCoreWithId());
    Bind(wxEVT_MENU, &kwxGenericGUI::OnInsertModuleAfterByModuleCoreWithId, this,
         kwxIdInsertModuleAfterByModuleCoreWithId());
    Bind(wxEVT_MENU, &kwxGenericGUI::OnInsertModuleBeforeByModuleCoreWithId, this,
         kwxIdInsertModuleBeforeByModuleCoreWithId());
    Bind(wxEVT_MENU, &kwxGenericGUI::OnAsyncRefreshModules, this, kwxIdAsyncRefreshModules());
    Bind(wxEVT_MENU, &kwxGenericGUI::OnLoadDefaultCabinet, this, kwxIdLoadDefaultCabinet());
    Bind(wxEVT_ERASE_BACKGROUND, &kwxGenericGUI::OnEraseBackground, this);
    Bind(wxEVT_MOUSEWHEEL, &kwxGenericGUI::OnMouseWheel, this);
}

bool kwxGenericGUI::OnCreatePanel()
{
    return false;
}

bool kwxGenericGUI::OnFileDropped(const wxString&)
{
    return true;
}

kwxModulePanel* kwxGenericGUI::createChainHeaderPanel(const wxPoint&)
{
    return nullptr;
}

// The editor becomes the application's top window once it is a window, so dialogs made without a parent
// attach to it (a window not yet created cannot parent a dialog).
bool kwxGenericGUI::createPanelAndDropTarget()
{
    const bool bCreated = OnCreatePanel();
    // The window handle decides here, not the result of OnCreatePanel: the base hook creates no
    // window, and then neither the drop target nor the top-window role is set up.
    if (GetHandle() != nullptr) {
        SetDropTarget(new kwxFileDropTarget(this));
        if (wxApp* pApp = guiApp()) {
            // Read before SetTopWindow replaces it, for the destructor to restore. The weak
            // reference turns null by itself if that window is destroyed first.
            m_pPreviousTopWindow = pApp->GetTopWindow();
            pApp->SetTopWindow(this);
        }
    }
    return bCreated;
}

void kwxGenericGUI::showCpuLoad(float)
{
    countEngineCall();
}

kwxModulePanel* kwxGenericGUI::getChainHeaderPanel()
{
    countEngineCall();
    // The pointer is atomic because the engine may ask from its own thread while the GUI thread is
    // rebuilding the stack.
    return m_pChainHeader.load();
}

// ---- freezing ----

void kwxGenericGUI::freezeDisplay()
{
    // Counted before the thread test, so calls that do nothing off the GUI thread are still
    // counted.
    countEngineCall();
    // The thread test comes first, so m_bFrozen is not read here off the GUI thread. wxWidgets
    // nests freezes and wants one Thaw for each; the flag turns two requests in a row into one
    // Freeze, which the single Thaw in thawDisplay undoes.
    if (!wxThread::IsMain() || m_bFrozen)
        return;
    Freeze();
    m_bFrozen = true;
}

void kwxGenericGUI::thawDisplay()
{
    if (!m_bFrozen)
        return;
    Thaw();
    m_bFrozen = false;
}

// ---- chain edits asked for by the panels ----

namespace {

// The client data is an untyped pointer, so the cast checks nothing: whoever sends one of these
// events must have stored a Vo_miscCoreAccess pointer in it. The delete, replace and insert
// handlers ignore an event that carries null.
Vo_miscCoreAccess* coreOf(const wxCommandEvent& event)
{
    return static_cast<Vo_miscCoreAccess*>(event.GetClientData());
}

} // namespace

void kwxGenericGUI::OnDeleteModuleByModuleCore(wxCommandEvent& event)
{
    if (Vo_miscCoreAccess* pCore = coreOf(event); pCore != nullptr && m_pVoPlugin != nullptr)
        m_pVoPlugin->deleteModule(pCore);
}

void kwxGenericGUI::OnReplaceModuleByModuleCoreWithId(wxCommandEvent& event)
{
    if (Vo_miscCoreAccess* pCore = coreOf(event); pCore != nullptr && m_pVoPlugin != nullptr)
        m_pVoPlugin->replaceModule(pCore, static_cast<int>(event.GetExtraLong()));
}

void kwxGenericGUI::OnInsertModuleAfterByModuleCoreWithId(wxCommandEvent& event)
{
    if (Vo_miscCoreAccess* pCore = coreOf(event); pCore != nullptr && m_pVoPlugin != nullptr)
        m_pVoPlugin->insertModuleAfter(pCore, static_cast<int>(event.GetExtraLong()));
}

void kwxGenericGUI::OnInsertModuleBeforeByModuleCoreWithId(wxCommandEvent& event)
{
    if (Vo_miscCoreAccess* pCore = coreOf(event); pCore != nullptr && m_pVoPlugin != nullptr)
        m_pVoPlugin->insertModuleBefore(pCore, static_cast<int>(event.GetExtraLong()));
}

// A request taken on the GUI thread freezes first: the engine's call from another thread could not.
void kwxGenericGUI::OnAsyncRefreshModules(wxCommandEvent&)
{
    // The freeze has to precede the rebuild so that half-placed panels are not drawn. The thaw
    // afterwards does nothing if the rebuild has already thawed the display.
    freezeDisplay();
    refreshModuleConfiguration(true);
    thawDisplay();
}

// A new amplifier asks for its cabinet; the cabinet module goes directly behind it.
void kwxGenericGUI::OnLoadDefaultCabinet(wxCommandEvent& event)
{
    Vo_miscCoreAccess* pCore = coreOf(event);
    const wxString cabinet = event.GetString();
    if (m_pVoPlugin == nullptr)
        return;
    // A chain that already holds either of these modules is left as it is, so repeated requests do
    // not stack up cabinets.
    if (m_pVoPlugin->findModuleInChain("convolver") != nullptr || m_pVoPlugin->findModuleInChain("speaker_01") != nullptr)
        return;
    const int index = m_pVoPlugin->findModuleCore("convolver");
    if (index == -1) {
        KWX_LOG(KWX_LOG_BUG, "Don't we have RIR in stock?");
        return;
    }
    m_pVoPlugin->insertModuleAfter(pCore, index);
    // The chain held no "convolver" before the insertion, so one found now is the new module, and
    // finding none means the insertion failed.
    if (Vo_miscCoreAccess* pCabinet = m_pVoPlugin->findModuleInChain("convolver")) {
        KWX_LOG(KWX_LOG_STATUS, "We have a new RIR module");
        pCabinet->loadDefaultCabinet(cabinet);
    } else {
        KWX_LOG(KWX_LOG_BUG, "Could not create RIR module to load default cab into.");
    }
}

// ---- file drops ----

bool kwxFileDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& fileNames)
{
    // The result for each file is ignored, so a file that is refused does not keep the following
    // ones from being handled.
    for (const wxString& name : fileNames)
        m_pEditor->handleDroppedFile(name);
    return true;
}

bool kwxGenericGUI::handleDroppedFile(const wxString& path)
{
    return OnFileDropped(path);
}

// ---- modal-window stack ----

void kwxGenericGUI::storeModalWindowOnStack(wxWindow* pDialog)
{
    // The mutex is recursive, so code reached from setModulePanelsEnabled on this thread can call
    // the stack's methods again without deadlock.
    std::lock_guard<std::recursive_mutex> lock(m_modalLock);
    KWX_LOG(KWX_LOG_STATUS, "A modal dialog is now opened.");
    m_modalWindows.push_back(pDialog);
    ++g_iRegistrations;
    setModulePanelsEnabled(false);
}

void kwxGenericGUI::removeModalWindowOnStack(wxWindow* pDialog)
{
    std::lock_guard<std::recursive_mutex> lock(m_modalLock);
    KWX_LOG(KWX_LOG_STATUS, "A modal dialog is now closed.");
    const auto entry = std::find(m_modalWindows.begin(), m_modalWindows.end(), pDialog);
    // Leaving before the decrement keeps the process-wide count equal to the entries held by all
    // editors, even when a dialog is unknown here.
    if (entry == m_modalWindows.end())
        return;
    m_modalWindows.erase(entry);
    --g_iRegistrations;
    // With two nested dialogs, closing the inner one leaves one entry and the panels stay
    // disabled; closing the outer one empties the list and enables them.
    if (m_modalWindows.empty())
        setModulePanelsEnabled(true);
}

int kwxGenericGUI::getModalWindowCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_modalLock);
    return static_cast<int>(m_modalWindows.size());
}

wxWindow* kwxGenericGUI::getEditorWindow()
{
    return GetHandle() != nullptr ? this : m_pParent;
}

bool kwxIsForeignWindowFilterOn()
{
    return g_iRegistrations.load() > 0;
}

kwxGenericGUI* kwxFindEditor(wxWindow* pWindow)
{
    for (wxWindow* w = pWindow; w != nullptr; w = w->GetParent())
        if (auto* pEditor = dynamic_cast<kwxGenericGUI*>(w))
            return pEditor;
    return nullptr;
}

// ---- autoModalWindow ----

autoModalWindow::~autoModalWindow()
{
    // For a dialog that inherits this class after wxDialog, as kwxFileSelector does, this runs
    // before the wxDialog part is destroyed. The editor only compares the pointer with its
    // entries.
    release();
}

void autoModalWindow::set(wxWindow* pDialog, kwxGenericGUI* pEditor)
{
    // This comes before the null test, so passing no editor still ends an earlier registration and
    // leaves the object empty.
    release();
    if (pEditor == nullptr)
        return;
    m_pDialog = pDialog;
    m_pEditor = pEditor;
    pEditor->storeModalWindowOnStack(pDialog);
}

void autoModalWindow::release()
{
    // The weak reference is null once the editor is destroyed, and the editor's destructor has
    // then already taken its entries off the count.
    if (kwxGenericGUI* pEditor = m_pEditor.get())
        pEditor->removeModalWindowOnStack(m_pDialog);
    // Clearing the reference makes a further release do nothing, so one registration is not
    // removed twice.
    m_pEditor.Release();
    m_pDialog = nullptr;
}
