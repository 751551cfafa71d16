/*
 * Shows the tuner module's pitch readings as a swinging needle and a row of drifting bars, and
 * hands the reference, silence and noise controls back to it as numbered stock parameters. A
 * one-shot timer drives the displays: each tick reads note, cents and clarity, draws both displays
 * against the previous tick's reading, stores the new one and arms the timer again. Both displays
 * paint over their own last frame, so they need clean copies of the skin pictures, taken when the
 * panel is created. Without the skin a plain panel appears and the drawing steps return early.
 */
#include "utl_tuner_gui.h"

#include "kwxModulePanelLock.h"
#include "kwxPanelControls.h"

#include "Vo_miscCoreAccess.h"
#include "kwxBitmap/kwxBitmap.h"
#include "kwxBitmap/kwxFontBunch.h"
#include "kwxControl/kwxControl.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxStaticText/kwxStaticText.h"

#include <atomic>
#include <cmath>

namespace {
constexpr const char* kLayout = "IDS_UTL_TUNER_GUI";
// Stock parameters of the tuner.
constexpr int kSilence = 19, kNoise = 20, kCents = 175, kNote = 176, kReference = 177, kClarity = 204,
              kNameIndex = 251, kName = 252;
constexpr float kPi = 3.1415f; // the display's own constant
// The module reports clarity as ln(A / B + 1), so 1.5 asks for a peak about 3.5 times the
// magnitude at half its bin.
constexpr float kClearTone = 1.5f;
const wxColour kBar(255, 66, 66);
const wxColour kCoasting(150, 70, 70);

std::atomic<bool>& timerRunning()
{
    static std::atomic<bool> bRunning{true};
    return bRunning;
}

float radians(float degrees)
{
    return degrees * kPi * 2.0f / 360.0f;
}

// The needle's direction for a deviation in cents: straight up in tune, 72.5 degrees aside at 50 cents.
float direction(float cents)
{
    // Screen y grows downwards, so -90 points up: 50 cents gives -17.5 degrees, -50 cents gives
    // -162.5.
    return cents * 1.45f - 90.0f;
}

// A point at radius r in direction a (degrees) from the pivot (W / 2, H - 5).
void pointAt(int w, int h, float r, float a, float* x, float* y)
{
    *x = static_cast<float>(w / 2) + r * std::cos(radians(a));
    *y = static_cast<float>(h) + r * std::sin(radians(a)) - 5.0f;
}

// One NaN let into the needle's running average would stay there for good.
float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}
} // namespace

void kwxSetTunerTimerRunning(bool bRunning)
{
    // Takes effect at the next restart(); a tick already pending still arrives.
    timerRunning() = bRunning;
}

wxBEGIN_EVENT_TABLE(utl_tuner_gui, kwxModulePanel)
    EVT_TIMER(utl_tuner_gui::kTimerId, utl_tuner_gui::OnTimer)
    EVT_COMMAND_SCROLL(XRCID("IDS_A"), utl_tuner_gui::OnReferenceChanged)
    EVT_BUTTON(XRCID("IDS_SILENCE"), utl_tuner_gui::OnSilence)
    EVT_BUTTON(XRCID("IDS_NOISE"), utl_tuner_gui::OnNoise)
wxEND_EVENT_TABLE()

utl_tuner_gui::utl_tuner_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                             const wxPoint& position)
    : kwxModulePanel(parent, core, engine, position), m_pFonts(new kwxFontBunch(wxString()))
{
}

utl_tuner_gui::~utl_tuner_gui()
{
    delete m_pFonts;
    delete m_pGraphBackground;
    delete m_pStrobeBackground;
    delete m_pTimer; // stops it: no tick reaches the panel afterwards
}

bool utl_tuner_gui::OnCreatePanelAndControls()
{
    const bool bLoaded = loadSkinPanel(kLayout);
    if (bLoaded) {
        m_pGraph = kwxFindPanelControl<kwxStaticBitmap>(this, "IDS_GRAPH_BITMAP");
        // Only a picture loaded from a file is copied; drawNeedle does nothing without the copy.
        if (m_pGraph != nullptr && m_pGraph->image != nullptr && m_pGraph->imageFromFile)
            m_pGraphBackground = new kwxBitmap(m_pGraph->image);
        // The marks go into the copy, so each tick's repaint brings them back instead of letting
        // them fade.
        drawScale();
        m_pStrobe = kwxFindPanelControl<kwxStaticBitmap>(this, "IDS_STROBE_BITMAP");
        if (m_pStrobe != nullptr && m_pStrobe->image != nullptr && m_pStrobe->imageFromFile)
            m_pStrobeBackground = new kwxBitmap(m_pStrobe->image);
        m_pReference = kwxFindValueControl(this, "IDS_A");
        m_pSilence = kwxFindPanelControl<kwxPushButton>(this, "IDS_SILENCE");
        m_pNoise = kwxFindPanelControl<kwxPushButton>(this, "IDS_NOISE");
        Layout();
    } else {
        kwxCreatePlainPanel(this, getParentWindow(), getSlotPosition(), kLayout);
    }
    m_pTimer = new wxTimer(this, kTimerId);
    restart(kActiveTickMs);
    return bLoaded;
}

