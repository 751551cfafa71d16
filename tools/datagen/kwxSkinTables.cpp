/*
 * Holds the tables that tie the skin's pictures to the controls that show them, and builds the XRC
 * description from them. The picture writers loop over the type tables to name and size their
 * files, while the header's buttons take their box from the same push button rows, so picture and
 * control agree. Backgrounds, panels and controls of the panel families are gathered through
 * kwxPanelSkinBuilders and follow the header's own. The tables are function-local statics, built
 * on the first call and shared by reference afterwards. Captions are linked to their buttons last,
 * when the list of controls is complete.
 */
#include "kwxSkinTables.h"
#include "kwxSkinPanels.h"

#include <stdexcept>

using kwxSkinArt::Glyph;

// The type is the key of a row and must be unique, since pushType returns the first match. The
// header's buttons read their size here, but the panel families repeat it: the equaliser's reset
// button passes 22 x 20 for type 205 itself, so a new size here must be carried over there.
const std::vector<kwxPushType>& kwxPushTypes()
{
    static const std::vector<kwxPushType> types = {
        // The module panels' standard buttons.
        {84, 18, 18, Glyph::Led, ""},         // enable
        {85, 18, 18, Glyph::Wrench, ""},      // tweak
        {80, 18, 18, Glyph::MonoStereo, ""},  // mono / stereo
        {95, 18, 18, Glyph::Normalise, ""},   // normalize input
        {81, 18, 18, Glyph::Load, ""},        // load module preset
        {82, 18, 18, Glyph::Save, ""},        // save module preset
        {192, 132, 40, Glyph::None, "+ Insert module"},
        // The file selector.
        {300, 24, 24, Glyph::Up, ""},
        {301, 24, 24, Glyph::Root, ""},
        // The module chooser's categories, by their image numbers: pictograms, the chooser prints the names.
        {8, 64, 64, Glyph::Tube, "", true},      // preamps
        {9, 64, 64, Glyph::TwinTube, "", true},  // power amps
        {10, 64, 64, Glyph::Speaker, "", true},  // speakers
        {11, 64, 64, Glyph::Pedal, "", true},    // stomp boxes
        {12, 64, 64, Glyph::Wave, "", true},     // effects
        {13, 64, 64, Glyph::Fork, "", true},     // tools
        {14, 64, 64, Glyph::Amp, "", true},      // amps
        // The chain header: options (real-time and mix-down engines), actions and switches.
        {88, 56, 20, Glyph::None, "Options"},
        {96, 56, 20, Glyph::None, "Options HQ"},
        {200, 22, 20, Glyph::Import, ""},
        {201, 22, 20, Glyph::Export, ""},
        {202, 22, 20, Glyph::Delete, ""},
        {203, 22, 20, Glyph::New, ""},
        {204, 22, 20, Glyph::Disk, ""},
        {205, 22, 20, Glyph::Clear, ""},
        {206, 22, 20, Glyph::Help, ""},
        {207, 22, 20, Glyph::About, ""},
        {210, 18, 18, Glyph::Led, ""}, // normalise switches
        // The reverb's character filters and the cabinet's external impulse.
        {230, 84, 20, Glyph::None, "Character 1"},
        {231, 84, 20, Glyph::None, "Character 2"},
        {232, 84, 20, Glyph::None, "Character 3"},
        {233, 56, 20, Glyph::None, "Load"},
    };
    return types;
}

// Each row gives the type, the size of one frame, the number of frames and the plate's file name
// without folder or extension. A control's box has to match the frame, as the Varnok gain strips
// do with 48 x 48 for type 1.
const std::vector<kwxFilmStripType>& kwxFilmStripTypes()
{
    static const std::vector<kwxFilmStripType> types = {
        {1, 48, 48, 64, "filmstrip_1_b"},   {2, 64, 64, 64, "filmstrip_2_b"},
        {21, 48, 48, 64, "filmstrip_2x_b"}, {22, 48, 48, 64, "filmstrip_2x_b"},
        {30, 64, 80, 64, "filmstrip_30_b"}, {34, 32, 32, 64, "filmstrip_34_b"},
    };
    return types;
}

// Pairs of type and face size in pixels. Controls set their box themselves, so a changed face must
// be followed there: levelKnob uses 48 for type 1, and the large knobs of type 3 are set to 64 by
// their panels.
const std::vector<std::pair<int, int>>& kwxKnobTypes()
{
    static const std::vector<std::pair<int, int>> types = {{1, 48}, {2, 32}, {3, 64}};
    return types;
}

