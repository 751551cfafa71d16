// The power supply editor: the template list and four sliders over the module's record, every read and write
// under the engine lock. GUI thread.
#include "TweakModulePowerSupply.h"

#include "kwxDspBase/kwxCrackers.h"
#include "kwxModeling/kwxcTubeParameters.h"
#include "kwxSlider/kwxSlider.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cmath>

// Edits a power supply record through a private copy, so that the sliders never point into the
// module's memory. setStruct binds the record, and showRecord repairs it, loads the copy, binds
// the sliders to the copy and stores the clamped values back. A slider movement then carries the
// copy to the record, while a template choice rewrites the record first and shows it anew. The
// Apply button writes nothing, since the record is already up to date by then.
wxIMPLEMENT_DYNAMIC_CLASS(TweakModulePowerSupply, kwxTweakEditor);

wxBEGIN_EVENT_TABLE(TweakModulePowerSupply, kwxTweakEditor)
    EVT_CHOICE(TweakModulePowerSupply::kTemplateListId, TweakModulePowerSupply::OnTemplateSelected)
    EVT_BUTTON(kwxTweakEditor::kDoneId, TweakModulePowerSupply::OnSDoneClick)
wxEND_EVENT_TABLE()

namespace {

// One slider's row: the text in the left column, then what is handed to the slider itself, whose
// own label is separate from that text.
struct SliderRow {
    const char* row;
    int id;
    float fLog;
    const char* label;
    float minimum, maximum;
    const char* valueText;
    const char* tip;
};

const SliderRow kSliderRows[TweakModulePowerSupply::kSliders] = {
    {"Drain", 10000, 5.0f, "Time constant", 0.005f, 0.5f, "%.4f",
     "This controls how much the amp is draining the powersupply\nof stored charge. (Think of it as the \"size\" "
     "of the amp compared to the \"size\" of the powersupply.)\n"},
    {"Charge speed", 10001, 5.0f, "Time constant", 0.00005f, 0.0008f, "%.6f",
     "This controls of quickly the powersupply replenishes its charge.\nIt effectively controls the \"speed\" "
     "response of the power supply."},
    {"Filter tap", 10002, 3.0f, "Capacitor size", 1.0f, 30.0f, "%.2f uF",
     "Power supply filter tap capacitor. The larger the capacitors,\nthe more stable and slower the power is "
     "distributed to the preamp."},
    {"Influence", 10003, 2.0f, "Amount", 0.0f, 1.0f, "%.2f ",
     "This will define how much the system is affected by a voltage drop."},
};

// Both replacements lie inside the ranges of their sliders (1 to 30 and 0 to 1), so the binding
// that follows does not clamp them.
constexpr float kRepairedCapacitorUF = 15.0f;
constexpr float kRepairedInfluence = 0.25f;

} // namespace

