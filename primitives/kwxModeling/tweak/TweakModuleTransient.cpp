// The transient dialog of a module: a sine burst starting at a quarter of the window and dying away with a chosen
// half-life, input blue and output red, each on its own scale; four lists choose it, "Refresh" measures again.
#include "TweakModuleTransient.h"

#include "kwxAnalysisSettings.h"
#include "kwxScopeGraph.h"
#include "kwxScopeMeasurement.h"

#include "kwxGraph/kwxGraph.h"

#include <wx/intl.h>

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleTransient, kwxStageAnalysisDialog);

TweakModuleTransient::TweakModuleTransient(wxWindow* parent, wxWindowID id, const wxString& title,
                                           const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, title, position, size, style);
}

// Each row joins a list's items to the global that refresh() later reads and to the member for its
// control. The two length lists count in milliseconds: "1 sec" stands for 1000 and "5 sec" for
// 5000, next to plain entries such as "25 ms" for 25.
kwxAnalysisListTable TweakModuleTransient::listTable()
{
    return {{{kFrequencyListId, wxTRANSLATE("Burst frequency"), kwxAnalysisToneFrequencyItems, g_fTransientFrequency,
              &m_pFrequencyList},
             {kLevelListId, wxTRANSLATE("Peak volume"), kwxAnalysisSignalLevelItems, g_fTransientLevel, &m_pLevelList},
             {kLengthListId,
              wxTRANSLATE("Transient length"),
              {{"1 ms", 1}, {"2 ms", 2}, {"5 ms", 5}, {"10 ms", 10}, {"25 ms", 25}, {"50 ms", 50}, {"100 ms", 100},
               {"500 ms", 500}, {"1000 ms", 1000}},
              g_fTransientLength,
              &m_pLengthList},
             {kAnalysisListId,
              wxTRANSLATE("Analysis length"),
              {{"10 ms", 10}, {"100 ms", 100}, {"1 sec", 1000}, {"5 sec", 5000}},
              g_fTransientAnalysisLength,
              &m_pAnalysisList}},
            -1.0f};
}

void TweakModuleTransient::refresh()
{
    // Without a graph there is nowhere to draw, so the measurement is not even started.
    if (m_pGraph == nullptr)
        return;
    kwxScopeResult result;
    // The first callback measures the tube stage at the rate it is handed, the second a whole
    // module through its core. Both take the same four settings and fill the same local result,
    // which is why the drawing below needs no knowledge of which one ran.
    const bool bReached = measureModuleOrStage(
        "Transient",
        [&](float rate) {
            result = kwxMeasureTubeTransient(rate, *m_pTube, g_fTransientFrequency, g_fTransientLevel,
                                             g_fTransientLength, g_fTransientAnalysisLength);
        },
        [&](Vo_miscCoreAccess* pCore) {
            result = kwxMeasureTransient(pCore, nullptr, g_fTransientFrequency, g_fTransientLevel,
                                         g_fTransientLength, g_fTransientAnalysisLength);
        });
    // When nothing was reached the result is still in its initial state, so the graph keeps its
    // earlier curves.
    if (bReached)
        kwxDrawScopeResult(*m_pGraph, result, kwxScopeOutputColour, kwxScopeInputColour);
}