namespace {

constexpr const char* kHeader = "IDS_CHAINHEADERPANEL";

// Searches the rows in order and returns a reference into the static table, which stays valid for
// the rest of the run.
const kwxPushType& pushType(int type)
{
    for (const kwxPushType& row : kwxPushTypes())
        if (row.type == type)
            return row;
    // An unlisted type stops the generator here instead of yielding a button that has no picture.
    throw std::logic_error("no push button type " + std::to_string(type));
}

// Takes width and height from the type's row, so callers give just a position: type 88 yields a
// box of 56 x 20.
kwxXrcControl pushButton(const std::string& id, int type, int x, int y, const std::string& tip, bool bSticky)
{
    const kwxPushType& row = pushType(type);
    kwxXrcControl control{kHeader, id, "kwxPushButton", x, y, row.width, row.height,
                          {{"BITMAP_PATH", "skins"}, {"Type", std::to_string(type)}, {"kwxToolTip", tip}}};
    // Written either way: a button without the property toggles, and the header's action buttons are momentary
    // (a press lights them until it ends).
    control.properties.push_back({"STICKY", bSticky ? "1" : "0"});
    return control;
}

// The label positions in the header background depend on this box. A knob at x 20 is 48 wide and
// has its centre at 44, where INPUT is printed; the output knob at 640 has its centre at 664,
// under OUTPUT.
kwxXrcControl levelKnob(const std::string& id, int x, const std::string& tip)
{
    return {kHeader, id, "kwxKnob", x, 40, 48, 48,
            {{"fMin", "-32"}, {"fMax", "32"}, {"fValue", "0"}, {"BITMAP_PATH", "skins"}, {"Type", "1"},
             {"ValuePrintf", "%.1f dB"}, {"kwxToolTip", tip}, {"midiAware", "1"}}};
}

// The meters stand right of their labels ("IN", "GAIN", "OUT"), between the input's normalise button and the
// program list.
constexpr int kMeterX = 128;

// The box is the 120 x 8 of the type 2 pictures and ends at x 248, short of the program list at
// 256. Meters at y 44, 60 and 76 have their middle at 48, 64 and 80, the heights of their printed
// labels. The start value equals the minimum, so a meter begins empty.
kwxXrcControl levelMeter(const std::string& id, int y, const std::string& tip)
{
    return {kHeader, id, "kwxSimpleProgress", kMeterX, y, 120, 8,
            {{"fMin", "-60"}, {"fMax", "6"}, {"fValue", "-60"}, {"BITMAP_PATH", "skins"}, {"Type", "2"},
             {"kwxToolTip", tip}}};
}

// The list covers y 28 to 48 and leaves 6 px above the row of action buttons at 54.
kwxXrcControl dropDown(const std::string& id, int x, int width, const std::string& tip)
{
    return {kHeader, id, "kwxDropDown", x, 28, width, 20,
            {{"BITMAP_PATH", "skins"}, {"Type", "1"}, {"kwxToolTip", tip}, {"Editable", "1"}, {"fg", "#E8E4DA"}}};
}

} // namespace

// Returns the header's background first, then those of the families in builder order.
const std::vector<kwxPanelBackground>& kwxPanelBackgrounds()
{
    static const std::vector<kwxPanelBackground> rows = {
        // Each knob named once, above it; each meter named at its left; "LIMIT" left of its lamp, under the meters.
        {"chainHeader_background.jpg", 750, 128, "Kestrune Nimbse",
         {{44, 32, "INPUT"}, {664, 32, "OUTPUT"}, {188, 34, "LEVELS"}, {112, 48, "IN"}, {110, 64, "GAIN"},
          {112, 80, "OUT"}, {214, 98, "LIMIT"}, {341, 18, "PROGRAM"}, {515, 18, "BANK"}}},
    };
    // The lambda runs once, on the first call, so the builders aren't run again for later calls.
    // It reads the rows above, which must therefore be initialised before it.
    static const std::vector<kwxPanelBackground> all = [] {
        std::vector<kwxPanelBackground> list = rows;
        for (kwxPanelSkinBuilder build : kwxPanelSkinBuilders())
            for (const kwxPanelBackground& background : build().backgrounds)
                list.push_back(background);
        return list;
    }();
    return all;
}

