// The microphone editor: the model list and three sliders over the module's microphone record. GUI thread;
// every read and write under the engine lock.
#include "TweakModuleMiking.h"

#include "kwxControl/kwxValueText.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxSlider/kwxSlider.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

// Edits one microphone record by copying it into the controls and back, converting between stored
// and shown units on the way. setStruct binds the record and fills the controls, so these must
// exist first. Moving a slider has no handler here: the values reach the record through apply,
// which both the Apply button and the close box run. Record access goes through the base editor's
// withRecords, which wraps the work in its lock.
wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleMiking, kwxTweakEditor);

wxBEGIN_EVENT_TABLE(TweakModuleMiking, kwxTweakEditor)
    EVT_BUTTON(kwxTweakEditor::kDoneId, TweakModuleMiking::OnSDoneClick)
    EVT_CLOSE(TweakModuleMiking::OnCloseWindow)
wxEND_EVENT_TABLE()

// The positions are stored values (model = position - 1): the order never changes.
const char* const TweakModuleMiking::kModelNames[kModels + 1] = {
    "None",
    "SX57",
    "MDX421 U",
    "MDX441 Normal",
    "MDX441 6dB Bass cut",
    "MDX441 9dB Bass cut",
    "MDX441 12dB Bass cut",
    "MDX441 18dB Bass cut",
    "UX87 Omni",
    "UX87 Cardioid",
    "UX87 Figure 8",
    "UX87 Omni Bass cut",
    "UX87 Cardioid Bass cut",
    "UX87 Figure 8 Bass cut",
    "KMX84",
    "X414 Omni",
    "X414 Cardioid",
    "X414 Omni 75 Hz cut",
    "X414 Cardioid 75 Hz cut",
    "X414 Omni 150 Hz cut",
    "X414 Cardioid 150 Hz cut",
};

