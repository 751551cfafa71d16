// "Error analysis and filter design": compares probes of the tube stage model with runs read from a circuit
// simulator's sweep export, designs three correction filters and prints them as code. Built on the stack and
// shown modally by the tube stage editor's Bode action (kwxShowBodePresenter), on the GUI thread only.
#pragma once

#include "kwxAnalysisDialog.h"
#include "kwxBodeArrayCode.h"
#include "kwxBodeAnalysis.h"
#include "kwxBodeFilterCode.h"
#include "kwxcAlignedBuffer.h"

#include <wx/bitmap.h>
#include <wx/icon.h>

#include <cstdint>
#include <memory>
#include <vector>

class kwxGraph;
class kwxSlider;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxNotebook;
class wxRadioBox;
class wxStaticText;
class wxTextCtrl;

// One program probe: the signal recorded at a point of the stage, and what the caller says about it.
struct BodeProbe {
    kwxAlignedBuffer samples; // the probe's count of samples
    wxString name;            // shown in the reference and probe-1 choices
    wxString unit;            // kept for the caller; the analysis does not use it
    float topFrequency = 0;   // Hz; kept for the caller
};

// One simulator run: room for kwxSimulatorRunCapacity points, count of them used.
struct SpiceRun {
    kwxAlignedBuffer frequencies; // Hz, file order
    kwxAlignedBuffer levelsDb;
    wxString name; // shown in the probe-2 choice
    std::int32_t count = 0;
};

class kwxMultipleBodePresenter : public kwxAnalysisDialog {
public:
    static constexpr int kDialogId = 10000;
    static constexpr int kReferenceChoiceId = 10001;
    static constexpr int kProbe2ChoiceId = 10002;
    static constexpr int kGraphId = 10003;
    static constexpr int kUpdateId = 10004;
    static constexpr int kProbe1ChoiceId = 10005;
    static constexpr int kSmoothId = 10006;
    static constexpr int kFineGainId = 10007;
    static constexpr int kDisplayModeId = 10011;
    static constexpr int kNotebookId = 10012;
    static constexpr int kOneShotPageId = 10014;
    static constexpr int kOneShotCodeId = 10015;
    static constexpr int kCoarseGainId = 10016;
    static constexpr int kArrayPageId = 10028;
    static constexpr int kArrayCodeId = 10029;
    static constexpr int kArrayPositionId = 10030;
    static constexpr int kEnterId = 10031;
    static constexpr int kQId = 10035;

    // The ids of one filter page's controls, pages 1 to 3.
    struct FilterPageIds {
        int page, type, frequency, integrate, coarse, fine;
    };
    static constexpr FilterPageIds kFilterPageIds[kwxBodeFilterSlots] = {
        {10018, 10008, 10009, 10013, 10032, 10010},
        {10017, 10019, 10020, 10021, 10033, 10022},
        {10023, 10024, 10025, 10026, 10027, 10034},
    };
    static constexpr int kWorkCurves = BODE_CURVE_COUNT;
    // The "Total gain" label's width before it shows a value.
    static constexpr int kTotalGainWidth = 100;

