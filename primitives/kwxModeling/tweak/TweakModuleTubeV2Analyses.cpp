// The tube stage editor's four analyses: Bode, transfer curve, transient and sine wave, each on a private
// stage designed from the edited record as it stands, so the module's running stage and its audio are left
// alone. GUI thread; the handlers return when the analysis window has been closed.
#include "TweakModuleTubeV2.h"

#include "TweakModuleOscilloscope.h"
#include "TweakModuleTransient.h"
#include "kwxAutoGraph.h"
#include "kwxBodeFlogger.h"
#include "kwxMultipleBodePresenter.h"
#include "kwxTubeBodeRun.h"
#include "kwxTubeTransferView.h"
#include "kwxTweakModalRun.h"

#include "kwxAudioPlugin/engine/Vo_miscCoreAccess.h"
#include "kwxControl/kwxInputState.h"
#include "kwxLog/kwxLog.h"
#include "kwxModeling/kwxcTube3.h"

#include <wx/utils.h>

#include <memory>
#include <vector>

namespace {
constexpr const char* kSource = "tweakModuleTubeV2Analyses";
constexpr long kFixedStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;
} // namespace

bool TweakModuleTubeV2::measureModule(const kwxAnalysisStep& step)
{
    return withRecords([&](Vo_miscCoreAccess* pCore) { step(pCore); });
}

bool TweakModuleTubeV2::copyRecord(TubeParameters& copy, float* pRate)
{
    if (m_pRecord == nullptr)
        return false;
    return withRecords([&](Vo_miscCoreAccess* pCore) {
        copy = *m_pRecord;
        if (pRate != nullptr)
            *pRate = pCore->getProcessingSampleRate();
    });
}

// ---- Bode ----

void TweakModuleTubeV2::OnBodeClick(wxCommandEvent&)
{
    // Ctrl held asks for the Bode presenter, which the action reaches with an empty title.
    runBode(kwxIsKeyDown(WXK_CONTROL) ? wxString() : wxString("Bode (frequency response)"));
}

void TweakModuleTubeV2::runBode(const wxString& title)
{
    storeCharacter();
    TubeParameters record;
    if (!copyRecord(record, nullptr))
        return;
    kwxBodeFlogger<double, 1> logger(&m_bodeTakes);
    {
        wxBusyCursor busy;
        // The rate is fixed: the curves span 0 .. 22050 Hz whatever the module runs at.
        auto pStage = std::make_unique<kwxcTube3<double, 1>>();
        pStage->setParameters(kwxTubeBodeSampleRate, &record);
        const bool bBaseRate = kwxIsKeyDown(WXK_SHIFT);
        kwxRunTubeBode(*pStage, logger, bBaseRate);
    }
    if (title.empty()) {
        showBodePresenter(logger);
        return;
    }
    logger.showBode(this, title.utf8_string());
}

// The presenter gets every probe's last complete take in the logger's order; this run reads no simulator
// export, so the export list is empty (the presenter opens files of its own).
void TweakModuleTubeV2::showBodePresenter(const kwxBodeFlogger<double, 1>& logger)
{
    std::vector<kwxBodeProbeSource> probes;
    for (int i = 0; i < logger.getProbeCount(); ++i) {
        const kwxBodeProbe& probe = logger.getProbe(i);
        if (probe.published.size() < logger.getLength())
            continue; // no complete take yet
        probes.push_back({probe.published.data(), probe.line, wxString::FromUTF8(probe.name)});
    }
    kwxShowBodePresenter(this, probes, logger.getLength(), {});
}

// ---- transfer curve ----

void TweakModuleTubeV2::OnTransferClick(wxCommandEvent&)
{
    storeCharacter();
    TubeParameters record;
    float rate = 0;
    if (!copyRecord(record, &rate))
        return;
    auto pStage = std::make_unique<kwxcTube3<float, 0>>();
    pStage->setParameters(rate, &record);
    kwxAutoGraph dialog(this, wxID_ANY, "Tube transfer function", wxDefaultPosition, wxSize(400, 300),
                        kFixedStyle | wxRESIZE_BORDER);
    // The current unit and an output stage's bias point are shown while the session log is written.
    const kwxTubeTransferView view = kwxMakeTubeTransferView(*pStage, kwxLogIsActive());
    kwxApplyTubeTransferView(view, *dialog.m_pGraph);
    for (const kwxTubeTransferLabel& label : view.labels)
        dialog.addLabel(label.x, label.y, wxString::FromUTF8(label.text), false, label.axis);
    kwxRunTweakModal(dialog);
}

// ---- transient and sine wave ----

void TweakModuleTubeV2::runOnPrivateStage(kwxStageAnalysisDialog& dialog)
{
    TubeParameters record;
    float rate = 0;
    if (!copyRecord(record, &rate))
        return;
    // The dialog runs its signal through this stage until its modal loop ends; the stage goes first.
    kwxcTube3<float, 0> stage;
    stage.setParameters(rate, &record);
    dialog.set(static_cast<kwxAnalysisModuleGuard*>(this), &stage);
    kwxRunTweakModal(dialog);
}

void TweakModuleTubeV2::OnTransientClick(wxCommandEvent&)
{
    TweakModuleTransient dialog(this, wxID_ANY, "Transient response", wxDefaultPosition, wxSize(400, 300),
                                kFixedStyle);
    runOnPrivateStage(dialog);
}

void TweakModuleTubeV2::OnSineWaveClick(wxCommandEvent&)
{
    TweakModuleOscilloscope dialog(this, wxID_ANY, "Sine wave response", wxDefaultPosition, wxSize(400, 300),
                                   kFixedStyle);
    runOnPrivateStage(dialog);
}
