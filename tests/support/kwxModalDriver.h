// Test aid of the GUI tests: acts on a modal dialog from inside its own event loop. A timer polls for a shown
// modal top-level window of the type and hands it to the action, which ends the modal loop; a modal dialog
// still open after 10 s fails the test and is closed, so a test never hangs. GUI thread.
#pragma once

#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

template <class T>
class kwxModalDriver {
public:
    explicit kwxModalDriver(std::function<void(T&)> action,
                            std::chrono::milliseconds failOut = std::chrono::seconds(10))
        : m_action(std::move(action)), m_failOut(failOut)
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { poll(); });
        m_timer.Start(20);
    }
    ~kwxModalDriver() { m_timer.Stop(); }
    int handled() const { return m_iHandled; }
    // True once a dialog was closed for staying open too long.
    bool failedOut() const { return m_bFailedOut; }

private:
    void poll()
    {
        if (failOutStuckDialog())
            return;
        for (wxWindow* pWindow : wxTopLevelWindows) {
            T* pDialog = dynamic_cast<T*>(pWindow);
            if (pDialog != nullptr && pDialog->IsModal()) {
                ++m_iHandled;
                m_action(*pDialog);
                return;
            }
        }
    }

    // Measures how long modal dialogs have stayed open without a break; past the fail-out time (10 s unless given) the test fails and every
    // modal dialog ends its loop with wxID_CANCEL.
    bool failOutStuckDialog()
    {
        std::vector<wxDialog*> modal;
        for (wxWindow* pWindow : wxTopLevelWindows)
            if (auto* pDialog = dynamic_cast<wxDialog*>(pWindow); pDialog != nullptr && pDialog->IsModal())
                modal.push_back(pDialog);
        const auto now = std::chrono::steady_clock::now();
        if (modal.empty()) {
            m_bModalOpen = false;
            return false;
        }
        if (!m_bModalOpen) {
            m_bModalOpen = true;
            m_openSince = now;
        }
        if (now - m_openSince < m_failOut)
            return false;
        ADD_FAILURE() << "a modal dialog stayed open for " << m_failOut.count() << " ms; closed by the driver";
        m_bFailedOut = true;
        m_bModalOpen = false;
        for (wxDialog* pDialog : modal)
            pDialog->EndModal(wxID_CANCEL);
        return true;
    }

    std::function<void(T&)> m_action;
    std::chrono::milliseconds m_failOut;
    wxTimer m_timer;
    int m_iHandled = 0;
    bool m_bModalOpen = false;
    bool m_bFailedOut = false;
    std::chrono::steady_clock::time_point m_openSince;
};

// A choice's entries as (text, client data as an integer).
inline std::vector<std::pair<std::string, int>> kwxChoiceEntries(const wxChoice* pChoice)
{
    std::vector<std::pair<std::string, int>> entries;
    for (unsigned i = 0; i < pChoice->GetCount(); ++i)
        entries.emplace_back(pChoice->GetString(i).utf8_string(),
                             static_cast<int>(reinterpret_cast<std::intptr_t>(pChoice->GetClientData(i))));
    return entries;
}

// Selects the entry as the user does: the selection, then the choice event.
inline bool kwxChooseEntry(wxChoice* pChoice, const std::string& text)
{
    const int item = pChoice->FindString(wxString::FromUTF8(text), true);
    if (item == wxNOT_FOUND)
        return false;
    pChoice->SetSelection(item);
    wxCommandEvent event(wxEVT_CHOICE, pChoice->GetId());
    event.SetInt(item);
    event.SetString(pChoice->GetString(static_cast<unsigned>(item)));
    event.SetEventObject(pChoice);
    pChoice->GetEventHandler()->ProcessEvent(event);
    return true;
}

// A click on the dialog's button of the identifier.
inline void kwxClickButton(wxWindow* pDialog, int id)
{
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(pDialog->FindWindow(id));
    pDialog->GetEventHandler()->ProcessEvent(event);
}
