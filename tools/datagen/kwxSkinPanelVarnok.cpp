// The faces of the three-channel amplifier and the generic power amp: the amplifier's channel buttons and
// selector, its gain knobs (film strips captioned by the panel), master, tone and output knobs; the power amp's
// drive and output knobs.
#include "kwxSkinPanelParts.h"
#include "kwxSkinPanels.h"

#include <string>

namespace {

constexpr const char* kVarnok = "IDS_AMP_TOLVEKVARNOK_GUI";
constexpr const char* kPower = "IDS_POWER_01_GUI";

// An 18 x 18 lit push button that springs back: the panel never lights it, the selector shows the channel.
kwxXrcControl momentaryButton(const std::string& id, int x, int y, const std::string& tip)
{
    return {kVarnok, id, "kwxPushButton", x, y, 18, 18,
            {{"BITMAP_PATH", "skins"}, {"Type", "210"}, {"kwxToolTip", tip}, {"STICKY", "0"}, {"midiAware", "1"}}};
}

// A 48 px film strip whose caption the panel writes: the caption takes the face's top rows and the knob sits
// below them, level with the other knobs at y 46.
kwxXrcControl gainStrip(const std::string& id, int x, float fDefault, const std::string& caption,
                        const std::string& tip)
{
    constexpr int kCaptionRows = 9, kKnobOffset = 8;
    return {kVarnok, id, "kwxFilmStripControl", x, 46 - kKnobOffset, 48, 48,
            {{"fMin", "0"}, {"fMax", "10"}, {"fValue", std::to_string(static_cast<int>(fDefault))},
             {"BITMAP_PATH", "skins"}, {"Type", "1"}, {"kwxToolTip", tip}, {"midiAware", "1"},
             {"fg", "#E0DED2"}, {"Label", caption}, {"LabelSize", std::to_string(kCaptionRows)}, {"LabelAtTop", "1"},
             {"INTERNAL_Y_OFFSET", std::to_string(kKnobOffset)}}};
}

// The channel column: a button per channel with its name, and the selector with the three names around it.
void addChannels(kwxPanelSkin& skin)
{
    struct Row {
        const char* id;
        const char* text;
        int y;
        const char* tip;
    };
    const Row rows[] = {
        {"IDC_SELECT_ULTRA", "ULTRA", 30, "Ultra channel"},
        {"IDC_SELECT_CRUNCH", "CRUNCH", 56, "Crunch channel"},
        {"IDC_SELECT_CLEAN", "CLEAN", 82, "Clean channel"},
    };
    for (const Row& row : rows) {
        skin.controls.push_back(momentaryButton(row.id, 36, row.y, row.tip));
        skin.controls.push_back(kwxSkinSideLabel(kVarnok, std::string(row.id) + "_LABEL", row.text, 58, row.y + 2, 50));
    }
    // Position 0 (Clean) is the knob's lower left, 1 (Crunch) its top, 2 (Ultra) its lower right.
    kwxXrcControl selector = kwxSkinKnob(kVarnok, "IDS_CHANNEL", 2, 150, 54, 0, 2, 1.5f, "Channel %.0f", "Channel");
    selector.properties.push_back({"INTEGER_LOCKED", "1"});
    skin.controls.push_back(selector);
    skin.controls.push_back(kwxSkinLabel(kVarnok, "IDS_CHANNEL_CRUNCH_LABEL", "CRUNCH", 150, 32, 36, 56));
    skin.controls.push_back(kwxSkinSideLabel(kVarnok, "IDS_CHANNEL_CLEAN_LABEL", "CLEAN", 112, 88, 36));
    skin.controls.push_back(kwxSkinSideLabel(kVarnok, "IDS_CHANNEL_ULTRA_LABEL", "ULTRA", 184, 88, 36));
}

kwxPanelSkin varnok()
{
    kwxPanelSkin skin;
    skin.backgrounds.push_back({"amp_tolvekVarnok_background.jpg", 750, 128, "Varnok", {}});
    skin.panels.push_back({kVarnok, 750, 128});
    addChannels(skin);
    // The knobs start at the module's reset values: the Crunch channel's.
    skin.controls.push_back(gainStrip("IDS_FIRST_GAIN", 232, 5, "GAIN", "Gain"));
    skin.controls.push_back(gainStrip("IDS_SECOND_GAIN", 296, 9, "VOLUME", "Volume"));
    struct Row {
        const char* id;
        const char* text;
        int x;
        float fMin, fMax, fDefault;
        const char* format;
        const char* tip;
    };
    const Row rows[] = {
        {"IDS_MASTER", "MASTER", 360, 0, 10, 5, "%.1f", "Master volume"},
        {"IDS_BASS", "BASS", 424, 0, 10, 5, "%.1f", "Bass"},
        {"IDS_MID", "MID", 488, 0, 10, 5, "%.1f", "Middle"},
        {"IDS_TREBLE", "TREBLE", 552, 0, 10, 5, "%.1f", "Treble"},
        {"IDS_OUTPUT_ADJUST", "OUTPUT", 616, -32, 32, 0, "%.1f dB", "Output level"},
    };
    for (const Row& row : rows) {
        skin.controls.push_back(kwxSkinLabel(kVarnok, std::string(row.id) + "_LABEL", row.text, row.x, 48, 28, 56));
        skin.controls.push_back(
            kwxSkinKnob(kVarnok, row.id, 1, row.x, 46, row.fMin, row.fMax, row.fDefault, row.format, row.tip));
    }
    return skin;
}

// A knob of face type 3 (64 px) below a label row.
kwxXrcControl bigKnob(const std::string& id, int x, float fMin, float fMax, float fDefault, const std::string& format,
                      const std::string& tip)
{
    kwxXrcControl knob = kwxSkinKnob(kPower, id, 3, x, 46, fMin, fMax, fDefault, format, tip);
    knob.width = knob.height = 64;
    return knob;
}

kwxPanelSkin power()
{
    kwxPanelSkin skin;
    skin.backgrounds.push_back({"power_01_background.jpg", 750, 128, "Power amp", {}});
    skin.panels.push_back({kPower, 750, 128});
    skin.controls.push_back(kwxSkinLabel(kPower, "IDS_DRIVE_LABEL", "DRIVE", 80, 64, 28));
    skin.controls.push_back(bigKnob("IDS_DRIVE", 80, 0, 10, 3, "%.1f", "Power amp drive"));
    skin.controls.push_back(kwxSkinLabel(kPower, "IDS_OUTPUT_ADJUST_LABEL", "OUTPUT", 180, 64, 28));
    skin.controls.push_back(bigKnob("IDS_OUTPUT_ADJUST", 180, -32, 32, 0, "%.1f dB", "Output level"));
    return skin;
}

} // namespace

kwxPanelSkin kwxSkinPanelVarnok()
{
    kwxPanelSkin skin = varnok();
    kwxAppendPanelSkin(skin, power());
    return skin;
}
