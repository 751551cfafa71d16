// The transient dialog of a module: a sine burst starting at a quarter of the window and dying away with a chosen
// half-life, input blue and output red, each on its own scale; four lists choose it, "Refresh" measures again.
// Opened modally on the GUI thread by the tweak window (a module, fed under the engine lock) or by the tube stage
// editor (its private stage, fed without one).
#pragma once

#include "kwxAnalysisDialog.h"

class Vo_miscCoreAccess;
class kwxGraph;
template <class T, int N>
class kwxcTube3;
class wxChoice;

class TweakModuleTransient : public kwxAnalysisDialog {
public:
    static constexpr int kFrequencyListId = 10035;
    static constexpr int kLevelListId = 10036;
    static constexpr int kLengthListId = 10038;
    static constexpr int kAnalysisListId = 10081;
    static constexpr int kGraphId = 10032;
    static constexpr int kRefreshId = 10033;

    TweakModuleTransient() = default;
    TweakModuleTransient(wxWindow* parent, wxWindowID id, const wxString& title,
                         const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                         long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    // Attaches the core and the stage, then refreshes: the measurement runs through the stage when one is given
    // (the tube stage editor's private one; the core then supplies only the rate), else through the module.
    void set(Vo_miscCoreAccess* pCore, kwxcTube3<float, 0>* pTube = nullptr);
    // The same with a rack module's guard: the stage's rate is read from the module under the guard before each
    // measurement, and nothing is measured once the module was let go.
    void set(kwxAnalysisModuleGuard* pGuard, kwxcTube3<float, 0>* pTube);
    // Measures inside the module's guard, then draws outside the engine lock; after a let-go nothing.
    void refresh() override;

    void OnChoiceFrequency(wxCommandEvent& event);
    void OnChoiceLevel(wxCommandEvent& event);
    void OnChoiceLength(wxCommandEvent& event);
    void OnChoiceAnalysis(wxCommandEvent& event);
    void OnButtonRefresh(wxCommandEvent& event);

    // The members, in order.
    kwxcTube3<float, 0>* m_pTube = nullptr; // borrowed, or null
    wxChoice* m_pFrequencyList = nullptr;
    wxChoice* m_pLevelList = nullptr;
    wxChoice* m_pLengthList = nullptr;
    wxChoice* m_pAnalysisList = nullptr;
    kwxGraph* m_pGraph = nullptr;

protected:
    void CreateControls() override;

private:
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleTransient);
    wxDECLARE_EVENT_TABLE();
};
