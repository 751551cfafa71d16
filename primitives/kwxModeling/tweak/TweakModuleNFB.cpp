// The feedback loop editor: the coefficient's magnitude and sign, every read and write under the engine lock.
// GUI thread.
#include "TweakModuleNFB.h"

#include "kwxDspBase/kwxCrackers.h"
#include "kwxSlider/kwxSlider.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cmath>

// Splits one signed float into a slider magnitude and a check box, and joins the two again on the
// way back. setStruct binds the record field and fills the controls from it; from then on a slider
// movement, a click on the box or Done runs apply, which writes the joined value straight into the
// field. The field pointer is set only inside the withRecords call of setStruct, and apply does
// nothing while it is null. The controls themselves are read and set outside that call, so the
// lock covers just the float.
wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleNFB, kwxTweakEditor);

wxBEGIN_EVENT_TABLE(TweakModuleNFB, kwxTweakEditor)
    EVT_CHECKBOX(TweakModuleNFB::kInvertedId, TweakModuleNFB::OnInvertedClick)
    EVT_BUTTON(kwxTweakEditor::kDoneId, TweakModuleNFB::OnDoneClick)
wxEND_EVENT_TABLE()

namespace {

// A wxWidgets scroll control reports each kind of movement as an event type of its own, so the
// handler has to be bound to the whole set; a type left out would move the slider without reaching
// the record.
const wxEventTypeTag<wxScrollEvent> kScrollTypes[] = {
    wxEVT_SCROLL_TOP,      wxEVT_SCROLL_BOTTOM,     wxEVT_SCROLL_LINEUP,         wxEVT_SCROLL_LINEDOWN,
    wxEVT_SCROLL_PAGEUP,   wxEVT_SCROLL_PAGEDOWN,   wxEVT_SCROLL_THUMBTRACK,     wxEVT_SCROLL_THUMBRELEASE,
    wxEVT_SCROLL_CHANGED};

} // namespace

TweakModuleNFB::TweakModuleNFB(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                               const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

void TweakModuleNFB::clearControls()
{
    m_pCoefficient = nullptr;
    m_pInverted = nullptr;
}

void TweakModuleNFB::CreateControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    // Three columns: every row starts with a blank text as a spacer, so a new row needs three
    // cells or the following ones shift.
    auto* pGrid = new wxFlexGridSizer(3, 0, 0);
    pTop->Add(pGrid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    const auto text = [&](const wxString& label) {
        return new wxStaticText(this, wxID_STATIC, label, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    };

    m_pCoefficient = new kwxSlider(this, kCoefficientId, wxDefaultPosition, wxSize(175, 16), wxNO_BORDER,
                                   wxDefaultValidator, "control");
    m_pCoefficient->setBitmapPath("skins");
    m_pCoefficient->setType(1);
    m_pCoefficient->setMidiLearnEnabled(false);
    m_pCoefficient->setVertical(false);
    m_pCoefficient->setLabel("Coefficient");
    m_pCoefficient->setLog(5.0f);
    // The range starts at 0 because the slider holds only the magnitude; the sign has its place on
    // the box below.
    m_pCoefficient->setMin(0.0f);
    m_pCoefficient->setMax(10.0f);
    m_pCoefficient->setValue(1.0f);
    m_pCoefficient->setValuePrintf("%.2f");
    m_pCoefficient->wxWindow::SetToolTip(
        _("The coefficient is an adjustment in regard to the actual feedback according to specification."));
    for (const wxEventTypeTag<wxScrollEvent>& type : kScrollTypes)
        Bind(type, &TweakModuleNFB::OnCoefficientScroll, this, kCoefficientId);
    pGrid->Add(text(_(" ")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    pGrid->Add(text(_("Feedback")), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    pGrid->Add(m_pCoefficient, 0, wxGROW | wxALIGN_CENTER_VERTICAL | wxALL, 5);

    m_pInverted = new wxCheckBox(this, kInvertedId, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "check");
    m_pInverted->SetToolTip(
        _("Checking this box actually invertes the phase of the feedback,\nmaking it \"positive\". In small amounts "
          "this will add pleasing distortion\nto the stage, but if going over a certain limit it will cause\n"
          "excessive feedback noise!"));
    pGrid->Add(text(_(" ")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    pGrid->Add(text(_("Inverted")), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    pGrid->Add(m_pInverted, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    pGrid->Add(text(_(" ")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    wxStaticText* pNote = text(_(" "));
    pNote->SetForegroundColour(wxColour(150, 0, 0));
    pGrid->Add(pNote, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* pDone = new wxButton(this, kDoneId, _("Done"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               "button");
    pDone->SetDefault();
    pGrid->Add(pDone, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

// A bad coefficient is shown as its replacement (logged) and stays in the record until a control writes.
bool TweakModuleNFB::setStruct(float* pCoefficient, Vo_miscCoreAccess* pModule)
{
    if (pCoefficient == nullptr)
        return false;
    float c = 0.0f;
    // The value is copied out under the lock and the controls are filled after it is released.
    // When the lambda is not run, the binding and the controls stay as they were.
    const bool bRead = withRecords([&](Vo_miscCoreAccess*) {
        m_pCoefficientValue = pCoefficient;
        m_pModule = pModule;
        c = checkFloat(*pCoefficient);
    });
    if (!bRead)
        return false;
    // A stored -0.35 shows as 0.35 with the box ticked. Zero carries no sign here: the comparison
    // is false for 0 and for -0, so the box is then clear.
    m_pCoefficient->setValue(std::abs(c));
    m_pInverted->SetValue(c < 0.0f);
    return true;
}

void TweakModuleNFB::apply()
{
    if (m_pCoefficientValue == nullptr)
        return;
    // Both controls are read before the lock is taken, which leaves a single store inside it. A
    // slider at 0.35 with the box ticked stores -0.35.
    const float v = m_pCoefficient->getValue();
    const bool bInverted = m_pInverted->GetValue();
    withRecords([&](Vo_miscCoreAccess*) { *m_pCoefficientValue = bInverted ? -v : v; });
}

void TweakModuleNFB::OnCoefficientScroll(wxScrollEvent&)
{
    apply();
}

void TweakModuleNFB::OnInvertedClick(wxCommandEvent&)
{
    apply();
}

void TweakModuleNFB::OnDoneClick(wxCommandEvent&)
{
    // Writes even if no control was touched, so a replacement shown by setStruct reaches the
    // record here at the latest.
    apply();
    if (IsModal())
        EndModal(kDone);
}
