// The tweak window's opener of the distortion, oscilloscope and transient pages: the dialog, modal, with the
// module's core. GUI thread; the dialogs take the engine lock themselves, the opener holds none.
#include "tweakModuleDialog.h"

#include "TweakModuleOscilloscope.h"
#include "TweakModuleThdAnalysis.h"
#include "TweakModuleTransient.h"
#include "kwxTweakModalRun.h"

namespace {

constexpr long kAnalysisStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

// Builds the dialog on this stack, measures before showing it, runs it modally and destroys it.
template <class Dialog>
int runAnalysisDialog(wxWindow* parent, const char* title, Vo_miscCoreAccess* pCore)
{
    Dialog dialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(400, 300), kAnalysisStyle);
    dialog.set(pCore);
    return kwxRunTweakModal(dialog);
}

} // namespace

int tweakModuleDialog::openDistortionPage(int iKind)
{
    Vo_miscCoreAccess* pCore = nullptr;
    if (!withModule([&](Vo_miscCoreAccess* pModuleCore) { pCore = pModuleCore; }) || pCore == nullptr)
        return -1;
    switch (iKind) {
    case PAGE_THD_ANALYSIS:
        return runAnalysisDialog<TweakModuleThdAnalysis>(this, "Harmonic Distortion Analysis", pCore);
    case PAGE_OSCILLOSCOPE:
        return runAnalysisDialog<TweakModuleOscilloscope>(this, "Oscilloscope", pCore);
    case PAGE_TRANSIENT:
        return runAnalysisDialog<TweakModuleTransient>(this, "Transient", pCore);
    default:
        return -1;
    }
}
