// The one step through which the tweak window, its part editors and the analysis dialogs run modally, so a
// test can answer in place of the user. GUI thread.
#pragma once

#include <functional>

class wxDialog;

// Answers for the dialog instead of its modal loop; the answer is what ShowModal would have returned.
using kwxTweakModalAnswer = std::function<int(wxDialog& dialog)>;

// Runs the dialog modally, or hands it to the answer a test has set.
int kwxRunTweakModal(wxDialog& dialog);

// Sets the answer (an empty one restores the modal loop); returns the previous one.
kwxTweakModalAnswer kwxSetTweakModalAnswer(kwxTweakModalAnswer answer);
