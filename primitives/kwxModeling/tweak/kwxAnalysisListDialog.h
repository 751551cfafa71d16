// The base of the dialogs that measure with settings chosen from drop-down lists (harmonic distortion,
// oscilloscope, transient): a table of lists, each bound to a process-wide setting, "Refresh", "Done" and a graph.
// A dialog gives its table and its measurement; the base builds the controls, stores a selection, refreshes.
#pragma once

#include "kwxAnalysisChoice.h"
#include "kwxAnalysisDialog.h"

#include <functional>
#include <vector>

class Vo_miscCoreAccess;
class kwxGraph;
template <class T, int N>
class kwxcTube3;
class wxChoice;

// A process-wide setting a list selects: a float one, or a count held as an integer.
struct kwxAnalysisListSetting {
    kwxAnalysisListSetting(float& fValue) : pValue(&fValue) {}
    kwxAnalysisListSetting(int& iCount) : pCount(&iCount) {}

    float get() const { return pValue != nullptr ? *pValue : static_cast<float>(*pCount); }
    void store(int value) const
    {
        if (pValue != nullptr)
            *pValue = static_cast<float>(value);
        else
            *pCount = value;
    }

    float* pValue = nullptr;
    int* pCount = nullptr;
};

// One list of a dialog: its window id, the caption above it (null: none, the lists then stand in one row),
// its items, the setting it selects and the dialog's member that points at it.
struct kwxAnalysisListRow {
    int id;
    const char* label;
    std::vector<kwxAnalysisChoiceItem> items;
    kwxAnalysisListSetting setting;
    wxChoice** ppList;
};

// The tone frequencies every list dialog offers, and the levels of the oscilloscope and the transient.
extern const std::vector<kwxAnalysisChoiceItem> kwxAnalysisToneFrequencyItems;
extern const std::vector<kwxAnalysisChoiceItem> kwxAnalysisSignalLevelItems;

// A dialog's lists and its graph's horizontal non-linearity.
struct kwxAnalysisListTable {
    std::vector<kwxAnalysisListRow> rows;
    float graphAlinearityX;
};

class kwxAnalysisListDialog : public kwxAnalysisDialog {
public:
    static constexpr int kGraphId = 10032;
    static constexpr int kRefreshId = 10033;

    kwxAnalysisListDialog() = default;

    kwxGraph* m_pGraph = nullptr;

protected:
    // The dialog's lists, pointing at its members (asked once, while the controls are built).
    virtual kwxAnalysisListTable listTable() = 0;

    void CreateControls() override;

private:
    void addPlainRow(wxSizer* pTop);
    void addCaptionedGrid(wxSizer* pTop);
    wxChoice* addList(const kwxAnalysisListRow& row, const wxSize& size);
    void addGraph(wxSizer* pTop, float alinearityX);

    void OnChoice(wxCommandEvent& event);
    void OnButtonRefresh(wxCommandEvent& event);

    std::vector<kwxAnalysisListRow> m_rows;

    wxDECLARE_ABSTRACT_CLASS(kwxAnalysisListDialog);
    wxDECLARE_EVENT_TABLE();
};

// A list dialog that measures either a module or a tube stage editor's private stage (the oscilloscope and the
// transient): the stage, when given, is fed outside any lock with the rate the module gives under its guard.
class kwxStageAnalysisDialog : public kwxAnalysisListDialog {
public:
    kwxStageAnalysisDialog() = default;

    // Attaches the core and the stage, then refreshes: the measurement runs through the stage when one is given
    // (the tube stage editor's private one; the core then supplies only the rate), else through the module.
    void set(Vo_miscCoreAccess* pCore, kwxcTube3<float, 0>* pTube = nullptr);
    // The same with a rack module's guard: the stage's rate is read from the module under the guard before each
    // measurement, and nothing is measured once the module was let go.
    void set(kwxAnalysisModuleGuard* pGuard, kwxcTube3<float, 0>* pTube);

    kwxcTube3<float, 0>* m_pTube = nullptr; // borrowed, or null

protected:
    // Runs stageStep with the module's rate when a stage is attached (the module, checked under its guard, gives
    // only the rate), else moduleStep inside the module's guard. false when the module was not reached.
    bool measureModuleOrStage(const char* what, const std::function<void(float rate)>& stageStep,
                              const kwxAnalysisStep& moduleStep);

private:
    wxDECLARE_ABSTRACT_CLASS(kwxStageAnalysisDialog);
};
