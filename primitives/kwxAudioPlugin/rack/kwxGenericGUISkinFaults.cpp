// The editor's one box for a broken skin: faults collected while the rack is built, shown once the editor's
// window is on the screen, so a start-up never stacks a box per picture under a window not yet shown.
#include "kwxGenericGUI.h"

#include "kwxControl/kwxSkinFaultSink.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace {

constexpr long kSkinFaultStyle = wxOK | wxICON_ERROR;
constexpr int kSkinFaultPollMs = 100;
constexpr size_t kListedFaults = 8; // the rest are in the session log

} // namespace

wxString kwxGenericGUI::skinFaultBoxText(const std::vector<wxString>& faults)
{
    if (faults.size() == 1)
        return faults[0];
    wxString text = "Parts of the skin could not be loaded:";
    const size_t listed = std::min(faults.size(), kListedFaults);
    for (size_t k = 0; k < listed; ++k)
        text += "\n" + faults[k];
    if (faults.size() > listed)
        text += wxString::Format("\n... and %d more (see the session log).", static_cast<int>(faults.size() - listed));
    return text;
}

void kwxGenericGUI::reportSkinFault(const wxString& text)
{
    KWX_LOG(KWX_LOG_ERROR, "%s", static_cast<const char*>(text.utf8_str()));
    if (m_bSkinFaultShown)
        return;
    if (std::find(m_skinFaults.begin(), m_skinFaults.end(), text) != m_skinFaults.end())
        return;
    m_skinFaults.push_back(text);
    if (m_skinFaults.size() == 1)
        CallAfter(&kwxGenericGUI::showSkinFaultsOnceShown);
}

// The box waits for the window: polled, since a host or the start-up picture decides when it shows.
void kwxGenericGUI::showSkinFaultsOnceShown()
{
    if (m_bSkinFaultShown || m_skinFaults.empty())
        return;
    // An editor closing before it was ever shown tells nothing more: its faults are in the log.
    wxWindow* pTop = wxGetTopLevelParent(this);
    if (IsBeingDeleted() || (pTop != nullptr && (pTop->IsBeingDeleted() || wxPendingDelete.Member(pTop)))) {
        m_skinFaults.clear();
        return;
    }
    if (GetHandle() == nullptr || !IsShownOnScreen()) {
        if (!m_skinFaultTimer.IsRunning())
            m_skinFaultTimer.StartOnce(kSkinFaultPollMs);
        return;
    }
    m_bSkinFaultShown = true;
    const wxString text = skinFaultBoxText(m_skinFaults);
    m_skinFaults.clear();
    kwxMessage(this, kSkinFaultStyle, "%s", static_cast<const char*>(text.utf8_str()));
}

void kwxGenericGUI::OnSkinFaultTimer(wxTimerEvent&)
{
    showSkinFaultsOnceShown();
}

bool kwxReportSkinFaultToEditor(wxWindow* pWindow, const wxString& text)
{
    kwxGenericGUI* pEditor = kwxFindEditor(pWindow);
    if (pEditor == nullptr)
        return false;
    pEditor->reportSkinFault(text);
    return true;
}

namespace {

// The controls report their skin faults through the control layer's sink; the rack takes them when linked in.
[[maybe_unused]] const bool g_skinFaultSinkInstalled = (kwxSetSkinFaultSink(kwxReportSkinFaultToEditor), true);

} // namespace
