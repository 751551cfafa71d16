/*
 * Pairs the catalogue's modules with a display name and a description. kwxCatalogueModuleTexts
 * loads the core records, looks their names up in a fixed table and falls back on the catalogue
 * name and a sentence built with kwxCategoryText. A heading found in the module's guide section
 * then replaces the display name but leaves the description alone. The result keeps the order in
 * which the catalogue was loaded.
 */
#include "kwxModuleTexts.h"

#include "kwxModuleCatalogue.h"
#include "kwxNimbseCatalogue.h"

#include <fstream>
#include <map>

namespace {

// Bare pointers are enough here, since the rows point at string literals, which live as long as
// the program.
struct Row {
    const char* displayName;
    const char* description;
};

const std::map<std::string, Row>& textTable()
{
    // Built on the first call and kept. Keys must equal the catalogue name exactly, case included,
    // or the module silently gets the fallback text.
    static const std::map<std::string, Row> table = {
        {"fx_gr8", {"Graphic equaliser", "Eight bands of boost and cut to shape the whole rig's tone."}},
        {"reverb_2", {"Reverb", "A room-like reverb that places the guitar in a space."}},
        {"amp_tolvekEmberlin",
         {"Emberlin amplifier", "A two-channel tube amplifier with spring reverb: sparkling clean, warm lead."}},
        {"amp_tolvekVarnok", {"Varnok amplifier", "A high-gain tube amplifier for tight rhythm and singing leads."}},
        {"pre_tolvekEmberlin", {"Emberlin preamp", "The preamp stages of the Emberlin amplifier on their own."}},
        {"power_tolvekEmberlin", {"Emberlin power amp", "The power stage of the Emberlin amplifier on its own."}},
        {"power_01", {"Power amp", "A push-pull tube power stage with sag, presence and depth."}},
        {"convolver", {"Cabinet", "A speaker cabinet and microphone, played from an impulse response."}},
        {"ped_screamer", {"Overdrive", "A mid-focused overdrive pedal to push an amplifier into breakup."}},
        {"compressor_simple", {"Compressor", "Evens out the picking dynamics and adds sustain."}},
        {"chorus", {"Chorus", "A shimmering, widening chorus for clean and crunch sounds."}},
        {"wah", {"Wah", "A foot-controlled band-pass sweep, from heel-down bass to toe-down squeal."}},
        {"fx_03", {"Phaser", "A swirling phase shifter."}},
        {"delay2", {"Delay", "Echoes in time with the playing, from slap-back to long repeats."}},
        {"utl_tuner", {"Tuner", "Shows the pitch of the string being played."}},
        {"utl_levels", {"Levels", "Meters and trims for input and output levels."}},
    };
    return table;
}

// The text of the first "## " line of a module's section, or empty.
std::string sectionHeading(const std::string& path)
{
    // A section that does not exist needs no check of its own: the first getline fails and the
    // result is empty.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // getline strips the line feed only, so a file with CRLF endings would otherwise leave a
        // carriage return in the name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Searching backwards from position 0 tests the start of the line alone. "### Wah" does
        // not match, as its third character is not a space.
        if (line.rfind("## ", 0) == 0) {
            // "##   Wah" yields "Wah". A heading of nothing but spaces ends the search with an
            // empty result, which keeps the table's name.
            const std::size_t begin = line.find_first_not_of(' ', 3);
            return begin == std::string::npos ? "" : line.substr(begin);
        }
    }
    return "";
}

} // namespace

std::vector<kwxModuleText> kwxCatalogueModuleTexts(const std::string& docsFolder)
{
    std::vector<MODULE_CORE_INFO*> cores;
    kwxLoadNimbseCatalogue(cores);
    std::vector<kwxModuleText> texts;
    for (MODULE_CORE_INFO* core : cores) {
        const std::string name(core->name.utf8_str());
        const auto row = textTable().find(name);
        if (row != textTable().end())
            texts.push_back({name, row->second.displayName, row->second.description});
        else
            texts.push_back({name, name, "A module of the " + kwxCategoryText(core->category) + " category."});
        if (!docsFolder.empty()) {
            const std::string heading = sectionHeading(docsFolder + "/modules/" + name + ".md");
            if (!heading.empty())
                texts.back().displayName = heading;
        }
        // The records are released here, one per turn, so name and category must be read before
        // this line.
        delete core;
    }
    return texts;
}

std::string kwxCategoryText(int category)
{
    switch (category) {
    case KWX_CATEGORY_EFFECTS:
        return "Effects";
    case KWX_CATEGORY_SPEAKERS:
        return "Speakers";
    case KWX_CATEGORY_AMPS:
        return "Amplifiers";
    case KWX_CATEGORY_PREAMPS:
        return "Preamps";
    case KWX_CATEGORY_POWERAMPS:
        return "Power amps";
    case KWX_CATEGORY_STOMP_BOXES:
        return "Stomp boxes";
    case KWX_CATEGORY_TOOLS:
        return "Tools";
    // An unknown category still gives a readable fallback: "A module of the Other category."
    default:
        return "Other";
    }
}
