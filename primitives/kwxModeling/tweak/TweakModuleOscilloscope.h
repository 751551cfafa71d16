// The oscilloscope dialog of a module: a few periods of a sine, input blue and output red, each on its own scale;
// three lists choose tone, level and period count, "Refresh" measures again.
// Opened modally on the GUI thread by the tweak window (a module, fed under the engine lock) or by the tube stage
// editor (its private stage, fed without one).
#pragma once

#include "kwxAnalysisListDialog.h"

class wxChoice;

class TweakModuleOscilloscope : public kwxStageAnalysisDialog {
public:
    static constexpr int kFrequencyListId = 10035;
    static constexpr int kLevelListId = 10036;
    static constexpr int kPeriodListId = 10038;

    TweakModuleOscilloscope() = default;
    TweakModuleOscilloscope(wxWindow* parent, wxWindowID id, const wxString& title,
                           const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                           long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    // Measures inside the module's guard, then draws outside the engine lock; after a let-go nothing.
    void refresh() override;

    // The lists, in order.
    wxChoice* m_pFrequencyList = nullptr;
    wxChoice* m_pLevelList = nullptr;
    wxChoice* m_pPeriodList = nullptr;

protected:
    kwxAnalysisListTable listTable() override;

private:
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleOscilloscope);
};
