// The pieces the module panels' skins are made of: a knob whose default is the module's reset value, a label
// centred over a control, and a lit push button used as a switch or as one of a row of choices.
#pragma once

#include "kwxSkinXrc.h"

#include <string>
#include <vector>

// A knob of face type 1 (48 px), 2 (32 px) or 3 (64 px) at (x, y), MIDI-aware, with a value tip of the given format.
kwxXrcControl kwxSkinKnob(const std::string& panel, const std::string& id, int type, int x, int y, float fMin,
                          float fMax, float fDefault, const std::string& format, const std::string& tip);
// A label of the given width centred over a control whose left edge is x and whose width is w.
kwxXrcControl kwxSkinLabel(const std::string& panel, const std::string& id, const std::string& text, int x, int w,
                           int y, int width = 72);
// A label whose left edge is x (beside a button).
kwxXrcControl kwxSkinSideLabel(const std::string& panel, const std::string& id, const std::string& text, int x,
                               int y, int width);
// An 18 x 18 lit push button that stays on; group 0: a switch, else one of the choices of that group.
kwxXrcControl kwxSkinLedButton(const std::string& panel, const std::string& id, int x, int y, const std::string& tip,
                               int group, bool bMidiAware);

// A knob of a row: the module's reset value as its default.
struct kwxSkinKnobRow {
    const char* id;
    const char* text;
    float fMin, fMax, fDefault;
    const char* format;
    const char* tip;
};

// Appends knobs of face type 1 from x0 on, one every step pixels, each with its label (of labelWidth) above it.
void kwxSkinAddKnobRow(std::vector<kwxXrcControl>& controls, const std::string& panel,
                       const std::vector<kwxSkinKnobRow>& rows, int x0, int step, int labelWidth);

// Labels of a face whose longest caption would shrink in its 14 px box: every label of the panel gets the given
// height (its middle kept), so that the face's captions share the font size the longest one fits at.
void kwxSkinSetLabelHeight(std::vector<kwxXrcControl>& controls, const std::string& panel, int height);
