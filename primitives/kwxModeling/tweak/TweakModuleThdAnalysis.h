// The harmonic distortion dialog of a module: a tone's spectrum after the module, relative to its strongest bin,
// with a label per harmonic; three lists choose tone, level and harmonic count, "Refresh" measures again.
// Opened modally by the tweak window on the GUI thread; the measurement feeds the module under the engine lock.
#pragma once

#include "kwxAnalysisListDialog.h"

class Vo_miscCoreAccess;
struct kwxThdResult;
class wxChoice;

class TweakModuleThdAnalysis : public kwxAnalysisListDialog {
public:
    static constexpr int kFrequencyListId = 10035;
    static constexpr int kLevelListId = 10036;
    static constexpr int kHarmonicListId = 10038;

    TweakModuleThdAnalysis() = default;
    TweakModuleThdAnalysis(wxWindow* parent, wxWindowID id, const wxString& title,
                           const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                           long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    // Attaches the core (one that outlives the dialog) and refreshes.
    void set(Vo_miscCoreAccess* pCore);
    // Measures inside the module's guard, then fills the graph outside the engine lock; after a let-go nothing.
    void refresh() override;

    // The lists, in order.
    wxChoice* m_pFrequencyList = nullptr;
    wxChoice* m_pLevelList = nullptr;
    wxChoice* m_pHarmonicList = nullptr;

protected:
    kwxAnalysisListTable listTable() override;

private:
    void showResult(const kwxThdResult& result);

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleThdAnalysis);
};
