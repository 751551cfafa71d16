// "Error analysis and filter design": compares probes of the tube stage model with runs read from a circuit
// simulator's sweep export, designs three correction filters and prints them as code.
#include "kwxMultipleBodePresenter.h"

#include "kwxAnalysisSettings.h"
#include "kwxBodeArrayCode.h"
#include "kwxSimulatorExport.h"
#include "kwxTweakModalRun.h"

#include "kwxGraph/kwxGraph.h"
#include "kwxLog/kwxLog.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxmmFileHandling/kwxFile.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>

// Copies measured probes and simulator runs into the dialog, lets the user pick them by list
// position, and redraws the graph on request. Controls are built first, because restoring
// settings, adding probes and adding runs write straight into them. On an update the control
// values go into g_bodePresenterSettings, the filters and code texts are derived from those
// settings, and the analysis fills m_workCurves, which a plan of slots then places on the graph.
// The settings and the array entries are globals, so they outlast one dialog. List positions
// double as indexes into m_probes and m_spiceRuns, so lists and vectors must grow together.
wxIMPLEMENT_DYNAMIC_CLASS(kwxMultipleBodePresenter, kwxAnalysisDialog);

// Sliders, choices and check boxes have no entry here: changing one has no effect on the graph or
// the code until the update button makes showFrequencyAnalysis read them.
wxBEGIN_EVENT_TABLE(kwxMultipleBodePresenter, kwxAnalysisDialog)
    EVT_CLOSE(kwxMultipleBodePresenter::OnClose)
    EVT_CHAR_HOOK(kwxMultipleBodePresenter::OnCharHook)
    EVT_BUTTON(kwxMultipleBodePresenter::kUpdateId, kwxMultipleBodePresenter::OnUpdateDisplay)
    EVT_RADIOBOX(kwxMultipleBodePresenter::kDisplayModeId, kwxMultipleBodePresenter::OnDisplayModeSelected)
    EVT_BUTTON(kwxMultipleBodePresenter::kEnterId, kwxMultipleBodePresenter::OnButtonEnter)
wxEND_EVENT_TABLE()

namespace {

constexpr int kBorder = 5;
constexpr int kSliderHeight = 16;
// The code pages show a few lines; longer texts scroll.
constexpr int kCodeHeight = 90;
// Handed to setLog for the sliders created with bLogTaper, here frequency and Q; the linear ones
// get -1.0 instead.
constexpr float kLogTaper = 6.0f;
// The probes of the tube stage editor's logger: its fixed rate and the top of the band it shows.
constexpr float kLoggerRate = 44100.0f;
// Half of kLoggerRate, the highest frequency a signal sampled at 44100 Hz can hold.
constexpr float kLoggerTopFrequency = 22050.0f;

// The first-order types every page offers; filter 2 adds the second-order ones.
const char* const kFilterTypes[] = {"Select filter...", "Lowpass", "Highpass", "Lowshelf (m)", "Highshelf (m)",
                                    "EQ (2nd order)", "Lowpass (2nd order)"};
// Counts the "Select filter..." entry too, so such a page offers indexes 0 to 4. The second-order
// types must stay at the end of kFilterTypes, since a page takes its entries from the front.
constexpr int kFirstOrderTypeCount = 5;

const char* const kIntegrateTip =
    "Instead of overlaying as a separate curve, apply the filter as it would be in the program.";

// What differs between the three filter pages.
struct FilterPageText {
    // The tab goes through the translation macro when the page is added, while coarseLabel reaches
    // the slider untranslated.
    const char* tab;
    const char* coarseLabel;
    float coarseMax; // dB
    // Number of leading entries of kFilterTypes the page lists; it must not exceed the length of
    // that array.
    int typeCount;
};
// One row per filter slot, in slot order. A further slot needs its own row here: a missing one
// would be zero-initialised, with a null tab text and no filter types.
constexpr FilterPageText kFilterPages[kwxBodeFilterSlots] = {
    {"Filter 1", "Coarse dB", 18.0f, kFirstOrderTypeCount},
    {"Filter 2", "dB", 20.0f, kFirstOrderTypeCount + 2},
    {"Filter 3", "Coarse dB", 18.0f, kFirstOrderTypeCount},
};

// A remembered index selects its item only when the choice has one (the toolkit asserts on any other).
void selectIfValid(wxChoice* pChoice, int iIndex)
{
    // The sign is tested before the cast, because -1 (nothing selected) would turn into a huge
    // unsigned number. With three items, indexes 0 to 2 select and 3 leaves the choice as it is.
    if (pChoice != nullptr && iIndex >= 0 && static_cast<unsigned>(iIndex) < pChoice->GetCount())
        pChoice->SetSelection(iIndex);
}

// A type index held as a float, truncated; no index for a value beyond the int range.
int typeIndexOf(float fType)
{
    // Converting a NaN or an out-of-range float to int is undefined in C++, hence the tests before
    // the cast. 5.0 gives 5, -1.0 gives -1, and NaN or 2.0e6 gives wxNOT_FOUND.
    return std::isfinite(fType) && std::fabs(fType) < 1.0e6f ? static_cast<int>(fType) : wxNOT_FOUND;
}

} // namespace

