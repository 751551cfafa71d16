// The harmonic distortion dialog of a module: a tone's spectrum after the module, relative to its strongest bin,
// with a label per harmonic; three lists choose tone, level and harmonic count, "Refresh" measures again.
#include "TweakModuleThdAnalysis.h"

#include "kwxAnalysisSettings.h"
#include "kwxThdMeasurement.h"

#include "kwxGraph/kwxGraph.h"

// Measures a module's harmonic distortion with one test tone and draws the outcome. The tone's
// frequency, its level and the harmonic count live in settings outside the dialog; listTable ties
// each to a list, and refresh reads the settings, not the lists. set attaches the core and runs
// the first refresh, which measures inside withModule and hands the finished result to showResult.
wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleThdAnalysis, kwxAnalysisListDialog);

TweakModuleThdAnalysis::TweakModuleThdAnalysis(wxWindow* parent, wxWindowID id, const wxString& title,
                                               const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, title, position, size, style);
}

kwxAnalysisListTable TweakModuleThdAnalysis::listTable()
{
    return {{{kFrequencyListId, nullptr, kwxAnalysisToneFrequencyItems, g_fThdToneFrequency, &m_pFrequencyList},
             {kLevelListId,
              nullptr,
              {{"-64 dB", -64}, {"-48 dB", -48}, {"-16 dB", -16}, {"-8 dB", -8}, {"-3 dB", -3}, {"0 dB", 0},
               {"3 dB", 3}, {"8 dB", 8}, {"16 dB", 16}, {"48 dB", 48}, {"64 dB", 64}},
              g_fThdToneLevel,
              &m_pLevelList},
             {kHarmonicListId,
              nullptr,
              {{"1 harmonic", 1}, {"2 harmonics", 2}, {"3 harmonics", 3}, {"4 harmonics", 4}, {"5 harmonics", 5},
               {"6 harmonics", 6}, {"7 harmonics", 7}, {"8 harmonics", 8}, {"9 harmonics", 9},
               {"10 harmonics", 10}, {"11 harmonics", 11}, {"12 harmonics", 12}},
              g_iThdHarmonicCount,
              &m_pHarmonicList}},
            5.0f};
}

void TweakModuleThdAnalysis::set(Vo_miscCoreAccess* pCore)
{
    // refresh reaches the module through the attached core, so attaching has to come first.
    attachCore(pCore);
    refresh();
}

void TweakModuleThdAnalysis::refresh()
{
    if (m_pGraph == nullptr)
        return;
    // Declared outside the lambda so that the result outlives the guarded section and can be drawn
    // after it.
    kwxThdResult result;
    const bool bReached = withModule("Harmonic distortion", [&](Vo_miscCoreAccess* pCore) {
        result = kwxMeasureThd(pCore, g_fThdToneFrequency, g_fThdToneLevel, g_iThdHarmonicCount);
    });
    if (bReached)
        showResult(result);
}

void TweakModuleThdAnalysis::showResult(const kwxThdResult& result)
{
    // Old labels go first in either case; otherwise going from 12 harmonics to 3 would leave marks
    // of the earlier measurement.
    m_pGraph->clearLabels();
    if (!result.measured) {
        // An empty curve replaces the old one. The cast gives the null pointer the type that
        // setCurve needs to pick its overload.
        m_pGraph->setCurve(static_cast<const float*>(nullptr), 0, 1, 0, wxColour(0, 0, 0), 0);
        return;
    }
    m_pGraph->setXAxisLabel("Hz", 0);
    m_pGraph->setYAxisLabel("dB", 0);
    // The axis ends at half the sample rate, the highest frequency a sampled spectrum holds: 24000
    // Hz at a rate of 48000.
    m_pGraph->setXRange(0, 0.0f, 0.5f * result.rate);
    m_pGraph->setYRange(0, -124.0f, 0.0f);
    m_pGraph->setAlinearityX(0, result.alinearityX);
    for (const kwxThdLabel& label : result.labels)
        m_pGraph->addLabel(label.x, label.y, wxString::FromUTF8(label.text), false, 0);
    m_pGraph->setCurve(result.levels.data(), static_cast<int>(result.levels.size()), 1, 0, wxColour(0, 0, 0), 0);
}