// The marks every 10 cents between radius 84 and 91, none at 0.
void utl_tuner_gui::drawScale()
{
    if (m_pGraphBackground == nullptr)
        return;
    const int w = m_pGraphBackground->width, h = m_pGraphBackground->height;
    for (int t = -50; t <= 50; t += 10) {
        if (t == 0)
            continue;
        float x0, y0, x1, y1;
        // For t = 50 the mark starts 80.1 right of the centre and 30.3 above the bottom edge.
        pointAt(w, h, 84.0f, direction(static_cast<float>(t)), &x0, &y0);
        pointAt(w, h, 91.0f, direction(static_cast<float>(t)), &x1, &y1);
        m_pGraphBackground->drawLine(x0, y0, x1, y1, wxColour(64, 64, 64), 0.5f);
    }
}

void utl_tuner_gui::OnReflectGUI()
{
    float fReference = 0.0f;
    getFloatParameter(kReference, &fReference);
    if (m_pReference != nullptr)
        m_pReference->setValue(fReference);
    bool bSilence = true;
    getBoolParameter(kSilence, &bSilence);
    if (m_pSilence != nullptr)
        m_pSilence->setState(bSilence, false);
    // The module answers this id with false every time, so the button is shown off without asking.
    if (m_pNoise != nullptr)
        m_pNoise->setState(false, false);
}

void utl_tuner_gui::restart(int iMilliseconds)
{
    // The interval is recorded even when the timer is held back. Since the timer fires once, a
    // tick that returns without coming through here ends the refresh.
    m_iLastInterval = iMilliseconds;
    if (timerRunning() && m_pTimer != nullptr && !m_pTimer->StartOnce(iMilliseconds))
        KWX_LOG(KWX_LOG_ERROR, "Could not start timer");
}

bool utl_tuner_gui::isModuleActive()
{
    if (!hasModule())
        return false;
    // Held until the return value is worked out, so the core is fetched and queried under one
    // lock.
    kwxEngineLock lock(getEngine());
    Vo_miscCoreAccess* pCore = getModuleCore();
    return pCore != nullptr && pCore->isActive();
}

wxString utl_tuner_gui::noteName(int note)
{
    // The index must be set before every query because reading the name consumes it. Index 48
    // gives "A 4"; -1, no note, gives an empty text.
    setIntParameter(kNameIndex, note, false);
    wxString name;
    getTextParameter(kName, &name);
    return name;
}

void utl_tuner_gui::OnTimer(wxTimerEvent&)
{
    if (!hasModule()) {
        // Let go by its module: the window goes soon, the displays stop now.
        if (m_pTimer != nullptr)
            m_pTimer->Stop();
        return;
    }
    if (!isModuleActive()) {
        restart(kIdleTickMs);
        return;
    }
    int note = 0;
    float cents = 0.0f, clarity = 0.0f;
    getIntParameter(kNote, &note);
    getFloatParameter(kCents, &cents);
    getFloatParameter(kClarity, &clarity);
    cents = finiteOrZero(cents);
    clarity = finiteOrZero(clarity);
    // Measured on one scale across notes: from note 48 at +45 to note 49 at -50 is 4845 to 4850, a
    // jump of 5 cents, not 95.
    const float jump = std::fabs((100.0f * static_cast<float>(note) + cents) -
                                 (100.0f * static_cast<float>(m_iLastNote) + m_fLastCents));
    drawNeedle(note, cents, clarity, jump);
    drawStrobe(note, cents, clarity, jump);
    // Stored only after both displays are drawn, since they compare clarity with the previous
    // tick's.
    m_fLastCents = cents;
    m_iLastNote = note;
    m_fLastClarity = clarity;
    restart(kActiveTickMs);
}

// The clean face over the last frame at three quarters (a fading trail), the smoothed needle, the name.
void utl_tuner_gui::drawNeedle(int note, float cents, float clarity, float jump)
{
    m_bNeedleName = false;
    if (m_pGraph == nullptr || !m_pGraph->face || m_pGraphBackground == nullptr)
        return;
    kwxBitmap* face = m_pGraph->face.get();
    const int w = face->width, h = face->height;
    face->drawBitmap(m_pGraphBackground, 0, 0, 0.75f);
    // A steady tone draws at 0.5, a jump of 10 cents at 0.2, and from about 17 cents no needle is
    // drawn.
    const float opacity = 0.5f - 0.03f * jump;
    m_fLastNeedleOpacity = opacity > 0.0f ? opacity : 0.0f;
    // A quarter of the way per tick: from 0 towards a steady 20 cents it reads 5, 8.75, 11.56.
    m_fNeedleCents = 0.75f * m_fNeedleCents + 0.25f * cents;
    float x0, y0, x1, y1;
    pointAt(w, h, 16.0f, direction(m_fNeedleCents), &x0, &y0);
    pointAt(w, h, 90.0f, direction(m_fNeedleCents), &x1, &y1);
    if (m_fLastNeedleOpacity > 0.0f)
        face->drawLine(x0, y0, x1, y1, wxColour(0, 0, 0), m_fLastNeedleOpacity);
    // Two clear ticks in a row are needed, so a single noisy reading shows no name. The name
    // tolerates larger jumps than the needle line does.
    if (clarity > kClearTone && m_fLastClarity > kClearTone && jump < 90.0f) {
        m_lastName = noteName(note);
        face->textColour = wxColour(0, 0, 0);
        face->fontPixelHeight = 14;
        // Full weight: the regular glyph strip's strokes cover about half a pixel and read grey on the card.
        face->fontBold = true;
        face->drawText(m_lastName, w / 2 - 7, h - 16, 1.0f);
        m_bNeedleName = true;
    }
    m_pGraph->Refresh(false);
    m_pGraph->Update();
}

