// Where the skinned controls and their menus ask for the keyboard modifiers and the pointer's screen position:
// the toolkit by default, a hook that tests set. GUI thread only.
#pragma once

#include <wx/defs.h>
#include <wx/gdicmn.h>

#include <functional>

// Asking the toolkit is a round trip to the display server, so one answer per key serves for
// kKeySampleLifetimeMs: painting does not wait for the server. The toolkit's mouse events bring Ctrl, Shift and
// Alt with them and a key event makes the next question ask again, so the next mouse step sees a new press.
constexpr int kKeySampleLifetimeMs = 10;
bool kwxIsKeyDown(wxKeyCode key);
wxPoint kwxPointerPosition();
// A step that is no input event (a drag's timer tick) calls this first: its questions ask the toolkit again.
void kwxForgetKeySamples();

// Test seams; an empty function restores the toolkit's answer.
void kwxSetKeyStateHook(std::function<bool(wxKeyCode)> hook);
void kwxSetPointerHook(std::function<wxPoint()> hook);
