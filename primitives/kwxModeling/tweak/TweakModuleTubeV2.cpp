#include "TweakModuleTubeV2.h"

#include "kwxTweakModalRun.h"
#include "Tubeinternalproperties.h"

#include "kwxAudioPlugin/engine/Vo_miscCoreAccess.h"
#include "kwxAudioPlugin/engine/Vo_miscNativeAccess.h"
#include "kwxBitmap/kwxBitmap.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxModeling/kwxcTube3.h"
#include "kwxModeling/kwxcTubeParameters.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxStaticText/kwxStaticText.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <cstdint>
#include <cstring>
#include <functional>

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleTubeV2, kwxTweakEditor);

// The scroll entry carries no id, so the handler receives the drags of all the sliders and sorts
// them by id itself. The character list and the "Only load internals" box have no entry: their
// state is read when it is needed, by storeCharacter() and by OnTubeTypeSelected().
wxBEGIN_EVENT_TABLE(TweakModuleTubeV2, kwxTweakEditor)
    EVT_CHOICE(ID_TYPE, TweakModuleTubeV2::OnTubeTypeSelected)
    EVT_BUTTON(ID_EDIT_INTERNALS, TweakModuleTubeV2::OnEditInternalsClick)
    EVT_RADIOBUTTON(ID_PLATE_FOLLOWER, TweakModuleTubeV2::OnPlateFollowerSelected)
    EVT_RADIOBUTTON(ID_PUSH_PULL, TweakModuleTubeV2::OnPushPullSelected)
    EVT_RADIOBUTTON(ID_SINGLE_ENDED, TweakModuleTubeV2::OnSingleEndedSelected)
    EVT_CHECKBOX(ID_CATHODE_CAPACITOR, TweakModuleTubeV2::OnCathodeCapacitorClick)
    EVT_CHECKBOX(ID_FORCE_BIAS, TweakModuleTubeV2::OnFixedBiasClick)
    EVT_CHECKBOX(ID_DISABLE, TweakModuleTubeV2::OnDisableCircuitClick)
    EVT_BUTTON(ID_SINE, TweakModuleTubeV2::OnSineWaveClick)
    EVT_BUTTON(ID_TRANSIENT, TweakModuleTubeV2::OnTransientClick)
    EVT_BUTTON(ID_TRANSFER, TweakModuleTubeV2::OnTransferClick)
    EVT_BUTTON(ID_BODE, TweakModuleTubeV2::OnBodeClick)
    EVT_BUTTON(ID_APPLY, TweakModuleTubeV2::OnApplyClick)
    EVT_BUTTON(ID_DONE, TweakModuleTubeV2::OnDoneClick)
    EVT_SCROLL_THUMBTRACK(TweakModuleTubeV2::OnSliderScroll)
wxEND_EVENT_TABLE()

namespace {

constexpr const char* kSource = "tweakModuleTubeV2";
constexpr int kBorder = 3;
constexpr int kSliderHeight = 16;
constexpr int kPictureSize = 200;
// The rows without a width of their own: the control's best size is only its handle wide.
constexpr int kDefaultSliderWidth = 220;
// These numbers are positions in kSliders, so a row inserted or moved there means changing them
// here: 5 is the cathode capacitor, 9 the forced bias voltage and 10 the clip limit, the first row
// of the second box.
constexpr int kCapacitorRow = 5;
constexpr int kClassRow = 8;
constexpr int kBiasVoltRow = 9;
constexpr int kFirstTweakRow = 10;
constexpr int kInternalsDialogId = 10029;

// Indexed by the type number the record stores, so entries must keep their places: 1 is the 12AX7
// (A), 16 the 12AX7 (B) and 17 the custom one.
const char* const kTypeNames[TUBE_TYPE_COUNT] = {
    "6DJ8 Triode", "12AX7 / ECC83 Triode (A)", "12AU7 Triode", "6550 Pentode", "7025 Triode", "12AT7 Triode",
    "12AU7A Triode", "KT88 Pentode", "EL84 Pentode", "6L6GB Pentode", "6L6GC / 5881 Pentode", "6J5 / 6C5 Triode",
    "KT66 Triode mode", "KT66 Pentode mode", "6V6GT Pentode", "EL34 Pentode", "12AX7 / ECC83 Triode (B)",
    "12AX7 / ECC83 Triode (Custom)",
};

// The position in this array is the value stored in the record, because the list is filled in this
// order and storeCharacter() writes the selected index. Reordering the names would change what
// existing records mean.
const char* const kCharacterNames[TUBE_CHARACTER_COUNT] = {
    "Neutral", "Mellow", "Bright", "Round", "Clean", "No character", "Lively", "Emphasize Bass 1",
    "Emphasize Bass 2", "Emphasize Bass 3", "Emphasize Mid 1", "Emphasize Mid 2", "Emphasize Mid 3",
    "Emphasize Treble 1", "Emphasize Treble 2", "Emphasize Treble 3",
};

// The model constants a type choice loads when only the internals are to change: mu, Ex, Kg1, Kp, Kvb, rp,
// Cgk, Cgp.
constexpr int kInternalOffsets[] = {4, 8, 12, 16, 20, 100, 104, 108};

// The offset counts bytes from the start of the record and must land on a float field. Copying the
// bytes avoids the aliasing trouble of reading through a cast pointer. For the module's own record
// the caller holds the lock.
float fieldAt(const TubeParameters* pRecord, int offset)
{
    float v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(pRecord) + offset, sizeof v);
    return v;
}

