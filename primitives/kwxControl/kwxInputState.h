// Where the skinned controls and their menus ask for the keyboard modifiers and the pointer's screen position:
// the toolkit by default, a hook that tests set. GUI thread only.
#pragma once

#include <wx/defs.h>
#include <wx/gdicmn.h>

#include <functional>

bool kwxIsKeyDown(wxKeyCode key);
wxPoint kwxPointerPosition();

// Test seams; an empty function restores the toolkit's answer.
void kwxSetKeyStateHook(std::function<bool(wxKeyCode)> hook);
void kwxSetPointerHook(std::function<wxPoint()> hook);
