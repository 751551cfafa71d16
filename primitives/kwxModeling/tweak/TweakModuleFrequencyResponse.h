// The frequency-response dialog of the tweak window: one module's level and unwrapped phase after an impulse,
// drawn over 0 .. fs/2 on the shared warped axis, with "Refresh" and the warp slider. Opened by the tweak
// window's page opener, modal, on the GUI thread.
#pragma once

#include "kwxAnalysisDialog.h"

class Vo_miscCoreAccess;
class kwxGraph;
class kwxSlider;
class wxScrollEvent;
struct kwxFrequencyResponse;

enum : int {
    ID_RESPONSE_WARP_SLIDER = 10000,
    ID_RESPONSE_REFRESH = 10001,
    ID_RESPONSE_GRAPH = 10032,
};

class TweakModuleFrequencyResponse : public kwxAnalysisDialog {
public:
    TweakModuleFrequencyResponse() = default;
    TweakModuleFrequencyResponse(wxWindow* parent, wxWindowID id, const wxString& title,
                                 const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                                 long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    // Attaches the core (one that outlives the dialog) and refreshes.
    void set(Vo_miscCoreAccess* pCore);
    // Measures inside the module's guard, then fills the graph outside the engine lock; after a let-go nothing.
    void refresh() override;

    kwxGraph* getGraph() const { return m_pGraph; }
    kwxSlider* getSlider() const { return m_pSlider; }

    void OnButtonRefresh(wxCommandEvent& event);
    void OnSliderWarp(wxScrollEvent& event);

protected:
    void CreateControls() override;

private:
    kwxGraph* m_pGraph = nullptr;
    kwxSlider* m_pSlider = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleFrequencyResponse);
    wxDECLARE_EVENT_TABLE();
};

// The steps the frequency-response and impulse-response dialogs share.
// The warp slider under a response graph: type 1, horizontal, no label, 1 .. 12, "%.02f".
kwxSlider* kwxCreateWarpSlider(wxWindow* parent);
// The axis texts, the frequency range 0 .. fs/2, the shared warp and the axis colour before a measurement.
void kwxPrepareResponseGraph(kwxGraph& graph, float fRate);
// The level and phase curves and their vertical ranges; the phase axis takes its final colour.
void kwxShowResponseCurves(kwxGraph& graph, const kwxFrequencyResponse& response);
// The slider's value (whole numbers while Ctrl is held) becomes the shared warp of both axes; a queued repaint.
void kwxApplyWarpSlider(kwxGraph& graph, const kwxSlider& slider);