void setFieldAt(TubeParameters* pRecord, int offset, float v)
{
    std::memcpy(reinterpret_cast<unsigned char*>(pRecord) + offset, &v, sizeof v);
}

} // namespace

// A row reads: label, minimum, maximum, log setting, value format, byte offset, width (-1 for the
// default), enabling rule and tip; the plate load adds the label and range it takes for a pentode.
// The order matters beyond the look, since the row number gives the control's id and the named row
// constants point into it. A changed record layout has to be followed in the offsets here, in
// kInternalOffsets and in writeSlider().
const TubeSliderRow TweakModuleTubeV2::kSliders[kSliderCount] = {
    {"VPP", 50, 500, -1, "%.0f Volt", 40, 175, TubeSliderEnable::Always,
     "The voltage, as delivered by the powersupply."},
    {"Plate load (Rp)", 20, 500, 4, "%.1f kOhm", 96, -1, TubeSliderEnable::Always,
     "For a triode, probably a resistor betwen VPP and the plate.\nFor a single ended pentode probably a "
     "transformer between VPP and the plate.",
     "Transformer impedance (Z)", 0.5f, 10},
    {"Attenuation (Att)", -48, 0, -1, "%.2f dB", 116, -1, TubeSliderEnable::Always,
     "The resulting gain of this stage, considering any voltage\ndivision, resistor ladders, splitting etc..."},
    {"Plate to Grid feedback", -48, 16, -1, "%.0f dB", 132, 175, TubeSliderEnable::Always,
     "A (normalized) feedback between plate and grid"},
    {"Cathode resistor (Rk)", 0, 80, 8, "%.2f kOhm", 88, -1, TubeSliderEnable::Always,
     "The cathode resistor affects the distortion curve and the gain of the stage."},
    {"Cathode capacitor (Ck)", 0.001f, 50, 12, "%.4f uFarad", 92, 190, TubeSliderEnable::CathodeCapacitor,
     "By using a cathode capacitor the stage yields a stronger high end.\nThis capacitor controls this 'high "
     "shelf' frequency."},
    {"Grid resistor (Rg)", 1, 1000, 5, "%.2f kOhm", 112, -1, TubeSliderEnable::Always,
     "The grid resistor affects the 'miller frequency', i.e the total bandwidth of the stage."},
    {"Coupling capacitor frequency (Co)", 1, 750, 8, "%.2f Hz", 24, -1, TubeSliderEnable::Always,
     "The decoupling capacitor removes the DC-offset from the tube\n stage. By selecting an appropriate high pass "
     "frequency, certain \n dynamic aspects and frequency response can be affected."},
    {"Class A", 0, 1, -1, "Class B", 56, -1, TubeSliderEnable::PushPull,
     "This sets the bias voltage in such a way that the stage works in either Class A, B, AB mode."},
    {"Bias Volt", -50, 50, -1, "%.2f V", 32, 190, TubeSliderEnable::ForceBias,
     "This sets the bias voltage by forcing it to this value. In some cases it is a physical impossibility but is "
     "an easier way to fine tune quicker.\n\nPlease view results by pressing \"Transfer function\" below."},
    {"Clip limit", 1, 5, 3, "%.1f", 80, 175, TubeSliderEnable::NotPushPull,
     "Hard clipping occurs in a tube when the signal is too strong. \nRaising the limit for this clipping changes "
     "the tone of the \ndistortion for strong signals. \n\n(This limit does NOT affect the tube saturation.)"},
    {"Clip softness", 0, 1, 3, "%.2f", 84, -1, TubeSliderEnable::Always,
     "This sets the \"softness\" in the clipping when a tube is being pushed over its limits.\nZero softness is "
     "most physically realistic."},
    {"Dynamic bias offset amount", 0, 3, 3, "%.2f", 72, -1, TubeSliderEnable::NotPushPull,
     "Cathode biased tubes usually offset the bias\nwhen the volume of the input signal changes.\nThe effect is "
     "subtle but affects the total dynamics\nof the sound. A value of \"1\" here represents the\nnormal case, "
     "\"0\" turns it off. A value over 1\nis unlikely to occur in reality but adds a certain\n\"crunch\" to the "
     "sound."},
    {"Bias shift time constant", 1, 200, 4, "%.2f Hz", 140, -1, TubeSliderEnable::Triode,
     "Used in conjunction with 'Dynamic bias offset'.\nIt defines the speed of which the bias is offset."},
    {"Cathode biased treble boost", 0, 2, -1, "%.2f", 76, -1, TubeSliderEnable::TrebleBoost,
     "The tubes internal plate resistance, plate resistor, the cathode resistor and and cathode capacitor all act "
     "similar to a lowshelf filter. This always affects the low end frequency response of the stage. Setting this "
     "parameter to 0 nullifies this effect and setting it to 2, doubles it. In real-life this cannot be changed "
     "from 1.0."},
    {"Bias adjust", -5, 5, -1, "%.2f V", 52, -1, TubeSliderEnable::Triode,
     "Additional bias adjustment of triode input."},
    {"Extra input headroom", -16, 16, -1, "%.2f dB", 128, -1, TubeSliderEnable::Always,
     "Add some extra headroom to the stage at the expense of\ndistortion. (The stage becomes more linear.)"},
};

// A type number that is not in the triode list counts as a pentode, and that includes an unknown
// one.
bool TweakModuleTubeV2::isTriodeType(int iType)
{
    for (int t : kTriodeTypes)
        if (t == iType)
            return true;
    return false;
}

