// The frequency-response dialog of the tweak window: one module's level and unwrapped phase after an impulse,
// drawn over 0 .. fs/2 on the shared warped axis, with "Refresh" and the warp slider.
#include "TweakModuleFrequencyResponse.h"

#include "Vo_miscCoreAccess.h"
#include "kwxAnalysisSettings.h"
#include "kwxFrequencyResponseMeasurement.h"
#include "kwxGraph/kwxGraph.h"
#include "kwxSlider/kwxSlider.h"

#include <wx/button.h>
#include <wx/sizer.h>

// Measures a module's response and draws it as two curves over a frequency axis whose warp is
// shared through g_fAnalysisFrequencyWarp. set attaches the core and calls refresh, which measures
// into a local result inside withModule, then prepares the axes, moves the slider to the shared
// warp and shows the curves if the measurement succeeded. The Refresh button repeats that path.
// Moving the slider changes the shared warp and redraws without measuring again. The kwx functions
// hold the graph and slider steps, so they work on whatever graph or parent they are given.
wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleFrequencyResponse, kwxAnalysisDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(TweakModuleFrequencyResponse, kwxAnalysisDialog)
    EVT_BUTTON(ID_RESPONSE_REFRESH, TweakModuleFrequencyResponse::OnButtonRefresh)
    EVT_COMMAND_SCROLL(ID_RESPONSE_WARP_SLIDER, TweakModuleFrequencyResponse::OnSliderWarp)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

const wxColour kLevelColour(0, 0, 0);
const wxColour kPhaseColour(170, 50, 50);
const wxColour kPhaseAxisWhileMeasuring(155, 0, 0);
const wxColour kPhaseAxis(160, 80, 80);

} // namespace

// The slider carries ID_RESPONSE_WARP_SLIDER, so the parent must handle scroll events for that id.
// The caller still has to place it in a sizer.
kwxSlider* kwxCreateWarpSlider(wxWindow* parent)
{
    auto* slider = new kwxSlider(parent, ID_RESPONSE_WARP_SLIDER, wxDefaultPosition, wxSize(500, 16), wxNO_BORDER);
    slider->setLog(-1.0f);
    slider->setType(1);
    slider->setBitmapPath("skins");
    slider->loadBitmaps();
    slider->setVertical(false);
    slider->setLabel(wxString());
    slider->setMax(12.0f);
    slider->setMin(1.0f);
    slider->setValuePrintf("%.02f");
    return slider;
}

void kwxPrepareResponseGraph(kwxGraph& graph, float fRate)
{
    graph.setXAxisLabel("Hz", 0);
    graph.setYAxisLabel("dB", 0);
    graph.setYAxisLabel("Phase", 1);
    // The axis ends at half the sample rate: 48000 Hz gives 0 .. 24000 Hz.
    graph.setXRange(0, 0.0f, fRate * 0.5f);
    graph.setAlinearityX(0, g_fAnalysisFrequencyWarp);
    graph.setAlinearityX(1, g_fAnalysisFrequencyWarp);
    // kwxShowResponseCurves replaces this colour, so it stays on the phase axis when refresh has
    // no successful measurement to show.
    graph.scales[1].axisColour = kPhaseAxisWhileMeasuring;
    graph.backgroundDirty = true;
}

void kwxShowResponseCurves(kwxGraph& graph, const kwxFrequencyResponse& response)
{
    // Index 1 is the phase axis and index 0 the level axis, matching the labels set in
    // kwxPrepareResponseGraph.
    graph.setYRange(1, response.fPhaseMin, response.fPhaseMax);
    graph.setYRange(0, response.fLevelMin, response.fLevelMax);
    graph.setCurve(response.level.data(), static_cast<int>(response.level.size()), 1, 0, kLevelColour, 0);
    graph.setCurve(response.phase.data(), static_cast<int>(response.phase.size()), 1, 1, kPhaseColour, 1);
    // Only marked: a visible dialog shows the final colour at its next repaint.
    graph.scales[1].axisColour = kPhaseAxis;
    graph.backgroundDirty = true;
}

void kwxApplyWarpSlider(kwxGraph& graph, const kwxSlider& slider)
{
    const float warp = slider.getValue();
    // Kept in the global so that the next refresh, here or in another dialog using it, starts from
    // the same warp. Both axes take the value together, or level and phase would no longer line up
    // in frequency.
    g_fAnalysisFrequencyWarp = warp;
    graph.setAlinearityX(0, warp);
    graph.setAlinearityX(1, warp);
    graph.redrawByMode(2);
}

TweakModuleFrequencyResponse::TweakModuleFrequencyResponse(wxWindow* parent, wxWindowID id, const wxString& title,
                                                           const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, title, position, size, style);
}

void TweakModuleFrequencyResponse::CreateControls()
{
    // Cleared before anything is built, because refresh and OnSliderWarp test these pointers to
    // tell whether the controls exist.
    m_pGraph = nullptr;
    m_pSlider = nullptr;
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    buttons->Add(new wxButton(this, ID_RESPONSE_REFRESH, _("Refresh")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // With wxID_CANCEL, wx's own dialog handling closes the window on this button and on Escape,
    // so the event table needs no entry for it.
    auto* done = new wxButton(this, wxID_CANCEL, _("Done"));
    done->SetDefault();
    buttons->Add(done, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    m_pGraph = new kwxGraph(this, ID_RESPONSE_GRAPH, wxDefaultPosition, wxSize(500, 400), wxNO_BORDER);
    m_pGraph->setAlinearityY(0, -1.0f);
    m_pGraph->setType(0);
    m_pGraph->setBitmapPath("skins");
    m_pGraph->loadBitmaps();
    top->Add(m_pGraph, 0, wxGROW | wxALL, 5);

    m_pSlider = kwxCreateWarpSlider(this);
    top->Add(m_pSlider, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

void TweakModuleFrequencyResponse::set(Vo_miscCoreAccess* pCore)
{
    attachCore(pCore);
    refresh();
}

void TweakModuleFrequencyResponse::refresh()
{
    if (m_pGraph == nullptr)
        return;
    float fRate = 0.0f;
    bool bMeasured = false;
    kwxFrequencyResponse response;
    // The rate is read in the same guarded call as the measurement, so the axis fits the curves.
    // When the call fails, refresh returns before touching the graph, which keeps its previous
    // picture.
    if (!withModule("Frequency response", [&](Vo_miscCoreAccess* pCore) {
            fRate = pCore->getProcessingSampleRate();
            bMeasured = kwxMeasureFrequencyResponse(pCore, kwxResponseLevelScale::Measured, response);
        }))
        return;
    kwxPrepareResponseGraph(*m_pGraph, fRate);
    // The shared warp may have changed since this slider was last set, so it is brought into line
    // with the axes just prepared.
    m_pSlider->setValue(g_fAnalysisFrequencyWarp);
    if (bMeasured)
        kwxShowResponseCurves(*m_pGraph, response);
}

void TweakModuleFrequencyResponse::OnButtonRefresh(wxCommandEvent&)
{
    refresh();
}

void TweakModuleFrequencyResponse::OnSliderWarp(wxScrollEvent&)
{
    if (m_pGraph != nullptr && m_pSlider != nullptr)
        kwxApplyWarpSlider(*m_pGraph, *m_pSlider);
}
