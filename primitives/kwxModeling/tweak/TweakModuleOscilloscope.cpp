// The oscilloscope dialog of a module: a few periods of a sine, input blue and output red, each on its own scale;
// three lists choose tone, level and period count, "Refresh" measures again.
#include "TweakModuleOscilloscope.h"

#include "kwxAnalysisSettings.h"
#include "kwxScopeGraph.h"
#include "kwxScopeMeasurement.h"

#include "kwxGraph/kwxGraph.h"

// Supplies the two parts in which this dialog differs from its base: the table of its lists and
// the measurement behind the graph. The table ties each list to a global setting, and refresh
// passes those same globals, not the list controls, to the measurement. One result is filled by
// whichever of two callbacks runs and is drawn afterwards.
wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleOscilloscope, kwxStageAnalysisDialog);

TweakModuleOscilloscope::TweakModuleOscilloscope(wxWindow* parent, wxWindowID id, const wxString& title,
                                               const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, title, position, size, style);
}

kwxAnalysisListTable TweakModuleOscilloscope::listTable()
{
    return {{{kFrequencyListId, nullptr, kwxAnalysisToneFrequencyItems, g_fScopeToneFrequency, &m_pFrequencyList},
             {kLevelListId, nullptr, kwxAnalysisSignalLevelItems, g_fScopeToneLevel, &m_pLevelList},
             {kPeriodListId,
              nullptr,
              {{"1 period", 1}, {"2 periods", 2}, {"3 periods", 3}, {"4 periods", 4}, {"5 periods", 5},
               {"6 periods", 6}, {"7 periods", 7}, {"8 periods", 8}, {"9 periods", 9}, {"10 periods", 10}},
              g_fScopePeriodCount,
              &m_pPeriodList}},
            -1.0f};
}

void TweakModuleOscilloscope::refresh()
{
    // Without a graph there is nothing to draw on, so the measurement is skipped as well.
    if (m_pGraph == nullptr)
        return;
    kwxScopeResult result;
    // The first callback measures the private tube stage at the given rate, the second a module's
    // core. Only the first dereferences m_pTube.
    const bool bReached = measureModuleOrStage(
        "Oscilloscope",
        [&](float rate) {
            result = kwxMeasureTubeOscilloscope(rate, *m_pTube, g_fScopeToneFrequency, g_fScopeToneLevel,
                                                g_fScopePeriodCount);
        },
        [&](Vo_miscCoreAccess* pCore) {
            result = kwxMeasureOscilloscope(pCore, nullptr, g_fScopeToneFrequency, g_fScopeToneLevel,
                                            g_fScopePeriodCount);
        });
    // On false the result is still in its initial state, so the graph keeps its previous picture.
    if (bReached)
        kwxDrawScopeResult(*m_pGraph, result, wxColour(128, 66, 66), wxColour(92, 92, 192));
}
