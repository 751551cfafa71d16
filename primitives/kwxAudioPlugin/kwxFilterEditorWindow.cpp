/*
 * Builds a two-column form with a label and a spin field per filter parameter and keeps it in step
 * with the editor object. Values flow in through showRecord, which also applies the option bits,
 * and flow out through OnField, which hands each change to the editor's changeControl. The control
 * number ties the parts together: it is the row in kRows, the index into the field and label
 * arrays, the bit position in the options and the offset of the window id.
 */
#include "kwxFilterEditorWindow.h"

#include "TweakModuleGenfilter.h"
#include "kwxModeling/kwxcGenfilter.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

namespace {
// Field i has id 10000 + i, so the five fields take 10000 to 10004 and OnField gets the control
// number back by subtraction. The close button's id lies outside that range.
constexpr int kFirstFieldId = 10000;
constexpr int kCloseId = 10010;

struct FieldRow {
    const char* label;
    double fMin, fMax, fStep;
    int digits;
};
// In the editor's control order: frequency, band gain, quality, output gain, type.
const FieldRow kRows[kwxFilterEditorWindow::kFieldCount] = {
    {"Frequency (Hz)", 10.0, 22000.0, 1.0, 0},
    {"Band gain (dB)", -30.0, 30.0, 0.1, 1},
    {"Quality", 0.05, 20.0, 0.01, 2},
    {"Output gain (dB)", -30.0, 30.0, 0.1, 1},
    {"Filter type", 1.0, 11.0, 1.0, 0},
};

float fieldValue(const GenfilterParameters& r, int control)
{
    switch (control) {
    case TweakModuleGenfilter::CONTROL_FREQUENCY:
        return r.frequencyHz;
    case TweakModuleGenfilter::CONTROL_BAND_GAIN:
        return r.bandGainDB;
    case TweakModuleGenfilter::CONTROL_Q:
        return r.q;
    case TweakModuleGenfilter::CONTROL_OUTPUT_GAIN:
        return r.outputGainDB;
    default:
        return static_cast<float>(r.type);
    }
}
} // namespace

kwxFilterEditorWindow::kwxFilterEditorWindow(TweakModuleGenfilter& editor, wxWindow* parent, wxWindowID id,
                                             const wxString& caption, const wxPoint& pos, const wxSize& size,
                                             long style)
    : m_editor(editor)
{
    // Command events from the fields and the button stop at this dialog instead of travelling on
    // to the parent window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    Create(parent, id, caption, pos, size, style);
    SetName("dialog");
    buildControls();
    SetSize(size);
    // Centring comes after sizing because it depends on the final size; it overrides the position
    // passed in.
    CentreOnParent();
}

void kwxFilterEditorWindow::buildControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 6, 12);
    grid->AddGrowableCol(1);
    for (int i = 0; i < kFieldCount; ++i) {
        const FieldRow& row = kRows[i];
        m_pLabels[i] = new wxStaticText(this, wxID_ANY, row.label);
        m_pFields[i] = new wxSpinCtrlDouble(this, kFirstFieldId + i, wxEmptyString, wxDefaultPosition,
                                            wxDefaultSize, wxSP_ARROW_KEYS, row.fMin, row.fMax, row.fMin, row.fStep);
        m_pFields[i]->SetDigits(row.digits);
        m_pFields[i]->Bind(wxEVT_SPINCTRLDOUBLE, &kwxFilterEditorWindow::OnField, this);
        grid->Add(m_pLabels[i], 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(m_pFields[i], 1, wxEXPAND);
    }
    top->Add(grid, 1, wxEXPAND | wxALL, 12);
    m_pNote = new wxStaticText(this, wxID_ANY, "* Through controller");
    m_pNote->SetForegroundColour(wxColour(139, 0, 0));
    m_pNote->Hide();
    top->Add(m_pNote, 0, wxLEFT | wxRIGHT, 12);
    auto* close = new wxButton(this, kCloseId, "Close");
    close->Bind(wxEVT_BUTTON, &kwxFilterEditorWindow::OnCloseButton, this);
    top->Add(close, 0, wxALIGN_RIGHT | wxALL, 12);
    SetSizer(top);
}

void kwxFilterEditorWindow::showRecord(const GenfilterParameters* pRecord, int iOptions)
{
    bool bMarked = false;
    for (int i = 0; i < kFieldCount; ++i) {
        // Without a record nothing is written: a field keeps the value it had and is merely
        // disabled.
        if (pRecord != nullptr)
            m_pFields[i]->SetValue(fieldValue(*pRecord, i));
        // Bit i disables field i and bit 16 + i marks it as controlled: row 2, quality, is
        // disabled by 0x4 and marked by 0x40000.
        bool bDisabled = pRecord == nullptr || (iOptions & (1 << i)) != 0;
        if (i == TweakModuleGenfilter::CONTROL_BAND_GAIN && pRecord != nullptr &&
            (pRecord->type == GENFILTER_LOWPASS || pRecord->type == GENFILTER_HIGHPASS))
            bDisabled = true;
        m_pFields[i]->Enable(!bDisabled);
        const bool bThroughController = (iOptions & (0x10000 << i)) != 0;
        bMarked = bMarked || bThroughController;
        m_pLabels[i]->SetLabel(wxString(kRows[i].label) + (bThroughController ? " *" : ""));
        m_pLabels[i]->SetForegroundColour(bThroughController ? wxColour(139, 0, 0) : GetForegroundColour());
    }
    m_pNote->Show(bMarked);
    // The star changes a label's width and a hidden note takes no room in the sizer, so positions
    // must be worked out again.
    Layout();
}

void kwxFilterEditorWindow::OnField(wxSpinDoubleEvent& event)
{
    const int control = event.GetId() - kFirstFieldId;
    if (control < 0 || control >= kFieldCount)
        return;
    const float fValue = static_cast<float>(event.GetValue());
    if (!m_editor.changeControl(static_cast<TweakModuleGenfilter::Control>(control), fValue))
        return;
    // Low and high passes have no band gain. The record is not read here: it may be gone once unbound.
    if (control == TweakModuleGenfilter::CONTROL_TYPE) {
        const int type = static_cast<int>(fValue);
        // The option bit outranks the type: band gain stays disabled while kDisableBandGain is
        // set, whichever type is picked.
        m_pFields[TweakModuleGenfilter::CONTROL_BAND_GAIN]->Enable(
            (m_editor.options() & TweakModuleGenfilter::kDisableBandGain) == 0 && type != GENFILTER_LOWPASS &&
            type != GENFILTER_HIGHPASS);
    }
}

void kwxFilterEditorWindow::OnCloseButton(wxCommandEvent&)
{
    Close();
}
