// The faces of the three-channel amplifier and the generic power amp: the amplifier's channel buttons and
// selector, its gain knobs (film strips under labels the panel captions), master, tone and output knobs; the
// power amp's drive and output knobs.
#include "kwxSkinPanelPieces.h"
#include "kwxSkinPanels.h"

#include <cmath>
#include <string>

namespace {

constexpr const char* kVarnok = "IDS_AMP_TOLVEKVARNOK_GUI";
constexpr const char* kPower = "IDS_POWER_01_GUI";

// A 48 px film strip level with the other knobs; its caption is a label above it, like theirs, whose text the
// panel sets per channel.
kwxXrcControl gainStrip(const std::string& id, int x, float fDefault, const std::string& tip)
{
    return {kVarnok, id, "kwxFilmStripControl", x, 46, 48, 48,
            {{"fMin", "0"}, {"fMax", "10"}, {"fValue", std::to_string(static_cast<int>(fDefault))},
             {"BITMAP_PATH", "skins"}, {"Type", "1"}, {"kwxToolTip", tip}, {"midiAware", "1"}}};
}

// The channel column: a lit button per channel with its name (the panel lights the selected channel's), and
// the selector with the three names where its pointer stops.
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
    constexpr int kChannelGroup = 1;
    for (const Row& row : rows) {
        skin.controls.push_back(kwxSkinLedButton(kVarnok, row.id, 36, row.y, row.tip, kChannelGroup, true));
        skin.controls.push_back(
            kwxSkinSideLabel(kVarnok, std::string(row.id) + "_LABEL", row.text, 58, row.y + 2, 50));
    }
    // Integer-locked over 0..2 the pointer stops at the travel's start, a third and two thirds: 7:30 (Clean),
    // 10:30 (Crunch) and 1:30 (Ultra). Each name sits on its stop's ray, clear of the knob's box.
    constexpr int kX = 150, kY = 54, kSize = 32;
    kwxXrcControl selector = kwxSkinKnob(kVarnok, "IDS_CHANNEL", 2, kX, kY, 0, 2, 1.5f, "Channel %.0f", "Channel");
    selector.properties.push_back({"INTEGER_LOCKED", "1"});
    skin.controls.push_back(selector);
    const double cx = kX + kSize / 2.0, cy = kY + kSize / 2.0, reach = 36.0, diagonal = reach / std::sqrt(2.0);
    struct Stop {
        const char* id;
        const char* text;
        double dx, dy;
        int width;
    };
    const Stop stops[] = {
        {"IDS_CHANNEL_CLEAN_LABEL", "CLEAN", -diagonal, diagonal, 48},
        {"IDS_CHANNEL_CRUNCH_LABEL", "CRUNCH", -diagonal, -diagonal, 56},
        {"IDS_CHANNEL_ULTRA_LABEL", "ULTRA", diagonal, -diagonal, 44},
    };
    for (const Stop& stop : stops) {
        const int x = static_cast<int>(std::lround(cx + stop.dx - stop.width / 2.0));
        const int y = static_cast<int>(std::lround(cy + stop.dy - 7.0));
        skin.controls.push_back(kwxSkinSideLabel(kVarnok, stop.id, stop.text, x, y, stop.width));
    }
}

kwxPanelSkin varnok()
{
    kwxPanelSkin skin;
    skin.backgrounds.push_back({"amp_tolvekVarnok_background.jpg", 750, 128, "Varnok", {}});
    skin.panels.push_back({kVarnok, 750, 128});
    addChannels(skin);
    // The knobs start at the module's reset values: the Crunch channel's.
    skin.controls.push_back(kwxSkinLabel(kVarnok, "IDS_FIRST_GAIN_LABEL", "GAIN", 232, 48, 28, 56));
    skin.controls.push_back(gainStrip("IDS_FIRST_GAIN", 232, 5, "Gain"));
    skin.controls.push_back(kwxSkinLabel(kVarnok, "IDS_SECOND_GAIN_LABEL", "VOLUME", 296, 48, 28, 56));
    skin.controls.push_back(gainStrip("IDS_SECOND_GAIN", 296, 9, "Volume"));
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
