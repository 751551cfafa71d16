/*
 * Moves a value by dragging and draws the rotor that shows it. A press or a double click starts
 * motionTimer; each tick passes the pointer to trackMouse, which works out a velocity, sets the
 * value, asks for a repaint and posts a scroll event to the parent. The timer stops itself once
 * the button is up, no glide is running and the velocity has died away. Velocity, glide target,
 * last pointer height and last whole number carry over from tick to tick. Drawing uses
 * shownPosition, which rounds while the knob is locked to integers.
 */
#include "kwxKnob.h"

#include "kwxControl/kwxInputState.h"
#include "kwxControl/kwxSkinFaultSink.h"
#include "kwxControl/kwxSkinFiles.h"
#include "kwxControl/kwxValueText.h"
#include "kwxMessage/kwxMessage.h"

#include <algorithm>
#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(kwxKnob, kwxControl);
wxIMPLEMENT_DYNAMIC_CLASS(kwxKnobXmlHandler, wxXmlResourceHandler);

wxBEGIN_EVENT_TABLE(kwxKnob, kwxControl)
    EVT_TIMER(kwxKnob::kTimerId, kwxKnob::OnTimer)
wxEND_EVENT_TABLE()

kwxKnob::kwxKnob()
{
    init();
}

kwxKnob::kwxKnob(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                 const wxValidator& validator, const wxString& name)
    : kwxControl(parent, id, pos, size, style, validator, name)
{
    init();
}

void kwxKnob::init()
{
    valuePrintf = "%.02f %s";
    // The id must match the one in the event table, or the ticks never reach OnTimer.
    motionTimer.SetOwner(this, kTimerId);
}

kwxKnob::~kwxKnob()
{
    motionTimer.Stop();
}

void kwxKnob::setMovementWeight(float given)
{
    const float w = 1.2f * given;
    // A given 0.5 becomes 0.6. The upper limit matters to trackMouse: at 1.05 the pointer's share
    // 1.1 - w is still positive and the kept velocity 0.9 * w is 0.945, so movement still dies
    // out. A value that is not finite means no weight.
    movementWeight = std::isfinite(w) ? std::clamp(w, 0.0f, 1.05f) : 0.0f;
}

// ---- pictures ----

bool kwxKnob::OnLoadBitmaps()
{
    // One of these pictures being present means the set was loaded before, so nothing is read
    // again.
    if (backImage || rotorImage || overlayImage || rotorShadowImage)
        return false;
    struct Slot {
        const char* name;
        boost::shared_ptr<kwxBitmap>* member;
    };
    const Slot slots[] = {{"knob_handle_min", &handleMinImage}, {"knob_handle_max", &handleMaxImage},
                          {"knob_back", &backImage},            {"knob_rotate", &rotorImage},
                          {"knob_overlay", &overlayImage},      {"knob_rotateshadow", &rotorShadowImage}};
    for (const Slot& slot : slots) {
        const wxString file = kwxSkinPath(wxString::Format("%s/%s_%d.png", bitmapPath, slot.name, skinType));
        if (kwxSkinFileExists(file))
            slot.member->reset(new kwxBitmap(file, wxBITMAP_TYPE_ANY));
        // A file that exists but does not decode is dropped, so later code needs to test only for
        // null.
        if (*slot.member && ((*slot.member)->width <= 0 || !(*slot.member)->IsOk()))
            slot.member->reset();
    }
    if (!backImage || !rotorImage || !overlayImage) {
        // Reported once per knob: loads repeat at every paint while pictures are missing. In a rack the
        // editor collects them into its one box.
        const wxString text = wxString::Format("Missing knob bitmaps for id %d", skinType);
        if (!missingReported && !kwxReportSkinFault(GetParent(), text))
            kwxMessage(wxOK | wxICON_ERROR, "%s", static_cast<const char*>(text.utf8_str()));
        missingReported = true;
    }
    if (!rotorImage)
        return false; // no size to take
    // The rotor picture is twice the face's size in both directions: 128 x 128 pixels give a face
    // of 64 x 64.
    faceWidth = rotorImage->width / 2;
    faceHeight = rotorImage->height / 2;
    return true;
}

void kwxKnob::OnApplyHslModifiers()
{
    if (!rotorImage || !overlayImage)
        return;
    // Only the rotor takes the lightness shift; the overlay follows in hue and saturation, and the
    // other pictures keep their colours.
    rotorImage->shiftHsv(hueShift, saturationShift, 0.0f, 1.0f + lightnessShift);
    overlayImage->shiftHsv(hueShift, saturationShift, 0.0f, 1.0f);
}

