// The transient dialog of a module: a sine burst starting at a quarter of the window and dying away with a chosen
// half-life, input blue and output red, each on its own scale; four lists choose it, "Refresh" measures again.
// Opened modally on the GUI thread by the tweak window (a module, fed under the engine lock) or by the tube stage
// editor (its private stage, fed without one).
#pragma once

#include "kwxAnalysisListDialog.h"

class wxChoice;

class TweakModuleTransient : public kwxStageAnalysisDialog {
public:
    static constexpr int kFrequencyListId = 10035;
    static constexpr int kLevelListId = 10036;
    static constexpr int kLengthListId = 10038;
    static constexpr int kAnalysisListId = 10081;

    TweakModuleTransient() = default;
    TweakModuleTransient(wxWindow* parent, wxWindowID id, const wxString& title,
                         const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                         long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    // Measures inside the module's guard, then draws outside the engine lock; after a let-go nothing.
    void refresh() override;

    // The lists, in order.
    wxChoice* m_pFrequencyList = nullptr;
    wxChoice* m_pLevelList = nullptr;
    wxChoice* m_pLengthList = nullptr;
    wxChoice* m_pAnalysisList = nullptr;

protected:
    kwxAnalysisListTable listTable() override;

private:
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleTransient);
};