// The bars move with a clear tone's deviation; otherwise they coast, dimmed, at the last clear speed.
void utl_tuner_gui::drawStrobe(int note, float cents, float clarity, float jump)
{
    m_bStrobeName = false;
    if (m_pStrobe == nullptr || !m_pStrobe->face || m_pStrobeBackground == nullptr)
        return;
    kwxBitmap* face = m_pStrobe->face.get();
    const int w = face->width, h = face->height;
    face->drawBitmap(m_pStrobeBackground, 0, 0, 0.75f);
    m_barColour = kBar;
    if (clarity > kClearTone && m_fLastClarity > kClearTone && jump < 50.0f) {
        m_lastName = noteName(note);
        face->textColour = kBar;
        face->fontPixelHeight = 30;
        face->fontBold = true;
        face->drawText(m_lastName, 10, 10, 1.0f);
        m_bStrobeName = true;
        // Half a pixel per cent and tick: 10 cents sharp moves the bars 5 pixels right, flat moves
        // them left.
        m_fStrobePhase += cents * 0.5f;
        m_fStrobeCents = cents;
        m_fStrobeClarity = clarity;
    } else {
        // After 10 cents at clarity 3 this adds 1.25 pixels per tick, a quarter of the clear
        // speed. The stored values stay as they are, so the coasting does not slow down.
        m_fStrobePhase += m_fStrobeCents * 0.125f * 0.5f * m_fStrobeClarity / kClearTone;
        m_barColour = kCoasting;
    }
    // Must precede the conversion to int below, which is undefined for a non-finite phase.
    wrapPhase();
    for (int i = 0; i < 10; ++i) {
        const int x = static_cast<int>(m_fStrobePhase + 60.0f * static_cast<float>(i));
        face->fillRect(m_barColour, x, 50, x + 15, 60, 3, 3, w - 3, h - 3);
    }
    m_pStrobe->Refresh(false);
    m_pStrobe->Update();
}

// Into [-120, 0] whatever the step: a coasting strobe may step further than one bar spacing per tick.
void utl_tuner_gui::wrapPhase()
{
    // A NaN would pass both loops unchanged and an infinity would never leave them.
    if (!std::isfinite(m_fStrobePhase))
        m_fStrobePhase = 0.0f;
    // Whole bar spacings leave the pattern looking the same: 130 becomes 70, 10, then -50.
    while (m_fStrobePhase < -120.0f)
        m_fStrobePhase += 60.0f;
    while (m_fStrobePhase > 0.0f)
        m_fStrobePhase -= 60.0f;
}

// Always whole hertz, never automated.
void utl_tuner_gui::OnReferenceChanged(wxScrollEvent&)
{
    if (m_pReference == nullptr)
        return;
    // The limits are rounded inwards: a range of 430.5 to 449.5 allows 431 to 449, and 430.7 is
    // floored to 430, then raised to 431.
    const float lo = std::ceil(m_pReference->fMin), hi = std::floor(m_pReference->fMax);
    float value = std::floor(m_pReference->getValue());
    value = value > hi ? hi : value;
    value = value < lo ? lo : value;
    setFloatParameter(kReference, value, false);
}

void utl_tuner_gui::OnSilence(wxCommandEvent&)
{
    if (m_pSilence != nullptr)
        setBoolParameter(kSilence, m_pSilence->state, false);
}

void utl_tuner_gui::OnNoise(wxCommandEvent&)
{
    // The module acknowledges this request and changes nothing.
    setBoolParameter(kNoise, true, false);
}

// The reference is written by its own handler; MIDI cannot drive it (the dispatch drives continuous values and
// switches only), nor the noise request. The silence switch maps 19.
int utl_tuner_gui::getLearnParameter(kwxControl* pControl)
{
    // The null tests matter: a control the skin lacks is null too, and a null argument would match
    // it.
    if (pControl != nullptr && pControl == m_pReference)
        return -1;
    if (pControl != nullptr && pControl == m_pSilence)
        return kSilence;
    if (pControl != nullptr && pControl == m_pNoise)
        return -1;
    return kLearnByEvent;
}
