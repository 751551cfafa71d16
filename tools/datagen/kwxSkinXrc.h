// The skin description skins/KestruneOrtus.xrc written from a table: panels, their controls (object, child
// id, class, position, size, properties) and the module face menu. Used by the generator's skin step.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct kwxXrcControl {
    std::string panel;     // the XRC object the control belongs to
    std::string id;        // its XRC name
    std::string className;
    int x, y, width, height;
    std::vector<std::pair<std::string, std::string>> properties; // in the order the class's handler reads them
};

struct kwxXrcPanel {
    std::string name;
    int width, height;
};

struct kwxXrcMenuItem {
    std::string id; // empty: a separator
    std::string label;
    bool bCheckable;
};

struct kwxXrcSkin {
    std::vector<kwxXrcPanel> panels;
    std::vector<kwxXrcControl> controls;
    std::string menuName;
    std::vector<kwxXrcMenuItem> menu;
};

std::string kwxWriteXrc(const kwxXrcSkin& skin);
std::string kwxEscapeXml(const std::string& text);
