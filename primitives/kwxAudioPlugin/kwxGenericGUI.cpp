/*
 * Tracks the modal dialogs open over an editor and keeps its module panels disabled meanwhile. An
 * autoModalWindow puts its dialog on the editor's list and takes it off on release, while one
 * atomic counter sums the lists of all editors and drives the foreign-window switch. The remaining
 * functions look up event ids and find the editor that a window belongs to.
 */
#include "kwxGenericGUI.h"

#include "kwxLog/kwxLog.h"

#include <wx/window.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <atomic>

namespace {

// Registrations held by all editors of the process; the foreign-window switch is on while there are any.
std::atomic<int> g_iRegistrations{0};

} // namespace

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

// ---- modal-window stack ----

kwxGenericGUI::~kwxGenericGUI()
{
    std::lock_guard<std::recursive_mutex> lock(m_modalLock);
    // Takes this editor's leftover entries out of the shared total: with 2 here and 1 elsewhere it
    // drops from 3 to 1. Without this the switch would stay on after the editor is gone.
    g_iRegistrations -= static_cast<int>(m_modalWindows.size());
    m_modalWindows.clear();
}

void kwxGenericGUI::storeModalWindowOnStack(wxWindow* pDialog)
{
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
    // Leaving before the decrement keeps the counter equal to the entries actually held.
    if (entry == m_modalWindows.end())
        return;
    m_modalWindows.erase(entry);
    --g_iRegistrations;
    if (m_modalWindows.empty())
        setModulePanelsEnabled(true);
}

void kwxGenericGUI::setModulePanelsEnabled(bool)
{
}

int kwxGenericGUI::getModalWindowCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_modalLock);
    return static_cast<int>(m_modalWindows.size());
}

wxWindow* kwxGenericGUI::getEditorWindow()
{
    // kwxGenericGUI does not derive from wxWindow, so this cast across the hierarchy succeeds only
    // if the concrete object is both.
    return dynamic_cast<wxWindow*>(this);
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
    release();
}

void autoModalWindow::set(wxWindow* pDialog, kwxGenericGUI* pEditor)
{
    release();
    if (pEditor == nullptr)
        return;
    m_pDialog = pDialog;
    m_pEditor = pEditor;
    pEditor->storeModalWindowOnStack(pDialog);
}

void autoModalWindow::release()
{
    if (kwxGenericGUI* pEditor = m_pEditor.get())
        pEditor->removeModalWindowOnStack(m_pDialog);
    m_pEditor.Release();
    m_pDialog = nullptr;
}
