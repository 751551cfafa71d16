// The base of the dialogs that measure with settings chosen from drop-down lists: the controls built from a
// dialog's table, a selection stored into its setting, "Refresh" measuring again.
#include "kwxAnalysisListDialog.h"

#include "kwxAudioPlugin/engine/Vo_miscCoreAccess.h"
#include "kwxGraph/kwxGraph.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

// Turns a table of rows into drop-down lists, two buttons and a graph, and ties each list to the
// setting of its row. CreateControls keeps the rows, because OnChoice later finds the list and
// setting through them. A selection is only stored by the handler here; measuring is left to
// refresh, which the button and both set overloads call. The stage dialog adds an optional
// separate stage, for which the module supplies just the sampling rate.
const std::vector<kwxAnalysisChoiceItem> kwxAnalysisToneFrequencyItems = {
    {"50 Hz", 50},     {"100 Hz", 100},   {"150 Hz", 150},   {"300 Hz", 300},  {"600 Hz", 600},
    {"1000 Hz", 1000}, {"1500 Hz", 1500}, {"2000 Hz", 2000}, {"5000 Hz", 5000}};

// The number beside each text is what a selection stores. A setting is truncated before it is
// matched: -6.7 becomes -6 and selects "-6 dB", while 10 matches no item and leaves the list
// without a selection.
const std::vector<kwxAnalysisChoiceItem> kwxAnalysisSignalLevelItems = {
    {"-24 dB", -24}, {"-12 dB", -12}, {"-9 dB", -9}, {"-6 dB", -6}, {"-3 dB", -3},  {"0 dB", 0},   {"3 dB", 3},
    {"6 dB", 6},     {"9 dB", 9},     {"12 dB", 12}, {"15 dB", 15}, {"18 dB", 18}, {"21 dB", 21}, {"24 dB", 24},
    {"32 dB", 32},   {"35 dB", 35},   {"38 dB", 38}, {"44 dB", 44}, {"50 dB", 50}};

wxIMPLEMENT_ABSTRACT_CLASS(kwxAnalysisListDialog, kwxAnalysisDialog);

wxBEGIN_EVENT_TABLE(kwxAnalysisListDialog, kwxAnalysisDialog)
    EVT_BUTTON(kwxAnalysisListDialog::kRefreshId, kwxAnalysisListDialog::OnButtonRefresh)
wxEND_EVENT_TABLE()

void kwxAnalysisListDialog::CreateControls()
{
    kwxAnalysisListTable table = listTable();
    // Only the rows are moved out, so graphAlinearityX can still be read from the table below.
    m_rows = std::move(table.rows);
    for (const kwxAnalysisListRow& row : m_rows) {
        *row.ppList = nullptr;
        // The ids come from the table at run time, so these handlers cannot stand in the static
        // event table.
        Bind(wxEVT_CHOICE, &kwxAnalysisListDialog::OnChoice, this, row.id);
    }
    m_pGraph = nullptr;
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    // The first row decides for the whole table: once it has a label, the label of each row is
    // translated and shown, so either all rows carry one or none does.
    const bool bCaptioned = !m_rows.empty() && m_rows.front().label != nullptr;
    if (bCaptioned)
        addCaptionedGrid(pTop);
    else
        addPlainRow(pTop);
    addGraph(pTop, table.graphAlinearityX);
}

// The lists in one row at their natural width, then "Refresh" and "Done" after a gap.
void kwxAnalysisListDialog::addPlainRow(wxSizer* pTop)
{
    auto* pRow = new wxBoxSizer(wxHORIZONTAL);
    pTop->Add(pRow, 0, 0, 0);
    const int flags = wxALIGN_CENTER_VERTICAL | wxALL;
    for (const kwxAnalysisListRow& row : m_rows)
        pRow->Add(addList(row, wxDefaultSize), 0, flags, 5);
    pRow->Add(20, 5, 0, flags, 5);
    pRow->Add(new wxButton(this, kRefreshId, _("Refresh")), 0, flags, 5);
    // wxDialog itself closes on wxID_CANCEL, so no handler is needed; as the default button, Enter
    // closes the dialog too.
    auto* pDone = new wxButton(this, wxID_CANCEL, _("Done"));
    pDone->SetDefault();
    pRow->Add(pDone, 0, flags, 5);
}