kwxMultipleBodePresenter::kwxMultipleBodePresenter(wxWindow* parent, wxWindowID id, const wxString& caption,
                                                   const wxPoint& position, const wxSize& size, long style)
{
    // Init has to come before anything that builds controls: run later, it would reset the
    // pointers CreateControls has stored.
    Init();
    Create(parent, id, caption, position, size, style);
}

kwxMultipleBodePresenter::~kwxMultipleBodePresenter()
{
    // Just the work curves are released by hand. The controls are child windows, which wxWidgets
    // deletes together with their parent.
    for (kwxAlignedBuffer& curve : m_workCurves)
        curve.release();
}

void kwxMultipleBodePresenter::Init()
{
    // Null marks a control as not created yet. selectIfValid tests for it, but most other methods
    // use these pointers directly and so need CreateControls to have run.
    m_pReferenceChoice = nullptr;
    m_pProbe1Choice = nullptr;
    m_pProbe2Choice = nullptr;
    m_pSmoothDisplay = nullptr;
    m_pUpdateButton = nullptr;
    m_pDisplayMode = nullptr;
    m_pFilterNotebook = nullptr;
    for (int j = 0; j < kwxBodeFilterSlots; ++j) {
        m_pFilterType[j] = nullptr;
        m_pFilterFrequency[j] = nullptr;
        m_pIntegrate[j] = nullptr;
        m_pCoarseDb[j] = nullptr;
        m_pFineDb[j] = nullptr;
    }
    m_pTotalGainText = nullptr;
    m_pCoarseGain = nullptr;
    m_pFineGain = nullptr;
    m_pQ = nullptr;
    m_pOneShotCode = nullptr;
    m_pArrayCode = nullptr;
    m_pArrayPosition = nullptr;
    m_pEnterButton = nullptr;
    m_pGraph = nullptr;
}

void kwxMultipleBodePresenter::CreateControls()
{
    // Builds from top to bottom: probe row, display mode, notebook, graph. The remembered settings
    // come last because they are written into controls from the first three of these.
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    pTop->Add(createProbeRow(), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);

    const wxString modes[] = {_("Probe 1 + Probe 2"), _("Probe 1 / Probe 2"), _("Probe 2 / Probe 1 (Filter design)")};
    m_pDisplayMode = new wxRadioBox(this, kDisplayModeId, _("Display mode"), wxDefaultPosition, wxDefaultSize, 3,
                                    modes, 3, wxRA_SPECIFY_COLS);
    // The fallback for a remembered mode that is out of range, which restoreSettings does not
    // apply.
    m_pDisplayMode->SetSelection(0);
    pTop->Add(m_pDisplayMode, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);

    pTop->Add(createNotebook(), 0, wxGROW | wxALL, kBorder);

    // The graph is a child of the dialog and not of the notebook, so disabling the filter pages
    // leaves it enabled.
    m_pGraph = new kwxGraph(this, kGraphId, wxDefaultPosition, wxSize(800, 400), wxNO_BORDER, wxDefaultValidator,
                            "control");
    m_pGraph->setType(0);
    m_pGraph->setBitmapPath("skins");
    m_pGraph->setAlinearityX(0, 8.0f);
    m_pGraph->setAlinearityY(0, -1.0f);
    pTop->Add(m_pGraph, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);

    restoreSettings();
}

