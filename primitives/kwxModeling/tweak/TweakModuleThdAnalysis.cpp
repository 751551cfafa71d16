// The harmonic distortion dialog of a module: a tone's spectrum after the module, relative to its strongest bin,
// with a label per harmonic; three lists choose tone, level and harmonic count, "Refresh" measures again.
#include "TweakModuleThdAnalysis.h"

#include "kwxAnalysisChoice.h"
#include "kwxAnalysisSettings.h"
#include "kwxThdMeasurement.h"

#include "kwxGraph/kwxGraph.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleThdAnalysis, kwxAnalysisDialog);

wxBEGIN_EVENT_TABLE(TweakModuleThdAnalysis, kwxAnalysisDialog)
    EVT_CHOICE(TweakModuleThdAnalysis::kFrequencyListId, TweakModuleThdAnalysis::OnChoiceFrequency)
    EVT_CHOICE(TweakModuleThdAnalysis::kLevelListId, TweakModuleThdAnalysis::OnChoiceLevel)
    EVT_CHOICE(TweakModuleThdAnalysis::kHarmonicListId, TweakModuleThdAnalysis::OnChoiceHarmonics)
    EVT_BUTTON(TweakModuleThdAnalysis::kRefreshId, TweakModuleThdAnalysis::OnButtonRefresh)
wxEND_EVENT_TABLE()

TweakModuleThdAnalysis::TweakModuleThdAnalysis(wxWindow* parent, wxWindowID id, const wxString& title,
                                               const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, title, position, size, style);
}

void TweakModuleThdAnalysis::CreateControls()
{
    m_pFrequencyList = nullptr;
    m_pLevelList = nullptr;
    m_pHarmonicList = nullptr;
    m_pGraph = nullptr;
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    auto* pRow = new wxBoxSizer(wxHORIZONTAL);
    pTop->Add(pRow, 0, 0, 0);
    const int flags = wxALIGN_CENTER_VERTICAL | wxALL;

    m_pFrequencyList = new wxChoice(this, kFrequencyListId, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
    kwxFillAnalysisChoice(m_pFrequencyList,
                          {{"50 Hz", 50}, {"100 Hz", 100}, {"150 Hz", 150}, {"300 Hz", 300}, {"600 Hz", 600},
                           {"1000 Hz", 1000}, {"1500 Hz", 1500}, {"2000 Hz", 2000}, {"5000 Hz", 5000}},
                          g_fThdToneFrequency);
    pRow->Add(m_pFrequencyList, 0, flags, 5);
    m_pLevelList = new wxChoice(this, kLevelListId, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
    kwxFillAnalysisChoice(m_pLevelList,
                          {{"-64 dB", -64}, {"-48 dB", -48}, {"-16 dB", -16}, {"-8 dB", -8}, {"-3 dB", -3},
                           {"0 dB", 0}, {"3 dB", 3}, {"8 dB", 8}, {"16 dB", 16}, {"48 dB", 48}, {"64 dB", 64}},
                          g_fThdToneLevel);
    pRow->Add(m_pLevelList, 0, flags, 5);
    m_pHarmonicList = new wxChoice(this, kHarmonicListId, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
    kwxFillAnalysisChoice(m_pHarmonicList,
                          {{"1 harmonic", 1}, {"2 harmonics", 2}, {"3 harmonics", 3}, {"4 harmonics", 4},
                           {"5 harmonics", 5}, {"6 harmonics", 6}, {"7 harmonics", 7}, {"8 harmonics", 8},
                           {"9 harmonics", 9}, {"10 harmonics", 10}, {"11 harmonics", 11}, {"12 harmonics", 12}},
                          static_cast<float>(g_iThdHarmonicCount));
    pRow->Add(m_pHarmonicList, 0, flags, 5);
    pRow->Add(20, 5, 0, flags, 5);
    pRow->Add(new wxButton(this, kRefreshId, _("Refresh")), 0, flags, 5);
    auto* pDone = new wxButton(this, wxID_CANCEL, _("Done"));
    pDone->SetDefault();
    pRow->Add(pDone, 0, flags, 5);

    m_pGraph = new kwxGraph(this, kGraphId, wxDefaultPosition, wxSize(-1, 400), wxNO_BORDER, wxDefaultValidator,
                            "control");
    m_pGraph->setType(0);
    m_pGraph->setBitmapPath("skins");
    m_pGraph->setAlinearityX(0, 5.0f);
    m_pGraph->setAlinearityY(0, -1.0f);
    pTop->Add(m_pGraph, 0, wxGROW | wxALL, 5);
}

void TweakModuleThdAnalysis::set(Vo_miscCoreAccess* pCore)
{
    attachCore(pCore);
    refresh();
}

void TweakModuleThdAnalysis::refresh()
{
    if (m_pGraph == nullptr)
        return;
    kwxThdResult result;
    const bool bReached = withModule("Harmonic distortion", [&](Vo_miscCoreAccess* pCore) {
        result = kwxMeasureThd(pCore, g_fThdToneFrequency, g_fThdToneLevel, g_iThdHarmonicCount);
    });
    if (bReached)
        showResult(result);
}

void TweakModuleThdAnalysis::showResult(const kwxThdResult& result)
{
    m_pGraph->clearLabels();
    if (!result.measured) {
        m_pGraph->setCurve(static_cast<const float*>(nullptr), 0, 1, 0, wxColour(0, 0, 0), 0);
        return;
    }
    m_pGraph->setXAxisLabel("Hz", 0);
    m_pGraph->setYAxisLabel("dB", 0);
    m_pGraph->setXRange(0, 0.0f, 0.5f * result.rate);
    m_pGraph->setYRange(0, -124.0f, 0.0f);
    m_pGraph->setAlinearityX(0, result.alinearityX);
    for (const kwxThdLabel& label : result.labels)
        m_pGraph->addLabel(label.x, label.y, wxString::FromUTF8(label.text), false, 0);
    m_pGraph->setCurve(result.levels.data(), static_cast<int>(result.levels.size()), 1, 0, wxColour(0, 0, 0), 0);
}

void TweakModuleThdAnalysis::OnChoiceFrequency(wxCommandEvent& event)
{
    int value = 0;
    if (kwxAnalysisChoiceValue(m_pFrequencyList, event.GetSelection(), value))
        g_fThdToneFrequency = static_cast<float>(value);
}

void TweakModuleThdAnalysis::OnChoiceLevel(wxCommandEvent& event)
{
    int value = 0;
    if (kwxAnalysisChoiceValue(m_pLevelList, event.GetSelection(), value))
        g_fThdToneLevel = static_cast<float>(value);
}

void TweakModuleThdAnalysis::OnChoiceHarmonics(wxCommandEvent& event)
{
    int value = 0;
    if (kwxAnalysisChoiceValue(m_pHarmonicList, event.GetSelection(), value))
        g_iThdHarmonicCount = value;
}

void TweakModuleThdAnalysis::OnButtonRefresh(wxCommandEvent&)
{
    refresh();
}
