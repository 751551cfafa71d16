// The filter editor a module binds to one of its filters (attachFilterEditor): the binding to the record and its
// live sections, and the dialog showing frequency, band gain, Q, output gain and type, whose edits write the
// record and redesign the sections. GUI thread; unbind and requestClose may come from any thread that holds the
// engine lock.
#include "TweakModuleGenfilter.h"

#include "Vo_miscCoreAccess.h"
#include "kwxModeling/kwxcGenfilter.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/thread.h>

#include <optional>

namespace {

// One row of the dialog: the label, then the range, step and decimals of its spin control. The
// limits bind only what the dialog lets a user enter; changeControl itself checks just the type
// range.
struct FieldRow {
    const char* label;
    double fMin, fMax, fStep;
    unsigned digits;
};

// In the order of TweakModuleGenfilter::Control.
constexpr FieldRow kFields[TweakModuleGenfilter::kControls] = {
    {"Frequency (Hz)", 10.0, 22000.0, 1.0, 0},
    {"Band gain (dB)", -48.0, 48.0, 0.1, 1},
    {"Q", 0.01, 40.0, 0.01, 2},
    {"Output gain (dB)", -48.0, 48.0, 0.1, 1},
    {"Type", 1.0, 11.0, 1.0, 0},
};

const wxColour kMarkColour(139, 0, 0);

} // namespace

// The dialog gets a pointer back to this editor while nothing is bound yet, so its fields start
// disabled and stay so until set calls showBinding.
TweakModuleGenfilter::TweakModuleGenfilter(wxWindow* parent, wxWindowID id, const wxString& caption,
                                           const wxPoint& position, const wxSize& size, long style)
    : m_pDialog(new kwxFilterEditorDialog(this, parent, id, caption, position, size, style))
{
}

TweakModuleGenfilter::~TweakModuleGenfilter()
{
    // The dialog reads the editor through its back pointer, so it must not outlive it. An editor
    // without a window deletes null, which does nothing.
    delete m_pDialog;
}

int TweakModuleGenfilter::ShowModal()
{
    return m_pDialog != nullptr ? m_pDialog->ShowModal() : wxID_CANCEL;
}

void TweakModuleGenfilter::requestClose()
{
    if (m_pDialog == nullptr)
        return;
    // The queued call captures the dialog and not this editor, so it does not depend on the
    // editor's members when it runs.
    kwxFilterEditorDialog* pDialog = m_pDialog;
    // Queued: the dialog is ended on the GUI thread; a dialog gone before then takes the request with it.
    pDialog->CallAfter([pDialog] {
        // The user may have closed the dialog before the queue reached this call, and EndModal is
        // valid only during a modal run.
        if (pDialog->IsModal())
            pDialog->EndModal(wxID_CANCEL);
    });
}

// Binds single-precision sections. The other section pointer is cleared, so at most one of the two
// is set and a later edit cannot reach sections of an earlier binding. The lock pointers are left
// as they are, which is why the owner can be set beforehand.
void TweakModuleGenfilter::set(GenfilterParameters* pRecord, kwxcGenfilter<float, 0>* pSections, int iCount,
                               int iOptions)
{
    m_pRecord = pRecord;
    m_pFloatSections = pSections;
    m_pDoubleSections = nullptr;
    m_iCount = iCount;
    m_iOptions = iOptions;
    afterSet();
}

void TweakModuleGenfilter::set(GenfilterParameters* pRecord, kwxcGenfilter<double, 1>* pSections, int iCount,
                               int iOptions)
{
    m_pRecord = pRecord;
    m_pFloatSections = nullptr;
    m_pDoubleSections = pSections;
    m_iCount = iCount;
    m_iOptions = iOptions;
    afterSet();
}

// m_pEngineLock is kept on purpose: a later edit still takes that lock, then finds no record and
// returns false. The dialog is not refreshed here, so its fields keep their last values and state.
void TweakModuleGenfilter::unbind()
{
    m_pRecord = nullptr;
    m_pFloatSections = nullptr;
    m_pDoubleSections = nullptr;
    m_iCount = 0;
    m_pLockOwner = nullptr;
}

// The record as it is now into the dialog (the caller of set holds what guards the record).
void TweakModuleGenfilter::afterSet()
{
    if (m_pDialog != nullptr)
        m_pDialog->showBinding();
}