// The three captions and the smoothing box above their choices and the update button.
wxSizer* kwxMultipleBodePresenter::createProbeRow()
{
    // The sizer fills row by row, so the order of the Add calls decides the layout: the first four
    // items form the upper row and the next four stand below them. An item added in between would
    // shift the rest by one column.
    auto* pGrid = new wxFlexGridSizer(2, 4, 0, 0);
    pGrid->Add(new wxStaticText(this, wxID_STATIC, _("Reference point")), 0, wxALIGN_LEFT | wxALL, kBorder);
    pGrid->Add(new wxStaticText(this, wxID_STATIC, _("Probe 1 (program)")), 0, wxALIGN_LEFT | wxALL, kBorder);
    auto* pProbe2Caption = new wxStaticText(this, wxID_STATIC, _("Probe 2 (simulator)"));
    pProbe2Caption->SetToolTip(_("The probe as reported by the circuit simulator"));
    pGrid->Add(pProbe2Caption, 0, wxALIGN_LEFT | wxALL, kBorder);
    m_pSmoothDisplay = new wxCheckBox(this, kSmoothId, _("Smooth display"));
    m_pSmoothDisplay->SetValue(false);
    pGrid->Add(m_pSmoothDisplay, 0, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL | wxALL, kBorder);

    const wxSize choiceSize(200, -1);
    m_pReferenceChoice = new wxChoice(this, kReferenceChoiceId, wxDefaultPosition, choiceSize);
    pGrid->Add(m_pReferenceChoice, 0, wxGROW | wxALL, kBorder);
    m_pProbe1Choice = new wxChoice(this, kProbe1ChoiceId, wxDefaultPosition, choiceSize);
    pGrid->Add(m_pProbe1Choice, 0, wxGROW | wxALL, kBorder);
    m_pProbe2Choice = new wxChoice(this, kProbe2ChoiceId, wxDefaultPosition, choiceSize);
    pGrid->Add(m_pProbe2Choice, 0, wxGROW | wxALL, kBorder);
    m_pUpdateButton = new wxButton(this, kUpdateId, _("Update display!"));
    m_pUpdateButton->SetFont(wxFont(9, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    pGrid->Add(m_pUpdateButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    return pGrid;
}

// The framed notebook: the three filter pages and the two code pages; adding a page selects none.
wxSizer* kwxMultipleBodePresenter::createNotebook()
{
    auto* pFrame = new wxStaticBoxSizer(wxVERTICAL, this, _("Error analysis and filter design"));
    // The notebook's parent is the static box, as wxWidgets expects for controls framed by a
    // wxStaticBoxSizer. It must exist before the pages, which are created as its children.
    m_pFilterNotebook = new wxNotebook(pFrame->GetStaticBox(), kNotebookId);
    // Pages are added in slot order, so the page index of a filter equals its slot.
    for (int slot = 0; slot < kwxBodeFilterSlots; ++slot)
        m_pFilterNotebook->AddPage(createFilterPage(slot), _(kFilterPages[slot].tab), false);
    m_pFilterNotebook->AddPage(createOneShotPage(), _("One-shot C++ code..."), false);
    m_pFilterNotebook->AddPage(createArrayPage(), _("Dynamic array C++ code..."), false);
    pFrame->Add(m_pFilterNotebook, 0, wxGROW | wxALL, kBorder);
    return pFrame;
}

// Type and frequency; "Integrate!" and the band gain; filter 1 adds the total gain, filter 2 the Q.
wxWindow* kwxMultipleBodePresenter::createFilterPage(int slot)
{
    const FilterPageIds& ids = kFilterPageIds[slot];
    const FilterPageText& text = kFilterPages[slot];
    auto* pPage = new wxPanel(m_pFilterNotebook, ids.page);
    // Zero rows means the grid grows as needed; two columns put a short control on the left and
    // its sliders on the right.
    auto* pGrid = new wxFlexGridSizer(0, 2, 0, 0);
    pPage->SetSizer(pGrid);

    // The list position is the filter type: readFilterPages stores the selected index as the type
    // and restoreSettings turns it back into a selection. Reordering kFilterTypes would therefore
    // change the meaning of remembered settings and of the designed filters.
    wxArrayString types;
    for (int t = 0; t < text.typeCount; ++t)
        types.Add(_(kFilterTypes[t]));
    m_pFilterType[slot] = new wxChoice(pPage, ids.type, wxDefaultPosition, wxDefaultSize, types);
    m_pFilterType[slot]->SetSelection(BODE_FILTER_NONE);
    pGrid->Add(m_pFilterType[slot], 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_pFilterFrequency[slot] =
        createSlider(pPage, ids.frequency, 500, "Frequency", 5.0f, 20000.0f, "%.02fHz", true, 1000.0f);
    pGrid->Add(m_pFilterFrequency[slot], 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);

    m_pIntegrate[slot] = new wxCheckBox(pPage, ids.integrate, _("Integrate!"));
    m_pIntegrate[slot]->SetValue(false);
    m_pIntegrate[slot]->SetToolTip(_(kIntegrateTip));
    pGrid->Add(m_pIntegrate[slot], 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // The coarse and fine sliders share one grid cell through this inner sizer. They are still
    // children of the page, as a sizer is not a window, and enableFilterNotebook relies on that to
    // find them.
    auto* pBand = new wxBoxSizer(wxHORIZONTAL);
    m_pCoarseDb[slot] =
        createSlider(pPage, ids.coarse, 150, text.coarseLabel, -32.0f, text.coarseMax, "%.02fdB", false, 0.0f);
    pBand->Add(m_pCoarseDb[slot], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kBorder);
    m_pFineDb[slot] = createSlider(pPage, ids.fine, 350, "Fine dB", -12.0f, 12.0f, "%.02fdB", false, 0.0f);
    pBand->Add(m_pFineDb[slot], 0, wxALIGN_CENTER_VERTICAL);
    pGrid->Add(pBand, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);

    // These controls exist once in the dialog, so m_pTotalGainText, m_pCoarseGain and m_pFineGain
    // are set while building slot 0, and m_pQ while building slot 1. Code that reads them needs
    // those pages to have been built.
    if (slot == 0) {
        m_pTotalGainText = new wxStaticText(pPage, wxID_STATIC, _("Total gain"), wxDefaultPosition,
                                            wxSize(kTotalGainWidth, -1));
        pGrid->Add(m_pTotalGainText, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
        auto* pGain = new wxBoxSizer(wxHORIZONTAL);
        m_pCoarseGain = createSlider(pPage, kCoarseGainId, 150, "Coarse gain", -40.0f, 6.0f, "%.02f", false, 0.0f);
        pGain->Add(m_pCoarseGain, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, kBorder);
        m_pFineGain =
            createSlider(pPage, kFineGainId, 350, "Fine gain", -16.0f, 0.0f, "%.02fdB", false, 0.0f);
        pGain->Add(m_pFineGain, 0, wxALIGN_CENTER_VERTICAL);
        pGrid->Add(pGain, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    } else if (slot == 1) {
        // An empty cell in the left column, so that the Q slider lines up with the sliders above
        // it.
        pGrid->Add(5, 5, 0, wxALL, kBorder);
        m_pQ = createSlider(pPage, kQId, 500, "Q (for EQ, LP only)", 0.01f, 10.0f, "%.02f", true, 0.7f);
        pGrid->Add(m_pQ, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    }
    return pPage;
}

wxWindow* kwxMultipleBodePresenter::createOneShotPage()
{
    auto* pPage = new wxPanel(m_pFilterNotebook, kOneShotPageId, wxDefaultPosition, wxDefaultSize,
                              wxSUNKEN_BORDER | wxTAB_TRAVERSAL);
    auto* pSizer = new wxBoxSizer(wxVERTICAL);
    pPage->SetSizer(pSizer);
    // Read-only stops typing, not SetValue, through which setupFiltersAndCode replaces the text on
    // each update.
    m_pOneShotCode = new wxTextCtrl(pPage, kOneShotCodeId, wxEmptyString, wxDefaultPosition, wxSize(500, kCodeHeight),
                                    wxTE_MULTILINE | wxTE_READONLY | wxNO_BORDER);
    pSizer->Add(m_pOneShotCode, 1, wxGROW | wxALL, kBorder);
    return pPage;
}

wxWindow* kwxMultipleBodePresenter::createArrayPage()
{
    auto* pPage = new wxPanel(m_pFilterNotebook, kArrayPageId);
    auto* pSizer = new wxBoxSizer(wxVERTICAL);
    pPage->SetSizer(pSizer);
    m_pArrayCode = new wxTextCtrl(pPage, kArrayCodeId, wxEmptyString, wxDefaultPosition, wxSize(400, kCodeHeight),
                                  wxTE_MULTILINE | wxTE_READONLY | wxNO_BORDER);
    pSizer->Add(m_pArrayCode, 1, wxGROW | wxALL, kBorder);
    auto* pGrid = new wxFlexGridSizer(0, 2, 0, 0);
    pSizer->Add(pGrid, 0, wxALL, kBorder);
    pGrid->Add(new wxStaticText(pPage, wxID_STATIC, _("Array position")), 0, wxALIGN_LEFT | wxALL, kBorder);
    // Fills the cell beside the caption, which moves the text field and the button together into
    // the second row.
    pGrid->Add(5, 5, 0, wxALL, kBorder);
    m_pArrayPosition = new wxTextCtrl(pPage, kArrayPositionId);
    m_pArrayPosition->SetToolTip(_("For example 0.25, 0.75 etc..."));
    pGrid->Add(m_pArrayPosition, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_pEnterButton = new wxButton(pPage, kEnterId, _("Enter"));
    pGrid->Add(m_pEnterButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    return pPage;
}

// A horizontal slider of skin type 1 without a border, on the notebook's own background; its label and value
// format are shown as they stand.
kwxSlider* kwxMultipleBodePresenter::createSlider(wxWindow* parent, int id, int width, const char* label,
                                                  float minimum, float maximum, const char* format, bool bLogTaper,
                                                  float start)
{
    auto* p = new kwxSlider(parent, id, wxDefaultPosition, wxSize(width, kSliderHeight), wxNO_BORDER,
                            wxDefaultValidator, "control");
    p->setBitmapPath("skins");
    p->setType(1);
    p->setMidiLearnEnabled(false);
    p->setVertical(false);
    // The frequency and Q sliders span several decades, 5 to 20000 Hz and 0.01 to 10, which is
    // where callers ask for the taper.
    p->setLog(bLogTaper ? kLogTaper : -1.0f);
    p->setLabel(wxString::FromUTF8(label));
    p->setMin(minimum);
    p->setMax(maximum);
    p->setValuePrintf(wxString::FromUTF8(format));
    p->setValue(start);
    p->adoptNotebookBackground();
    return p;
}

void kwxMultipleBodePresenter::enableFilterNotebook(bool bEnable)
{
    // Called with true for display mode 2, filter design, and with false for the others. The code
    // pages belong to the notebook as well, so their controls, the "Enter" button included, follow
    // the same state.
    m_pFilterNotebook->Enable(bEnable);
    // Two levels are enough: the notebook's children are the pages, and the sliders are direct
    // children of a page. A slider placed inside a nested panel would be missed. Other kinds of
    // control are left to the state of the notebook itself.
    for (wxWindow* pPage : m_pFilterNotebook->GetChildren())
        for (wxWindow* pChild : pPage->GetChildren())
            if (auto* pSlider = dynamic_cast<kwxSlider*>(pChild))
                pSlider->Enable(bEnable);
}

// The remembered settings, in the order the dialog has always applied them; the "Integrate!" boxes and the
// probe choices are not restored.
void kwxMultipleBodePresenter::restoreSettings()
{
    const BodePresenterSettings& s = g_bodePresenterSettings;
    m_pSmoothDisplay->SetValue(s.smoothDisplay);
    // The bounds test guards SetSelection against an index the radio box does not have.
    if (s.displayMode >= 0 && static_cast<unsigned>(s.displayMode) < m_pDisplayMode->GetCount())
        m_pDisplayMode->SetSelection(s.displayMode);
    // Setting the radio box from code sends no event, so OnDisplayModeSelected does not run and
    // the notebook state must be set here. A mode of 7, say, leaves the first button selected and
    // the notebook disabled, which agree.
    enableFilterNotebook(s.displayMode == 2);
    for (int j = 0; j < kwxBodeFilterSlots; ++j)
        m_pFilterFrequency[j]->setValue(s.filterFrequency[j]);
    for (int j = 0; j < kwxBodeFilterSlots; ++j) {
        m_pFineDb[j]->setValue(s.fineDb[j]);
        m_pCoarseDb[j]->setValue(s.coarseDb[j]);
    }
    m_pQ->setValue(s.filterQ);
    m_pFineGain->setValue(s.fineGain);
    m_pCoarseGain->setValue(s.coarseGain);
    for (int j = 0; j < kwxBodeFilterSlots; ++j) {
        // The valid range depends on the page. A remembered 5.0 selects the sixth entry on filter
        // 2, which has seven, but on filter 1, with five, it clears the selection. A stored -1.0,
        // meaning nothing was selected, ends as wxNOT_FOUND as well.
        const int type = typeIndexOf(s.filterType[j]);
        if (type >= 0 && static_cast<unsigned>(type) < m_pFilterType[j]->GetCount())
            m_pFilterType[j]->SetSelection(type);
        else
            m_pFilterType[j]->SetSelection(wxNOT_FOUND);
    }
}

void kwxMultipleBodePresenter::addProbe(const double* values, int count, float sampleRate, const wxString& name,
                                        const wxString& unit, float topFrequency)
{
    // A negative count is treated as an empty probe, which keeps m_iProbeLength at zero or above.
    if (count < 0)
        count = 0;
    // Length and rate are held once for the whole dialog, and the latest call wins. Callers must
    // therefore give all probes the same count and rate, as kwxShowBodePresenter does.
    m_iProbeLength = count;
    m_fProbeSampleRate = sampleRate;
    auto probe = std::make_unique<BodeProbe>();
    probe->name = name;
    probe->unit = unit;
    probe->topFrequency = topFrequency;
    if (count > 0 && probe->samples.allocate(count) && values != nullptr)
        std::copy(values, values + count, probe->samples.data());
    // The probe is added even when it has no samples, so that position i in both choices remains
    // m_probes[i]. drawAnalysis passes an empty one on with size 0.
    m_probes.push_back(std::move(probe));
    m_pReferenceChoice->Append(name);
    m_pProbe1Choice->Append(name);
    // Tried again after each probe, because the remembered index becomes valid once the list is
    // long enough. With index 2 remembered, the first two probes select nothing and the third one
    // selects itself.
    selectIfValid(m_pReferenceChoice, g_bodePresenterSettings.referenceSelection);
    selectIfValid(m_pProbe1Choice, g_bodePresenterSettings.probe1Selection);
}

void kwxMultipleBodePresenter::addProbe(const float* values, int count, float sampleRate, const wxString& name,
                                        const wxString& unit, float topFrequency)
{
    // Widens the samples to double in a temporary buffer. The other overload copies them into the
    // probe's own buffer, so the temporary can be released straight afterwards.
    kwxAlignedBuffer copy;
    if (count > 0 && copy.allocate(count) && values != nullptr)
        std::copy(values, values + count, copy.data());
    addProbe(copy.isEmpty() ? nullptr : copy.data(), count, sampleRate, name, unit, topFrequency);
    copy.release();
}

void kwxMultipleBodePresenter::loadSpiceExport(const wxString& path)
{
    const std::string name = path.utf8_string();
    // The size is checked before the file is opened, so an oversized export is turned away without
    // reading it. The failures here end in a log entry and leave the runs already loaded, and the
    // Probe 2 list, unchanged.
    const std::int64_t length = kwxFile::getLength(name);
    if (length > kwxMaxSimulatorExportBytes) {
        KWX_LOG(KWX_LOG_WARNING, "Simulator export %s is not read: %lld bytes, more than %lld", name.c_str(),
                static_cast<long long>(length), static_cast<long long>(kwxMaxSimulatorExportBytes));
        return;
    }
    kwxFile file(name, kwxFile::KIND_READ);
    std::vector<std::uint8_t> bytes;
    if (!file.IsOpened() || !file.readAll(bytes, static_cast<std::uint64_t>(kwxMaxSimulatorExportBytes))) {
        KWX_LOG(KWX_LOG_WARNING, "Simulator export %s could not be read", name.c_str());
        return;
    }
    // The parser also receives the file name without folder and extension. One file may yield
    // several runs, and each becomes its own entry in the Probe 2 list.
    const std::vector<kwxSimulatorRun> runs =
        kwxParseSimulatorExport(bytes.data(), bytes.size(), wxFileName(path).GetName().utf8_string());
    if (runs.empty())
        KWX_LOG(KWX_LOG_WARNING, "Simulator export %s holds no data lines", name.c_str());
    for (const kwxSimulatorRun& run : runs)
        addRun(wxString::FromUTF8(run.name), run.frequencies, run.levelsDb);
}

void kwxMultipleBodePresenter::addRun(const wxString& name, const std::vector<double>& frequencies,
                                      const std::vector<double>& levels)
{
    auto run = std::make_unique<SpiceRun>();
    run->name = name;
    if (run->frequencies.allocate(kwxSimulatorRunCapacity) && run->levelsDb.allocate(kwxSimulatorRunCapacity)) {
        // Copies as many points as both lists have and the buffers can take, so a frequency is not
        // stored without its level. With 500 frequencies and 498 levels, and room for them, 498
        // points are kept; points beyond the capacity are dropped.
        const std::size_t n = std::min({frequencies.size(), levels.size(), kwxSimulatorRunCapacity});
        std::copy(frequencies.begin(), frequencies.begin() + n, run->frequencies.data());
        std::copy(levels.begin(), levels.begin() + n, run->levelsDb.data());
        run->count = static_cast<std::int32_t>(n);
    }
    // Added even if the buffers could not be allocated, so that positions in the Probe 2 choice
    // keep matching m_spiceRuns.
    m_spiceRuns.push_back(std::move(run));
    m_pProbe2Choice->Append(name);
    selectIfValid(m_pProbe2Choice, g_bodePresenterSettings.probe2Selection);
}

void kwxMultipleBodePresenter::readFilterPages()
{
    // The counterpart of restoreSettings: what is stored here is what the next dialog starts with.
    // The "Integrate!" boxes are left out and are read per update in showFrequencyAnalysis.
    BodePresenterSettings& s = g_bodePresenterSettings;
    for (int j = 0; j < kwxBodeFilterSlots; ++j) {
        // A choice without a selection returns -1, stored as -1.0; typeIndexOf turns it back into
        // "no index".
        s.filterType[j] = static_cast<float>(m_pFilterType[j]->GetSelection());
        s.filterFrequency[j] = m_pFilterFrequency[j]->getValue();
        s.fineDb[j] = m_pFineDb[j]->getValue();
        s.coarseDb[j] = m_pCoarseDb[j]->getValue();
    }
    s.filterQ = m_pQ->getValue();
    s.fineGain = m_pFineGain->getValue();
    s.coarseGain = m_pCoarseGain->getValue();
}

void kwxMultipleBodePresenter::setupFiltersAndCode()
{
    // The pages must be read first: the filter design, the gain label and the code text all work
    // from the settings and not from the controls. The design also needs m_fProbeSampleRate, which
    // addProbe sets.
    readFilterPages();
    const BodePresenterSettings& s = g_bodePresenterSettings;
    kwxDesignBodeFilters(s, m_fProbeSampleRate, m_filters);
    showTotalGain(wxString::FromUTF8(kwxBodeTotalGainLabel(s)));
    m_pOneShotCode->SetValue(wxString::FromUTF8(kwxBodeFilterCode(s)));
}

// The label grows with its text (never below its first width), so that the value beside "Total gain:" shows.
void kwxMultipleBodePresenter::showTotalGain(const wxString& text)
{
    m_pTotalGainText->SetLabel(text);
    // GetBestSize may return a cached size; dropping it makes the measurement below use the new
    // text.
    m_pTotalGainText->InvalidateBestSize();
    const int width = std::max(kTotalGainWidth, m_pTotalGainText->GetBestSize().x);
    // The sizer goes by the minimum size, so the column widens only after this and the Layout call
    // on the page. A height of -1 leaves the height to the control.
    m_pTotalGainText->SetMinSize(wxSize(width, -1));
    m_pTotalGainText->GetParent()->Layout();
}

void kwxMultipleBodePresenter::showFrequencyAnalysis()
{
    BodePresenterSettings& s = g_bodePresenterSettings;
    // The selections are saved as list positions, and addProbe and addRun select them again when
    // the dialog is next filled. An empty selection is saved as -1, which selectIfValid skips.
    s.probe2Selection = m_pProbe2Choice->GetSelection();
    s.referenceSelection = m_pReferenceChoice->GetSelection();
    s.probe1Selection = m_pProbe1Choice->GetSelection();
    s.smoothDisplay = m_pSmoothDisplay->GetValue();
    // Has to precede drawAnalysis, which uses the m_filters designed here and the filter type of
    // the second page from the settings.
    setupFiltersAndCode();
    kwxBodeUpdate update;
    for (int j = 0; j < kwxBodeFilterSlots; ++j)
        update.integrate[j] = m_pIntegrate[j]->GetValue();
    s.displayMode = m_pDisplayMode->GetSelection();
    update.reference = s.referenceSelection;
    update.probe1 = s.probe1Selection;
    update.probe2 = s.probe2Selection;
    update.smooth = s.smoothDisplay;
    update.mode = s.displayMode;
    drawAnalysis(update);
}

void kwxMultipleBodePresenter::drawAnalysis(const kwxBodeUpdate& update)
{
    kwxBodeAnalysisInput input;
    // The input holds pointers into the buffers owned by m_probes and m_spiceRuns, not copies, so
    // neither list may change until the analysis has returned.
    for (const std::unique_ptr<BodeProbe>& probe : m_probes)
        input.probes.push_back({probe->samples.data(), probe->samples.isEmpty() ? 0 : probe->samples.size()});
    for (const std::unique_ptr<SpiceRun>& run : m_spiceRuns)
        input.runs.push_back({run->frequencies.data(), run->levelsDb.data(), run->count});
    input.length = m_iProbeLength;
    input.sampleRate = m_fProbeSampleRate;
    input.update = update;
    // Index 1 is the page "Filter 2", the one that offers the second-order types.
    input.slot2Type = typeIndexOf(g_bodePresenterSettings.filterType[1]);
    kwxBodeAnalysisResult result;
    // The gain label and the one-shot code were already updated by setupFiltersAndCode at this
    // point, so after a failure they show the new settings while the graph still shows the earlier
    // curves.
    if (!kwxRunBodeAnalysis(input, m_filters, m_workCurves, result, m_analysisScratch))
        return; // logged; the graph keeps what it shows
    showAnalysis(result);
}

// The result on the graph: both axes, then every slot the update shows or hides, each refreshed at the next
// paint.
void kwxMultipleBodePresenter::showAnalysis(const kwxBodeAnalysisResult& result)
{
    constexpr int kRefresh = 2;
    m_pGraph->setXLimits(kwxBodeDrawMinHz, kwxBodeDrawMaxHz);
    // Axis 0 carries decibels and axis 1 radians; the scale in a slot's plan says which of the two
    // its curve is drawn against.
    const char* const yUnits[2] = {"dB", "Radians"};
    for (int axis = 0; axis < 2; ++axis) {
        const kwxBodeAxisRange& range = result.axes[axis];
        m_pGraph->setUnits(axis, "Hz", yUnits[axis]);
        m_pGraph->setXRange(axis, range.minX, range.maxX);
        m_pGraph->setYRange(axis, range.minY, range.maxY);
        m_pGraph->setAlinearityX(axis, 8.0f);
    }
    m_pGraph->scales[1].axisColour = wxColour(160, 80, 80);
    // A slot whose action is neither show nor hide is skipped and keeps the curve it has.
    // plan.curve indexes m_workCurves, so the number of a curve and that of its slot need not be
    // equal.
    for (int slot = 0; slot < kwxBodeGraphSlots; ++slot) {
        const kwxBodeSlotPlan& plan = result.slots[slot];
        if (plan.action == BODE_SLOT_SHOW)
            m_pGraph->setCurve(m_workCurves[plan.curve].data(), result.bins, kRefresh, slot,
                               wxColour(plan.red, plan.green, plan.blue), plan.scale);
        else if (plan.action == BODE_SLOT_HIDE)
            m_pGraph->setCurve(static_cast<const double*>(nullptr), 0, kRefresh, slot, *wxBLACK, 0);
    }
}

void kwxMultipleBodePresenter::OnClose(wxCloseEvent&)
{
    // The copied samples are freed on closing, before the window itself goes. The window is ended
    // or hidden but not destroyed here, because kwxShowBodePresenter holds the dialog as a local
    // object. EndModal is valid only while a modal loop runs, hence the test.
    m_probes.clear();
    if (IsModal())
        EndModal(0);
    else
        Hide();
}

void kwxMultipleBodePresenter::OnCharHook(wxKeyEvent& event)
{
    // The hook sees a key before the focused child does, so Escape is noticed even while a text
    // field or a slider has the focus.
    kwxCloseOnEscape(*this, event);
}

void kwxMultipleBodePresenter::OnUpdateDisplay(wxCommandEvent&)
{
    showFrequencyAnalysis();
}

void kwxMultipleBodePresenter::OnDisplayModeSelected(wxCommandEvent&)
{
    // Stores the mode and switches the filter pages, but draws nothing; the curves for the new
    // mode appear with the next update.
    g_bodePresenterSettings.displayMode = m_pDisplayMode->GetSelection();
    enableFilterNotebook(g_bodePresenterSettings.displayMode == 2);
}

void kwxMultipleBodePresenter::OnButtonEnter(wxCommandEvent&)
{
    addArrayEntry();
}

void kwxMultipleBodePresenter::addArrayEntry()
{
    const wxString text = m_pArrayPosition->GetValue();
    // The typed text is handed over one character at a time as UTF-32; turning it into a position
    // is left to kwxBodeArrayPosition.
    std::u32string position;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        position.push_back(static_cast<char32_t>((*it).GetValue()));
    // The entry is taken from the settings, which receive the filter page values in
    // readFilterPages. It therefore describes the filters of the latest update, not slider moves
    // made since.
    g_bodeArrayEntries.push_back(kwxBodeArrayEntryFrom(g_bodePresenterSettings, kwxBodeArrayPosition(position)));
    buildArrayCode();
}

void kwxMultipleBodePresenter::buildArrayCode()
{
    // The whole text is rebuilt from the global list, so after a press of "Enter" it also shows
    // entries made in an earlier dialog. A newly opened dialog starts with this page empty.
    m_pArrayCode->SetValue(wxString::FromUTF8(kwxBodeArrayCode(g_bodeArrayEntries)));
}

wxString kwxMultipleBodePresenter::formatArray(const char* name, kwxBodeArrayField field, int filter) const
{
    // Works on the same global list as buildArrayCode, limited to one field of one filter.
    return wxString::FromUTF8(kwxBodeFormatArray(g_bodeArrayEntries, name, field, filter));
}

wxString kwxBodeProbeName(int line, const wxString& label)
{
    wxString name = line < 0 ? wxString("Reference") : wxString::Format("Probe at line: %d", line);
    if (!label.empty())
        name += " (" + label + ")";
    return name;
}

void kwxShowBodePresenter(wxWindow* parent, const std::vector<kwxBodeProbeSource>& probes, int length,
                          const std::vector<wxString>& exportPaths)
{
    kwxMultipleBodePresenter dialog(parent, kwxMultipleBodePresenter::kDialogId, _("Error analysis and filter design"),
                                    wxDefaultPosition, wxSize(400, 300),
                                    wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    // The dialog must be filled before it runs, since the call at the end returns when the user
    // has closed it. Probes keep the order of the vector, which fixes the positions the remembered
    // selections refer to. The samples are copied, so the dialog does not depend on the sources
    // afterwards.
    for (const kwxBodeProbeSource& probe : probes)
        dialog.addProbe(probe.samples, length, kLoggerRate, kwxBodeProbeName(probe.line, probe.label), "Hz",
                        kLoggerTopFrequency);
    for (const wxString& path : exportPaths)
        dialog.loadSpiceExport(path);
    kwxRunTweakModal(dialog);
}
