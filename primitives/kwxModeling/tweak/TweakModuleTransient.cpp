// The transient dialog of a module: a sine burst starting at a quarter of the window and dying away with a chosen
// half-life, input blue and output red, each on its own scale; four lists choose it, "Refresh" measures again.
#include "TweakModuleTransient.h"

#include "kwxAnalysisChoice.h"
#include "kwxAnalysisSettings.h"
#include "kwxScopeGraph.h"
#include "kwxScopeMeasurement.h"

#include "kwxAudioPlugin/engine/Vo_miscCoreAccess.h"
#include "kwxGraph/kwxGraph.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleTransient, kwxAnalysisDialog);

wxBEGIN_EVENT_TABLE(TweakModuleTransient, kwxAnalysisDialog)
    EVT_CHOICE(TweakModuleTransient::kFrequencyListId, TweakModuleTransient::OnChoiceFrequency)
    EVT_CHOICE(TweakModuleTransient::kLevelListId, TweakModuleTransient::OnChoiceLevel)
    EVT_CHOICE(TweakModuleTransient::kLengthListId, TweakModuleTransient::OnChoiceLength)
    EVT_CHOICE(TweakModuleTransient::kAnalysisListId, TweakModuleTransient::OnChoiceAnalysis)
    EVT_BUTTON(TweakModuleTransient::kRefreshId, TweakModuleTransient::OnButtonRefresh)
wxEND_EVENT_TABLE()

namespace {

// value := the selected item's value, unless the event selected nothing.
void storeSelection(wxChoice* pChoice, wxCommandEvent& event, float& fSetting)
{
    int value = 0;
    if (kwxAnalysisChoiceValue(pChoice, event.GetSelection(), value))
        fSetting = static_cast<float>(value);
}

} // namespace

TweakModuleTransient::TweakModuleTransient(wxWindow* parent, wxWindowID id, const wxString& title,
                                           const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, title, position, size, style);
}

