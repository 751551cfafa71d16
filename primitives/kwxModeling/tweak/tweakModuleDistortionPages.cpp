// The tweak window's opener of the distortion, oscilloscope and transient pages: the dialog, modal, measuring
// the module through the window's guard. GUI thread; the opener holds no lock while the dialog runs.
#include "tweakModuleDialog.h"

#include "TweakModuleOscilloscope.h"
#include "TweakModuleThdAnalysis.h"
#include "TweakModuleTransient.h"

namespace {

constexpr long kAnalysisStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

} // namespace

int tweakModuleDialog::openDistortionPage(int iKind)
{
    if (!withModule([](Vo_miscCoreAccess*) {}))
        return -1;
    switch (iKind) {
    case PAGE_THD_ANALYSIS: {
        TweakModuleThdAnalysis dialog(this, wxID_ANY, "Harmonic Distortion Analysis", wxDefaultPosition,
                                      wxSize(400, 300), kAnalysisStyle);
        return runAnalysisDialog(dialog);
    }
    case PAGE_OSCILLOSCOPE: {
        TweakModuleOscilloscope dialog(this, wxID_ANY, "Oscilloscope", wxDefaultPosition, wxSize(400, 300),
                                       kAnalysisStyle);
        return runAnalysisDialog(dialog);
    }
    case PAGE_TRANSIENT: {
        TweakModuleTransient dialog(this, wxID_ANY, "Transient", wxDefaultPosition, wxSize(400, 300),
                                    kAnalysisStyle);
        return runAnalysisDialog(dialog);
    }
    default:
        return -1;
    }
}
