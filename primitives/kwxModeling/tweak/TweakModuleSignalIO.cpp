// The input and output shaping editor: its controls, the binding to the module's record and the live apply to
// the module's signal block under the engine lock. GUI thread.
#include "TweakModuleSignalIO.h"

#include "kwxDspBase/kwxCrackers.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxStaticText/kwxStaticText.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

// Edits six filter bands, three at the input and three at the output, plus the nominal input
// level. The sliders work on a private copy of the record's floats, while band types and switches
// are written to the record directly. setStruct and the band handlers end in showRecord, which
// loads the copy, binds the controls, stores the clamped values back and hands the record to the
// signal block, so a change takes effect at once. The level slider takes a shorter path that skips
// the rebinding. The handlers for the level and the bands do nothing until a record is bound.
wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleSignalIO, kwxTweakEditor);

wxBEGIN_EVENT_TABLE(TweakModuleSignalIO, kwxTweakEditor)
    EVT_BUTTON(kwxTweakEditor::kDoneId, TweakModuleSignalIO::OnSDoneClick)
wxEND_EVENT_TABLE()

const TweakModuleSignalIO::BandIds TweakModuleSignalIO::kBandIds[kBands] = {
    {10034, 10025, 10000, 10128, 10001}, {10003, 10004, 10006, 10005, 10007}, {10008, 10009, 10011, 10010, 10012},
    {10016, 10017, 10019, 10018, 10020}, {10021, 10022, 10024, 10023, 10026}, {10028, 10029, 10031, 10030, 10032},
};

namespace {

// List position p shows filter type p + 1.
const char* const kTypeNames[TweakModuleSignalIO::kTypeEntries] = {
    "Eq", "Low shelf", "High shelf", "Low pass", "High pass", "Notch", "Band pass"};

// The types whose band gain shapes the response: peaking and the shelves.
bool typeHasGain(int type)
{
    // The list offers types 1 to 7, so of its entries only the first three have a gain. Types 8
    // and 9 can come only from a stored record; they show no selection but still get their gain
    // slider.
    return type == 1 || type == 2 || type == 3 || type == 8 || type == 9;
}

// One entry per kind of slider movement; bindAllScrolls ties a handler to the full set so that no
// kind goes unnoticed.
const wxEventTypeTag<wxScrollEvent> kScrollTypes[] = {wxEVT_SCROLL_TOP,        wxEVT_SCROLL_BOTTOM,     wxEVT_SCROLL_LINEUP,
                                    wxEVT_SCROLL_LINEDOWN,   wxEVT_SCROLL_PAGEUP,     wxEVT_SCROLL_PAGEDOWN,
                                    wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED};

} // namespace

