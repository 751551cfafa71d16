// The module panels' part of the generated skin: each panel family describes its background, its XRC objects and
// their controls in a source of its own; the skin tables gather them in a fixed order.
#pragma once

#include "kwxSkinTables.h"

#include <vector>

struct kwxPanelSkin {
    std::vector<kwxPanelBackground> backgrounds;
    std::vector<kwxXrcPanel> panels;
    std::vector<kwxXrcControl> controls;
};

using kwxPanelSkinBuilder = kwxPanelSkin (*)();

// Every panel family's builder, in the order their pictures and objects are written.
const std::vector<kwxPanelSkinBuilder>& kwxPanelSkinBuilders();