// Combines the option bits with what the bound type allows. It reads the record, so the caller
// must hold whatever keeps the record alive.
bool TweakModuleGenfilter::isDisabled(Control control) const
{
    switch (control) {
    case CONTROL_FREQUENCY:
        return (m_iOptions & kDisableFrequency) != 0;
    case CONTROL_BAND_GAIN:
        // Low and high passes have no band gain.
        return (m_iOptions & kDisableBandGain) != 0 ||
               (m_pRecord != nullptr && (m_pRecord->type == 4 || m_pRecord->type == 5));
    case CONTROL_Q:
        return (m_iOptions & kDisableQ) != 0;
    case CONTROL_OUTPUT_GAIN:
        return (m_iOptions & kDisableOutputGain) != 0;
    case CONTROL_TYPE:
        return (m_iOptions & kDisableType) != 0;
    }
    // Reached only by a value outside the enum, which counts as disabled so that writeBound
    // refuses it.
    return true;
}

// Gives the same value to every bound section: with m_iCount 2, a frequency of 1000 calls
// setFrequency(1000) on pSections[0] and pSections[1]. pSections must point to at least m_iCount
// consecutive objects.
template <class S>
void TweakModuleGenfilter::applyToSections(S* pSections, Control control, float fValue)
{
    for (int i = 0; i < m_iCount; ++i) {
        S& s = pSections[i];
        switch (control) {
        case CONTROL_FREQUENCY:
            s.setFrequency(fValue);
            break;
        case CONTROL_BAND_GAIN:
            s.setBandGainDB(fValue);
            break;
        case CONTROL_Q:
            s.setQ(fValue);
            break;
        case CONTROL_OUTPUT_GAIN:
            s.setGainDB(fValue);
            break;
        case CONTROL_TYPE:
            s.setType(static_cast<int>(fValue));
            break;
        }
    }
}

bool TweakModuleGenfilter::changeControl(Control control, float fValue)
{
    if (m_pEngineLock == nullptr)
        return writeBound(control, fValue);
    // The module may be going on another thread: its unbind runs under this lock, so a write made under it
    // reaches a record that still exists.
    wxCriticalSectionLocker lock(*m_pEngineLock);
    return writeBound(control, fValue);
}

// Does the edit for changeControl, which already holds m_pEngineLock if one is set. The binding is
// tested here, inside that lock, because an unbind may have run while the edit was waiting.
bool TweakModuleGenfilter::writeBound(Control control, float fValue)
{
    if (m_pRecord == nullptr || isDisabled(control))
        return false;
    // Written as a negated range so that NaN is refused too. Fractions inside the range are cut
    // off later: 4.7 is stored as type 4.
    if (control == CONTROL_TYPE && !(fValue >= 1.0f && fValue <= 11.0f))
        return false;
    // Held across both the record write and the section setters, so the two change together for
    // anyone using this lock. With m_pEngineLock also set, the owner's lock is taken inside it.
    if (m_pLockOwner != nullptr)
        m_pLockOwner->lockEngine();
    switch (control) {
    case CONTROL_FREQUENCY:
        m_pRecord->frequencyHz = fValue;
        break;
    case CONTROL_BAND_GAIN:
        m_pRecord->bandGainDB = fValue;
        break;
    case CONTROL_Q:
        m_pRecord->q = fValue;
        break;
    case CONTROL_OUTPUT_GAIN:
        m_pRecord->outputGainDB = fValue;
        break;
    case CONTROL_TYPE:
        m_pRecord->type = static_cast<int>(fValue);
        break;
    }
    if (m_pFloatSections != nullptr)
        applyToSections(m_pFloatSections, control, fValue);
    if (m_pDoubleSections != nullptr)
        applyToSections(m_pDoubleSections, control, fValue);
    if (m_pLockOwner != nullptr)
        m_pLockOwner->unlockEngine();
    return true;
}

// ================= the dialog =================

kwxFilterEditorDialog::kwxFilterEditorDialog(TweakModuleGenfilter* pEditor, wxWindow* parent, wxWindowID id,
                                             const wxString& caption, const wxPoint& position, const wxSize& size,
                                             long style)
    : m_pEditor(pEditor)
{
    // Keeps command events of the dialog's controls from propagating to the parent window. Set
    // before Create, so it holds from the window's first moment.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    Create(parent, id, caption, position, size, style, "dialog");
    buildControls();
    m_modalRegistration.set(this, kwxFindEditor(parent));
}

