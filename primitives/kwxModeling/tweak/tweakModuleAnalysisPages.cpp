// The tweak window's opener of the analysis pages: the dialog of the page's kind, built on the stack as a child
// of the window, measured once, run modally. GUI thread.
#include "TweakModuleFrequencyResponse.h"
#include "TweakModuleIR.h"
#include "kwxTweakModalRun.h"
#include "tweakModuleDialog.h"

namespace {

// The dialog's first measurement, then its modal run; it is destroyed when the caller's scope ends.
template <class Dialog>
int runAnalysisDialog(Dialog& dialog, Vo_miscCoreAccess* pCore)
{
    dialog.set(pCore);
    return kwxRunTweakModal(dialog);
}

} // namespace

int tweakModuleDialog::openAnalysisPage(int iKind)
{
    Vo_miscCoreAccess* pCore = nullptr;
    // The core is taken under the lock; the measurement takes the lock itself, so it runs after.
    if (!withModule([&](Vo_miscCoreAccess* pModule) { pCore = pModule; }) || pCore == nullptr)
        return -1;
    switch (iKind) {
    case PAGE_FREQUENCY_RESPONSE: {
        TweakModuleFrequencyResponse dialog(this, wxID_ANY, "Frequency response", wxDefaultPosition, wxSize(400, 300),
                                            wxDEFAULT_DIALOG_STYLE);
        return runAnalysisDialog(dialog, pCore);
    }
    case PAGE_IR: {
        TweakModuleIR dialog(this, wxID_ANY, "Save as IR...", wxDefaultPosition, wxSize(400, 300),
                             wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        return runAnalysisDialog(dialog, pCore);
    }
    default:
        return -1;
    }
}
