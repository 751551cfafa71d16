// Test aid of the GUI tests: acts once, from inside the modal loops then running, on the first shown modal
// dialog that the test picks; each level of nested dialogs takes one of its own (a timer is not re-entered from
// the loop its own action runs). GUI thread.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <functional>
#include <utility>

class kwxModalOnce {
public:
    kwxModalOnce(std::function<bool(wxDialog&)> pick, std::function<void(wxDialog&)> act)
        : m_pick(std::move(pick)), m_act(std::move(act))
    {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { poll(); });
        m_timer.Start(20);
    }
    ~kwxModalOnce() { m_timer.Stop(); }
    bool done() const { return m_bDone; }

private:
    void poll()
    {
        if (m_bDone)
            return;
        for (wxWindow* pWindow : wxTopLevelWindows) {
            auto* pDialog = dynamic_cast<wxDialog*>(pWindow);
            if (pDialog != nullptr && pDialog->IsModal() && pDialog->IsShown() && m_pick(*pDialog)) {
                m_bDone = true;
                m_timer.Stop();
                m_act(*pDialog);
                return;
            }
        }
    }

    std::function<bool(wxDialog&)> m_pick;
    std::function<void(wxDialog&)> m_act;
    wxTimer m_timer;
    bool m_bDone = false;
};