    // Creation by class name; Create follows.
    kwxMultipleBodePresenter() { Init(); }
    kwxMultipleBodePresenter(wxWindow* parent, wxWindowID id = kDialogId,
                             const wxString& caption = "Error analysis and filter design",
                             const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                             long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    ~kwxMultipleBodePresenter() override;

    void Init();

    // Stores one probe of count samples (every call sets the probe length and sample rate) and offers it in
    // the reference and probe-1 choices, each re-selecting its remembered probe once that exists.
    void addProbe(const double* values, int count, float sampleRate, const wxString& name, const wxString& unit,
                  float topFrequency);
    void addProbe(const float* values, int count, float sampleRate, const wxString& name, const wxString& unit,
                  float topFrequency);
    // Adds the runs of one simulator export file to the probe-2 choice. A file that cannot be read, or one
    // above kwxMaxSimulatorExportBytes, adds nothing (one log line).
    void loadSpiceExport(const wxString& path);

    // Reads the three filter pages into the settings, designs the filter slots, relabels "Total gain" and
    // writes the one-shot code page.
    void setupFiltersAndCode();
    void showTotalGain(const wxString& text);
    // The update behind "Update display!": stores the selections and the mode, sets up the filters, then
    // hands the request to the analysis.
    void showFrequencyAnalysis();

    void OnClose(wxCloseEvent& event);
    // Escape (no modifiers) closes the presenter as its close box does: it has no cancel button.
    void OnCharHook(wxKeyEvent& event);
    void OnUpdateDisplay(wxCommandEvent& event);
    void OnDisplayModeSelected(wxCommandEvent& event);
    void OnButtonEnter(wxCommandEvent& event);

    // "Enter": records the designs of the last update at the typed position (C-locale number syntax; 0 when
    // the text starts no number) in g_bodeArrayEntries, then rebuilds the array code page.
    void addArrayEntry();
    // The array code page from every entry recorded in this program run.
    void buildArrayCode();
    // One table of the array code over every entry.
    wxString formatArray(const char* name, kwxBodeArrayField field, int filter) const;

    wxBitmap GetBitmapResource(const wxString&) { return wxNullBitmap; }
    wxIcon GetIconResource(const wxString&) { return wxNullIcon; }

    // Settings of the probes: from the last addProbe.
    std::int32_t m_iProbeLength = 0;
    float m_fProbeSampleRate = 44100.0f;
    // The records, in the order they were handed in.
    std::vector<std::unique_ptr<BodeProbe>> m_probes;
    std::vector<std::unique_ptr<SpiceRun>> m_spiceRuns;
    // The analysis's curves: magnitude, phase, probe 2, error, zero line, mean error, filters 1 to 3.
    kwxAlignedBuffer m_workCurves[kWorkCurves];
    // The analysis's transforms and work buffers, kept from one update to the next.
    kwxBodeAnalysisScratch m_analysisScratch;
    // The correction filters, designed by setupFiltersAndCode.
    kwxBodeFilter m_filters[kwxBodeFilterSlots] = {{GENFILTER_PEAKING, 44100.0}, {GENFILTER_PEAKING, 44100.0},
                                                   {GENFILTER_PEAKING, 44100.0}};

    // Controls; the dialog's window tree owns them.
    wxChoice* m_pReferenceChoice;
    wxChoice* m_pProbe1Choice;
    wxChoice* m_pProbe2Choice;
    wxCheckBox* m_pSmoothDisplay;
    wxButton* m_pUpdateButton;
    wxRadioBox* m_pDisplayMode;
    wxNotebook* m_pFilterNotebook;
    wxChoice* m_pFilterType[kwxBodeFilterSlots];
    kwxSlider* m_pFilterFrequency[kwxBodeFilterSlots];
    wxCheckBox* m_pIntegrate[kwxBodeFilterSlots];
    kwxSlider* m_pCoarseDb[kwxBodeFilterSlots];
    kwxSlider* m_pFineDb[kwxBodeFilterSlots];
    wxStaticText* m_pTotalGainText;
    kwxSlider* m_pCoarseGain;
    kwxSlider* m_pFineGain;
    kwxSlider* m_pQ;
    wxTextCtrl* m_pOneShotCode;
    wxTextCtrl* m_pArrayCode;
    wxTextCtrl* m_pArrayPosition;
    wxButton* m_pEnterButton;
    kwxGraph* m_pGraph;

protected:
    void CreateControls() override;

private:
    wxSizer* createProbeRow();
    wxSizer* createNotebook();
    wxWindow* createFilterPage(int slot);
    wxWindow* createOneShotPage();
    wxWindow* createArrayPage();
    kwxSlider* createSlider(wxWindow* parent, int id, int width, const char* label, float minimum, float maximum,
                            const char* format, bool bLogTaper, float start);
    void restoreSettings();
    // The filter notebook and the skinned sliders on its pages, which take their look from their own state.
    void enableFilterNotebook(bool bEnable);
    void readFilterPages();
    // The computation and drawing of an update; the graph keeps its curves until it is built.
    void drawAnalysis(const kwxBodeUpdate& update);
    void showAnalysis(const kwxBodeAnalysisResult& result);
    void addRun(const wxString& name, const std::vector<double>& frequencies, const std::vector<double>& levels);

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(kwxMultipleBodePresenter);
    wxDECLARE_EVENT_TABLE();
};

// A simulator export above this size is not read.
inline constexpr std::int64_t kwxMaxSimulatorExportBytes = 16 * 1024 * 1024;

// One probe of the tube stage editor's logger as the presenter takes it: a negative line marks the reference.
struct kwxBodeProbeSource {
    const double* samples = nullptr; // the logger's length of samples
    int line = -1;
    wxString label; // may be empty
};

// "Reference" for a negative line, else "Probe at line: N", followed by " (label)" when the label is not empty.
wxString kwxBodeProbeName(int line, const wxString& label);

// The tube stage editor's Bode action: builds the presenter on the stack over parent, hands it the probes in
// list order (length samples each at 44100 Hz, unit "Hz", top frequency 22050) and then the export files,
// shows it modally and destroys it. GUI thread.
void kwxShowBodePresenter(wxWindow* parent, const std::vector<kwxBodeProbeSource>& probes, int length,
                          const std::vector<wxString>& exportPaths);
