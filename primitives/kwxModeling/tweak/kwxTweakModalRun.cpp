// The modal step of the tweak and analysis editors.
#include "kwxTweakModalRun.h"

#include <wx/dialog.h>

#include <utility>

namespace {
kwxTweakModalAnswer& currentAnswer()
{
    static kwxTweakModalAnswer answer;
    return answer;
}
}

int kwxRunTweakModal(wxDialog& dialog)
{
    if (currentAnswer())
        return currentAnswer()(dialog);
    return dialog.ShowModal();
}

kwxTweakModalAnswer kwxSetTweakModalAnswer(kwxTweakModalAnswer answer)
{
    return std::exchange(currentAnswer(), std::move(answer));
}
