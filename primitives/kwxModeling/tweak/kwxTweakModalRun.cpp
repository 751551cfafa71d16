// The modal step of the tweak and analysis editors, with the stack of the runs under way.
#include "kwxTweakModalRun.h"

#include <wx/dialog.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// One run under way; ending: it ends as soon as it is the innermost one.
struct Run {
    wxDialog* pDialog;
    bool bEnding;
    int iResult;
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

void endInnermostIfAsked()
{
    if (runs().empty())
        return;
    const Run& innermost = runs().back();
    if (innermost.bEnding && innermost.pDialog->IsModal())
        innermost.pDialog->EndModal(innermost.iResult);
}

} // namespace

int kwxRunTweakModal(wxDialog& dialog)
{
    runs().push_back({&dialog, false, 0});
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
