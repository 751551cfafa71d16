// The filter editor: the modal dialog over one filter setting of a module (its record and the filters run from it),
// with a type list and four skinned sliders whose moves write the record and redesign the filters at once. GUI
// thread, except unbind and requestClose (any thread that holds the engine lock).
#include "TweakModuleGenfilter.h"

#include "kwxAudioPlugin/engine/Vo_miscCoreAccess.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxModeling/kwxcGenfilter.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxTweakModalRun.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/thread.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

struct SliderRow {
    int id;
    const char* label;
    float fMin, fMax;
    const char* format;
    float fLog;
    int skinType;
    int height;
    float fStart; // shown until a binding replaces it
};

// In the order of TweakModuleGenfilter::Control.
constexpr SliderRow kSliderRows[TweakModuleGenfilter::kSliders] = {
    {TweakModuleGenfilter::kFrequencyId, "Frequency", 1.0f, 20000.0f, "%.02f Hz", 6.0f, 0, 24, 1.0f},
    {TweakModuleGenfilter::kBandGainId, "Band gain", -32.0f, 32.0f, "%.02f dB", -1.0f, 0, 24, 0.0f},
    {TweakModuleGenfilter::kQId, "Q (bandwidth)", 0.1f, 10.0f, "%.02f", 4.0f, 0, 24, 0.7f},
    {TweakModuleGenfilter::kOverallGainId, "Overall gain", -32.0f, 32.0f, "%.02f dB", -1.0f, 1, 16, 0.0f},
};

// Type list entries; entry i stands for type code i + 1.
const char* const kTypeNames[] = {"Eq", "Low shelf", "High shelf", "Low pass", "High pass", "Notch", "Band pass"};
constexpr int kTypeEntries = 7;
constexpr int kSliderWidth = 200;

const wxColour kMarkColour(150, 0, 0);

float& recordField(GenfilterParameters& record, TweakModuleGenfilter::Control control)
{
    switch (control) {
    case TweakModuleGenfilter::CONTROL_BAND_GAIN:
        return record.bandGainDB;
    case TweakModuleGenfilter::CONTROL_Q:
        return record.q;
    case TweakModuleGenfilter::CONTROL_OUTPUT_GAIN:
        return record.outputGainDB;
    default:
        return record.frequencyHz;
    }
}

// Low and high passes have no band gain.
bool typeHasNoBandGain(int iType)
{
    return iType == GENFILTER_LOWPASS || iType == GENFILTER_HIGHPASS;
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleGenfilter, kwxAnalysisDialog);

wxBEGIN_EVENT_TABLE(TweakModuleGenfilter, kwxAnalysisDialog)
    EVT_CLOSE(TweakModuleGenfilter::OnCloseWindow)
    EVT_CHAR_HOOK(TweakModuleGenfilter::OnCharHook)
    EVT_CHOICE(TweakModuleGenfilter::kTypeListId, TweakModuleGenfilter::OnChoiceType)
    EVT_COMMAND_SCROLL(TweakModuleGenfilter::kFrequencyId, TweakModuleGenfilter::OnSliderFrequency)
    EVT_COMMAND_SCROLL(TweakModuleGenfilter::kBandGainId, TweakModuleGenfilter::OnSliderBandGain)
    EVT_COMMAND_SCROLL(TweakModuleGenfilter::kQId, TweakModuleGenfilter::OnSliderQ)
    EVT_COMMAND_SCROLL(TweakModuleGenfilter::kOverallGainId, TweakModuleGenfilter::OnSliderOverallGain)
    EVT_BUTTON(TweakModuleGenfilter::kDoneId, TweakModuleGenfilter::OnButtonDone)
wxEND_EVENT_TABLE()

TweakModuleGenfilter::TweakModuleGenfilter() = default;

