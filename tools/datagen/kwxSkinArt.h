// The skin's pictures drawn in code: knobs, sliders, film strips, meters, buttons, panels, boxes, icons,
// logos and the splash, in one dark-panel look. Each function draws onto a fresh canvas of the given size.
// Used by the generator's skin step.
#pragma once

#include "kwxSkinCanvas.h"

#include <string>
#include <utility>
#include <vector>

namespace kwxSkinArt {

constexpr kwxRgb kPanel{0.13, 0.13, 0.15};
constexpr kwxRgb kLabel{0.88, 0.87, 0.82};
constexpr kwxRgb kAccent{0.96, 0.63, 0.18};
constexpr kwxRgb kGreen{0.25, 0.92, 0.35};
constexpr kwxRgb kRed{0.95, 0.22, 0.16};
// The graph's face colour: its markers are drawn on it, as JPEG has no alpha.
constexpr kwxRgb kGraphFace{215.0 / 255.0, 215.0 / 255.0, 210.0 / 255.0};

// Knob angles: 225 degrees at the minimum to -45 at the maximum, counter-clockwise from the right, y up.
double knobAngle(double position);

void knobBack(kwxSkinCanvas& canvas);
// Twice the face size, drawn at the minimum (pointer at 225 degrees).
void knobRotor(kwxSkinCanvas& canvas);
void knobOverlay(kwxSkinCanvas& canvas);
void knobShadow(kwxSkinCanvas& canvas);
void knobHandle(kwxSkinCanvas& canvas, bool bLit);

// The slider's handle at the minimum (bottom picture) or at the maximum (top picture).
void slider(kwxSkinCanvas& canvas, bool bHorizontal, bool bLit);

// Frames stacked from the top; frame 0 shows the minimum.
void filmStrip(kwxSkinCanvas& canvas, int frameWidth, int frameHeight, int frames);
void filmPlate(kwxSkinCanvas& canvas);

// A green-to-red meter, lit or dark; a round lamp, lit or dark.
void meter(kwxSkinCanvas& canvas, bool bVertical, bool bLit);
void lamp(kwxSkinCanvas& canvas, bool bLit);

enum class Glyph { None, Led, Wrench, MonoStereo, Normalise, Load, Save, Up, Root, Plus, Import, Export, Delete,
                   New, Disk, Clear, Help, About, Options,
                   // The module chooser's categories.
                   Pedal, Amp, Tube, TwinTube, Speaker, Wave, Fork };
// A button face: a glyph, or text when the glyph is None; on looks pressed and lit.
void button(kwxSkinCanvas& canvas, bool bOn, Glyph glyph, const std::string& text = "");
// A module chooser category button: a light face like the list below it, a dark pictogram and no text (the
// chooser prints the category's name under the button); on looks pressed, with an amber rim.
void categoryButton(kwxSkinCanvas& canvas, bool bOn, Glyph glyph);
// The perspective set: a cap seen from the front, and the strip of body views.
void perspectiveCap(kwxSkinCanvas& canvas, bool bOn, Glyph glyph);
void perspectiveShapeStrip(kwxSkinCanvas& canvas, int side, int views);

void textDisplay(kwxSkinCanvas& canvas, bool bHighlight);
void dropDownOverlay(kwxSkinCanvas& canvas);
void dropDownIcon(kwxSkinCanvas& canvas, int direction); // 0 list, -1 previous, +1 next
void graphHighlight(kwxSkinCanvas& canvas);
void graphCircle(kwxSkinCanvas& canvas);

struct Label {
    double x, y;
    std::string text;
};
// A module panel's background: brushed dark metal, a caption at the left, labels where the controls sit.
void panelBackground(kwxSkinCanvas& canvas, const std::string& caption, const std::vector<Label>& labels);
void emptySlot(kwxSkinCanvas& canvas, bool bFirst);
void moduleMarks(kwxSkinCanvas& canvas, bool bDelete); // deletemodule.png and move_here.png

// Light, with a dark band of this height (picture pixels, twice the box's) along the bottom for the buttons.
constexpr int kMessageBandHeight = 80;
void messageBackground(kwxSkinCanvas& canvas);
void messageIcon(kwxSkinCanvas& canvas, char kind); // '!' exclamation, 'x' error, '?' question
void fileIcon(kwxSkinCanvas& canvas, int kind);      // 0 folder, 1 file, 2 filtered file

void moduleLogo(kwxSkinCanvas& canvas, const std::string& displayName, int category);
void splash(kwxSkinCanvas& canvas);
void programIcon(kwxSkinCanvas& canvas);

} // namespace kwxSkinArt
