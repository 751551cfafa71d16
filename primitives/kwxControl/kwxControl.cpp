/*
 * Holds the value side of a control: the range, the stored value, its position from 0 to 1 and the
 * curve that bends positions. fValue is the stored form, which setValue clamps and, for a reversed
 * range, mirrors; shownValue mirrors it back for callers and the tip. Both limits must have been
 * given before setValue clamps, writes to the bound variables or asks for a repaint. The integer
 * lock widens the range in maxPrime, so conversions between value and position depend on the lock
 * at that moment.
 */
#include "kwxControl.h"
#include "kwxValueTipOwner.h"

#include "kwxBitmap/kwxFontBunch.h"
#include "kwxControlCallback.h"
#include "kwxInputState.h"
#include "kwxDspBase/kwxCrackers.h"

#include <algorithm>
#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(kwxControl, wxControl);

kwxControl::kwxControl()
{
    reset();
}

kwxControl::kwxControl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                       const wxValidator& validator, const wxString& name)
{
    reset();
    Create(parent, id, pos, size, style | wxNO_BORDER, validator, name);
}

bool kwxControl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                        const wxValidator& validator, const wxString& name)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT); // the face covers everything: no erase, no flicker
    return wxControl::Create(parent, id, pos, size, style, validator, name);
}

void kwxControl::reset()
{
    fontBunch = new kwxFontBunch(wxString());
}

kwxControl::~kwxControl()
{
    // The press ends first, so a beginEdit still gets its endEdit; the timer goes because it names
    // this control as its owner.
    endPress();
    delete mouseUpTimer;
    mouseUpTimer = nullptr;
    forgetProcessWideReferences(this);
    delete fontBunch;
}

// ---- value model ----

bool kwxControl::isIntegerLocked() const
{
    return integerLocked || kwxIsKeyDown(WXK_CONTROL);
}

float kwxControl::maxPrime() const
{
    // A locked range of 0 to 3 spans 4, so each integer gets a quarter of the travel; position 1
    // gives 4, which shownValue limits to 3.
    return isIntegerLocked() ? fMax + 1.0f : fMax;
}

void kwxControl::setMin(float m)
{
    minGiven = true;
    // A minimum above the maximum swaps the two: setMax(0) then setMin(10) leaves 0 to 10 with
    // reversed set.
    if (maxGiven && m > fMax) {
        fMin = fMax;
        fMax = m;
        reversed = true;
    } else {
        fMin = m;
    }
}

void kwxControl::setMax(float m)
{
    maxGiven = true;
    if (minGiven && fMin > m) {
        fMax = fMin;
        fMin = m;
        reversed = true;
    } else {
        fMax = m;
    }
}

float kwxControl::valueToNormalized(float v) const
{
    const float span = maxPrime() - fMin;
    return span == 0.0f ? 0.0f : (v - fMin) / span; // an empty range sits at position 0
}

float kwxControl::getNormalizedValue() const
{
    return valueToNormalized(fValue);
}

float kwxControl::normalizedToValue(float p) const
{
    return fMin + (maxPrime() - fMin) * p;
}

float kwxControl::shownValue() const
{
    float s = reversed ? normalizedToValue(1.0f - getNormalizedValue()) : fValue;
    if (isIntegerLocked() && std::isfinite(s))
        s = std::max(std::ceil(fMin), std::min(std::floor(s), std::floor(fMax)));
    return s;
}

float kwxControl::getValue() const
{
    return shownValue();
}

int kwxControl::getIntValue() const
{
    float s = reversed ? normalizedToValue(1.0f - getNormalizedValue()) : fValue;
    if (!std::isfinite(s))
        s = fMin;
    s = std::max(std::ceil(fMin), std::min(std::floor(s), std::floor(fMax)));
    // Converting a float beyond the int range is undefined; the negated tests also catch NaN.
    if (!(s > -2.0e9f))
        return -2000000000;
    if (!(s < 2.0e9f))
        return 2000000000;
    return static_cast<int>(s);
}

void kwxControl::setValue(float v)
{
    v = checkFloat(v);
    const bool changed = v != fValue;
    // Its own state, as the face's look: a value set while a modal dialog keeps the parent inert is shown.
    const bool enabled = IsThisEnabled();
    fValue = v;
    if (!maxGiven || !minGiven)
        return;
    const float top = maxPrime();
    if (fValue > top)
        fValue = top;
    if (fValue < fMin)
        fValue = fMin;
    // For an unlocked, reversed 0 to 10, setValue(2) stores 8, and shownValue turns 8 back into 2.
    if (reversed)
        fValue = normalizedToValue(1.0f - getNormalizedValue());
    if (boundVariable)
        *boundVariable = fValue;
    if (sanitisedBoundVariable)
        *sanitisedBoundVariable = fValue;
    if (changed && enabled && GetHandle() != nullptr) {
        needsCompose = true;
        Refresh(true, nullptr);
        if (kwxValueTipBelongsTo(this))
            updateValueTip(); // the tip follows a value shown for this control; none pops up
    }
}

void kwxControl::setDefaultValue(float v)
{
    setValue(v);
    fDefault = v;
}

void kwxControl::setValueAndDefault(float v, float d)
{
    setValue(v);
    fDefault = d;
}

bool kwxControl::restoreDefaultValue()
{
    // fDefault starts at 1e20, so a value this large means that no default was set.
    if (static_cast<double>(fDefault) > 1e18)
        return false;
    setValue(fDefault);
    return true;
}

float kwxControl::positionToAngle(float p) const
{
    // In radians: position 0 lies at about 225 degrees and position 1 at about -45, a sweep of
    // 270.
    return 3.926875f - 4.7122498f * curve(p);
}

float kwxControl::curve(float p) const
{
    if (!(fLog > 0.0f))
        return p; // negative is linear, and 0 is the curve's limit
    // Keeps 0 at 0 and 1 at 1; with fLog 1, position 0.5 gives about 0.62, which uncurve takes
    // back to 0.5.
    return std::log(1.0f + p * (std::exp(fLog) - 1.0f)) / fLog;
}

float kwxControl::uncurve(float t) const
{
    if (!(fLog > 0.0f))
        return t;
    const float p = (std::exp(fLog * t) - 1.0f) / (std::exp(fLog) - 1.0f);
    return std::clamp(p, 0.0f, 1.0f);
}

void kwxControl::bindVariable(float* p)
{
    // The pointer is kept, not owned: it must stay valid until unbindVariables or another bind.
    // setValue takes over the variable's value and, once both limits are given, writes the stored
    // result back.
    boundVariable = p;
    if (p)
        setValue(*p);
}

void kwxControl::bindSanitisedVariable(float* p)
{
    sanitisedBoundVariable = p;
    if (p)
        setValue(checkFloat(*p));
}

void kwxControl::unbindVariables()
{
    boundVariable = nullptr;
    sanitisedBoundVariable = nullptr;
}