TweakModuleSignalIO::TweakModuleSignalIO(wxWindow* parent, wxWindowID id, const wxString& caption,
                                         const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

void TweakModuleSignalIO::clearControls()
{
    // Handlers test the record pointer before they touch anything, so clearing it here keeps them
    // idle until the next setStruct.
    m_pRecord = nullptr;
    m_pBlock = nullptr;
    m_pNominalLevel = nullptr;
    for (BandControls& b : m_bands)
        b = BandControls{};
}

kwxSlider* TweakModuleSignalIO::createSlider(int id, const wxSize& size, int skinType, float fLog, const char* label,
                                             float minimum, float maximum, const char* valueText)
{
    // The dialog is the parent and destroys the slider with its other children; the returned
    // pointer is for access only.
    auto* pSlider = new kwxSlider(this, id, wxDefaultPosition, size, wxNO_BORDER, wxDefaultValidator, "control");
    pSlider->setBitmapPath("skins");
    pSlider->setType(skinType);
    pSlider->setMidiLearnEnabled(false);
    pSlider->setVertical(false);
    pSlider->setLog(fLog);
    pSlider->setLabel(label);
    // The range has to be in place before showRecord binds a variable, because binding clamps the
    // value to it.
    pSlider->setMin(minimum);
    pSlider->setMax(maximum);
    pSlider->setValuePrintf(valueText);
    return pSlider;
}

void TweakModuleSignalIO::bindAllScrolls(int id, void (TweakModuleSignalIO::*handler)(wxScrollEvent&))
{
    // The handler is bound on the dialog and filtered by control id, so slider ids must be unique
    // within the window.
    for (const wxEventTypeTag<wxScrollEvent>& type : kScrollTypes)
        Bind(type, handler, this, id);
}

wxSizer* TweakModuleSignalIO::createBandColumn(int k)
{
    // Ids and control pointers share the index k with band() and bandSwitch(), which is what links
    // a column to its stored band.
    const BandIds& ids = kBandIds[k];
    BandControls& b = m_bands[k];
    auto* pColumn = new wxBoxSizer(wxVERTICAL);
    b.enable = new wxCheckBox(this, ids.check, _("Enable"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "check");
    pColumn->Add(b.enable, 0, wxALL, 5);
    wxArrayString entries;
    // Names go in table order, so position p stands for type p + 1; showBand and OnTypeSelected
    // convert by that offset.
    for (const char* name : kTypeNames)
        entries.Add(wxGetTranslation(name));
    b.type = new wxChoice(this, ids.type, wxDefaultPosition, wxSize(200, -1), entries, 0, wxDefaultValidator,
                          "choice");
    pColumn->Add(b.type, 0, wxALL, 5);
    b.gain = createSlider(ids.gain, wxSize(200, 24), 0, -1.0f, "Band gain", -32.0f, 32.0f, "%.02f dB");
    b.frequency = createSlider(ids.frequency, wxSize(200, 16), 1, 5.0f, "Frequency", 20.0f, 20000.0f, "%.02f Hz");
    b.q = createSlider(ids.q, wxSize(200, 16), 1, 4.0f, "Q (bandwidth)", 0.1f, 10.0f, "%.02f");
    // The three sliders share one handler, which need not know which of them moved because it
    // commits the whole copy.
    for (kwxSlider* pSlider : {b.gain, b.frequency, b.q}) {
        pColumn->Add(pSlider, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 5);
        bindAllScrolls(pSlider->GetId(), &TweakModuleSignalIO::OnBandScroll);
    }
    b.enable->Bind(wxEVT_CHECKBOX, &TweakModuleSignalIO::OnEnableClick, this);
    b.type->Bind(wxEVT_CHOICE, &TweakModuleSignalIO::OnTypeSelected, this);
    // The sizer belongs to nobody until the caller adds it to a group.
    return pColumn;
}

void TweakModuleSignalIO::CreateControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    auto* pRow = new wxBoxSizer(wxHORIZONTAL);
    pTop->Add(pRow, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* pInputColumn = new wxBoxSizer(wxVERTICAL);
    pRow->Add(pInputColumn, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* pInputBox = new wxStaticBox(this, wxID_ANY, _("Input shaping"), wxDefaultPosition, wxDefaultSize, 0,
                                      "groupBox");
    auto* pInputGroup = new wxStaticBoxSizer(pInputBox, wxVERTICAL);
    pInputColumn->Add(pInputGroup, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* pLevelLine = new wxBoxSizer(wxHORIZONTAL);
    pInputGroup->Add(pLevelLine, 0, wxGROW, 5);
    auto* pInputPicture = new kwxStaticBitmap(this, kInputPictureId);
    pInputPicture->setHslModifiers("");
    pInputPicture->setBitmapFile("skins/tweak_input.png");
    pLevelLine->Add(pInputPicture, 0, wxALIGN_BOTTOM, 5);
    m_pNominalLevel =
        createSlider(kNominalLevelId, wxSize(150, 16), 1, 7.0f, "Nominal input level", 0.01f, 10.0f, "%.03f Volt");
    bindAllScrolls(kNominalLevelId, &TweakModuleSignalIO::OnNominalLevelScroll);
    pLevelLine->Add(m_pNominalLevel, 0, wxALIGN_BOTTOM | wxLEFT | wxRIGHT, 5);
    // Bands 0 to 2 are the input's and 3 to 5 the output's, the same split as in band(); moving it
    // here alone would put columns under the wrong heading.
    for (int k = 0; k < 3; ++k)
        pInputGroup->Add(createBandColumn(k), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    pRow->Add(new wxStaticText(this, wxID_STATIC, _("->")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* pOutputColumn = new wxBoxSizer(wxVERTICAL);
    pRow->Add(pOutputColumn, 0, wxALIGN_CENTER_VERTICAL, 5);
    auto* pOutputBox = new wxStaticBox(this, wxID_ANY, _("Output shaping"), wxDefaultPosition, wxDefaultSize, 0,
                                       "groupBox");
    auto* pOutputGroup = new wxStaticBoxSizer(pOutputBox, wxVERTICAL);
    pOutputColumn->Add(pOutputGroup, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* pOutputPicture = new kwxStaticBitmap(this, kOutputPictureId);
    pOutputPicture->setHslModifiers("");
    pOutputPicture->setBitmapFile("skins/tweak_output.png");
    pOutputGroup->Add(pOutputPicture, 0, 0, 5);
    for (int k = 3; k < kBands; ++k)
        pOutputGroup->Add(createBandColumn(k), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* pDone = new wxButton(this, kDoneId, _("Done"));
    pDone->SetDefault();
    pTop->Add(pDone, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

GenfilterParameters& TweakModuleSignalIO::band(int k) const
{
    // Band 4, for example, is outputBands[1]. The reference leads into the module's record, so it
    // needs a bound record and is to be used only inside withRecords, despite the const on the
    // method.
    return k < 3 ? m_pRecord->inputBands[k] : m_pRecord->outputBands[k - 3];
}

std::int32_t& TweakModuleSignalIO::bandSwitch(int k) const
{
    // Same split and same conditions as band(), for the on/off value stored beside the bands.
    return k < 3 ? m_pRecord->iInputBandSwitch[k] : m_pRecord->iOutputBandSwitch[k - 3];
}

// Binding a slider sets it to the stored value: checked (a denormal reads 0, a non-finite value 0.5, each
// logged), clamped into the slider's range and written back, so the record holds what the editor shows.
void TweakModuleSignalIO::showBand(int k)
{
    BandControls& b = m_bands[k];
    GenfilterParameters& p = band(k);
    // Exactly kEnabledSwitch counts as on; any other stored number shows the band as off.
    const bool bOn = bandSwitch(k) == kEnabledSwitch;
    b.enable->SetValue(bOn);
    const int position = p.type - 1;
    // Type 3 selects position 2, "High shelf"; type 0 or 8 has no position and clears the
    // selection, and the stored type is left alone.
    b.type->SetSelection(position >= 0 && position < kTypeEntries ? position : wxNOT_FOUND);
    GenfilterParameters& shown = k < 3 ? m_shown.inputBands[k] : m_shown.outputBands[k - 3];
    b.frequency->bindVariable(&shown.frequencyHz);
    b.gain->bindVariable(&shown.bandGainDB);
    b.q->bindVariable(&shown.q);
    b.type->Enable(bOn);
    b.frequency->Enable(bOn);
    b.q->Enable(bOn);
    // A low pass, type 4, greys the gain out even when the band is on. The stored gain is kept and
    // is there again when a type that uses it is chosen.
    b.gain->Enable(bOn && typeHasGain(p.type));
}

void TweakModuleSignalIO::commitShown(bool bToRecord)
{
    const auto carry = [bToRecord](float& shown, float& stored) {
        if (bToRecord)
            stored = shown;
        else
            shown = stored;
    };
    // Carries 19 floats in one direction: the level, and three for each of the six bands. Types
    // and switches are not among them, so the copy must not be used to read those.
    carry(m_shown.fNominalInputLevel, m_pRecord->fNominalInputLevel);
    for (int k = 0; k < kBands; ++k) {
        GenfilterParameters& shown = k < 3 ? m_shown.inputBands[k] : m_shown.outputBands[k - 3];
        GenfilterParameters& stored = band(k);
        carry(shown.frequencyHz, stored.frequencyHz);
        carry(shown.bandGainDB, stored.bandGainDB);
        carry(shown.q, stored.q);
    }
}

void TweakModuleSignalIO::showRecord()
{
    // The order matters: the copy is loaded, the binding clamps it, the second commit stores the
    // result, and only then does the block get the record, so it never receives an unclamped value
    // from here. Needs a bound record and the lock.
    commitShown(false);
    for (int k = 0; k < kBands; ++k)
        showBand(k);
    m_pNominalLevel->bindVariable(&m_shown.fNominalInputLevel);
    commitShown(true);
    // The block is optional; without one the edits still reach the record.
    if (m_pBlock != nullptr)
        m_pBlock->setParameters(m_pRecord);
}

bool TweakModuleSignalIO::setStruct(SignalIOParameters* pRecord, Vo_kwxcSignalIO* pBlock)
{
    if (pRecord == nullptr)
        return false;
    // Both pointers are taken inside the callback, so they change together or, when it is not run,
    // not at all.
    return withRecords([&](Vo_miscCoreAccess*) {
        m_pRecord = pRecord;
        m_pBlock = pBlock;
        showRecord();
    });
}

void TweakModuleSignalIO::OnEnableClick(wxCommandEvent&)
{
    if (m_pRecord == nullptr)
        return;
    withRecords([&](Vo_miscCoreAccess*) {
        // Rewrites the six switches from their boxes, not just the clicked one. As the boxes were
        // set from the record, the others keep their state, except that an odd number shown as off
        // becomes 0.
        for (int k = 0; k < kBands; ++k)
            bandSwitch(k) = m_bands[k].enable->GetValue() ? kEnabledSwitch : 0;
        showRecord();
    });
}

// Only the band whose list changed takes a new type: a band stored with a type no list shows keeps it.
void TweakModuleSignalIO::OnTypeSelected(wxCommandEvent& event)
{
    if (m_pRecord == nullptr)
        return;
    withRecords([&](Vo_miscCoreAccess*) {
        for (int k = 0; k < kBands; ++k)
            if (kBandIds[k].type == event.GetId()) {
                const int position = m_bands[k].type->GetSelection();
                // Choosing "Low pass" at position 3 stores type 4; a list without a selection
                // stores 0. The showRecord below then updates the gain slider's enabling to suit
                // the new type.
                band(k).type = position == wxNOT_FOUND ? 0 : position + 1;
            }
        showRecord();
    });
}

// The moved slider has written its field of the copy; the record takes it, is shown and applied again.
void TweakModuleSignalIO::OnBandScroll(wxScrollEvent&)
{
    if (m_pRecord == nullptr)
        return;
    withRecords([&](Vo_miscCoreAccess*) {
        // Has to come first: showRecord starts by loading the copy from the record, which would
        // otherwise undo the movement just made.
        commitShown(true);
        showRecord();
    });
}

void TweakModuleSignalIO::OnNominalLevelScroll(wxScrollEvent&)
{
    if (m_pRecord == nullptr)
        return;
    withRecords([&](Vo_miscCoreAccess*) {
        // Only the level is copied, and no slider is bound again, as neither the bands nor the
        // enabling of controls depends on it. The block is still given the whole record.
        m_pRecord->fNominalInputLevel = m_shown.fNominalInputLevel;
        if (m_pBlock != nullptr)
            m_pBlock->setParameters(m_pRecord);
    });
}

void TweakModuleSignalIO::OnSDoneClick(wxCommandEvent&)
{
    // Nothing is written here because the handlers have stored every change already. EndModal is
    // valid only during a modal run, hence the test.
    if (IsModal())
        EndModal(0);
}
