/*
 * Answers whether a key is down and where the pointer is, from a hook when one is set and
 * otherwise from the toolkit. Key answers pass through a small table of timed samples: mouse
 * events fill it, while key events and a change of the key hook empty it. The hooks and the table
 * are static and have no lock, which is why use is confined to the GUI thread.
 */
#include "kwxInputState.h"

#include "kwxLog/kwxLog.h"

#include <wx/event.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <array>
#include <chrono>

namespace {
std::function<bool(wxKeyCode)>& keyHook()
{
    static std::function<bool(wxKeyCode)> hook;
    return hook;
}
std::function<wxPoint()>& pointerHook()
{
    static std::function<wxPoint()> hook;
    return hook;
}

using Clock = std::chrono::steady_clock;

// The last answer for one key and when it was taken.
struct KeySample {
    wxKeyCode key = WXK_NONE;
    bool bDown = false;
    bool bValid = false;
    Clock::time_point at;
};

// Few keys are ever asked for (the modifiers); a full table reuses its oldest entry.
class KeySamples {
public:
    // The age is not judged here: an expired sample is still found, and the reader compares its
    // time.
    KeySample* find(wxKeyCode key)
    {
        for (KeySample& s : m_samples)
            if (s.bValid && s.key == key)
                return &s;
        return nullptr;
    }
    void store(wxKeyCode key, bool bDown, Clock::time_point now)
    {
        // The key's own slot comes first, then a free one, then the oldest, so a key never
        // occupies two slots and find cannot meet a stale duplicate.
        KeySample* pSlot = find(key);
        for (KeySample& s : m_samples)
            if (pSlot == nullptr && !s.bValid)
                pSlot = &s;
        if (pSlot == nullptr) {
            pSlot = &m_samples[0];
            for (KeySample& s : m_samples)
                if (s.at < pSlot->at)
                    pSlot = &s;
        }
        *pSlot = {key, bDown, true, now};
        // The log learns of Shift only through stored samples; an answer from the key hook does
        // not reach it.
        if (key == WXK_SHIFT)
            kwxLogSetShiftHeld(bDown); // the log marks the rows written while Shift is held
    }
    void forgetAll()
    {
        for (KeySample& s : m_samples)
            s.bValid = false;
    }

private:
    std::array<KeySample, 8> m_samples;
};

KeySamples& samples()
{
    static KeySamples instance;
    return instance;
}

void noteModifiers(const wxMouseEvent& event)
{
    const Clock::time_point now = Clock::now();
    samples().store(WXK_CONTROL, event.ControlDown(), now);
    samples().store(WXK_SHIFT, event.ShiftDown(), now);
    samples().store(WXK_ALT, event.AltDown(), now);
}

bool sampledKeyState(wxKeyCode key)
{
    const Clock::time_point now = Clock::now();
    // A sample 9 ms old is served, one 10 ms old is asked for again. The time is taken before the
    // toolkit is asked, so a slow answer counts as older, not fresher.
    if (const KeySample* pSample = samples().find(key))
        if (now - pSample->at < std::chrono::milliseconds(kKeySampleLifetimeMs))
            return pSample->bDown;
    const bool bDown = wxGetKeyState(key);
    samples().store(key, bDown, now);
    return bDown;
}
} // namespace

bool kwxIsKeyDown(wxKeyCode key)
{
    if (keyHook())
        return keyHook()(key);
    return sampledKeyState(key);
}

wxPoint kwxPointerPosition()
{
    if (pointerHook())
        return pointerHook()();
    int x = 0, y = 0;
    wxGetMousePosition(&x, &y);
    return wxPoint(x, y);
}

void kwxNoteInputEvent(const wxEvent& event)
{
    // Events handled on another thread are ignored, since the table has no lock.
    if (!wxIsMainThread())
        return;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP) {
        // Every key's sample is dropped, not just that of the key in the event.
        samples().forgetAll();
    } else if (event.IsKindOf(wxCLASSINFO(wxMouseEvent))) {
        // One the program made itself (no time stamp) knows nothing of the keys.
        if (event.GetTimestamp() != 0)
            noteModifiers(static_cast<const wxMouseEvent&>(event));
        else
            samples().forgetAll();
    }
}

void kwxForgetKeySamples()
{
    samples().forgetAll();
}

void kwxSetKeyStateHook(std::function<bool(wxKeyCode)> hook)
{
    keyHook() = std::move(hook);
    // Without this, a sample stored earlier could still answer just after the hook is removed.
    samples().forgetAll();
}

void kwxSetPointerHook(std::function<wxPoint()> hook)
{
    pointerHook() = std::move(hook);
}
