// The MIDI map dialog: its layout, the list of the parameter map, learning a message and applying it.
#include "autoParamMidiMap.h"
#include "kwxDialogPlacement.h"
#include "kwxPlaceholderPanel.h"

#include "Vo_miscNativeAccess.h"
#include "kwxLog/kwxLog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/thread.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <mutex>

namespace {

// These ids go only to this dialog's own children. The Done button and the label use stock wx ids,
// and the posted apply command takes its id from applyId().
enum {
    ID_MIDI_MAP_LIST = 10001,
    ID_MIDI_MAP_CANCEL = 10002,
    ID_MIDI_MAP_CLEAR = 10003,
};

// Guards g_factory. makeMidiMap holds it just long enough to copy the function, not while the
// factory runs.
std::mutex g_factoryLock;
autoParamMidiMapFactory g_factory;

// A copy of the engine's parameter map, taken under the engine lock.
kwxParamMap copyParamMap(Vo_miscNativeAccess* pEngine)
{
    // The returned copy is built before the lock goes out of scope, so callers can walk their map
    // without holding the engine lock.
    wxCriticalSectionLocker lock(*pEngine->getCriticalSection());
    return pEngine->getParamMap();
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(autoParamMidiMap, wxDialog);

// The apply command is absent here because its id comes from the XRC registry at run time; both
// constructors bind it instead.
wxBEGIN_EVENT_TABLE(autoParamMidiMap, wxDialog)
    EVT_LIST_ITEM_SELECTED(ID_MIDI_MAP_LIST, autoParamMidiMap::OnRowSelected)
    EVT_BUTTON(ID_MIDI_MAP_CLEAR, autoParamMidiMap::OnClear)
    EVT_BUTTON(ID_MIDI_MAP_CANCEL, autoParamMidiMap::OnCancel)
wxEND_EVENT_TABLE()

autoParamMidiMap::autoParamMidiMap()
{
    // This constructor makes no window, yet the handler is already in place if Create is called
    // later or an apply command is processed.
    Bind(wxEVT_BUTTON, &autoParamMidiMap::OnApply, this, applyId());
}

autoParamMidiMap::autoParamMidiMap(wxWindow* pParent, int iId, const wxString& caption, const wxPoint& position,
                                   const wxSize& size, long style)
{
    Bind(wxEVT_BUTTON, &autoParamMidiMap::OnApply, this, applyId());
    Create(pParent, iId, caption, position, size, style);
}

autoParamMidiMap::~autoParamMidiMap() = default;

bool autoParamMidiMap::Create(wxWindow* pParent, int iId, const wxString& caption, const wxPoint& position,
                              const wxSize& size, long style)
{
    // Command events stop at this dialog instead of travelling on to the parent window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(pParent, iId, caption, position, size, style, "dialog"))
        return false;
    // The controls and their sizer must exist before the fitting below; the fitted size then
    // becomes the smallest size the user can drag the dialog to.
    createControls();
    if (GetSizer() != nullptr) {
        GetSizer()->Fit(this);
        GetSizer()->SetSizeHints(this);
    }
    kwxPlaceDialog(this);
    // Without a parent the dialog belongs to the application's top window, the rack editor while one exists.
    set(this, kwxFindEditor(pParent != nullptr ? pParent : wxTheApp->GetTopWindow()));
    return true;
}

int autoParamMidiMap::applyId()
{
    // The registry gives the same number for the same name throughout the process, so the handler
    // bound in the constructor and the event queued by receiveMidiMessage agree.
    return wxXmlResource::GetXRCID("APPLY_MIDI_MAP");
}

wxString autoParamMidiMap::assignmentText(int iStatus, int iData1)
{
    // The cases match whole status values, which works for learned messages because their low four
    // bits are already zero. Status 176 with data 7 gives "CC (7)"; 128 with data 60 falls to the
    // default and gives "Status=128 (ByteA=60)". A status of -1 means no assignment and leaves the
    // cell empty.
    switch (iStatus) {
    case -1:
        return wxString();
    case 144:
        return wxString::Format(_("Note On (%d)"), iData1);
    case 176:
        return wxString::Format(_("CC (%d)"), iData1);
    case 192:
        return wxString::Format(_("Program Change (%d)"), iData1);
    case 224:
        return wxString::Format(_("Pitch Bend (%d)"), iData1);
    default:
        return wxString::Format(_("Status=%d (ByteA=%d)"), iStatus, iData1);
    }
}

void autoParamMidiMap::createControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    m_pList = new wxListCtrl(this, ID_MIDI_MAP_LIST, wxDefaultPosition, wxSize(512, 300),
                             wxLC_REPORT | wxLC_SINGLE_SEL);
    pTop->Add(m_pList, 0, wxGROW | wxALL, 5);

    auto* pRow = new wxBoxSizer(wxHORIZONTAL);
    pTop->Add(pRow, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 0);
    m_pLabel = new wxStaticText(this, wxID_STATIC, _("Please select parameter from list..."), wxDefaultPosition,
                                wxSize(200, -1));
    pRow->Add(m_pLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Sets the same text again, for the minimum width that setLabelText works out. It needs
    // m_pLabel to exist, since that method does not check it.
    setLabelText(m_pLabel->GetLabel());
    m_pClear = new wxButton(this, ID_MIDI_MAP_CLEAR, _("Clear"));
    pRow->Add(m_pClear, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pCancel = new wxButton(this, ID_MIDI_MAP_CANCEL, _("Cancel"));
    pRow->Add(m_pCancel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    pRow->Add(5, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // wxID_CANCEL gives this button the toolkit's standard closing behaviour. The button labelled
    // "Cancel" has its own id and merely stops the waiting.
    pRow->Add(new wxButton(this, wxID_CANCEL, _("Done")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

// Can be called again to rebuild the list, as applyLearned does when the map has changed. The two
// filter fields must be set before isSingleParameterMode is asked; one of them differing from -1
// is enough for that mode.
void autoParamMidiMap::fillList(Vo_miscNativeAccess* pEngine, int iModule, int iStockParameterIndex)
{
    m_pEngine = pEngine;
    m_iSelectedRow = -1;
    m_iFilterModule = iModule;
    m_iFilterParameter = iStockParameterIndex;
    reset();
    if (m_pEngine == nullptr)
        return;
    m_bMapNumbers = m_pEngine->hasModuleParameterMap();
    insertColumns();
    if (!isSingleParameterMode()) {
        fillRows();
        return;
    }
    // One parameter: only the label and "Done" remain, and the dialog waits at once.
    for (wxWindow** ppControl : {reinterpret_cast<wxWindow**>(&m_pList), reinterpret_cast<wxWindow**>(&m_pClear),
                                 reinterpret_cast<wxWindow**>(&m_pCancel)}) {
        // Destroying a child also takes it out of its sizer. The pointer is cleared because
        // selectRow, reset and applyLearned test it before touching the control, and so does a
        // second pass through this loop.
        if (*ppControl != nullptr)
            (*ppControl)->Destroy();
        *ppControl = nullptr;
    }
    if (GetSizer() != nullptr) {
        GetSizer()->Fit(this);
        GetSizer()->SetSizeHints(this);
        Layout();
    }
    selectRow(0);
}

void autoParamMidiMap::insertColumns()
{
    if (m_pList == nullptr)
        return;
    // Removes the columns as well as the rows, so a refill does not add a second set of columns.
    m_pList->ClearAll();
    if (m_bMapNumbers) {
        m_pList->InsertColumn(0, _("#"), wxLIST_FORMAT_LEFT, 32);
        m_pList->InsertColumn(1, _("Module name"), wxLIST_FORMAT_LEFT, 120);
        m_pList->InsertColumn(2, _("Parameter name"), wxLIST_FORMAT_LEFT, 200);
        m_pList->InsertColumn(3, _("MIDI mapping"), wxLIST_FORMAT_LEFT, 120);
    } else {
        m_pList->InsertColumn(0, _("Parameter name"), wxLIST_FORMAT_LEFT, 200);
        m_pList->InsertColumn(1, _("MIDI mapping"), wxLIST_FORMAT_LEFT, 120);
    }
    m_pList->DeleteAllItems();
}

void autoParamMidiMap::fillRows()
{
    // Row k of the list, element k of m_rows and entry k of the map belong together; applyLearned
    // depends on this order. m_rows is filled even when there is no list control.
    m_rows.clear();
    const kwxParamMap map = copyParamMap(m_pEngine);
    long row = 0;
    for (auto position = map.begin(); position != map.end(); ++position, ++row) {
        const int module = m_pEngine->getChainRowIndex(map, position);
        const wxString moduleName = m_pEngine->getChainRowName(map, position);
        m_rows.push_back({module, moduleName, position->iStockParameterIndex});
        if (m_pList == nullptr)
            continue;
        // Starts as "no assignment", which assignmentText turns into an empty cell.
        std::int32_t status = -1;
        std::int32_t data = -1;
        m_pEngine->getParamMapEntryMidi(map, position, &status, &data);
        // A player reads the modules' shown names and a name for every parameter, never a catalogue key.
        wxString name = m_pEngine->getParamMapEntryName(map, position);
        if (name.empty())
            name = wxString::Format(_("Parameter %d"), position->iStockParameterIndex);
        m_pList->InsertItem(row, " ");
        if (m_bMapNumbers) {
            m_pList->SetItem(row, 0, wxString::Format("%d", module));
            m_pList->SetItem(row, 1, kwxPlaceholderPanel::displayNameOf(moduleName));
            m_pList->SetItem(row, 2, name);
            m_pList->SetItem(row, 3, assignmentText(status, data));
        } else {
            m_pList->SetItem(row, 0, name);
            m_pList->SetItem(row, 1, assignmentText(status, data));
        }
        m_pList->SetItemBackgroundColour(row, row % 2 == 0 ? wxColour(248, 248, 248) : wxColour(255, 255, 255));
    }
}

void autoParamMidiMap::OnRowSelected(wxListEvent& event)
{
    selectRow(static_cast<int>(event.GetIndex()));
}

void autoParamMidiMap::selectRow(int iRow)
{
    // The row is stored before waiting begins. Selecting another row while waiting just moves the
    // target, and the next message goes to the new row.
    m_iSelectedRow = iRow;
    if (m_pCancel != nullptr)
        m_pCancel->Enable(true);
    if (m_pClear != nullptr)
        m_pClear->Enable(true);
    m_bWaiting = true;
    if (m_pLabel != nullptr)
        setLabelText(_("Waiting for MIDI event..."));
}

bool autoParamMidiMap::receiveMidiMessage(int iStatus, int iData1, int)
{
    // Only the first message after a selection is taken; the GUI thread applies it.
    bool expected = true;
    // The test and the reset are one atomic step: if two messages arrive together, one finds true
    // and goes on, the other finds false and leaves the learned values alone.
    if (!m_bWaiting.compare_exchange_strong(expected, false))
        return false;
    // Drops the channel in the low four bits: 0xB3 (179) becomes 0xB0 (176), so control changes
    // from different channels are learned alike.
    m_iLearnedStatus = iStatus & 0xF0;
    m_iLearnedData1 = iData1;
    // Queued last, after both values are stored, because OnApply reads them later on the GUI
    // thread. The queue takes ownership of the event.
    wxQueueEvent(this, new wxCommandEvent(wxEVT_BUTTON, applyId()));
    return true;
}

void autoParamMidiMap::OnClear(wxCommandEvent&)
{
    // Waiting ends first, so a message arriving from now on cannot replace the -1 values that
    // remove the assignment.
    m_bWaiting = false;
    m_iLearnedStatus = -1;
    m_iLearnedData1 = -1;
    applyLearned(-1, -1);
}

void autoParamMidiMap::OnCancel(wxCommandEvent&)
{
    // Leaves the existing mapping and the dialog as they are. An apply still in the queue then
    // finds no selected row and does nothing.
    reset();
}

void autoParamMidiMap::OnApply(wxCommandEvent&)
{
    applyLearned(m_iLearnedStatus.load(), m_iLearnedData1.load());
}

void autoParamMidiMap::applyLearned(int iStatus, int iData1)
{
    if (m_pEngine == nullptr)
        return;
    if (isSingleParameterMode()) {
        m_pEngine->setParameterMidiMapping(m_iFilterModule, m_iFilterParameter, iStatus, iData1);
        // EndModal is valid only for a dialog shown modally; otherwise the mapping is set and the
        // window stays.
        if (IsModal())
            EndModal(1);
        return;
    }
    if (m_iSelectedRow < 0)
        return;
    // A fresh copy, not the one the list was filled from; the comparison with m_rows below relies
    // on that.
    const kwxParamMap map = copyParamMap(m_pEngine);
    auto position = map.begin();
    for (int i = 0; i < m_iSelectedRow && position != map.end(); ++i)
        ++position;
    if (position == map.end())
        return;
    // The chain may have changed on another thread since the list was filled: the entry at the row's place must
    // still be the row's parameter of the row's module, or the list is out of date.
    const std::size_t row = static_cast<std::size_t>(m_iSelectedRow);
    // The bounds test comes first because the other conditions index m_rows.
    if (row >= m_rows.size() || m_rows[row].iModuleIndex != position->iModuleIndex ||
        m_rows[row].iStockParameterIndex != position->iStockParameterIndex ||
        m_rows[row].moduleName != m_pEngine->getChainRowName(map, position)) {
        KWX_LOG(KWX_LOG_WARNING, "The parameter map changed while learning; nothing is assigned");
        // Refilling also clears the selection and ends the waiting, so the user has to pick a row
        // from the new list.
        fillList(m_pEngine, m_iFilterModule, m_iFilterParameter);
        return;
    }
    m_pEngine->setParameterMidiMapping(position->iModuleIndex, position->iStockParameterIndex, iStatus, iData1);
    if (m_pList != nullptr)
        m_pList->SetItem(m_iSelectedRow, mappingColumn(), assignmentText(iStatus, iData1));
    reset();
}

void autoParamMidiMap::setLabelText(const wxString& text)
{
    // At least 200 pixels wide, wider when the text needs it.
    m_pLabel->SetLabel(text);
    // Drops the cached best size so that the new text is measured. A text 260 pixels wide gives a
    // minimum of 260, one of 120 gives 200.
    m_pLabel->InvalidateBestSize();
    m_pLabel->SetMinSize(wxSize(std::max(200, m_pLabel->GetBestSize().x), -1));
    if (GetSizer() != nullptr)
        Layout();
}

void autoParamMidiMap::reset()
{
    // Back to the idle state: no row, no waiting, both buttons disabled. Fields and controls may
    // be absent here, as fillList calls this before it knows the engine and after controls were
    // destroyed.
    m_bWaiting = false;
    if (m_pCancel != nullptr)
        m_pCancel->Enable(false);
    if (m_pClear != nullptr)
        m_pClear->Enable(false);
    m_iSelectedRow = -1;
    if (m_pLabel != nullptr)
        setLabelText(_("Please select parameter from list..."));
}

void setMidiMapFactory(autoParamMidiMapFactory factory)
{
    std::lock_guard<std::mutex> lock(g_factoryLock);
    g_factory = std::move(factory);
}

autoParamMidiMap* makeMidiMap(wxWindow* pParent, int iId)
{
    autoParamMidiMapFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_factoryLock);
        factory = g_factory;
    }
    // Called after the lock is released, so a factory may itself call setMidiMapFactory without
    // deadlocking on the mutex.
    return factory ? factory(pParent, iId) : new autoParamMidiMap(pParent, iId);
}