void TweakModuleTransient::CreateControls()
{
    m_pFrequencyList = nullptr;
    m_pLevelList = nullptr;
    m_pLengthList = nullptr;
    m_pAnalysisList = nullptr;
    m_pGraph = nullptr;
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    auto* pRow = new wxBoxSizer(wxHORIZONTAL);
    pTop->Add(pRow, 0, 0, 0);
    auto* pGrid = new wxFlexGridSizer(2, 5, 0, 0);
    pRow->Add(pGrid, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    for (const wxString& text : {_("Burst frequency"), _("Peak volume"), _("Transient length"), _("Analysis length")})
        pGrid->Add(new wxStaticText(this, wxID_STATIC, text), 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL);
    auto* pDone = new wxButton(this, wxID_CANCEL, _("Done"));
    pDone->SetDefault();
    pGrid->Add(pDone, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxLEFT, 5);

    const wxSize listSize(128, -1);
    m_pFrequencyList = new wxChoice(this, kFrequencyListId, wxDefaultPosition, listSize, 0, nullptr, 0);
    kwxFillAnalysisChoice(m_pFrequencyList,
                          {{"50 Hz", 50}, {"100 Hz", 100}, {"150 Hz", 150}, {"300 Hz", 300}, {"600 Hz", 600},
                           {"1000 Hz", 1000}, {"1500 Hz", 1500}, {"2000 Hz", 2000}, {"5000 Hz", 5000}},
                          g_fTransientFrequency);
    pGrid->Add(m_pFrequencyList, 0, wxALL, 5);
    m_pLevelList = new wxChoice(this, kLevelListId, wxDefaultPosition, listSize, 0, nullptr, 0);
    kwxFillAnalysisChoice(m_pLevelList,
                          {{"-24 dB", -24}, {"-12 dB", -12}, {"-9 dB", -9}, {"-6 dB", -6}, {"-3 dB", -3},
                           {"0 dB", 0}, {"3 dB", 3}, {"6 dB", 6}, {"9 dB", 9}, {"12 dB", 12}, {"15 dB", 15},
                           {"18 dB", 18}, {"21 dB", 21}, {"24 dB", 24}, {"32 dB", 32}, {"35 dB", 35}, {"38 dB", 38},
                           {"44 dB", 44}, {"50 dB", 50}},
                          g_fTransientLevel);
    pGrid->Add(m_pLevelList, 0, wxALL, 5);
    m_pLengthList = new wxChoice(this, kLengthListId, wxDefaultPosition, listSize, 0, nullptr, 0);
    kwxFillAnalysisChoice(m_pLengthList,
                          {{"1 ms", 1}, {"2 ms", 2}, {"5 ms", 5}, {"10 ms", 10}, {"25 ms", 25}, {"50 ms", 50},
                           {"100 ms", 100}, {"500 ms", 500}, {"1000 ms", 1000}},
                          g_fTransientLength);
    pGrid->Add(m_pLengthList, 0, wxALL, 5);
    m_pAnalysisList = new wxChoice(this, kAnalysisListId, wxDefaultPosition, listSize, 0, nullptr, 0);
    kwxFillAnalysisChoice(m_pAnalysisList, {{"10 ms", 10}, {"100 ms", 100}, {"1 sec", 1000}, {"5 sec", 5000}},
                          g_fTransientAnalysisLength);
    pGrid->Add(m_pAnalysisList, 0, wxALL, 5);
    pGrid->Add(new wxButton(this, kRefreshId, _("Refresh")), 0,
               wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxLEFT, 5);

    m_pGraph = new kwxGraph(this, kGraphId, wxDefaultPosition, wxSize(-1, 400), wxNO_BORDER, wxDefaultValidator,
                            "control");
    m_pGraph->setType(0);
    m_pGraph->setBitmapPath("skins");
    m_pGraph->setAlinearityX(0, -1.0f);
    m_pGraph->setAlinearityY(0, -1.0f);
    pTop->Add(m_pGraph, 0, wxGROW | wxALL, 5);
}

void TweakModuleTransient::set(Vo_miscCoreAccess* pCore, kwxcTube3<float, 0>* pTube)
{
    attachCore(pCore);
    m_pTube = pTube;
    refresh();
}

void TweakModuleTransient::set(kwxAnalysisModuleGuard* pGuard, kwxcTube3<float, 0>* pTube)
{
    attachModuleGuard(pGuard);
    m_pTube = pTube;
    refresh();
}

void TweakModuleTransient::refresh()
{
    if (m_pGraph == nullptr)
        return;
    kwxScopeResult result;
    bool bReached = false;
    if (m_pTube != nullptr) {
        // The tube stage editor's private stage: the module, checked under its guard, gives only the rate, and
        // the stage is fed outside any lock and without a skip.
        float rate = 0.0f;
        bReached = withModule("Transient", [&](Vo_miscCoreAccess* pCore) {
            rate = static_cast<float>(pCore->getProcessingSampleRate());
        });
        if (bReached)
            result = kwxMeasureTubeTransient(rate, *m_pTube, g_fTransientFrequency, g_fTransientLevel,
                                             g_fTransientLength, g_fTransientAnalysisLength);
    } else {
        bReached = withModule("Transient", [&](Vo_miscCoreAccess* pCore) {
            result = kwxMeasureTransient(pCore, nullptr, g_fTransientFrequency, g_fTransientLevel,
                                         g_fTransientLength, g_fTransientAnalysisLength);
        });
    }
    if (bReached)
        kwxDrawScopeResult(*m_pGraph, result, kwxScopeOutputColour, kwxScopeInputColour);
}

void TweakModuleTransient::OnChoiceFrequency(wxCommandEvent& event)
{
    storeSelection(m_pFrequencyList, event, g_fTransientFrequency);
}

void TweakModuleTransient::OnChoiceLevel(wxCommandEvent& event)
{
    storeSelection(m_pLevelList, event, g_fTransientLevel);
}

void TweakModuleTransient::OnChoiceLength(wxCommandEvent& event)
{
    storeSelection(m_pLengthList, event, g_fTransientLength);
}

void TweakModuleTransient::OnChoiceAnalysis(wxCommandEvent& event)
{
    storeSelection(m_pAnalysisList, event, g_fTransientAnalysisLength);
}

void TweakModuleTransient::OnButtonRefresh(wxCommandEvent&)
{
    refresh();
}
