// The modal step of the tweak and analysis editors, with the stack of the runs under way and of every modal loop
// the toolkit runs above them.
#include "kwxTweakModalRun.h"

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/modalhook.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// One run under way; ending: it ends as soon as it is the innermost one. iLoopsBelow: the modal loops that were
// open when it began (every loop opened since runs above it).
struct Run {
    wxDialog* pDialog;
    bool bEnding;
    int iResult;
    std::size_t iLoopsBelow;
};

kwxTweakModalAnswer& currentAnswer()
{
    static kwxTweakModalAnswer answer;
    return answer;
}

// Outermost first.
std::vector<Run>& runs()
{
    static std::vector<Run> stack;
    return stack;
}

void endInnermostIfAsked();

// Every modal loop of the toolkit's dialogs, outermost first: the runs' own and those begun elsewhere (a file
// selector, a message box), so that a run is ended only once nothing runs above it. Made at the first run and
// kept for the process (the toolkit's list of hooks goes with it at exit).
class ModalLoops : public wxModalDialogHook {
public:
    ModalLoops() { Register(); }
    const std::vector<wxDialog*>& open() const { return m_open; }

protected:
    int Enter(wxDialog* pDialog) override
    {
        m_open.push_back(pDialog);
        return wxID_NONE;
    }
    // The loop above a run has returned: an ending asked meanwhile goes on with the next one down.
    void Exit(wxDialog* pDialog) override
    {
        const auto entry = std::find(m_open.rbegin(), m_open.rend(), pDialog);
        if (entry != m_open.rend())
            m_open.erase(std::next(entry).base());
        endInnermostIfAsked();
    }

private:
    std::vector<wxDialog*> m_open;
};

ModalLoops& modalLoops()
{
    static ModalLoops* pLoops = new ModalLoops();
    return *pLoops;
}

// The innermost loop above the run, or null when none is. Only the innermost loop can end (ending one below it
// would quit the loop above and leave its own waiting).
wxDialog* loopAbove(const Run& run)
{
    const std::vector<wxDialog*>& open = modalLoops().open();
    if (open.size() <= run.iLoopsBelow || open.back() == run.pDialog)
        return nullptr;
    return open.back();
}

// The innermost run ends when asked; a loop above it (not begun here) ends first when it can, and the run once
// that loop has returned (ModalLoops::Exit). A loop that cannot be ended from here (a message box) is waited for.
void endInnermostIfAsked()
{
    if (runs().empty())
        return;
    const Run& innermost = runs().back();
    if (!innermost.bEnding)
        return;
    if (wxDialog* pAbove = loopAbove(innermost)) {
        if (pAbove->IsModal())
            pAbove->EndModal(wxID_CANCEL);
        return;
    }
    if (innermost.pDialog->IsModal())
        innermost.pDialog->EndModal(innermost.iResult);
}

} // namespace

int kwxRunTweakModal(wxDialog& dialog)
{
    runs().push_back({&dialog, false, 0, modalLoops().open().size()});
    const int iResult = currentAnswer() ? currentAnswer()(dialog) : dialog.ShowModal();
    const auto entry =
        std::find_if(runs().rbegin(), runs().rend(), [&](const Run& r) { return r.pDialog == &dialog; });
    if (entry != runs().rend())
        runs().erase(std::next(entry).base());
    // The run below continues in the loop of its own dialog from here: an ending asked meanwhile ends it now.
    endInnermostIfAsked();
    return iResult;
}

kwxTweakModalAnswer kwxSetTweakModalAnswer(kwxTweakModalAnswer answer)
{
    return std::exchange(currentAnswer(), std::move(answer));
}

void kwxEndTweakModal(wxDialog& dialog, int iResult)
{
    const auto entry =
        std::find_if(runs().begin(), runs().end(), [&](const Run& r) { return r.pDialog == &dialog; });
    if (entry == runs().end()) {
        if (dialog.IsModal())
            dialog.EndModal(iResult);
        return;
    }
    for (auto it = entry; it != runs().end(); ++it)
        if (!it->bEnding) {
            it->bEnding = true;
            it->iResult = iResult;
        }
    endInnermostIfAsked();
}

void kwxCloseOnEscape(wxDialog& dialog, wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers()) {
        dialog.Close();
        return;
    }
    event.Skip();
}