TweakModulePowerSupply::TweakModulePowerSupply(wxWindow* parent, wxWindowID id, const wxString& caption,
                                               const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

void TweakModulePowerSupply::clearControls()
{
    // The record is forgotten along with the controls; the template and slider handlers return
    // early until setStruct has bound one again.
    m_pRecord = nullptr;
    m_pTemplate = nullptr;
    for (kwxSlider*& p : m_pSliders)
        p = nullptr;
}

void TweakModulePowerSupply::CreateControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    auto* pGrid = new wxFlexGridSizer(2, 0, 0);
    pTop->Add(pGrid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    const auto addRow = [&](const wxString& text, wxWindow* pControl, int flags) {
        pGrid->Add(new wxStaticText(this, wxID_STATIC, text), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
        pGrid->Add(pControl, 0, flags | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    };

    wxArrayString entries;
    // Entries are added in id order, so a list position is the template id. showRecord and
    // OnTemplateSelected both use it without conversion.
    for (int t = 0; t < POWERSUPPLY_TEMPLATE_COUNT; ++t)
        entries.Add(wxGetTranslation(getPowerSupplyTemplateName(t)));
    m_pTemplate = new wxChoice(this, kTemplateListId, wxDefaultPosition, wxDefaultSize, entries, 0,
                               wxDefaultValidator, "choice");
    m_pTemplate->SetToolTip(_("Load a template for the settings below."));
    addRow(_("Template"), m_pTemplate, wxGROW);

    for (int i = 0; i < kSliders; ++i) {
        const SliderRow& row = kSliderRows[i];
        auto* pSlider = new kwxSlider(this, row.id, wxDefaultPosition, wxSize(175, 16), wxNO_BORDER,
                                      wxDefaultValidator, "control");
        pSlider->setBitmapPath("skins");
        pSlider->setType(1);
        pSlider->setMidiLearnEnabled(false);
        pSlider->setVertical(false);
        pSlider->setLog(row.fLog);
        pSlider->setLabel(row.label);
        pSlider->setMin(row.minimum);
        pSlider->setMax(row.maximum);
        pSlider->setValuePrintf(row.valueText);
        pSlider->wxWindow::SetToolTip(wxGetTranslation(row.tip));
        m_pSliders[i] = pSlider;
        for (const wxEventTypeTag<wxScrollEvent>& type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                                 wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                                 wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
            Bind(type, &TweakModulePowerSupply::OnSliderScroll, this, row.id);
        addRow(wxGetTranslation(row.row), pSlider, wxGROW);
    }

    // Fills the left cell of the last row, which puts the button under the sliders.
    pGrid->Add(new wxStaticText(this, wxID_STATIC, _(" ")), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* pApply = new wxButton(this, kDoneId, _("Apply"));
    pApply->SetDefault();
    pGrid->Add(pApply, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

// The capacitor and a missing influence are repaired, then each slider is bound: its value is checked (each
// replacement logged), clamped into the slider's range and written back into the record.
void TweakModulePowerSupply::showRecord()
{
    PowerSupplyParameters& r = *m_pRecord;
    // The finiteness test is needed beside the comparison, because a NaN compares false with 1.0f
    // and would pass. A stored 0.5 becomes 15, a stored 1 stays.
    if (!std::isfinite(r.capacitorSize) || sanitizeNumber(r.capacitorSize) < 1.0f)
        r.capacitorSize = kRepairedCapacitorUF;
    const int t = r.templateId;
    // An id outside the list leaves it without a selection; the stored id is not changed.
    m_pTemplate->SetSelection(t >= 0 && t < POWERSUPPLY_TEMPLATE_COUNT ? t : wxNOT_FOUND);
    // The ideal supply greys the sliders out, yet they are still bound, so its four values are
    // clamped and written back like those of other templates.
    const bool bAdjustable = t != POWERSUPPLY_IDEAL;
    // Setting the flag makes the repair happen once. Without it each later showing, such as after
    // a template choice, could put the influence back to 0.25.
    if (r.influenceSet != KWX_PRESET_TRUE) {
        r.influenceSet = KWX_PRESET_TRUE;
        r.influence = kRepairedInfluence;
    }
    // The copy is loaded after the repairs and before the binding, since binding clamps whatever
    // the copy holds. The closing commitShown(true) brings the clamped values back: with a stored
    // drain of 0.9 the record ends up at 0.5, the slider's maximum.
    commitShown(false);
    m_pSliders[1]->Enable(bAdjustable);
    m_pSliders[1]->bindVariable(&m_shown.chargeSpeed);
    m_pSliders[0]->Enable(bAdjustable);
    m_pSliders[0]->bindVariable(&m_shown.drainAmount);
    m_pSliders[2]->Enable(bAdjustable);
    m_pSliders[2]->bindVariable(&m_shown.capacitorSize);
    m_pSliders[3]->Enable(bAdjustable);
    m_pSliders[3]->bindVariable(&m_shown.influence);
    commitShown(true);
}

void TweakModulePowerSupply::commitShown(bool bToRecord)
{
    PowerSupplyParameters& r = *m_pRecord;
    // Only the four slider fields travel. The template id and the influence flag are read and set
    // in the record alone, so their values in the copy mean nothing.
    for (auto field : {&PowerSupplyParameters::drainAmount, &PowerSupplyParameters::chargeSpeed,
                       &PowerSupplyParameters::capacitorSize, &PowerSupplyParameters::influence}) {
        if (bToRecord)
            r.*field = m_shown.*field;
        else
            m_shown.*field = r.*field;
    }
}

bool TweakModulePowerSupply::setStruct(PowerSupplyParameters* pRecord)
{
    if (pRecord == nullptr)
        return false;
    // The pointer is taken inside the callback, so a failed call leaves the earlier binding in
    // place.
    return withRecords([&](Vo_miscCoreAccess*) {
        m_pRecord = pRecord;
        showRecord();
    });
}

void TweakModulePowerSupply::OnTemplateSelected(wxCommandEvent&)
{
    if (m_pRecord == nullptr)
        return;
    withRecords([&](Vo_miscCoreAccess*) {
        kwxcPowerSupply<float, 0>::loadDefaults(m_pTemplate->GetSelection(), m_pRecord);
        // Reloads the copy from the record. If this were skipped, the next slider movement would
        // write the four old values over the template's, as it stores them all and not just the
        // moved one.
        showRecord();
    });
}

// The slider has written its field of the copy; the record takes it, and the running block takes the record
// when the module is prepared again.
void TweakModulePowerSupply::OnSliderScroll(wxScrollEvent&)
{
    if (m_pRecord == nullptr)
        return;
    withRecords([&](Vo_miscCoreAccess*) { commitShown(true); });
}

void TweakModulePowerSupply::OnSDoneClick(wxCommandEvent&)
{
    if (IsModal())
        EndModal(kApplied);
}
