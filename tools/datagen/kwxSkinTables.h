// What the generated skin holds, as tables: the skinned control families by type with their picture sizes,
// the fixed pictures, the panel backgrounds and the chain header's controls. Read by the generator's skin step
// (and its tests, through the files it writes).
#pragma once

#include "kwxSkinArt.h"
#include "kwxSkinXrc.h"

#include <string>
#include <vector>

struct kwxPushType {
    int type;
    int width, height;
    kwxSkinArt::Glyph glyph;
    const char* text;       // drawn instead of a glyph when not empty
    bool bCategory = false; // a module chooser category: light face, pictogram only
};

struct kwxFilmStripType {
    int type;
    int frameWidth, frameHeight, frames;
    const char* plate; // file name without ".png"
};

struct kwxPanelBackground {
    std::string file;
    int width, height;
    std::string caption;
    std::vector<kwxSkinArt::Label> labels;
};

const std::vector<kwxPushType>& kwxPushTypes();
const std::vector<kwxFilmStripType>& kwxFilmStripTypes();
// Knob types 1, 2, 3 and their face sizes.
const std::vector<std::pair<int, int>>& kwxKnobTypes();
const std::vector<kwxPanelBackground>& kwxPanelBackgrounds();
// Every panel, control and menu item of the XRC.
kwxXrcSkin kwxSkinDescription();
