// The two facts of the desktop that the engine asks at start-up: the primary screen's height and whether the
// Shift key is held. Asked on the thread that builds the engine; off the GUI thread or without a GUI the
// toolkit cannot answer, and the headless answers (an unknown screen, no key) are given.
#pragma once

#include <functional>

// Height of the primary screen in pixels; -1 when unknown (no GUI, or not the GUI thread).
int kwxcScreenHeight();
// True while the Shift key is down; false when it cannot be asked.
bool kwxcShiftKeyHeld();

// Test seams: an empty function restores the toolkit's answer.
void kwxcSetScreenHeightSource(std::function<int()> source);
void kwxcSetShiftKeySource(std::function<bool()> source);
