// The tweak window's page opener: a click on a page opens its analysis dialog, modal, with the module's core.
// GUI thread; the dialogs take the engine lock themselves, the opener holds none.
#include "tweakModuleDialog.h"

#include "TweakModuleOscilloscope.h"
#include "TweakModuleThdAnalysis.h"
#include "TweakModuleTransient.h"
#include "kwxTweakModalRun.h"

namespace {

constexpr long kAnalysisStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

// Builds the dialog on this stack, measures before showing it, runs it modally and destroys it.
template <class Dialog>
void runAnalysisDialog(wxWindow* parent, const char* title, Vo_miscCoreAccess* pCore)
{
    Dialog dialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(400, 300), kAnalysisStyle);
    dialog.set(pCore);
    kwxRunTweakModal(dialog);
}

} // namespace

void tweakModuleDialog::OnLeftDown(wxMouseEvent& event)
{
    setHover(hitTest(event.GetX(), event.GetY()));
    openPage(m_iHoverPage);
}

void tweakModuleDialog::openPage(int iPage)
{
    if (iPage < 0 || iPage >= static_cast<int>(m_pages.size()))
        return;
    Vo_miscCoreAccess* pCore = nullptr;
    if (!withModule([&](Vo_miscCoreAccess* pModuleCore) { pCore = pModuleCore; }))
        return;
    switch (m_pages[static_cast<std::size_t>(iPage)].kind) {
    case PAGE_THD_ANALYSIS:
        runAnalysisDialog<TweakModuleThdAnalysis>(this, "Harmonic Distortion Analysis", pCore);
        break;
    case PAGE_OSCILLOSCOPE:
        runAnalysisDialog<TweakModuleOscilloscope>(this, "Oscilloscope", pCore);
        break;
    case PAGE_TRANSIENT:
        runAnalysisDialog<TweakModuleTransient>(this, "Transient", pCore);
        break;
    default:
        break;
    }
}