TweakModuleTubeV2::TweakModuleTubeV2(wxWindow* parent, wxWindowID id, const wxString& caption,
                                     const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

// Only the pointers are forgotten; the windows themselves belong to their parent, which destroys
// them. The slider loops and the readouts' callers depend on a pointer being either null or a
// living control.
void TweakModuleTubeV2::clearControls()
{
    for (auto*& p : m_pSliders)
        p = nullptr;
    m_pTypeList = m_pCharacterList = nullptr;
    m_pOnlyInternals = m_pCathodeCapacitorBox = m_pForceBiasBox = m_pDisableBox = nullptr;
    m_pEditInternals = m_pApply = nullptr;
    m_pPlateFollower = m_pPushPull = m_pSingleEnded = nullptr;
    m_pPicture = nullptr;
    m_pBypassText = m_pMillerText = nullptr;
}

// ---- controls ----

void TweakModuleTubeV2::CreateControls()
{
    // Creates all controls, rows 0 to 9 on the left and the others on the right, but shows no
    // record yet. refreshControls() uses nearly all of them without a null test, so it must not
    // run before this has finished.
    auto* pTop = new wxBoxSizer(wxHORIZONTAL);
    SetSizer(pTop);
    auto* pLeft = new wxBoxSizer(wxVERTICAL);
    pLeft->Add(createSelectionBox(), 0, wxEXPAND | wxALL, kBorder);
    pLeft->Add(createSchematicBox(), 0, wxEXPAND | wxALL, kBorder);
    pTop->Add(pLeft, 0, wxALL, kBorder);
    pTop->Add(createRightColumn(), 0, wxALL, kBorder);
}

wxSizer* TweakModuleTubeV2::createSelectionBox()
{
    auto* pBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Tube selection"));
    auto* pGrid = new wxFlexGridSizer(2, 0, 0);
    pGrid->Add(new wxStaticText(this, wxID_STATIC, _("Tube type")), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // Left empty here, because the entries depend on whether the bound stage is a triode;
    // rebuildTypeList() fills it.
    m_pTypeList = new wxChoice(this, ID_TYPE);
    pGrid->Add(m_pTypeList, 0, wxEXPAND | wxALL, kBorder);
    // The spacer takes up the label cell of the two-column grid, so that the tick box lands under
    // the list. The same goes for the button below.
    pGrid->AddSpacer(0);
    m_pOnlyInternals = new wxCheckBox(this, ID_ONLY_INTERNALS, _("Only load internals"));
    m_pOnlyInternals->SetValue(true);
    m_pOnlyInternals->SetToolTip(_("When selecting a tube type above, only load\nits internal parameters, and do "
                                   "not reset the\nconfiguration parameters below."));
    pGrid->Add(m_pOnlyInternals, 0, wxALL, kBorder);
    pGrid->AddSpacer(0);
    m_pEditInternals = new wxButton(this, ID_EDIT_INTERNALS, _("Edit internals..."));
    pGrid->Add(m_pEditInternals, 0, wxALL, kBorder);
    pGrid->Add(new wxStaticText(this, wxID_STATIC, _("Character")), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_pCharacterList = new wxChoice(this, ID_CHARACTER);
    for (const char* name : kCharacterNames)
        m_pCharacterList->Append(wxGetTranslation(name));
    m_pCharacterList->SetToolTip(_(
        "These characteristics only affect the distorted\ncomponent on the audio. It is less likely to\naffect "
        "the sound on low volumes.\n\nThe characteristics depend on the tubes\ninternal capacitance which can "
        "act like a filter.\n\nSome settings contain filters which are non-physical.\n"));
    pGrid->Add(m_pCharacterList, 0, wxEXPAND | wxALL, kBorder);
    pBox->Add(pGrid, 0, wxEXPAND);
    return pBox;
}

// The id is the row number added to kFirstSliderId, which OnSliderScroll() subtracts again to find
// the row. The slider starts at its minimum, and with the triode label and range for the plate
// load, until refreshControls() shows the record. A width of 175 in the table is used as it
// stands, while -1 becomes 220.
kwxSlider* TweakModuleTubeV2::createSlider(int iRow)
{
    const TubeSliderRow& row = kSliders[iRow];
    const wxSize size(row.width > 0 ? row.width : kDefaultSliderWidth, kSliderHeight);
    auto* p = new kwxSlider(this, kFirstSliderId + iRow, wxDefaultPosition, size, wxNO_BORDER, wxDefaultValidator,
                            "control");
    p->setBitmapPath("skins");
    p->setType(1);
    p->setMidiLearnEnabled(false);
    p->setVertical(false);
    p->setMin(row.min);
    p->setMax(row.max);
    p->setLog(row.log);
    p->setValue(row.min);
    p->setLabel(row.label);
    // A fixed value text (the class slider's) holds no conversion, which the checked setter would replace.
    if (std::strchr(row.format, '%') == nullptr)
        p->valuePrintf = row.format;
    else
        p->setValuePrintf(row.format);
    p->SetToolTip(wxGetTranslation(row.tip));
    m_pSliders[iRow] = p;
    return p;
}

// The sliders take the box's width, each at least its own: the values end in one column.
wxSizer* TweakModuleTubeV2::createSchematicBox()
{
    auto* pBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Schematic details"));
    // wxRB_GROUP opens the group and the two buttons created after it join it, so they must follow
    // directly, with no other radio button in between.
    m_pPlateFollower = new wxRadioButton(this, ID_PLATE_FOLLOWER, _("Plate follower"), wxDefaultPosition,
                                         wxDefaultSize, wxRB_GROUP);
    m_pPushPull = new wxRadioButton(this, ID_PUSH_PULL, _("Push-Pull"));
    m_pSingleEnded = new wxRadioButton(this, ID_SINGLE_ENDED, _("Single ended"));
    // Nothing selected at creation: the group's first button starts selected in the toolkit.
    m_pPlateFollower->SetValue(false);
    for (wxRadioButton* p : {m_pPlateFollower, m_pPushPull, m_pSingleEnded})
        pBox->Add(p, 0, wxALL, kBorder);
    // Rows 0 to 9 describe the circuit. The capacitor and the bias voltage get a tick box in front
    // that decides whether their slider is enabled; the box has no text because the slider carries
    // the label. Proportion 1 gives the slider what the box leaves of the line.
    for (int iRow = 0; iRow <= kBiasVoltRow; ++iRow) {
        if (iRow == kCapacitorRow || iRow == kBiasVoltRow) {
            auto* pLine = new wxBoxSizer(wxHORIZONTAL);
            wxCheckBox* pBoxCtrl = new wxCheckBox(this, iRow == kCapacitorRow ? ID_CATHODE_CAPACITOR : ID_FORCE_BIAS,
                                                  wxEmptyString);
            (iRow == kCapacitorRow ? m_pCathodeCapacitorBox : m_pForceBiasBox) = pBoxCtrl;
            pLine->Add(pBoxCtrl, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
            pLine->Add(createSlider(iRow), 1, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
            pBox->Add(pLine, 0, wxEXPAND);
        } else {
            pBox->Add(createSlider(iRow), 0, wxEXPAND | wxALL, kBorder);
        }
    }
    auto* pAnalyses = new wxGridSizer(2, 2, 0, 0);
    pAnalyses->Add(new wxButton(this, ID_SINE, _("Sine wave...")), 0, wxEXPAND | wxALL, kBorder);
    pAnalyses->Add(new wxButton(this, ID_TRANSIENT, _("Transient...")), 0, wxEXPAND | wxALL, kBorder);
    pAnalyses->Add(new wxButton(this, ID_TRANSFER, _("Transfer...")), 0, wxEXPAND | wxALL, kBorder);
    pAnalyses->Add(new wxButton(this, ID_BODE, _("Bode...")), 0, wxEXPAND | wxALL, kBorder);
    pBox->Add(pAnalyses, 0, wxEXPAND);
    return pBox;
}

wxSizer* TweakModuleTubeV2::createTweaksBox()
{
    auto* pBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Non-physical tweaks"));
    // The box's width for each, as in the schematic box: the narrower "Clip limit" ends with the others, its
    // value under theirs.
    for (int iRow = kFirstTweakRow; iRow < kSliderCount; ++iRow)
        pBox->Add(createSlider(iRow), 0, wxEXPAND | wxALL, kBorder);
    return pBox;
}

wxSizer* TweakModuleTubeV2::createRightColumn()
{
    auto* pRight = new wxBoxSizer(wxVERTICAL);
    pRight->Add(createTweaksBox(), 0, wxEXPAND | wxALL, kBorder);
    m_pPicture = new kwxStaticBitmap(this, ID_PICTURE, wxDefaultPosition, wxSize(kPictureSize, kPictureSize));
    // The explicit minimum keeps the sizer from giving the picture less than 200 by 200 pixels,
    // whichever file refreshPicture() names later.
    m_pPicture->SetMinSize(wxSize(kPictureSize, kPictureSize));
    // Only a starting picture: refreshPicture() replaces it as soon as a record is shown.
    m_sPictureFile = "skins/tube_config_pf.jpg";
    m_pPicture->setBitmapFile(m_sPictureFile);
    pRight->Add(m_pPicture, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);
    m_pBypassText = new wxStaticText(this, wxID_STATIC, "...");
    m_pMillerText = new wxStaticText(this, wxID_STATIC, "...");
    pRight->Add(m_pBypassText, 0, wxALL, kBorder);
    pRight->Add(m_pMillerText, 0, wxALL, kBorder);
    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    m_pApply = new wxButton(this, ID_APPLY, _("Apply"));
    auto* pDone = new wxButton(this, ID_DONE, _("Done"));
    // The Enter key therefore goes to Done, which closes the window without designing the stage,
    // and not to Apply.
    pDone->SetDefault();
    pButtons->Add(m_pApply, 0, wxALL, kBorder);
    pButtons->Add(pDone, 0, wxALL, kBorder);
    pRight->Add(pButtons, 0, wxALIGN_RIGHT);
    m_pDisableBox = new wxCheckBox(this, ID_DISABLE, _("Disable circuit"), wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_RIGHT);
    m_pDisableBox->SetToolTip(_("Checking this option completely disables this tube component."));
    pRight->Add(m_pDisableBox, 0, wxALIGN_RIGHT | wxALL, kBorder);
    return pRight;
}

// ---- binding and refresh ----

void TweakModuleTubeV2::setStruct(TubeParameters* pRecord, Vo_miscCoreAccess* pModule, Vo_kwxcTube* pTube,
                                  int iCount, int iOptions)
{
    // Only pointers are kept, so the edits land in the caller's record and not in a copy. A count
    // above zero is what permits Apply, and bit 0 of the options keeps the plate to grid feedback
    // slider.
    m_pRecord = pRecord;
    m_pModule = pModule;
    m_pTube = pTube;
    m_iCount = iCount;
    m_iOptions = iOptions;
    refreshControls();
}

// The slider's clamp, done on the field under the lock so no window is touched while the lock is held.
float TweakModuleTubeV2::showField(int iRow, bool bTriode)
{
    // Reading also repairs: the clamped value goes back into the record, so the slider and the
    // record agree. The plate load has two ranges, so a stored 20 kOhm stays 20 for a triode but
    // becomes 10 for a pentode, and 5 kOhm becomes 20 for a triode.
    const TubeSliderRow& row = kSliders[iRow];
    const bool bPentodeRange = iRow == kPlateLoadRow && !bTriode;
    const float lo = bPentodeRange ? row.pentodeMin : row.min;
    const float hi = bPentodeRange ? row.pentodeMax : row.max;
    // The check has to come before the clamp, because a NaN fails both comparisons and would pass
    // through it unchanged.
    float v = checkFloat(fieldAt(m_pRecord, row.offset));
    v = v < lo ? lo : v > hi ? hi : v;
    setFieldAt(m_pRecord, row.offset, v);
    return v;
}

// Works in two steps: one lock hold copies everything into locals, so that the window shows a
// single state of the record, and the controls are set from the locals afterwards. The toolkit's
// SetValue() and SetSelection() send no events, so filling its boxes and lists does not call the
// edit handlers.
void TweakModuleTubeV2::refreshControls()
{
    if (m_pRecord == nullptr)
        return;
    m_pApply->Enable(m_iCount > 0);
    bool bTriode = true;
    int iConfiguration = 0;
    int iType = 0;
    int iCharacter = 0;
    std::int32_t disabled = 0, forceBias = 0, unbypassed = 0;
    float values[kSliderCount] = {};
    // Without this bit the feedback row is passed over below, so its stored value is neither
    // clamped nor rewritten, and its slider is removed.
    const bool bFeedback = (m_iOptions & 1) != 0;
    const bool bRead = withRecords([&](Vo_miscCoreAccess*) {
        iType = m_pRecord->tubeType;
        bTriode = isTriodeType(iType);
        iConfiguration = m_pRecord->configuration;
        iCharacter = m_pRecord->character;
        disabled = m_pRecord->disabled;
        forceBias = m_pRecord->forceBias;
        unbypassed = m_pRecord->cathodeUnbypassed;
        for (int iRow = 0; iRow < kSliderCount; ++iRow)
            if (iRow != kFeedbackRow || bFeedback)
                values[iRow] = showField(iRow, bTriode);
    });
    // The record could not be reached, so the locals hold only their initial values and the
    // controls are left as they were.
    if (!bRead)
        return;
    m_pDisableBox->SetValue(disabled == KWX_PRESET_TRUE);
    m_pForceBiasBox->SetValue(forceBias == KWX_PRESET_TRUE);
    // The record notes the absence of the capacitor while the box shows its presence, hence the
    // inverted test. OnCathodeCapacitorClick() inverts it again when storing.
    m_pCathodeCapacitorBox->SetValue(unbypassed != KWX_PRESET_TRUE);
    const TubeSliderRow& plate = kSliders[kPlateLoadRow];
    kwxSlider* pPlate = m_pSliders[kPlateLoadRow];
    // The range changes before the values are set further down: a pentode's 8 kOhm lies below the
    // triode minimum of 20 that the slider was created with.
    pPlate->setMin(bTriode ? plate.min : plate.pentodeMin);
    pPlate->setMax(bTriode ? plate.max : plate.pentodeMax);
    pPlate->setLabel(bTriode ? plate.label : plate.pentodeLabel);
    if (!bFeedback && m_pSliders[kFeedbackRow] != nullptr) {
        m_pSliders[kFeedbackRow]->Destroy();
        // The null pointer is what makes the loops here, refreshEnabling() and writeSlider() pass
        // over the removed slider.
        m_pSliders[kFeedbackRow] = nullptr;
    }
    for (int iRow = 0; iRow < kSliderCount; ++iRow)
        if (m_pSliders[iRow] != nullptr)
            m_pSliders[iRow]->setValue(values[iRow]);
    m_pPlateFollower->SetValue(iConfiguration == TUBE_PLATE_FOLLOWER);
    m_pPushPull->SetValue(iConfiguration == TUBE_PUSH_PULL);
    m_pSingleEnded->SetValue(iConfiguration == TUBE_SINGLE_ENDED);
    // This call and the next one read the tick boxes rather than the record, so both must come
    // after the boxes have been set above.
    refreshEnabling(bTriode, iConfiguration);
    refreshPicture(iConfiguration);
    m_pCharacterList->SetSelection(iCharacter >= 0 && iCharacter < TUBE_CHARACTER_COUNT ? iCharacter
                                                                                         : wxNOT_FOUND);
    updateBypassReadout(true);
    updateMillerReadout(true);
    // The list is built again each time, as a newly bound record may hold a stage of the other
    // kind.
    rebuildTypeList(bTriode, iType);
    for (kwxSlider* p : m_pSliders)
        if (p != nullptr)
            p->redraw(false);
    widenSlidersToWholeLabels(); // the plate load's label and range follow the stage's kind
    Fit();
    Layout();
}

// A triode can only be a plate follower, a pentode only push-pull or single ended, and the radio
// buttons are enabled accordingly. The sliders follow the rule in their table row: for a push-pull
// pentode with its capacitor ticked, the class slider and the capacitor are on, while the clip
// limit, the dynamic bias offset and the treble boost are off.
void TweakModuleTubeV2::refreshEnabling(bool bTriode, int iConfiguration)
{
    const bool bPushPull = iConfiguration == TUBE_PUSH_PULL;
    const bool bCapacitor = m_pCathodeCapacitorBox->GetValue();
    m_pForceBiasBox->Enable(!bTriode);
    m_pPlateFollower->Enable(bTriode);
    m_pPushPull->Enable(!bTriode);
    m_pSingleEnded->Enable(!bTriode);
    for (int iRow = 0; iRow < kSliderCount; ++iRow) {
        if (m_pSliders[iRow] == nullptr)
            continue;
        bool bOn = true;
        switch (kSliders[iRow].enable) {
        case TubeSliderEnable::Always: break;
        case TubeSliderEnable::CathodeCapacitor: bOn = bCapacitor; break;
        case TubeSliderEnable::PushPull: bOn = bPushPull; break;
        case TubeSliderEnable::ForceBias: bOn = m_pForceBiasBox->GetValue(); break;
        case TubeSliderEnable::NotPushPull: bOn = !bPushPull; break;
        case TubeSliderEnable::Triode: bOn = bTriode; break;
        // The treble boost models an effect of the cathode capacitor, so it needs one.
        // OnCathodeCapacitorClick() repeats this rule for the single row and has to be changed
        // together with it.
        case TubeSliderEnable::TrebleBoost: bOn = !bPushPull && bCapacitor; break;
        }
        m_pSliders[iRow]->Enable(bOn);
    }
}

// The configuration comes from the caller but the capacitor from its tick box, so the box must
// already show the wanted state.
void TweakModuleTubeV2::refreshPicture(int iConfiguration)
{
    m_pPicture->OnReleaseBitmaps();
    m_sPictureFile.clear();
    // The plate follower's picture shows Ck only while the stage has one (the box ticked).
    if (iConfiguration == TUBE_PLATE_FOLLOWER)
        m_sPictureFile =
            m_pCathodeCapacitorBox->GetValue() ? "skins/tube_config_pf.jpg" : "skins/tube_config_pf_no_ck.jpg";
    else if (iConfiguration == TUBE_PUSH_PULL)
        m_sPictureFile = "skins/tube_config_pp.jpg";
    else if (iConfiguration == TUBE_SINGLE_ENDED)
        m_sPictureFile = "skins/tube_config_se.jpg";
    // An unknown configuration names no file, so that the control forgets the last one instead of loading it
    // again at the next composition.
    m_pPicture->setBitmapFile(m_sPictureFile);
    // The black frame is drawn into the loaded image, so it has to be repeated after each change
    // of file. The null test covers a file that gave no image.
    if (!m_sPictureFile.empty() && m_pPicture->image != nullptr)
        m_pPicture->image->drawFrame(*wxBLACK);
    m_pPicture->needsCompose = true;
    m_pPicture->redraw(true);
}

// Only types of the stage's own kind are offered, so a position in the list is not a type number.
// The number travels as the entry's client data, cast to a pointer that is never followed or
// freed, and OnTubeTypeSelected() casts it back. A type that is in neither list leaves the list
// without a selection.
void TweakModuleTubeV2::rebuildTypeList(bool bTriode, int iType)
{
    m_pTypeList->Clear();
    auto add = [&](int t) {
        const int at = m_pTypeList->Append(kTypeNames[t], reinterpret_cast<void*>(static_cast<std::intptr_t>(t)));
        if (t == iType)
            m_pTypeList->SetSelection(at);
    };
    if (bTriode)
        for (int t : kTriodeTypes)
            add(t);
    else
        for (int t : kPentodeTypes)
            add(t);
}

// Choosing a character does not write the record by itself; the choice gets there through this
// method, called by apply() and by Done.
bool TweakModuleTubeV2::storeCharacter()
{
    const int iSelected = m_pCharacterList->GetSelection();
    // No selection (a stored value outside the list) keeps the stored character rather than storing -1.
    if (iSelected == wxNOT_FOUND)
        return true;
    withRecords([&](Vo_miscCoreAccess*) { m_pRecord->character = iSelected; });
    return true;
}

void TweakModuleTubeV2::updateBypassReadout(bool bValid)
{
    m_pBypassText->Enable(bValid);
    if (!bValid || m_pTube == nullptr) {
        m_pBypassText->SetLabel("Bypass cut frequency: ??");
        return;
    }
    double f = 0, g = 0;
    withRecords([&](Vo_miscCoreAccess*) {
        f = m_pTube->getBypassFrequency();
        g = m_pTube->getBypassGainDB();
    });
    // Written as a negated test so that a NaN ends here as well as a negative frequency. Otherwise
    // the fraction is cut off: 1591.5 reads as 1591 Hz, and exactly 20000 is still printed as a
    // number.
    if (!(f >= 0))
        m_pBypassText->SetLabel("Bypass cut frequency: N/A");
    else if (f > 20000)
        m_pBypassText->SetLabel("Bypass cut frequency: > 20 kHz");
    else
        m_pBypassText->SetLabel(wxString::Format("Bypass cut frequency: %d Hz (%.1f dB)", static_cast<int>(f), g));
}

// Follows the same rules as the bypass readout, with a single value to fetch and no gain to show.
void TweakModuleTubeV2::updateMillerReadout(bool bValid)
{
    m_pMillerText->Enable(bValid);
    if (!bValid || m_pTube == nullptr) {
        m_pMillerText->SetLabel("Miller frequency: ??");
        return;
    }
    double f = 0;
    withRecords([&](Vo_miscCoreAccess*) { f = m_pTube->getMillerFrequency(); });
    if (!(f >= 0))
        m_pMillerText->SetLabel("Miller frequency: N/A");
    else if (f > 20000)
        m_pMillerText->SetLabel("Miller frequency: > 20 kHz");
    else
        m_pMillerText->SetLabel(wxString::Format("Miller frequency: %d Hz", static_cast<int>(f)));
}

// ---- edits ----

void TweakModuleTubeV2::writeSlider(int iRow, float value)
{
    // The record receives what the slider holds after setValue(), not the raw argument, so the two
    // cannot differ. Rows whose slider was removed, and an editor without a record, are passed
    // over.
    kwxSlider* p = m_pSliders[iRow];
    if (p == nullptr || m_pRecord == nullptr)
        return;
    p->setValue(value);
    withRecords([&](Vo_miscCoreAccess*) { setFieldAt(m_pRecord, kSliders[iRow].offset, p->fValue); });
    const int offset = kSliders[iRow].offset;
    // Plate load (96), cathode resistor (88), cathode capacitor (92) and bias voltage (32) make
    // the bypass readout out of date, the grid resistor (112) the Miller one. The other rows leave
    // both texts standing.
    if (offset == 96 || offset == 88 || offset == 92 || offset == 32)
        updateBypassReadout(false);
    else if (offset == 112)
        updateMillerReadout(false);
}

void TweakModuleTubeV2::OnSliderScroll(wxScrollEvent& event)
{
    // An id outside the table is not one of these sliders, so the event is passed on to other
    // handlers instead of being swallowed.
    const int iRow = event.GetId() - kFirstSliderId;
    if (iRow < 0 || iRow >= kSliderCount || m_pSliders[iRow] == nullptr) {
        event.Skip();
        return;
    }
    writeSlider(iRow, m_pSliders[iRow]->fValue);
}

void TweakModuleTubeV2::OnTubeTypeSelected(wxCommandEvent&)
{
    const int at = m_pTypeList->GetSelection();
    if (at == wxNOT_FOUND || m_pTube == nullptr)
        return;
    const int iType = static_cast<int>(reinterpret_cast<std::intptr_t>(m_pTypeList->GetClientData(at)));
    const bool bOnlyInternals = m_pOnlyInternals->GetValue();
    withRecords([&](Vo_miscCoreAccess*) {
        // The defaults are loaded into a scratch record first, so that either a part or the whole
        // can be taken over. It is zeroed because the full copy below takes over all its bytes,
        // including those that loadDefaults() might leave alone.
        TubeParameters scratch;
        std::memset(static_cast<void*>(&scratch), 0, sizeof scratch);
        m_pTube->loadDefaults(iType, &scratch);
        // With the box ticked only the type and the eight model constants change, and the circuit
        // values stay. Unticked, the whole record is replaced, configuration and character
        // included.
        if (bOnlyInternals) {
            m_pRecord->tubeType = iType;
            for (int offset : kInternalOffsets)
                setFieldAt(m_pRecord, offset, fieldAt(&scratch, offset));
        } else {
            scratch.tubeType = iType;
            std::memcpy(static_cast<void*>(m_pRecord), &scratch, sizeof scratch);
        }
    });
    // A full refresh is needed, since the new values may have to be clamped and may change the
    // configuration, the picture and the enabled rows.
    refreshControls();
}

// The plate load is rescaled only when the stage leaves the configuration named in iRescaleFrom,
// so choosing the current one again does not scale twice; -1 turns rescaling off. From single
// ended to push-pull, 8 kOhm becomes 2, and the way back gives 8 again. Near the limits the
// refresh clamps: 1 kOhm becomes 0.25, is raised to 0.5 and returns as 2. The comparison must
// precede the line that overwrites the configuration.
void TweakModuleTubeV2::setConfiguration(int iConfiguration, int iRescaleFrom, float factor)
{
    withRecords([&](Vo_miscCoreAccess*) {
        if (iRescaleFrom >= 0 && m_pRecord->configuration == iRescaleFrom)
            m_pRecord->plateLoadKOhm = sanitizeNumber(m_pRecord->plateLoadKOhm) * factor;
        m_pRecord->configuration = iConfiguration;
    });
    refreshControls();
}

void TweakModuleTubeV2::OnPlateFollowerSelected(wxCommandEvent&)
{
    setConfiguration(TUBE_PLATE_FOLLOWER, -1, 1.0f);
}

void TweakModuleTubeV2::OnPushPullSelected(wxCommandEvent&)
{
    setConfiguration(TUBE_PUSH_PULL, TUBE_SINGLE_ENDED, 0.25f);
}

void TweakModuleTubeV2::OnSingleEndedSelected(wxCommandEvent&)
{
    setConfiguration(TUBE_SINGLE_ENDED, TUBE_PUSH_PULL, 4.0f);
}

void TweakModuleTubeV2::OnCathodeCapacitorClick(wxCommandEvent&)
{
    const bool bTicked = m_pCathodeCapacitorBox->GetValue();
    int iConfiguration = 0;
    withRecords([&](Vo_miscCoreAccess*) {
        m_pRecord->cathodeUnbypassed = bTicked ? 0 : KWX_PRESET_TRUE;
        iConfiguration = m_pRecord->configuration;
    });
    // Only the controls that depend on the capacitor are updated, without a full refresh. Row 14
    // is the treble boost, which stays off in push-pull even with the box ticked.
    m_pSliders[kCapacitorRow]->Enable(bTicked);
    m_pSliders[14]->Enable(bTicked && iConfiguration != TUBE_PUSH_PULL);
    refreshPicture(iConfiguration);
    updateBypassReadout(false);
}

void TweakModuleTubeV2::OnFixedBiasClick(wxCommandEvent&)
{
    const bool bTicked = m_pForceBiasBox->GetValue();
    withRecords([&](Vo_miscCoreAccess*) { m_pRecord->forceBias = bTicked ? KWX_PRESET_TRUE : 0; });
    // The voltage slider is the one row that follows this box, so nothing else is enabled or
    // disabled here.
    m_pSliders[kBiasVoltRow]->Enable(bTicked);
}

void TweakModuleTubeV2::OnDisableCircuitClick(wxCommandEvent&)
{
    const bool bTicked = m_pDisableBox->GetValue();
    withRecords([&](Vo_miscCoreAccess*) { m_pRecord->disabled = bTicked ? KWX_PRESET_TRUE : 0; });
}

void TweakModuleTubeV2::OnEditInternalsClick(wxCommandEvent&)
{
    Tubeinternalproperties internals(this, kInternalsDialogId, _("Tube internal properties"), wxDefaultPosition,
                                     wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    // The dialog writes the record as its sliders move, each write under the engine lock like the editor's own.
    internals.set(m_pRecord, [this](const std::function<void()>& access) {
        return withRecords([&](Vo_miscCoreAccess*) { access(); });
    });
    kwxRunTweakModal(internals);
    // The dialog may have changed the model constants, so both readouts are marked out of date
    // once it closes, whether or not something was moved.
    updateBypassReadout(false);
    updateMillerReadout(false);
}

// ---- apply and close ----

bool TweakModuleTubeV2::apply()
{
    // Needs the panel, a bound record, module and tube, and a count above zero, the same condition
    // that enables the button. False means that no new design was put in place.
    if (getPanel() == nullptr || m_pRecord == nullptr || m_pModule == nullptr || m_pTube == nullptr || m_iCount <= 0)
        return false;
    // Comes before the design, so that the character picked in the list is part of the record the
    // stage is designed from.
    storeCharacter();
    float rate = 0;
    if (!withRecords([&](Vo_miscCoreAccess* pCore) { rate = pCore->getProcessingSampleRate(); }))
        return false;
    // A design at rate 0 divides by zero: the record is kept and the stage is designed at the next prepare.
    if (!(rate > 0)) {
        kwxLog(kSource, __LINE__, KWX_LOG_WARNING,
               "Apply without a running engine: the tube record is kept, the stage is designed at the next start");
        return false;
    }
    // The skip is raised before the lock is taken and lowered while it is held, so the stage resumes with a fade
    // from the new design. The engine raises it (what the module's own call does), so a module let go meanwhile
    // is never reached outside the lock. While it is raised no block runs the stage, so a design made in the
    // spare between two lock holds equals one made in place: the locks are held for copies only.
    Vo_miscNativeAccess* pEngine = getPanel()->getEngine();
    pEngine->doSkipProcessing(false, false);
    if (!designStage(rate)) {
        // designStage() lowers the skip itself on success but leaves it raised on failure.
        // Lowering it here keeps the raise and the lowering paired on each path.
        pEngine->dontSkipProcessing();
        return false;
    }
    updateBypassReadout(true);
    updateMillerReadout(true);
    return true;
}

// Under the skip the caller raised: the stage and the record copied into the spare, the spare designed outside
// the lock, the design copied back with the record's repaired field; the skip lowered inside that last lock.
// Without a spare (or memory for its tables) the stage is designed in place under the lock. False, with the skip
// still raised, when the module was let go.
bool TweakModuleTubeV2::designStage(float rate)
{
    // The spare is made at the first Apply and kept for later ones. The lock is held because the
    // live tube is asked for it.
    if (!m_pSpare)
        withRecords([&](Vo_miscCoreAccess*) { m_pSpare = m_pTube->createSpare(); });
    // A private copy, so that the design outside the lock does not touch the module's record.
    TubeParameters record;
    bool bCopied = false;
    const bool bReached = withRecords([&](Vo_miscCoreAccess* pCore) {
        record = *m_pRecord;
        bCopied = m_pSpare && m_pTube->copyToSpare(*m_pSpare);
        // Leaves the skip raised on purpose, since the design is still to be made and copied back.
        // The lines below it are the way without a spare, which finishes the whole job within this
        // one lock hold.
        if (bCopied)
            return;
        m_pTube->setParameters(rate, m_pRecord);
        pCore->dontSkipProcessing();
    });
    if (!bReached)
        return false;
    // The stage was already designed in place and the skip lowered, so nothing is left to do.
    if (!bCopied)
        return true;
    m_pSpare->stage().setParameters(rate, &record);
    // The lock is taken a second time, and the module may have been let go in between; the result
    // then tells the caller to lower the skip. Only the bias shift frequency is written back, so
    // the other fields of the module's record stay as they are. If the spare's design cannot be
    // taken over, the stage is designed in place after all.
    return withRecords([&](Vo_miscCoreAccess* pCore) {
        if (m_pTube->takeFromSpare(*m_pSpare))
            m_pRecord->biasShiftFrequencyHz = record.biasShiftFrequencyHz;
        else
            m_pTube->setParameters(rate, m_pRecord);
        pCore->dontSkipProcessing();
    });
}

void TweakModuleTubeV2::OnApplyClick(wxCommandEvent&)
{
    apply();
}

// The sliders, boxes and radio buttons have written their values already, so only the character is
// left to store. The stage is not designed here. EndModal() is valid only for a dialog that is
// running modally, hence the test.
void TweakModuleTubeV2::OnDoneClick(wxCommandEvent&)
{
    storeCharacter();
    if (IsModal())
        EndModal(0);
}