void kwxFilterEditorDialog::buildControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    auto* pGrid = new wxFlexGridSizer(2, 6, 12);
    pGrid->AddGrowableCol(1);
    for (int i = 0; i < TweakModuleGenfilter::kControls; ++i) {
        const FieldRow& row = kFields[i];
        m_pLabels[i] = new wxStaticText(this, wxID_ANY, row.label);
        // The id encodes the row: 10000 + 2 is the Q field, and OnValueChanged subtracts 10000 to
        // get the control back. The field starts at its minimum until a record is shown.
        m_pFields[i] = new wxSpinCtrlDouble(this, 10000 + i, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                            wxSP_ARROW_KEYS, row.fMin, row.fMax, row.fMin, row.fStep);
        m_pFields[i]->SetDigits(row.digits);
        m_pFields[i]->Enable(false); // until a binding says otherwise
        m_pFields[i]->Bind(wxEVT_SPINCTRLDOUBLE, &kwxFilterEditorDialog::OnValueChanged, this);
        pGrid->Add(m_pLabels[i], 0, wxALIGN_CENTER_VERTICAL);
        pGrid->Add(m_pFields[i], 1, wxEXPAND);
    }
    pTop->Add(pGrid, 1, wxEXPAND | wxALL, 12);
    m_pNote = new wxStaticText(this, wxID_ANY, "* Through controller");
    m_pNote->SetForegroundColour(kMarkColour);
    m_pNote->Hide();
    pTop->Add(m_pNote, 0, wxLEFT | wxRIGHT, 12);
    auto* pClose = new wxButton(this, wxID_CLOSE, "Close");
    pClose->Bind(wxEVT_BUTTON, &kwxFilterEditorDialog::OnClose, this);
    pTop->Add(pClose, 0, wxALIGN_RIGHT | wxALL, 12);
    SetSizer(pTop);
    // Escape acts as the Close button and so also ends in OnClose.
    SetEscapeId(wxID_CLOSE);
}

// Runs under the lock of whoever called set, since it reads the record without locking. Without a
// record it disables the fields but leaves their old numbers standing.
void kwxFilterEditorDialog::showBinding()
{
    const GenfilterParameters* pRecord = m_pEditor->m_pRecord;
    const int iOptions = m_pEditor->m_iOptions;
    bool bAnyMark = false;
    for (int i = 0; i < TweakModuleGenfilter::kControls; ++i) {
        const auto control = static_cast<TweakModuleGenfilter::Control>(i);
        // The marks sit 16 bits above the disable bits in the same order: for Q, i is 2 and the
        // bit is 0x40000. A mark alone does not disable the field.
        const bool bMarked = (iOptions & (1 << (TweakModuleGenfilter::kMarkShift + i))) != 0;
        bAnyMark = bAnyMark || bMarked;
        m_pLabels[i]->SetLabel(wxString(kFields[i].label) + (bMarked ? " *" : ""));
        if (bMarked)
            m_pLabels[i]->SetForegroundColour(kMarkColour);
        m_pFields[i]->Enable(pRecord != nullptr && !m_pEditor->isDisabled(control));
    }
    if (pRecord != nullptr) {
        const float values[TweakModuleGenfilter::kControls] = {pRecord->frequencyHz, pRecord->bandGainDB, pRecord->q,
                                                               pRecord->outputGainDB,
                                                               static_cast<float>(pRecord->type)};
        // SetValue sends no change event, so showing a record does not come back through
        // OnValueChanged as an edit.
        for (int i = 0; i < TweakModuleGenfilter::kControls; ++i)
            m_pFields[i]->SetValue(values[i]);
    }
    m_pNote->Show(bAnyMark);
    // Labels may have gained or lost their star and the note may have appeared or gone, so the
    // sizers must place everything again.
    Layout();
}

void kwxFilterEditorDialog::OnValueChanged(wxSpinDoubleEvent& event)
{
    const int i = event.GetId() - 10000;
    if (i < 0 || i >= TweakModuleGenfilter::kControls)
        return;
    m_pEditor->changeControl(static_cast<TweakModuleGenfilter::Control>(i), static_cast<float>(event.GetValue()));
    if (i != TweakModuleGenfilter::CONTROL_TYPE)
        return;
    // The type decides whether the band gain applies.
    std::optional<wxCriticalSectionLocker> lock;
    // Taken only after changeControl has released it. It keeps an unbind from clearing the record
    // between the null test and isDisabled reading its type. Choosing type 4 here greys out the
    // band gain; going back to type 1 enables it again unless kDisableBandGain is set.
    if (m_pEditor->m_pEngineLock != nullptr)
        lock.emplace(*m_pEditor->m_pEngineLock);
    m_pFields[TweakModuleGenfilter::CONTROL_BAND_GAIN]->Enable(
        m_pEditor->m_pRecord != nullptr && !m_pEditor->isDisabled(TweakModuleGenfilter::CONTROL_BAND_GAIN));
}

void kwxFilterEditorDialog::OnClose(wxCommandEvent&)
{
    // EndModal may be called only in a modal run. Otherwise the window is just hidden, because the
    // editor owns it and deletes it later.
    if (IsModal())
        EndModal(wxID_CLOSE);
    else
        Hide();
}
