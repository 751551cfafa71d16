// The tweak window's opener of the analysis pages: the dialog of the page's kind, built on the stack as a child
// of the window, measured once through the window's guard, run modally. GUI thread.
#include "TweakModuleFrequencyResponse.h"
#include "TweakModuleIR.h"
#include "tweakModuleDialog.h"

int tweakModuleDialog::openAnalysisPage(int iKind)
{
    if (!withModule([](Vo_miscCoreAccess*) {}))
        return -1;
    switch (iKind) {
    case PAGE_FREQUENCY_RESPONSE: {
        TweakModuleFrequencyResponse dialog(this, wxID_ANY, "Frequency response", wxDefaultPosition, wxSize(400, 300),
                                            wxDEFAULT_DIALOG_STYLE);
        return runAnalysisDialog(dialog);
    }
    case PAGE_IR: {
        TweakModuleIR dialog(this, wxID_ANY, "Save as IR...", wxDefaultPosition, wxSize(400, 300),
                             wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        return runAnalysisDialog(dialog);
    }
    default:
        return -1;
    }
}
