// The engine's file question over the file selector.
#include "kwxFileChooser.h"

#include "kwxFileSelector.h"
#include "kwxGenericGUI.h"
#include "kwxRackHookSet.h"
#include "kwxLog/kwxLog.h"

#include <wx/app.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <mutex>

namespace {

std::mutex g_answerLock;
kwxFileChooserAnswer g_answer;

// The engine asks its file questions through its rack hooks, installed wherever the question is linked in.
[[maybe_unused]] const bool g_rackHooksInstalled = (kwxInstallRackHooks(), true);

} // namespace

std::string kwxChooseFile(kwxGenericGUI* pEditor, kwxFileChooserMode mode, const std::string& extension,
                          const std::string& title)
{
    kwxFileChooserAnswer answer;
    {
        // The answer is copied under the lock and called after its release, so an answer that
        // itself calls kwxSetFileChooserAnswer does not block on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(g_answerLock);
        answer = g_answer;
    }
    if (answer)
        return answer(mode, extension, title);
    const wxAppConsole* app = wxAppConsole::GetInstance();
    // Windows belong to the GUI thread. Elsewhere the question ends with the empty string that
    // also stands for a cancel, so callers need no second case.
    if (app == nullptr || !app->IsGUI() || !wxThread::IsMain()) {
        KWX_LOG(KWX_LOG_ERROR, "No file selector outside the GUI thread: \"%s\" cancelled", title.c_str());
        return std::string();
    }

    wxWindow* pParent = pEditor != nullptr ? pEditor->getEditorWindow() : nullptr;
    kwxFileSelector selector(pParent, 10000, _("File Selector"), wxDefaultPosition, wxDefaultSize,
                             wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);
    // Creating the selector already registered it with the editor found from its parent window;
    // this call names the editor the caller gave.
    if (pEditor != nullptr && selector.hasWindow())
        selector.set(&selector, pEditor);
    wxArrayString wildcards;
    if (!extension.empty())
        wildcards.Add(wxString::FromUTF8(extension));
    const wxString home = wxGetHomeDir();
    const wxString shownTitle = wxString::FromUTF8(title);
    // The empty start folder makes the selector begin in its root, the home folder.
    if (mode == kwxFileChooserMode::Open)
        selector.setupOpen(home, wxString(), wildcards, shownTitle);
    else
        selector.setupSave(home, wxString(), wildcards, shownTitle);
    selector.ShowModal();
    // ShowModal's return value tells nothing; the path is empty unless a choice was accepted.
    return std::string(selector.m_selectedPath.utf8_str());
}

void kwxSetFileChooserAnswer(kwxFileChooserAnswer answer)
{
    std::lock_guard<std::mutex> lock(g_answerLock);
    g_answer = std::move(answer);
}