namespace {
// A label named after a push button of its panel ("IDS_BRIGHT_LABEL" beside "IDS_BRIGHT") is that button's
// caption: a click on it presses the button, and it dims with it.
void captionButtons(std::vector<kwxXrcControl>& controls)
{
    const std::string suffix = "_LABEL";
    for (kwxXrcControl& label : controls) {
        // The length test must come first: the sizes are unsigned, so for a shorter id the
        // subtraction would wrap and compare would throw. It also drops an id that is nothing but
        // the suffix, which would leave no button name.
        if (label.className != "kwxStaticText" || label.id.size() <= suffix.size() ||
            label.id.compare(label.id.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // IDS_SILENCE_LABEL has 17 characters; without the 6 of the suffix IDS_SILENCE is left.
        const std::string button = label.id.substr(0, label.id.size() - suffix.size());
        // The panel has to match because ids repeat between panels, as IDS_OUTPUT_ADJUST does on
        // the Varnok and the power amp. The class has to match because knobs and strips have such
        // labels too: IDS_FIRST_GAIN is a film strip, so its label stays a plain one.
        for (const kwxXrcControl& other : controls)
            if (other.panel == label.panel && other.id == button && other.className == "kwxPushButton") {
                // This grows the label's own properties, not the list of controls, so both loops
                // stay valid.
                label.properties.push_back({"CaptionFor", button});
                break;
            }
    }
}
} // namespace

kwxXrcSkin kwxSkinDescription()
{
    kwxXrcSkin skin;
    skin.panels = {{"IDS_EMPTYPANEL", 750, 64}, {kHeader, 750, 128}};
    // The action buttons are 22 px wide and stand 26 px apart, from 256 for programs and from 440
    // for banks. Both rows use the same types, since the type just selects the picture; the id
    // tells the buttons apart.
    skin.controls = {
        levelKnob("IDS_INPUT_LEVEL", 20, "Input level"),
        pushButton("IDS_NORMALIZE_INPUT", 210, 74, 55, "Normalize the input level", true),
        levelMeter("IDS_PROGRESS_DAC", 44, "Level at the input"),
        levelMeter("IDS_PROGRESS_INPUT", 60, "Level after the input gain"),
        levelMeter("IDS_PROGRESS_OUTPUT", 76, "Output level"),
        {kHeader, "IDS_LIMIT_LAMP", "kwxSimpleProgress", 236, 92, 12, 12,
         {{"fMin", "0"}, {"fMax", "1"}, {"fValue", "0"}, {"BITMAP_PATH", "skins"}, {"Type", "3"},
          {"kwxToolTip", "Output limiter"}}},
        dropDown("IDS_DROPDOWN_PROGRAMS", 256, 170, "Programs of the bank"),
        pushButton("IDS_IMPORT_PROGRAM", 200, 256, 54, "Import a program", false),
        pushButton("IDS_EXPORT_PROGRAM", 201, 282, 54, "Export the program", false),
        pushButton("IDS_DELETE_PROGRAM", 202, 308, 54, "Delete the program", false),
        pushButton("IDS_NEW_PROGRAM", 203, 334, 54, "New program", false),
        pushButton("IDS_SAVE_PROGRAM", 204, 360, 54, "Save the program", false),
        dropDown("IDS_DROPDOWN_BANKS", 440, 150, "Banks"),
        pushButton("IDS_IMPORT_BANK", 200, 440, 54, "Import a bank", false),
        pushButton("IDS_EXPORT_BANK", 201, 466, 54, "Export the bank", false),
        pushButton("IDS_DELETE_BANK", 202, 492, 54, "Delete the bank", false),
        pushButton("IDS_NEW_BANK", 203, 518, 54, "New bank", false),
        pushButton("IDS_SAVE_BANK", 204, 544, 54, "Save the bank", false),
        pushButton("IDS_CLEAR_PRESET", 205, 256, 90, "Clear the rack", false),
        pushButton("IDS_OPTIONS", 88, 440, 90, "Program options", false),
        pushButton("IDS_HELP_FILE", 206, 502, 90, "Open the user guide", false),
        pushButton("IDS_ABOUT", 207, 528, 90, "About", false),
        pushButton("IDS_NORMALIZE_OUTPUT", 210, 616, 55, "Normalize the output level", true),
        levelKnob("IDS_OUTPUT_LEVEL", 640, "Output level"),
    };
    // Each family is built once and kept in a local, so that its panels and controls come from the
    // same description. Its backgrounds and pictures aren't needed here; writePanelsAndBoxes
    // writes them.
    for (kwxPanelSkinBuilder build : kwxPanelSkinBuilders()) {
        const kwxPanelSkin family = build();
        skin.panels.insert(skin.panels.end(), family.panels.begin(), family.panels.end());
        skin.controls.insert(skin.controls.end(), family.controls.begin(), family.controls.end());
    }
    // Must follow the loop: the header has no static text of its own, so an earlier call would
    // find no label to link.
    captionButtons(skin.controls);
    skin.menuName = "IDS_POPUP_ON_MODULE_FACE";
    skin.menu = {
        {"IDS_REPLACE_MODULE", "Replace module...", false},
        {"IDS_INSERT_MODULE_BEFORE", "Insert module before...", false},
        {"IDS_INSERT_MODULE_AFTER", "Insert module after...", false},
        {"IDS_INSERT_MODULE_LAST", "Insert module last...", false},
        {"", "", false},
        {"IDS_DELETE_MODULE", "Delete module", false},
        {"IDS_DELETE_ALL_MODULES", "Delete all modules", false},
        {"", "", false},
        {"IDS_RESET", "Reset module", false},
        {"IDS_LOAD_PRESET", "Load module parameters...", false},
        {"IDS_SAVE_PRESET", "Save module parameters...", false},
        {"", "", false},
        {"IDS_FORCE_MONO", "Force mono", true},
        {"IDS_FORCE_STEREO", "Force stereo", true},
        {"", "", false},
        {"IDS_TWEAK", "Tweak...", false},
    };
    return skin;
}
