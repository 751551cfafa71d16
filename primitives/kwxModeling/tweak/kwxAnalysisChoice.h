// The drop-down lists of the harmonic distortion, oscilloscope and transient dialogs: items that carry their
// integer values as client data, the item of a setting selected, and the value of a selection read back.
// The dialogs build and read them on the GUI thread.
#pragma once

#include <wx/choice.h>

#include <vector>

struct kwxAnalysisChoiceItem {
    const char* text; // shown as it stands
    int value;
};

// Appends the items and selects the first whose value equals the setting truncated to an integer (none when
// no item matches).
void kwxFillAnalysisChoice(wxChoice* pChoice, const std::vector<kwxAnalysisChoiceItem>& items, float fSetting);

// The value of the item the event selected; false for no selection (-1) or an item without a value.
bool kwxAnalysisChoiceValue(wxChoice* pChoice, int iSelection, int& iValue);