TweakModuleGenfilter::TweakModuleGenfilter(wxWindow* parent, wxWindowID id, const wxString& caption,
                                           const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

TweakModuleGenfilter::~TweakModuleGenfilter() = default;

int TweakModuleGenfilter::ShowModal()
{
    if (GetHandle() == nullptr)
        return wxID_CANCEL;
    if (m_bRefreshPending)
        refreshControls();
    return kwxAnalysisDialog::ShowModal();
}

void TweakModuleGenfilter::requestClose()
{
    if (GetHandle() == nullptr)
        return;
    // Queued: the dialog is ended on the GUI thread; a dialog gone before then takes the request with it.
    CallAfter([this] {
        if (IsModal())
            EndModal(wxID_CANCEL);
    });
}

// ================= binding =================

void TweakModuleGenfilter::set(GenfilterParameters* pRecord, kwxcGenfilter<float, 0>* pSections, int iCount,
                               GenfilterEditorFlags iOptions)
{
    m_pRecord = pRecord;
    m_pFloatFilters = pSections;
    m_pDoubleFilters = nullptr;
    m_iCount = iCount;
    m_iFlags = iOptions;
    m_bRefreshPending = true;
}

void TweakModuleGenfilter::set(GenfilterParameters* pRecord, kwxcGenfilter<double, 1>* pSections, int iCount,
                               GenfilterEditorFlags iOptions)
{
    m_pRecord = pRecord;
    m_pFloatFilters = nullptr;
    m_pDoubleFilters = pSections;
    m_iCount = iCount;
    m_iFlags = iOptions;
    m_bRefreshPending = true;
}

void TweakModuleGenfilter::unbind()
{
    m_pRecord = nullptr;
    m_pFloatFilters = nullptr;
    m_pDoubleFilters = nullptr;
    m_iCount = 0;
    m_pLockOwner = nullptr;
}

template <class F>
bool TweakModuleGenfilter::withBinding(F&& f)
{
    // The module may be going on another thread: its unbind runs under the engine lock, so whatever runs under
    // it here reaches a record that still exists.
    std::optional<wxCriticalSectionLocker> engineLock;
    if (m_pEngineLock != nullptr)
        engineLock.emplace(*m_pEngineLock);
    if (m_pRecord == nullptr)
        return false;
    Vo_miscCoreAccess* pOwner = m_pLockOwner;
    if (pOwner != nullptr)
        pOwner->lockEngine();
    const bool bDone = f();
    if (pOwner != nullptr)
        pOwner->unlockEngine();
    return bDone;
}

void TweakModuleGenfilter::refreshControls()
{
    m_bRefreshPending = false;
    // The record is read and written under the lock; the controls are set in between, outside it.
    GenfilterParameters shown;
    const bool bBound = withBinding([&] {
        shown = *m_pRecord;
        return true;
    });
    if (!bBound || m_pNote == nullptr)
        return;
    const float fields[kSliders] = {shown.frequencyHz, shown.bandGainDB, shown.q, shown.outputGainDB};
    m_iShownType = shown.type;
    clearMarks();
    for (int i = 0; i < kSliders; ++i) {
        const auto control = static_cast<Control>(i);
        m_pSliders[i]->setValue(sanitizeNumber(fields[i])); // clamped into the range, stored in m_fShown[i]
        m_pSliders[i]->redraw(false);
        if (control == CONTROL_BAND_GAIN)
            showBandGainState();
        else
            m_pSliders[i]->Enable((m_iFlags & (1 << i)) == 0);
        if ((m_iFlags & (1 << (kMarkShift + i))) != 0)
            markThroughController(m_pMarkers[i]);
    }
    // The clamped values go back into the record; no setter runs, so the filters keep their design.
    withBinding([&] {
        for (int i = 0; i < kSliders; ++i)
            recordField(*m_pRecord, static_cast<Control>(i)) = m_fShown[i];
        return true;
    });
    // wx asserts on a selection outside the list: a type without an entry leaves the list as it is (a new
    // dialog's list has no selection).
    if (m_iShownType >= 1 && m_iShownType <= kTypeEntries)
        m_pTypeList->SetSelection(m_iShownType - 1);
    m_pTypeList->Enable((m_iFlags & kDisableType) == 0);
    if ((m_iFlags & (1 << (kMarkShift + CONTROL_TYPE))) != 0)
        markThroughController(m_pTypeMarker);
    Layout();
}

// Markers and note back to their blank labels, before a binding marks its own.
void TweakModuleGenfilter::clearMarks()
{
    const wxColour normal = GetForegroundColour();
    for (wxStaticText* pMarker : {m_pTypeMarker, m_pMarkers[0], m_pMarkers[1], m_pMarkers[2], m_pMarkers[3], m_pNote}) {
        pMarker->SetLabel(wxGetTranslation(" "));
        pMarker->SetForegroundColour(normal);
    }
}

void TweakModuleGenfilter::markThroughController(wxStaticText* pMarker)
{
    m_pNote->SetLabel("* Through controller");
    m_pNote->SetForegroundColour(kMarkColour);
    if (!pMarker->GetLabel().EndsWith("*"))
        pMarker->SetLabel(pMarker->GetLabel() + "*");
    pMarker->SetForegroundColour(kMarkColour);
}

void TweakModuleGenfilter::showBandGainState()
{
    m_pSliders[CONTROL_BAND_GAIN]->Enable((m_iFlags & kDisableBandGain) == 0 && !typeHasNoBandGain(m_iShownType));
}

// ================= writing =================

bool TweakModuleGenfilter::isDisabled(Control control) const
{
    if (control == CONTROL_BAND_GAIN && m_pRecord != nullptr && typeHasNoBandGain(m_pRecord->type))
        return true;
    return (m_iFlags & (1 << control)) != 0;
}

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

void TweakModuleGenfilter::writeBound(Control control, float fValue)
{
    if (control == CONTROL_TYPE)
        m_pRecord->type = static_cast<int>(fValue);
    else
        recordField(*m_pRecord, control) = fValue;
    if (m_pFloatFilters != nullptr)
        applyToSections(m_pFloatFilters, control, fValue);
    if (m_pDoubleFilters != nullptr)
        applyToSections(m_pDoubleFilters, control, fValue);
}

bool TweakModuleGenfilter::changeControl(Control control, float fValue)
{
    if (control == CONTROL_TYPE && !(fValue >= 1.0f && fValue <= 11.0f))
        return false;
    float fApplied = sanitizeNumber(fValue);
    if (control == CONTROL_TYPE)
        fApplied = static_cast<float>(static_cast<int>(fValue));
    else if (m_pSliders[control] != nullptr)
        fApplied = std::clamp(fApplied, m_pSliders[control]->fMin, m_pSliders[control]->fMax);
    const bool bWritten = withBinding([&] {
        if (isDisabled(control))
            return false;
        writeBound(control, fApplied);
        return true;
    });
    if (!bWritten || m_pNote == nullptr)
        return bWritten;
    // The dialog shows what was written (its controls, outside the lock).
    if (control == CONTROL_TYPE) {
        m_iShownType = static_cast<int>(fApplied);
        if (m_iShownType <= kTypeEntries)
            m_pTypeList->SetSelection(m_iShownType - 1);
        showBandGainState();
    } else {
        m_pSliders[control]->setValue(fApplied);
        m_pSliders[control]->redraw(false);
    }
    return true;
}

// The slider has stored its new value in the dialog's copy before it sends the event: the handler carries that
// copy into the record and the filters.
void TweakModuleGenfilter::applySlider(Control control)
{
    const float fValue = sanitizeNumber(m_fShown[control]);
    withBinding([&] {
        writeBound(control, fValue);
        return true;
    });
}

// ================= controls and events =================

void TweakModuleGenfilter::CreateControls()
{
    m_pTypeList = nullptr;
    m_pTypeMarker = nullptr;
    m_pNote = nullptr;
    for (int i = 0; i < kSliders; ++i) {
        m_pSliders[i] = nullptr;
        m_pMarkers[i] = nullptr;
    }
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    auto* pGrid = new wxFlexGridSizer(2, 0, 0);
    pTop->Add(pGrid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    m_pTypeList = new wxChoice(this, kTypeListId, wxDefaultPosition, wxSize(kSliderWidth, -1));
    for (int i = 0; i < kTypeEntries; ++i) // each entry carries its type code
        m_pTypeList->Append(wxGetTranslation(kTypeNames[i]), reinterpret_cast<void*>(static_cast<std::intptr_t>(i + 1)));
    pGrid->Add(m_pTypeList, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pTypeMarker = new wxStaticText(this, wxID_STATIC, wxGetTranslation(" "));
    pGrid->Add(m_pTypeMarker, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    for (int i = 0; i < kSliders; ++i)
        addSlider(pGrid, static_cast<Control>(i));

    m_pNote = new wxStaticText(this, wxID_STATIC, wxGetTranslation(" "));
    pGrid->Add(m_pNote, 0, wxEXPAND | wxALL, 5);
    pGrid->Add(new wxStaticText(this, wxID_STATIC, wxGetTranslation(" ")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* pDone = new wxButton(this, kDoneId, wxGetTranslation("Done"));
    pDone->SetDefault();
    pGrid->Add(pDone, 0, wxALIGN_CENTER | wxALL, 5);
    m_pFloatFilters = nullptr;
    m_pDoubleFilters = nullptr;
}

void TweakModuleGenfilter::addSlider(wxSizer* pGrid, Control control)
{
    const SliderRow& row = kSliderRows[control];
    auto* pSlider = new kwxSlider(this, row.id, wxDefaultPosition, wxSize(kSliderWidth, row.height), wxNO_BORDER);
    pSlider->setLog(row.fLog);
    pSlider->setType(row.skinType);
    pSlider->setBitmapPath("skins");
    pSlider->setValue(row.fStart);
    pSlider->setVertical(false);
    pSlider->setLabel(row.label);
    pSlider->setMax(row.fMax);
    pSlider->setMin(row.fMin);
    pSlider->setValuePrintf(row.format);
    m_fShown[control] = row.fStart;
    pSlider->bindVariable(&m_fShown[control]);
    m_pSliders[control] = pSlider;
    pGrid->Add(pSlider, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    m_pMarkers[control] = new wxStaticText(this, wxID_STATIC, wxGetTranslation(" "));
    pGrid->Add(m_pMarkers[control], 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

kwxSlider* TweakModuleGenfilter::getSlider(Control control) const
{
    return control >= 0 && control < kSliders ? m_pSliders[control] : nullptr;
}

wxStaticText* TweakModuleGenfilter::getMarker(Control control) const
{
    if (control == CONTROL_TYPE)
        return m_pTypeMarker;
    return control >= 0 && control < kSliders ? m_pMarkers[control] : nullptr;
}

void TweakModuleGenfilter::OnCloseWindow(wxCloseEvent& event)
{
    // The default close handling ends the modal loop; every change made is kept.
    event.Skip();
}

// No cancel button, so the toolkit's own Escape would do nothing: it closes the editor as the close box does.
void TweakModuleGenfilter::OnCharHook(wxKeyEvent& event)
{
    kwxCloseOnEscape(*this, event);
}

void TweakModuleGenfilter::OnChoiceType(wxCommandEvent& event)
{
    const int iSelection = event.GetSelection();
    if (iSelection < 0 || iSelection >= kTypeEntries)
        return;
    const int iType = iSelection + 1;
    withBinding([&] {
        writeBound(CONTROL_TYPE, static_cast<float>(iType));
        return true;
    });
    // Even unbound or with no filters, the band gain slider follows the type.
    m_iShownType = iType;
    showBandGainState();
}

void TweakModuleGenfilter::OnSliderFrequency(wxScrollEvent&)
{
    applySlider(CONTROL_FREQUENCY);
}

void TweakModuleGenfilter::OnSliderBandGain(wxScrollEvent&)
{
    applySlider(CONTROL_BAND_GAIN);
}

void TweakModuleGenfilter::OnSliderQ(wxScrollEvent&)
{
    applySlider(CONTROL_Q);
}

void TweakModuleGenfilter::OnSliderOverallGain(wxScrollEvent&)
{
    applySlider(CONTROL_OUTPUT_GAIN);
}

void TweakModuleGenfilter::OnButtonDone(wxCommandEvent&)
{
    if (IsModal())
        EndModal(0);
    else
        SetReturnCode(0);
}