// ---- composition ----

float kwxKnob::shownPosition() const
{
    if (isIntegerLocked()) {
        // With the lock's half-step offset, 3.5 shows as ceil(3.0) = 3 and 3.6 as 4. OnLUpControl
        // adds the same offset when it stores a number, so the two must change together.
        const float d = integerLocked ? 0.5f : 0.00001f;
        return valueToNormalized(std::ceil(fValue - d));
    }
    return getNormalizedValue();
}

wxRealPoint kwxKnob::handleCentre() const
{
    const float theta = angle();
    const float W = static_cast<float>(faceWidth);
    // The handle runs on a circle of 65% of half the width: 32.5 pixels for a face 100 wide. Width
    // serves both directions, so the face is taken as square, and the sine is subtracted because y
    // grows downwards.
    const float R = 0.65f * W * 0.5f;
    return wxRealPoint(W * 0.5f + R * std::cos(theta), W * 0.5f - R * std::sin(theta));
}

bool kwxKnob::OnDoComposeBitmap()
{
    if (backImage && faceOpacity == 1.0f)
        face->drawBitmap(backImage.get(), 0, 0, faceOpacity);
    const float p = shownPosition();
    const float theta = positionToAngle(p);
    if (rotorImage && overlayImage)
        face->drawRotated(rotorImage.get(), overlayImage.get(), rotorShadowImage.get(), 3.926875f - theta,
                          faceOpacity);
    if (handleMinImage && handleMaxImage) {
        const wxRealPoint c = handleCentre();
        const int w = handleMinImage->width, h = handleMinImage->height;
        const double left = c.x - w / 2, top = c.y - h / 2;
        // Converting a value that is not finite to int is undefined, so the handle is then left
        // out.
        if (std::isfinite(left) && std::isfinite(top))
            crossfadeOnto(face.get(), handleMaxImage.get(), handleMinImage.get(), static_cast<int>(left),
                          static_cast<int>(top), w, h, curve(p), faceOpacity);
    }
    return true;
}

// ---- movement ----

void kwxKnob::startMotionTimer()
{
    // Starting a running timer again would restart its interval, so a press during coasting keeps
    // the ticks going as they are.
    if (!motionTimer.IsRunning())
        motionTimer.Start(kTickMs, wxTIMER_CONTINUOUS);
}

int kwxKnob::snappedInteger() const
{
    float s = reversed ? normalizedToValue(1.0f - getNormalizedValue()) : fValue;
    if (!std::isfinite(s))
        s = fMin;
    // Stays on whole numbers inside the range: limits of 0.5 and 4.5 allow 1 to 4. The clamp below
    // keeps the conversion within int.
    s = std::max(std::ceil(fMin), std::min(std::floor(s), std::floor(fMax)));
    return static_cast<int>(std::clamp(s, -2.0e9f, 2.0e9f));
}

void kwxKnob::OnLDownControl(wxMouseEvent&)
{
    // The first tick then measures only the movement since the press.
    lastMouseY = kwxPointerPosition().y;
    // The shown whole number: a quick click released before the first tick keeps its step.
    if (isIntegerLocked())
        lastSnappedInteger = snappedInteger();
    startMotionTimer();
}

void kwxKnob::OnLUpControl(wxMouseEvent&)
{
    if (!isIntegerLocked())
        return;
    if (lastSnappedInteger == kNoSnappedInteger)
        lastSnappedInteger = snappedInteger();
    // The number is stored with an offset so that both floor and shownPosition lead back to it: 3
    // is kept as 3.5 and shows as 3.
    setValue(static_cast<float>(lastSnappedInteger) + (integerLocked ? 0.5f : 0.00001f));
    needsCompose = true;
    Refresh();
}

void kwxKnob::OnDoubleClickControl(wxMouseEvent&)
{
    // A default of 1e18 or more counts as none, and so does NaN, which fails the comparison.
    if (!(static_cast<double>(fDefault) < 1e18))
        return;
    gliding = true;
    glideTarget = fDefault;
    startMotionTimer();
}

void kwxKnob::OnTimer(wxTimerEvent&)
{
    kwxForgetKeySamples(); // each tick is a drag step: a modifier pressed since the last one counts now
    trackMouse(kwxPointerPosition(), kwxIsKeyDown(WXK_SHIFT));
    // Coasting after a release ends here; velocity is cleared so that the next press starts from
    // rest.
    if (!pressed && !gliding && std::fabs(velocity) < 0.001f) {
        velocity = 0.0f;
        motionTimer.Stop();
    }
}

