// The output transformer editor: five sliders over the module's record (every read and write under the engine
// lock), the matching class in the Matching slider's text and a saturation preview drawn once. GUI thread.
#include "TweakModuleTransformer.h"

#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxStaticText/kwxStaticText.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cmath>
#include <vector>

// Edits five transformer values with sliders that work on a private copy, m_shown, instead of the
// module's record. setStruct repairs the record, copies it, binds the sliders to the copy and
// writes the clamped values back, in one withRecords section. From then on each scroll event
// carries the whole copy into the record, so Done has nothing left to store. The label and the
// preview read only the slider and the copy, and therefore run outside that section.
wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleTransformer, kwxTweakEditor);

wxBEGIN_EVENT_TABLE(TweakModuleTransformer, kwxTweakEditor)
    EVT_BUTTON(kwxTweakEditor::kDoneId, TweakModuleTransformer::OnDoneClick)
wxEND_EVENT_TABLE()

namespace {

// Together these are all the scroll events wxWidgets defines, so dragging, paging and key steps
// alike reach the handlers that commit the copy to the record.
const wxEventTypeTag<wxScrollEvent> kScrollTypes[] = {
    wxEVT_SCROLL_TOP,      wxEVT_SCROLL_BOTTOM,     wxEVT_SCROLL_LINEUP,         wxEVT_SCROLL_LINEDOWN,
    wxEVT_SCROLL_PAGEUP,   wxEVT_SCROLL_PAGEDOWN,   wxEVT_SCROLL_THUMBTRACK,     wxEVT_SCROLL_THUMBRELEASE,
    wxEVT_SCROLL_CHANGED};

// The preview's drive: about 100 points per period of a sine, about ten periods, scaled to a third of the width.
constexpr int kPreviewPoints = 1000;
// The drive is multiplied in before the table lookup and divided out after it, so it sets how far
// the curve runs into saturation; the final division keeps it from scaling the drawing directly.
constexpr float kPreviewDrive = 1590.0f;
constexpr float kPreviewRate = 44100.0f;

} // namespace

TweakModuleTransformer::TweakModuleTransformer(wxWindow* parent, wxWindowID id, const wxString& caption,
                                               const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

// Maps the old integer onto the coefficient's logarithmic scale: 3 gives ln(1) / 6 + 0.5 = 0.5,
// and 1 gives about 0.317. As 1 is the smallest positive integer, a converted value is always
// above zero, so repairRecord will not convert it again. Zero takes the default silently, a
// negative value takes it with a warning.
float TweakModuleTransformer::coefficientOfMatching(std::int32_t matching)
{
    if (matching > 0)
        return std::log(static_cast<float>(matching) / 3.0f) / 6.0f + 0.5f;
    if (matching < 0) // no level has a negative ratio
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING, "Transformer matching %d gives no level: using the coefficient %g",
               static_cast<int>(matching), static_cast<double>(kDefaultCoefficient));
    return kDefaultCoefficient;
}

void TweakModuleTransformer::clearControls()
{
    // Dropping the record along with the controls makes OnSliderScroll do nothing until setStruct
    // binds a record again.
    m_pRecord = nullptr;
    m_pMatching = m_pPrimaryHighPass = m_pSecondaryLowPass = m_pDirectContribution = m_pFluxLeakage = nullptr;
    m_pPreview = nullptr;
}

kwxSlider* TweakModuleTransformer::createSlider(int id, const char* label, float minimum, float maximum,
                                                const char* valueText, float fLog, const char* tip)
{
    auto* pSlider = new kwxSlider(this, id, wxDefaultPosition, wxSize(175, 16), wxNO_BORDER, wxDefaultValidator,
                                  "control");
    pSlider->setBitmapPath("skins");
    pSlider->setType(1);
    pSlider->setMidiLearnEnabled(false);
    pSlider->setVertical(false);
    pSlider->setLog(fLog);
    pSlider->setLabel(label);
    pSlider->setMin(minimum);
    pSlider->setMax(maximum);
    // Only a starting value, outside the range of every slider but Matching; the binding in
    // setStruct replaces it with the record's value.
    pSlider->setValue(1.0f);
    pSlider->setValuePrintf(valueText);
    pSlider->wxWindow::SetToolTip(wxGetTranslation(tip));
    // The handlers are bound on the dialog and filtered by the slider's id. Matching gets its own
    // handler because its text has to follow its value.
    for (const wxEventTypeTag<wxScrollEvent>& type : kScrollTypes)
        Bind(type, id == kMatchingId ? &TweakModuleTransformer::OnMatchingScroll : &TweakModuleTransformer::OnSliderScroll,
             this, id);
    return pSlider;
}