// A grid of two rows: the captions and "Done" above, the lists of one width and "Refresh" below.
void kwxAnalysisListDialog::addCaptionedGrid(wxSizer* pTop)
{
    auto* pRow = new wxBoxSizer(wxHORIZONTAL);
    pTop->Add(pRow, 0, 0, 0);
    // The grid fills row by row, so the order of the Add calls sets the layout. Three lists give
    // four columns: three captions and "Done", then three lists and "Refresh".
    auto* pGrid = new wxFlexGridSizer(2, static_cast<int>(m_rows.size()) + 1, 0, 0);
    pRow->Add(pGrid, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    const int buttonFlags = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxLEFT;

    for (const kwxAnalysisListRow& row : m_rows)
        pGrid->Add(new wxStaticText(this, wxID_STATIC, wxGetTranslation(row.label)), 0,
                   wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL);
    auto* pDone = new wxButton(this, wxID_CANCEL, _("Done"));
    pDone->SetDefault();
    pGrid->Add(pDone, 0, buttonFlags, 5);

    const wxSize listSize(128, -1);
    for (const kwxAnalysisListRow& row : m_rows)
        pGrid->Add(addList(row, listSize), 0, wxALL, 5);
    pGrid->Add(new wxButton(this, kRefreshId, _("Refresh")), 0, buttonFlags, 5);
}

wxChoice* kwxAnalysisListDialog::addList(const kwxAnalysisListRow& row, const wxSize& size)
{
    auto* pList = new wxChoice(this, row.id, wxDefaultPosition, size, 0, nullptr, 0);
    // Selecting an item from code sends no wxEVT_CHOICE, so filling the list does not write the
    // setting back.
    kwxFillAnalysisChoice(pList, row.items, row.setting.get());
    *row.ppList = pList;
    return pList;
}

void kwxAnalysisListDialog::addGraph(wxSizer* pTop, float alinearityX)
{
    m_pGraph = new kwxGraph(this, kGraphId, wxDefaultPosition, wxSize(-1, 400), wxNO_BORDER, wxDefaultValidator,
                            "control");
    m_pGraph->setType(0);
    m_pGraph->setBitmapPath("skins");
    m_pGraph->setAlinearityX(0, alinearityX);
    m_pGraph->setAlinearityY(0, -1.0f);
    pTop->Add(m_pGraph, 0, wxGROW | wxALL, 5);
}

// The setting := the selected item's value, unless the event selected nothing.
void kwxAnalysisListDialog::OnChoice(wxCommandEvent& event)
{
    // The first row with the event's id takes the selection, so ids must differ between rows.
    for (const kwxAnalysisListRow& row : m_rows) {
        if (row.id != event.GetId())
            continue;
        int value = 0;
        if (kwxAnalysisChoiceValue(*row.ppList, event.GetSelection(), value))
            row.setting.store(value);
        return;
    }
}

void kwxAnalysisListDialog::OnButtonRefresh(wxCommandEvent&)
{
    refresh();
}

wxIMPLEMENT_ABSTRACT_CLASS(kwxStageAnalysisDialog, kwxAnalysisListDialog);

// Refreshes at once, so the controls must already exist. The stage is borrowed and has to live as
// long as the dialog can refresh; null means the module itself is measured.
void kwxStageAnalysisDialog::set(Vo_miscCoreAccess* pCore, kwxcTube3<float, 0>* pTube)
{
    attachCore(pCore);
    m_pTube = pTube;
    refresh();
}

void kwxStageAnalysisDialog::set(kwxAnalysisModuleGuard* pGuard, kwxcTube3<float, 0>* pTube)
{
    attachModuleGuard(pGuard);
    m_pTube = pTube;
    refresh();
}

bool kwxStageAnalysisDialog::measureModuleOrStage(const char* what, const std::function<void(float rate)>& stageStep,
                                                  const kwxAnalysisStep& moduleStep)
{
    if (m_pTube == nullptr)
        return withModule(what, moduleStep);
    float rate = 0.0f;
    // Just the rate is read inside the guard. stageStep runs after withModule has returned, so a
    // long run through the private stage does not hold the guard's lock.
    const bool bReached = withModule(what, [&](Vo_miscCoreAccess* pCore) {
        rate = static_cast<float>(pCore->getProcessingSampleRate());
    });
    if (bReached)
        stageStep(rate);
    // False means that neither step ran, and a caller should keep what it has.
    return bReached;
}