void kwxKnob::trackMouse(const wxPoint& screen, bool shift)
{
    const bool snap = isIntegerLocked();
    // A hundredth of the travel per pixel before weighting, positive when the pointer moves up.
    float a = 0.01f * static_cast<float>(lastMouseY - screen.y);
    lastMouseY = screen.y;
    // Scales the drag to the number of whole steps: 0 to 4 has five, so the factor is 1, while 0
    // to 9 has ten and moves at half speed. The maximum keeps the divisor from reaching zero.
    if (snap)
        a = a * 5.0f / std::max(1.0f, std::fabs(fMax + 1.0f - fMin));
    if (shift)
        a *= 0.1f;
    // After release the pointer no longer pushes, yet lastMouseY was still updated above, so no
    // jump builds up.
    if (!pressed)
        a = 0.0f;
    const float w = movementWeight;
    // Weight trades response for inertia: at 0.6 a tick keeps 54% of the old velocity and takes
    // half of the pointer's movement. Once released without a glide the factor applies twice,
    // leaving about 29%.
    float v = 0.9f * w * velocity;
    if (!pressed && !gliding)
        v = v * 0.9f * w;
    v = v + (1.1f - w) * a;
    // Snapping has no inertia, so it takes the pointer's movement as it is.
    velocity = snap ? a : v;
    float q = curve(getNormalizedValue());
    if (gliding) {
        const float t = curve(valueToNormalized(glideTarget));
        const float g = t - q;
        // A glide covers 40% of the remaining distance per tick, so 0.5 shrinks to 0.3, then 0.18;
        // within 0.005 it takes the whole rest. A snapping knob jumps there in one tick.
        if (snap || std::fabs(g) < 0.005f) {
            gliding = false;
            velocity = g;
        } else {
            velocity = 0.4f * g;
        }
    }
    q += velocity;
    if (snap)
        velocity = 0.0f;
    q = uncurve(q);
    if (reversed)
        q = 1.0f - q;
    const float n = normalizedToValue(q);
    setValue(n);
    needsCompose = true;
    Refresh(true, nullptr);
    if (snap) {
        const int k = snappedInteger();
        // The value and the picture follow every tick, but while snapping the parent hears only of
        // a new whole number.
        if (k == lastSnappedInteger)
            return;
        lastSnappedInteger = k;
    }
    postValue(n);
}

void kwxKnob::postValue(float value)
{
    if (GetParent() == nullptr)
        return;
    wxScrollEvent e(wxEVT_SCROLL_THUMBTRACK, GetId(),
                    std::isfinite(value) ? static_cast<int>(std::clamp(value, -2.0e9f, 2.0e9f)) : 0, 0);
    e.SetEventObject(this);
    // Queued, so the parent's handler runs after this tick; sendValueEvent calls it at once
    // instead. The event carries only the truncated whole number, 3 for 3.7.
    GetParent()->GetEventHandler()->AddPendingEvent(e);
}

void kwxKnob::sendValueEvent()
{
    if (GetParent() == nullptr)
        return;
    wxScrollEvent e(wxEVT_SCROLL_THUMBTRACK, GetId(), static_cast<int>(std::clamp(fValue, -2.0e9f, 2.0e9f)), 0);
    e.SetEventObject(this);
    GetParent()->GetEventHandler()->ProcessEvent(e);
}

// ---- XRC ----

void kwxKnobXmlHandler::applyKnobProperties(kwxKnob* c)
{
    applyProperties(c, {"fLog", "fMin", "fMax", "fValue", "BITMAP_PATH", "Type"}, ValueProperty::SetDefault);
    if (HasParam("ValuePrintf")) {
        const wxString format = GetText("ValuePrintf", false);
        // The text is used as a printf format, so one that kwxIsValueFormat refuses is replaced by
        // the default.
        c->valuePrintf = kwxIsValueFormat(format, true) ? format : wxString("%.02f %s");
    }
    if (HasParam("Unit"))
        c->label = GetText("Unit", true);
    applyProperties(c, {"INTEGER_LOCKED", "HSL_MODIFIERS", "kwxToolTip", "midiAware"});
    if (HasParam("MOVEMENT_WEIGHT"))
        c->setMovementWeight(getFloat("MOVEMENT_WEIGHT"));
}

wxObject* kwxKnobXmlHandler::DoCreateResource()
{
    kwxKnob* c = createControl<kwxKnob>();
    applyKnobProperties(c);
    finishControl(c);
    return c;
}
