// The oscilloscope dialog of a module: a few periods of a sine, input blue and output red, each on its own scale;
// three lists choose tone, level and period count, "Refresh" measures again.
#include "TweakModuleOscilloscope.h"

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

namespace {

const std::initializer_list<kwxAnalysisChoiceItem> kLevelItems = {
    {"-24 dB", -24}, {"-12 dB", -12}, {"-9 dB", -9}, {"-6 dB", -6}, {"-3 dB", -3},  {"0 dB", 0},   {"3 dB", 3},
    {"6 dB", 6},     {"9 dB", 9},     {"12 dB", 12}, {"15 dB", 15}, {"18 dB", 18}, {"21 dB", 21}, {"24 dB", 24},
    {"32 dB", 32},   {"35 dB", 35},   {"38 dB", 38}, {"44 dB", 44}, {"50 dB", 50}};

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleOscilloscope, kwxAnalysisDialog);

wxBEGIN_EVENT_TABLE(TweakModuleOscilloscope, kwxAnalysisDialog)
    EVT_CHOICE(TweakModuleOscilloscope::kFrequencyListId, TweakModuleOscilloscope::OnChoiceFrequency)
    EVT_CHOICE(TweakModuleOscilloscope::kLevelListId, TweakModuleOscilloscope::OnChoiceLevel)
    EVT_CHOICE(TweakModuleOscilloscope::kPeriodListId, TweakModuleOscilloscope::OnChoicePeriods)
    EVT_BUTTON(TweakModuleOscilloscope::kRefreshId, TweakModuleOscilloscope::OnButtonRefresh)
wxEND_EVENT_TABLE()

TweakModuleOscilloscope::TweakModuleOscilloscope(wxWindow* parent, wxWindowID id, const wxString& title,
                                               const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, title, position, size, style);
}

void TweakModuleOscilloscope::CreateControls()
{
    m_pFrequencyList = nullptr;
    m_pLevelList = nullptr;
    m_pPeriodList = nullptr;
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
                          g_fScopeToneFrequency);
    pRow->Add(m_pFrequencyList, 0, flags, 5);
    m_pLevelList = new wxChoice(this, kLevelListId, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
    kwxFillAnalysisChoice(m_pLevelList,
                          kLevelItems,
                          g_fScopeToneLevel);
    pRow->Add(m_pLevelList, 0, flags, 5);
    m_pPeriodList = new wxChoice(this, kPeriodListId, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0);
    kwxFillAnalysisChoice(m_pPeriodList,
                          {{"1 period", 1}, {"2 periods", 2}, {"3 periods", 3}, {"4 periods", 4},
                           {"5 periods", 5}, {"6 periods", 6}, {"7 periods", 7}, {"8 periods", 8},
                           {"9 periods", 9}, {"10 periods", 10}},
                          g_fScopePeriodCount);
    pRow->Add(m_pPeriodList, 0, flags, 5);
    pRow->Add(20, 5, 0, flags, 5);
    pRow->Add(new wxButton(this, kRefreshId, _("Refresh")), 0, flags, 5);
    auto* pDone = new wxButton(this, wxID_CANCEL, _("Done"));
    pDone->SetDefault();
    pRow->Add(pDone, 0, flags, 5);

    m_pGraph = new kwxGraph(this, kGraphId, wxDefaultPosition, wxSize(-1, 400), wxNO_BORDER, wxDefaultValidator,
                            "control");
    m_pGraph->setType(0);
    m_pGraph->setBitmapPath("skins");
    m_pGraph->setAlinearityX(0, -1.0f);
    m_pGraph->setAlinearityY(0, -1.0f);
    pTop->Add(m_pGraph, 0, wxGROW | wxALL, 5);
}

void TweakModuleOscilloscope::set(Vo_miscCoreAccess* pCore, kwxcTube3<float, 0>* pTube)
{
    attachCore(pCore);
    m_pTube = pTube;
    refresh();
}

void TweakModuleOscilloscope::set(kwxAnalysisModuleGuard* pGuard, kwxcTube3<float, 0>* pTube)
{
    attachModuleGuard(pGuard);
    m_pTube = pTube;
    refresh();
}

void TweakModuleOscilloscope::refresh()
{
    if (m_pGraph == nullptr)
        return;
    kwxScopeResult result;
    bool bReached = false;
    if (m_pTube != nullptr) {
        // The tube stage editor's private stage: the module, checked under its guard, gives only the rate, and
        // the stage is fed outside any lock and without a skip.
        float rate = 0.0f;
        bReached = withModule("Oscilloscope", [&](Vo_miscCoreAccess* pCore) {
            rate = static_cast<float>(pCore->getProcessingSampleRate());
        });
        if (bReached)
            result = kwxMeasureTubeOscilloscope(rate, *m_pTube, g_fScopeToneFrequency, g_fScopeToneLevel,
                                                g_fScopePeriodCount);
    } else {
        bReached = withModule("Oscilloscope", [&](Vo_miscCoreAccess* pCore) {
            result = kwxMeasureOscilloscope(pCore, nullptr, g_fScopeToneFrequency, g_fScopeToneLevel,
                                            g_fScopePeriodCount);
        });
    }
    if (bReached)
        kwxDrawScopeResult(*m_pGraph, result, wxColour(128, 66, 66), wxColour(92, 92, 192));
}

void TweakModuleOscilloscope::OnChoiceFrequency(wxCommandEvent& event)
{
    int value = 0;
    if (kwxAnalysisChoiceValue(m_pFrequencyList, event.GetSelection(), value))
        g_fScopeToneFrequency = static_cast<float>(value);
}

void TweakModuleOscilloscope::OnChoiceLevel(wxCommandEvent& event)
{
    int value = 0;
    if (kwxAnalysisChoiceValue(m_pLevelList, event.GetSelection(), value))
        g_fScopeToneLevel = static_cast<float>(value);
}

void TweakModuleOscilloscope::OnChoicePeriods(wxCommandEvent& event)
{
    int value = 0;
    if (kwxAnalysisChoiceValue(m_pPeriodList, event.GetSelection(), value))
        g_fScopePeriodCount = static_cast<float>(value);
}

void TweakModuleOscilloscope::OnButtonRefresh(wxCommandEvent&)
{
    refresh();
}
