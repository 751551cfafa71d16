// The faces of the parallel section and the graphic equaliser: the one-unit chain heads with their caption, the
// merge face with two pans, the blend and its readout, invert and centre, and the equaliser's eight bands of
// fader, reset and Tweak buttons under their frequency.
#include "kwxSkinPanelPieces.h"
#include "kwxSkinPanels.h"

#include <string>
#include <vector>

namespace {

// A push button that springs back, with the face of the given push type.
kwxXrcControl momentaryButton(const std::string& panel, const std::string& id, int type, int x, int y, int w, int h,
                              const std::string& tip)
{
    return {panel, id, "kwxPushButton", x, y, w, h,
            {{"BITMAP_PATH", "skins"}, {"Type", std::to_string(type)}, {"kwxToolTip", tip}, {"STICKY", "0"}}};
}

kwxPanelSkin heads()
{
    constexpr const char* kPanel = "IDS_UTL_SPLITTER_GUI";
    kwxPanelSkin skin;
    skin.backgrounds.push_back({"utl_splitter_a_background.jpg", 750, 64, "SPLIT", {}});
    skin.backgrounds.push_back({"utl_splitter_b_background.jpg", 750, 64, "SPLIT", {}});
    skin.panels.push_back({kPanel, 750, 64});
    skin.controls.push_back({kPanel, "IDS_SAY_CHAIN", "kwxStaticText", 300, 25, 150, 14,
                             {{"style", "wxBORDER_NONE"}, {"fg", "#E0DED2"}, {"Label", "Signal chain"}}});
    return skin;
}

kwxPanelSkin merge()
{
    constexpr const char* kPanel = "IDS_UTL_SPLITTER_MERGE_GUI";
    kwxPanelSkin skin;
    skin.backgrounds.push_back({"utl_splitter_merge_background.jpg", 750, 128, "MERGE", {}});
    skin.panels.push_back({kPanel, 750, 128});
    skin.controls.push_back(kwxSkinLabel(kPanel, "IDS_PAN_A_LABEL", "PAN A", 80, 48, 28, 60));
    skin.controls.push_back(kwxSkinKnob(kPanel, "IDS_PAN_A", 1, 80, 46, 0, 100, 50, "%.0f", "Pan of chain A"));
    skin.controls.push_back(kwxSkinLabel(kPanel, "IDS_PAN_B_LABEL", "PAN B", 170, 48, 28, 60));
    skin.controls.push_back(kwxSkinKnob(kPanel, "IDS_PAN_B", 1, 170, 46, 0, 100, 50, "%.0f", "Pan of chain B"));
    skin.controls.push_back(kwxSkinLabel(kPanel, "IDS_MIX_LABEL", "A/B BLEND", 270, 64, 20, 80));
    kwxXrcControl mix = kwxSkinKnob(kPanel, "IDS_MIX", 3, 270, 38, 0, 100, 50, "%.0f %%", "Blend of the chains");
    mix.width = mix.height = 64; // the large face
    skin.controls.push_back(mix);
    skin.controls.push_back(kwxSkinLabel(kPanel, "IDS_SAY_BLEND", "50/50", 270, 64, 106, 80));
    skin.controls.push_back(kwxSkinLedButton(kPanel, "IDS_INVERT", 400, 50, "Invert chain B", 0, true));
    skin.controls.push_back(kwxSkinSideLabel(kPanel, "IDS_INVERT_LABEL", "INVERT", 422, 52, 70));
    kwxXrcControl centre = kwxSkinLedButton(kPanel, "IDS_RESET_BLEND", 400, 80, "Blend both chains equally", 0,
                                            false);
    for (auto& property : centre.properties)
        if (property.first == "STICKY")
            property.second = std::string(1, '0');
    skin.controls.push_back(centre);
    skin.controls.push_back(kwxSkinSideLabel(kPanel, "IDS_RESET_BLEND_LABEL", "CENTRE", 422, 82, 70));
    return skin;
}

kwxPanelSkin equaliser()
{
    constexpr const char* kPanel = "IDS_FX_GR8_GUI";
    // The bands' default frequencies, as the module loads them.
    const char* const frequencies[] = {"115 Hz", "250 Hz", "500 Hz", "700 Hz",
                                       "1 kHz",  "1.4 kHz", "2.8 kHz", "6.2 kHz"};
    kwxPanelSkin skin;
    constexpr int kFirst = 52, kStep = 76, kColumn = 60;
    constexpr int kTop = 22, kTravel = 80;
    // A decibel scale left of each fader: its ends and its middle, where the handle sits at +24, 0 and -24 dB.
    std::vector<kwxSkinArt::Label> scale;
    for (int k = 0; k < 8; ++k) {
        const double x = kFirst + k * kStep + 12.0;
        scale.push_back({x, kTop + 6.0, "+24"});
        scale.push_back({x, kTop + kTravel / 2.0, "0"});
        scale.push_back({x, kTop + kTravel - 6.0, "-24"});
    }
    skin.backgrounds.push_back({"fx_gr8_background.jpg", 750, 128, "EQ", scale});
    skin.panels.push_back({kPanel, 750, 128});
    for (int k = 0; k < 8; ++k) {
        const std::string n = std::to_string(k + 1);
        const int x = kFirst + k * kStep;
        skin.controls.push_back(kwxSkinSideLabel(kPanel, "IDS_FREQ" + n + "_LABEL", frequencies[k], x, 6, kColumn));
        skin.controls.push_back({kPanel, "IDS_DB" + n, "kwxSlider", x + kColumn / 2 - 8, kTop, 16, kTravel,
                                 {{"midiAware", "1"}, {"IsVertical", "1"}, {"fMin", "-24"}, {"fMax", "24"},
                                  {"fValue", "0"}, {"BITMAP_PATH", "skins"}, {"Type", "2"}}});
        skin.controls.push_back(
            momentaryButton(kPanel, "IDS_RESET" + n, 205, x + 4, 105, 22, 20, "Band gain back to 0 dB"));
        skin.controls.push_back(
            momentaryButton(kPanel, "IDS_TWEAK" + n, 85, x + kColumn - 22, 106, 18, 18, "Tweak this band's filter"));
    }
    return skin;
}

} // namespace

kwxPanelSkin kwxSkinPanelSplitters()
{
    kwxPanelSkin skin;
    kwxAppendPanelSkin(skin, heads());
    kwxAppendPanelSkin(skin, merge());
    kwxAppendPanelSkin(skin, equaliser());
    return skin;
}