TweakModuleMiking::TweakModuleMiking(wxWindow* parent, wxWindowID id, const wxString& caption,
                                     const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

// The factor is 5, so a stored 1.0 shows as 5.0 and the slider's range of 0.05 to 25 stands for
// stored values of 0.01 to 5. A change here needs the matching change in storedDistance, or
// opening and applying would shift the value.
float TweakModuleMiking::shownDistance(float stored)
{
    return static_cast<float>(static_cast<double>(stored) * 100.0 / 20.0);
}

// Inverse of shownDistance: a shown 25 is stored as 5.0.
float TweakModuleMiking::storedDistance(float shown)
{
    return static_cast<float>(static_cast<double>(shown) * 20.0 / 100.0);
}

// Drops the pointers only. The windows are children of the dialog, which destroys them itself.
void TweakModuleMiking::clearControls()
{
    m_pModelList = nullptr;
    m_pDistance = nullptr;
    m_pPosition = nullptr;
    m_pAngle = nullptr;
}

kwxSlider* TweakModuleMiking::makeSlider(int id, float fLog, const char* label, float minimum, float maximum,
                                         const char* format, const char* tip)
{
    auto* pSlider = new kwxSlider(this, id, wxDefaultPosition, wxSize(128, 16), wxNO_BORDER, wxDefaultValidator,
                                  "control");
    pSlider->setLog(fLog);
    pSlider->setType(1);
    pSlider->setBitmapPath("skins");
    pSlider->setMidiLearnEnabled(false);
    // A neutral start that lies inside each of the three ranges CreateControls passes; setStruct
    // replaces it with the stored value.
    pSlider->setValue(1.0f);
    pSlider->setVertical(false);
    pSlider->setLabel(label);
    pSlider->setMax(maximum);
    pSlider->setMin(minimum);
    pSlider->setValuePrintf(format);
    // A text without a conversion stands as it is where the value would (the position slider's "Edge"): the
    // setter takes value formats only, and a text is shown unformatted.
    if (!kwxIsValueFormat(format, true))
        pSlider->valuePrintf = format;
    // The qualified call picks the toolkit's own tooltip function, whatever the slider class
    // declares under that name. The tip arrives as a plain literal and is translated here.
    pSlider->wxWindow::SetToolTip(wxGetTranslation(tip));
    return pSlider;
}

void TweakModuleMiking::CreateControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    auto* pBox = new wxStaticBox(this, wxID_ANY, _("Microphone setup"), wxDefaultPosition, wxDefaultSize, 0,
                                 "groupBox");
    auto* pBoxSizer = new wxStaticBoxSizer(pBox, wxHORIZONTAL);
    pTop->Add(pBoxSizer, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* pGrid = new wxFlexGridSizer(2, 0, 0);
    pBoxSizer->Add(pGrid, 0, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL | wxALL, 5);

    pGrid->Add(new wxStaticText(this, wxID_STATIC, _("Microphone model")), 0,
               wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    wxArrayString models;
    for (const char* name : kModelNames)
        models.Add(wxString::FromUTF8(name));
    m_pModelList = new wxChoice(this, kModelListId, wxDefaultPosition, wxSize(128, -1), models);
    pGrid->Add(m_pModelList, 0, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL | wxALL, 5);

    // Each call fills one row of the two-column grid, caption first, so the order of the calls is
    // the order on screen.
    const auto addSliderRow = [&](const wxString& text, kwxSlider* pSlider) {
        pGrid->Add(new wxStaticText(this, wxID_STATIC, text), 0, wxALIGN_RIGHT | wxALIGN_BOTTOM | wxALL, 5);
        pGrid->Add(pSlider, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    };
    m_pDistance = makeSlider(kDistanceId, 3.0f, "Distance:", 0.05f, 25.0f, "%.02f\"",
                             "The distance from speaker out to the mike.");
    addSliderRow(_("Distance from speaker"), m_pDistance);
    // "Edge" holds no conversion: the slider reads "Cone" at its label and "Edge" at its value.
    m_pPosition = makeSlider(kPositionId, -1.0f, "Cone", 0.0f, 100.0f, "Edge",
                             "The mike position between the cone and speaker edge.\nWhen run in stereo, a second "
                             "virtual mike is used for stereo effect.");
    addSliderRow(_("Distance from cone"), m_pPosition);
    // The angle is stored in radians and shown in radians, so unlike the other two sliders it
    // needs no conversion. The upper end of 6.28 is just short of a full turn.
    m_pAngle = makeSlider(kAngleId, -1.0f, "Radians:", 0.0f, 6.28f, "%.02f radians",
                          "When run in stereo, this parameter represents the angle between two virtual mikes.");
    addSliderRow(_("Angle"), m_pAngle);
    // The four rows above fill eight cells, so this spacer starts a fifth row and leaves some room
    // below the sliders.
    pGrid->Add(5, 5, 0, wxALL, 5);

    auto* pApply = new wxButton(this, kDoneId, _("Apply"));
    pApply->SetDefault();
    pTop->Add(pApply, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

// A null record is refused before anything changes, so an earlier binding stays in force. The
// binding itself is made inside the guarded call, together with filling the controls.
bool TweakModuleMiking::setStruct(MicrophoneParameters* pRecord)
{
    if (pRecord == nullptr)
        return false;
    return withRecords([&](Vo_miscCoreAccess*) {
        m_pRecord = pRecord;
        const int model = pRecord->model;
        // Absence wins over the model number: a record without a microphone shows "None" whatever
        // model it still holds.
        if (pRecord->micPresent == 0)
            m_pModelList->SetSelection(0);
        else
            m_pModelList->SetSelection(model >= 0 && model < kModels ? model + 1 : wxNOT_FOUND);
        m_pDistance->setValue(shownDistance(sanitizeNumber(pRecord->distance)));
        // The position is stored as a fraction and shown as a percentage: 0.25 appears as 25, and
        // apply divides by 100 again.
        m_pPosition->setValue(static_cast<float>(static_cast<double>(sanitizeNumber(pRecord->position)) * 100.0));
        m_pAngle->setValue(sanitizeNumber(pRecord->stereoAngle));
    });
}

// A model list without a selection (a stored model it does not hold) keeps the stored model and presence, so
// no model number outside the list reaches the module or names a page picture.
bool TweakModuleMiking::apply()
{
    // Having nothing bound counts as success. A bound record implies that the controls exist,
    // since they are read next without a test.
    if (m_pRecord == nullptr)
        return true;
    // The controls are read before the guarded call, so the lock is held for plain field writes
    // and not for window calls.
    const int position = m_pModelList->GetSelection();
    const float distance = m_pDistance->getValue();
    const float place = m_pPosition->getValue();
    const float angle = m_pAngle->getValue();
    withRecords([&](Vo_miscCoreAccess*) {
        if (position == 0) {
            // Choosing "None" leaves the model number in the record untouched.
            m_pRecord->micPresent = 0;
        } else if (position > 0 && position <= kModels) {
            m_pRecord->model = position - 1;
            m_pRecord->micPresent = 1;
        }
        // The three slider values are written whatever the list shows, even with "None" or no
        // selection.
        m_pRecord->distance = storedDistance(distance);
        m_pRecord->position = static_cast<float>(static_cast<double>(place) / 100.0);
        m_pRecord->stereoAngle = angle;
    });
    return true;
}

void TweakModuleMiking::OnSDoneClick(wxCommandEvent&)
{
    // The values are applied before the modal run ends, so the code that opened the dialog gets
    // control back after the write. Outside a modal run the button stores the values and the
    // window stays open.
    apply();
    if (IsModal())
        EndModal(0);
}

// The close box stores the values as "Apply" does.
void TweakModuleMiking::OnCloseWindow(wxCloseEvent& event)
{
    apply();
    // Skipping passes the event on to the base class's handling, which this handler would
    // otherwise cut off.
    event.Skip();
}
