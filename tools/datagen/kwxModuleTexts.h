// The display name, category text and a short description of every catalogue module, in our own words:
// the guide's fallback sections and the skin's module description files read them. Generator only.
#pragma once

#include <string>
#include <vector>

struct kwxModuleText {
    std::string catalogueName;
    std::string displayName;
    std::string description;
};

// The catalogue's names in catalogue order with their texts; a name the table does not know gets its
// catalogue name as display name and a plain description. With docsFolder, a module whose section
// docs/modules/<catalogue name>.md exists takes that section's heading as its display name, so the chooser
// and the guide name it alike.
std::vector<kwxModuleText> kwxCatalogueModuleTexts(const std::string& docsFolder = "");
// The category's name as the rack's module chooser shows it.
std::string kwxCategoryText(int category);
