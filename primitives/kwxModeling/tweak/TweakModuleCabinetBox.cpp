// The cabinet size editor: three inch sliders over the module's record in metres, written back by "Done".
// GUI thread; every read and write of the record under the engine lock.
#include "TweakModuleCabinetBox.h"

#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxSlider/kwxSlider.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>

// Converts a cabinet's stored metres to inches for three sliders and back again. CreateControls
// must have made the sliders before setStruct, which keeps the record pointer, fills three inch
// fields and binds a slider to each, so a drag changes the dialog's own copies. The Done handler
// reads the sliders, converts and writes the record inside withRecords, then ends the modal run;
// the close handler passes its event on and leaves the record alone.
wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleCabinetBox, kwxTweakEditor);

wxBEGIN_EVENT_TABLE(TweakModuleCabinetBox, kwxTweakEditor)
    EVT_BUTTON(kwxTweakEditor::kDoneId, TweakModuleCabinetBox::OnSDoneClick)
    EVT_CLOSE(TweakModuleCabinetBox::OnCloseWindow)
wxEND_EVENT_TABLE()

TweakModuleCabinetBox::TweakModuleCabinetBox(wxWindow* parent, wxWindowID id, const wxString& caption,
                                             const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

// Works in double and rounds to float once at the end: 0.256 m gives 25.6 / 2.56 = 10 inches.
float TweakModuleCabinetBox::inchesOf(float metres)
{
    return static_cast<float>(static_cast<double>(metres) * 100.0 / kCentimetresPerInch);
}

float TweakModuleCabinetBox::metresOf(float inches)
{
    return static_cast<float>(static_cast<double>(inches) * kCentimetresPerInch / 100.0);
}

void TweakModuleCabinetBox::clearControls()
{
    m_pWidth = nullptr;
    m_pHeight = nullptr;
    m_pDepth = nullptr;
}

kwxSlider* TweakModuleCabinetBox::makeSlider(int id, const char* label, float minimum, float maximum)
{
    auto* pSlider = new kwxSlider(this, id, wxDefaultPosition, wxSize(200, 16), wxNO_BORDER, wxDefaultValidator,
                                  "control");
    pSlider->setLog(-1.0f);
    pSlider->setType(1);
    pSlider->setBitmapPath("skins");
    pSlider->setMidiLearnEnabled(false);
    // A placeholder until setStruct binds a real size; 1.0 lies below the ranges CreateControls
    // passes, which start at 8 and 4.
    pSlider->setValue(1.0f);
    pSlider->setVertical(false);
    pSlider->setLabel(label);
    pSlider->setMax(maximum);
    pSlider->setMin(minimum);
    pSlider->setValuePrintf("%.2f\"");
    GetSizer()->Add(pSlider, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    return pSlider;
}

void TweakModuleCabinetBox::CreateControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    // The sizer must be set first, because makeSlider adds its slider through GetSizer().
    SetSizer(pTop);
    m_pWidth = makeSlider(kWidthId, "Width", 8.0f, 40.0f);
    m_pHeight = makeSlider(kHeightId, "Height", 8.0f, 40.0f);
    m_pDepth = makeSlider(kDepthId, "Depth", 4.0f, 20.0f);
    addDoneButton(pTop, _("Done"));
    if (auto* pDone = wxDynamicCast(FindWindow(kDoneId), wxButton))
        pDone->SetDefault();
}

bool TweakModuleCabinetBox::setStruct(CabinetBoxParameters* pRecord)
{
    KWX_TRACE_SCOPE("TweakModuleCabinetBox::setStruct");
    if (pRecord == nullptr)
        return false;
    return withRecords([&](Vo_miscCoreAccess*) {
        m_pRecord = pRecord;
        // The inch fields are filled before the sliders are bound to them, since a slider takes
        // its first value from its bound field.
        m_fDepth = inchesOf(sanitizeNumber(pRecord->depth));
        m_fHeight = inchesOf(sanitizeNumber(pRecord->height));
        m_fWidth = inchesOf(sanitizeNumber(pRecord->width));
        KWX_LOG(KWX_LOG_VERBOSE, "Cabinet before editing: D %.1f x H %.1f x W %.1f", m_fDepth, m_fHeight, m_fWidth);
        m_pWidth->bindVariable(&m_fWidth);
        m_pHeight->bindVariable(&m_fHeight);
        m_pDepth->bindVariable(&m_fDepth);
    });
}

void TweakModuleCabinetBox::OnSDoneClick(wxCommandEvent&)
{
    KWX_TRACE_SCOPE("TweakModuleCabinetBox::OnSDoneClick");
    if (m_pRecord != nullptr) {
        // Read once, so the record and the log row agree with Ctrl's whole inches.
        const float depth = m_pDepth->getValue();
        const float width = m_pWidth->getValue();
        const float height = m_pHeight->getValue();
        // Written even when no slider moved, so a size clamped on binding changes here: a stored
        // width of 0.1 m shows as 8 inches, not 3.9, and goes back as 8 * 2.56 / 100 = 0.2048 m.
        withRecords([&](Vo_miscCoreAccess*) {
            m_pRecord->depth = metresOf(depth);
            m_pRecord->width = metresOf(width);
            m_pRecord->height = metresOf(height);
        });
        KWX_LOG(KWX_LOG_VERBOSE, "Cabinet after editing: D %.1f x H %.1f x W %.1f", depth, height, width);
    }
    if (IsModal())
        EndModal(0);
}

// The close box ends the run without writing: the record keeps what it held.
void TweakModuleCabinetBox::OnCloseWindow(wxCloseEvent& event)
{
    KWX_TRACE_SCOPE("TweakModuleCabinetBox::OnCloseWindow");
    event.Skip();
}