void TweakModuleTransformer::CreateControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    auto* pGrid = new wxFlexGridSizer(2, 0, 0);
    pTop->Add(pGrid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    // Each slider draws its own label, so the left cell of its row holds only a spacer that keeps
    // the two-column grid aligned.
    const auto addSliderRow = [&](kwxSlider* pSlider) {
        pGrid->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);
        pGrid->Add(pSlider, 0, wxGROW | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    };

    m_pMatching = createSlider(kMatchingId, "Matching", 0.01f, 1.0f, "%.2f", -1.0f,
                               "Select a \"dimension\" to match this particular amp.");
    addSliderRow(m_pMatching);
    m_pPrimaryHighPass = createSlider(kPrimaryHighPassId, "Primary High Pass", 5.0f, 100.0f, "%.2f", 3.0f,
                                      "The primary winding of the transformer will yield this high pass response.");
    addSliderRow(m_pPrimaryHighPass);
    m_pSecondaryLowPass =
        createSlider(kSecondaryLowPassId, "Secondary Low Pass", 3000.0f, 30000.0f, "%.2f", 3.0f,
                     "The Secondary winding of the transformer will yield this low pass response.");
    addSliderRow(m_pSecondaryLowPass);
    m_pDirectContribution = createSlider(kDirectContributionId, "Direct Contribution", 0.001f, 0.25f, "%.3f", 6.0f,
                                         "The direct amount of magnetic flux, not going through the core.");
    addSliderRow(m_pDirectContribution);
    m_pFluxLeakage = createSlider(kFluxLeakageId, "Flux leakage", 0.0001f, 0.1f, "%.5f", 8.0f,
                                  "A smaller leakage yields a fuller but more saturated sound.");
    addSliderRow(m_pFluxLeakage);

    pGrid->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pPreview = new kwxStaticBitmap(this, kPreviewId, wxDefaultPosition, wxSize(200, 200), 0, "control");
    m_pPreview->setHslModifiers("");
    m_pPreview->setBitmapFile(kPreviewFile);
    m_pPreview->Hide(); // the curve is drawn into it, but the dialog shows the sliders only
    pGrid->Add(m_pPreview, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxALL, 5);

    pGrid->Add(new wxStaticText(this, wxID_STATIC, _(" "), wxDefaultPosition, wxDefaultSize, 0, "staticText"), 0,
               wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* pDone = new wxButton(this, kDoneId, _("Done"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               "button");
    pDone->SetDefault();
    pGrid->Add(pDone, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

// A missing leakage takes the transformer's own default; a coefficient that is not set is converted from the old
// integer, which gives the same saturation level, so the sound does not change by opening the editor.
void TweakModuleTransformer::repairRecord()
{
    TransformerParameters& r = *m_pRecord;
    // Zero counts as missing just as NaN does.
    if (std::isnan(r.fluxLeakage) || sanitizeNumber(r.fluxLeakage) == 0.0f)
        r.fluxLeakage = kDefaultLeakage;
    // Zero, a negative number and NaN all fail the test c > 0 and lead to the conversion from the
    // integer.
    const float c = checkFloat(r.matchingCoefficient);
    r.matchingCoefficient = c > 0.0f ? c : coefficientOfMatching(r.matching);
}

// Copies just the five fields that have sliders, so the old matching integer and anything else in
// the record stay untouched. Call it only inside withRecords and with a bound record.
void TweakModuleTransformer::commitShown()
{
    TransformerParameters& r = *m_pRecord;
    r.primaryHighPassHz = m_shown.primaryHighPassHz;
    r.secondaryLowPassHz = m_shown.secondaryLowPassHz;
    r.directContribution = m_shown.directContribution;
    r.matchingCoefficient = m_shown.matchingCoefficient;
    r.fluxLeakage = m_shown.fluxLeakage;
}

bool TweakModuleTransformer::setStruct(TransformerParameters* pRecord)
{
    if (pRecord == nullptr)
        return false;
    const bool bBound = withRecords([&](Vo_miscCoreAccess*) {
        // The order matters: the repair has to precede the copy, or the sliders would clamp
        // missing values instead of getting the defaults, and the commit has to follow the last
        // binding so that the record receives the clamped values.
        m_pRecord = pRecord;
        repairRecord();
        m_shown = *m_pRecord;
        // Each binding clamps its field into the slider's range and writes it back.
        m_pPrimaryHighPass->bindVariable(&m_shown.primaryHighPassHz);
        m_pSecondaryLowPass->bindVariable(&m_shown.secondaryLowPassHz);
        m_pDirectContribution->bindVariable(&m_shown.directContribution);
        m_pMatching->bindVariable(&m_shown.matchingCoefficient);
        m_pFluxLeakage->bindVariable(&m_shown.fluxLeakage);
        commitShown();
    });
    if (!bBound)
        return false;
    // Painting waits for no lock: the copy holds what the record now holds.
    updateMatchingLabel();
    drawPreview();
    return true;
}

void TweakModuleTransformer::updateMatchingLabel()
{
    // Reads the slider, not the record, so it is right only after bindVariable has given the
    // slider its value.
    const float v = m_pMatching->getValue();
    // The class name becomes part of a printf format, so it must not contain a percent sign. A
    // value of 0.5 shows as the name in parentheses followed by 0.50.
    m_pMatching->setValuePrintf(wxString("(") + getTransformerMatchingName(v) + ") %0.2f");
    m_pMatching->redraw(true);
}

void TweakModuleTransformer::drawPreview()
{
    kwxBitmap* pCanvas = m_pPreview->image;
    if (pCanvas == nullptr)
        return;
    // A local transformer prepared from the copy supplies the decay and the saturation table, so
    // the drawing leaves the module's running one alone.
    kwxcTransformer<float, 0> transformer;
    transformer.prepare(kPreviewRate, &m_shown, false, 0.0f);
    const float d = transformer.decay();
    const float r = 44100.0f / kPreviewRate; // the integrator's rate ratio
    const float k = 1.0f / kPreviewDrive;

    pCanvas->fillRectBlended(wxColour(255, 255, 255), 0, 0, 10000, 10000, 1.0f);
    const int w = pCanvas->width, h = pCanvas->height;
    const float third = static_cast<float>(w) / 3.0f;
    // Points are stored as x, y pairs: point i takes elements 2i and 2i + 1, which makes 2000
    // floats for 1000 points.
    std::vector<float> points(2 * kPreviewPoints);
    float q = 0.0f;
    for (int i = 0; i < kPreviewPoints; ++i) {
        const float phi = static_cast<float>(i) * 3.1415f * 2.0f / 100.0f;
        // Swings a third of the width either side of the centre: on a canvas 200 wide, point 25 is
        // a quarter period in and lands near 100 + 66.7 = 166.7.
        points[2 * i] = std::sin(phi) * third + static_cast<float>(w / 2);
        // A leaky integrator: the cosine input is summed up and shrunk by the decay at every step.
        // Its integral runs nearly in step with the sine on the x axis, so a linear core would
        // draw almost a straight line and saturation bends it. Starting from q = 0, the first
        // periods differ slightly until the sum settles.
        q = (std::cos(phi) * kPreviewDrive + q) * d;
        const float s = q * r;
        // The table is looked up with the magnitude only; the sign is put back afterwards, which
        // makes the curve symmetric. The result is subtracted because y grows downwards on the
        // canvas.
        const float sign = s > 0.0f ? 1.0f : -1.0f;
        points[2 * i + 1] = static_cast<float>(h - h / 2)
                            - sign * transformer.table().lookup(std::abs(s), 0) * k * 0.2f * third;
    }
    pCanvas->drawLines(kPreviewPoints, points.data(), wxColour(0, 0, 0), 0.25f, 0, 0);
    m_pPreview->redraw(false);
    Refresh(false);
    Update();
}

void TweakModuleTransformer::OnSliderScroll(wxScrollEvent&)
{
    if (m_pRecord == nullptr)
        return;
    // Writes all five fields whichever slider moved; the others hold the values committed before,
    // so they do not change.
    withRecords([&](Vo_miscCoreAccess*) { commitShown(); });
}

void TweakModuleTransformer::OnMatchingScroll(wxScrollEvent& event)
{
    // The value is committed first, then the text is rebuilt, since the class name can change with
    // every step of the slider.
    OnSliderScroll(event);
    updateMatchingLabel();
}

void TweakModuleTransformer::OnDoneClick(wxCommandEvent&)
{
    if (IsModal())
        EndModal(kDone);
}
