// Test aid of the GUI tests: acts on a modal dialog from inside its own event loop. A timer polls for a shown
// modal top-level window of the type and hands it to the action, which ends the modal loop. GUI thread.
#pragma once

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

template <class T>
class kwxModalDriver {
public:
    explicit kwxModalDriver(std::function<void(T&)> action) : m_action(std::move(action))
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { poll(); });
        m_timer.Start(20);
    }
    ~kwxModalDriver() { m_timer.Stop(); }
    int handled() const { return m_iHandled; }

private:
    void poll()
    {
        for (wxWindow* pWindow : wxTopLevelWindows) {
            T* pDialog = dynamic_cast<T*>(pWindow);
            if (pDialog != nullptr && pDialog->IsModal()) {
                ++m_iHandled;
                m_action(*pDialog);
                return;
            }
        }
    }

    std::function<void(T&)> m_action;
    wxTimer m_timer;
    int m_iHandled = 0;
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
