// The faces of the delays and the level tool: the delay time knob, the tap levels and the tap button; the level
// knob, two horizontal meters and the learn button.
#include "kwxSkinPanelPieces.h"
#include "kwxSkinPanels.h"

#include <string>

namespace {

// One panel gets two pictures of the same size, so the single set of controls below has to sit
// well on either of them. The middle line of the row is y 70: the 48 px knobs reach it from 46 (46
// + 24) and the 18 px tap button from 61 (61 + 9).
kwxPanelSkin delays()
{
    constexpr const char* kPanel = "IDS_DELAY_GUI";
    kwxPanelSkin skin;
    skin.backgrounds.push_back({"delay_background.jpg", 750, 128, "DELAY", {}});
    skin.backgrounds.push_back({"delay2_background.jpg", 750, 128, "DELAY", {}});
    skin.panels.push_back({kPanel, 750, 128});
    skin.controls.push_back(kwxSkinLabel(kPanel, "IDS_DELAY_LABEL", "TIME", 40, 64, 24, 60));
    skin.controls.push_back(kwxSkinKnob(kPanel, "IDS_DELAY", 3, 40, 40, 1, 1000, 300, "%.0f ms", "Delay time"));
    // There is no minimum among the fields because the loop passes 0 for all rows; a knob that
    // starts elsewhere needs a new field here.
    struct Row {
        const char* id;
        const char* label; // the XRC name of the label: taps 2 and 3 carry the names the two-tap face removes
        const char* text;
        float fMax, fDefault;
        const char* format;
        const char* tip;
    };
    // The defaults of the taps fall by a factor of four: 10, 2.5, 0.625 and 0.156 (0.15625 cut to
    // three decimals). Taps 2 and 3 therefore use "%.3f", as two decimals would round their reset
    // values in the value tip.
    const Row rows[] = {
        {"IDS_TAP_DIRECT", "IDS_TAP_DIRECT_LABEL", "DIRECT", 10, 10, "%.2f", "Level of the direct tap"},
        {"IDS_TAP1", "IDS_TAP1_LABEL", "TAP 1", 10, 2.5f, "%.2f", "Level of tap 1"},
        {"IDS_TAP2", "ID_KWXSTATICTEXT3", "TAP 2", 10, 0.625f, "%.3f", "Level of tap 2"},
        {"IDS_TAP3", "ID_KWXSTATICTEXT4", "TAP 3", 10, 0.156f, "%.3f", "Level of tap 3"},
        {"IDS_FEEDBACK", "IDS_FEEDBACK_LABEL", "FEEDBACK", 10, 3, "%.2f", "Feedback"},
        {"IDS_MIX", "IDS_MIX_LABEL", "MIX", 100, 25, "%.0f %%", "Share of the delayed sound"},
        {"IDS_DEPTH", "IDS_DEPTH_LABEL", "DEPTH", 10, 1.5f, "%.2f", "Modulation depth"},
    };
    int x = 124;
    for (const Row& row : rows) {
        skin.controls.push_back(kwxSkinLabel(kPanel, row.label, row.text, x, 48, 28, 60));
        skin.controls.push_back(kwxSkinKnob(kPanel, row.id, 1, x, 46, 0, row.fMax, row.fDefault, row.format, row.tip));
        // A step of 66 leaves 6 px between the 60 px labels. Seven knobs start at 124, 190 and so
        // on to 520, and the last ends at 568, left of the tap button at 600.
        x += 66;
    }
    skin.controls.push_back(kwxSkinLabel(kPanel, "IDS_TAP_LABEL", "TAP", 600, 18, 28, 60));
    kwxXrcControl tap = kwxSkinLedButton(kPanel, "IDS_TAP", 600, 61, "Tap the tempo twice", 0, true);
    // kwxSkinLedButton sets STICKY to "1" for whatever it makes, so the property is rewritten in
    // place, through a reference, before the button is copied into the skin.
    for (auto& [name, value] : tap.properties)
        if (name == "STICKY")
            value = std::string(1, '0'); // springs back: a tap, not a switch
    skin.controls.push_back(tap);
    return skin;
}

// This face is half as high as the delay's, and its knob, learn button and their labels share the
// middle line y 32: 8 + 24, 23 + 9 and 25 + 7.
kwxPanelSkin levels()
{
    constexpr const char* kPanel = "IDS_UTL_LEVELS_GUI";
    kwxPanelSkin skin;
    skin.backgrounds.push_back({"utl_levels_background.jpg", 750, 64, "LEVELS", {}});
    skin.panels.push_back({kPanel, 750, 64});
    skin.controls.push_back(kwxSkinSideLabel(kPanel, "IDS_LEVEL_ADJUST_LABEL", "LEVEL", 40, 25, 56));
    skin.controls.push_back(
        kwxSkinKnob(kPanel, "IDS_LEVEL_ADJUST", 1, 100, 8, -32, 32, 0, "%.1f dB", "Output level"));
    // Both meters differ only in id, height on the face and tip. The value starts at the minimum
    // of -60, so a meter shows no level until it is given one.
    auto meter = [&](const char* id, int y, const char* tip) {
        return kwxXrcControl{kPanel, id, "kwxSimpleProgress", 250, y, 120, 8,
                             {{"fMin", "-60"}, {"fMax", "6"}, {"fValue", "-60"}, {"BITMAP_PATH", "skins"},
                              {"Type", "2"}, {"kwxToolTip", tip}}};
    };
    // A 14 px label and an 8 px meter share a middle when the label starts 3 px higher: 17 + 7 and
    // 20 + 4 are both 24, and 33 and 36 both give 40.
    skin.controls.push_back(kwxSkinSideLabel(kPanel, "IDS_LEFT_LABEL", "L", 226, 17, 20));
    skin.controls.push_back(meter("IDS_LEFT", 20, "Left output level"));
    skin.controls.push_back(kwxSkinSideLabel(kPanel, "IDS_RIGHT_LABEL", "R", 226, 33, 20));
    skin.controls.push_back(meter("IDS_RIGHT", 36, "Right output level"));
    skin.controls.push_back(kwxSkinLedButton(kPanel, "IDS_LEARN", 420, 23, "Learn the level that brings the loudest "
                                                                           "peak to 0 dB", 0, true));
    skin.controls.push_back(kwxSkinSideLabel(kPanel, "IDS_LEARN_LABEL", "LEARN", 442, 25, 56));
    return skin;
}

} // namespace

// The controls carry the name of their own panel, so the two faces can be gathered in one skin,
// the delay's first.
kwxPanelSkin kwxSkinPanelDelays()
{
    kwxPanelSkin skin;
    kwxAppendPanelSkin(skin, delays());
    kwxAppendPanelSkin(skin, levels());
    return skin;
}
