// Where the skinned controls and their menus ask for the keyboard modifiers and the pointer's screen position:
// the toolkit by default, a hook that tests set. GUI thread only.
#pragma once

#include <wx/defs.h>
#include <wx/gdicmn.h>

#include <functional>

class wxEvent;

// Asking the toolkit is a round trip to the display server, so one answer per key serves for
// kKeySampleLifetimeMs: painting does not wait for the server. The toolkit's mouse events bring Ctrl, Shift and
// Alt with them (kwxNoteInputEvent) and a key event makes the next question ask again, so the next mouse step
// sees a new press.
constexpr int kKeySampleLifetimeMs = 10;
bool kwxIsKeyDown(wxKeyCode key);
wxPoint kwxPointerPosition();
// A step that is no input event (a drag's timer tick) calls this first: its questions ask the toolkit again.
void kwxForgetKeySamples();
// The controls hand every event they handle here first (GUI thread): a toolkit mouse event's modifiers are
// kept as the keys' answer, a key event or a mouse event the program made makes the next question ask again.
// Each control does it for itself, so nothing stays registered with the toolkit when a plug-in is unloaded.
void kwxNoteInputEvent(const wxEvent& event);

// Test seams; an empty function restores the toolkit's answer.
void kwxSetKeyStateHook(std::function<bool(wxKeyCode)> hook);
void kwxSetPointerHook(std::function<wxPoint()> hook);
