// The module panels' share of the generated skin: each panel family describes its background, its XRC objects and
// their controls in a source of its own; the skin tables gather them in a fixed order.
#pragma once

#include "kwxSkinCanvas.h"
#include "kwxSkinTables.h"

#include <functional>
#include <string>
#include <vector>

// A picture a panel's controls show (a display's face), drawn by the family, written as PNG under skins/.
struct kwxPanelPicture {
    std::string file;
    int width, height;
    std::function<void(kwxSkinCanvas&)> draw;
};

struct kwxPanelSkin {
    std::vector<kwxPanelBackground> backgrounds;
    std::vector<kwxPanelPicture> pictures;
    std::vector<kwxXrcPanel> panels;
    std::vector<kwxXrcControl> controls;
};

using kwxPanelSkinBuilder = kwxPanelSkin (*)();

// Appends a family's pictures, objects and controls to another's (one source serving several panels).
void kwxAppendPanelSkin(kwxPanelSkin& all, const kwxPanelSkin& family);

// Every panel family's builder, in the order their pictures and objects are written.
const std::vector<kwxPanelSkinBuilder>& kwxPanelSkinBuilders();
