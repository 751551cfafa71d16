// The one step through which the tweak window, its part editors and the analysis dialogs run modally, so a
// test can answer in place of the user, and so a run with runs nested in it can be ended innermost out. GUI thread.
#pragma once

#include <functional>

class wxDialog;
class wxKeyEvent;

// Answers for the dialog instead of its modal loop; the answer is what ShowModal would have returned.
using kwxTweakModalAnswer = std::function<int(wxDialog& dialog)>;

// Runs the dialog modally, or hands it to the answer a test has set.
int kwxRunTweakModal(wxDialog& dialog);

// Sets the answer (an empty one restores the modal loop); returns the previous one.
kwxTweakModalAnswer kwxSetTweakModalAnswer(kwxTweakModalAnswer answer);

// Ends the dialog's run and every run begun through kwxRunTweakModal while it was under way, innermost first:
// the innermost now, each one below it once the run above it has returned (a modal loop ends only when it is
// the one running). A modal dialog run above them without this step (a file selector) ends first, with
// wxID_CANCEL; a message box above them is waited for. A dialog whose run is not under way here ends at once
// when it is modal.
void kwxEndTweakModal(wxDialog& dialog, int iResult);

// A dialog without a cancel button takes Escape (no modifiers) as its close box: Close(), through its own close
// handling. Every other key goes on to the dialog.
void kwxCloseOnEscape(wxDialog& dialog, wxKeyEvent& event);
