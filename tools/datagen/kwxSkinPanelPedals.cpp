// The faces of the overdrive and compressor pedals: knobs with their labels, the germanium switch and the
// gain-reduction bar with its decibel marks.
#include "kwxSkinPanelPieces.h"
#include "kwxSkinPanels.h"

#include <string>

namespace {

// The panel's entry and its controls must carry the same name, so each face takes it from one
// constant.
constexpr const char* kOverdrive = "IDS_PED_SCREAMER_GUI";
constexpr const char* kCompressor = "IDS_COMPRESSOR_SIMPLE_GUI";

kwxXrcControl knob(const char* panel, const std::string& id, int type, int x, int y, float fMin, float fMax,
                   float fDefault, const std::string& format, const std::string& tip)
{
    return kwxSkinKnob(panel, id, type, x, y, fMin, fMax, fDefault, format, tip);
}

// No label width is passed on, so the pedals' captions get the default of 72 px declared with
// kwxSkinLabel. A caption may thus be wider than its control: over a 32 px knob at x 352 it runs
// from 332 to 404.
kwxXrcControl label(const char* panel, const std::string& id, const std::string& text, int x, int w, int y)
{
    return kwxSkinLabel(panel, id, text, x, w, y);
}

kwxPanelSkin overdrive()
{
    kwxPanelSkin skin;
    skin.backgrounds.push_back({"ped_screamer_background.jpg", 750, 128, "Overdrive", {}});
    skin.panels.push_back({kOverdrive, 750, 128});
    struct Row {
        const char* id;
        const char* text;
        int type, x;
        float fMin, fMax, fDefault;
        const char* format;
        const char* tip;
    };
    // The large knobs stand 90 px apart and the small ones 80, which leaves at least 8 px between
    // neighbouring 72 px labels.
    const Row rows[] = {
        {"IDS_DRIVE", "DRIVE", 1, 70, 0, 10, 2, "%.1f", "Drive"},
        {"IDS_TONE", "TONE", 1, 160, 0, 10, 5, "%.1f", "Tone"},
        {"IDS_VOLUME", "LEVEL", 1, 250, -32, 32, 0, "%.1f dB", "Output level"},
        {"IDS_BASS", "BASS", 2, 352, 0, 10, 5, "%.1f", "Bass"},
        {"IDS_MID", "MID", 2, 432, 0, 10, 5, "%.1f", "Middle"},
        {"IDS_MIX", "MIX", 2, 512, 0, 100, 100, "%.0f %%", "Share of the driven sound"},
    };
    for (const Row& row : rows) {
        // This must agree with the size kwxSkinKnob gives the same type, because the label is
        // centred over this width.
        const int size = row.type == 1 ? 48 : 32;
        // Both sizes are centred on y 70: 46 + 24 for the large face and 54 + 16 for the small
        // one. The germanium button, at 61 with a height of 18, follows the same line.
        const int y = row.type == 1 ? 46 : 54;
        skin.controls.push_back(label(kOverdrive, std::string(row.id) + "_LABEL", row.text, row.x, size, 28));
        skin.controls.push_back(
            knob(kOverdrive, row.id, row.type, row.x, y, row.fMin, row.fMax, row.fDefault, row.format, row.tip));
    }
    // The switch with its caption on its right, as the other faces' switches: a centred caption would be wider
    // than its 18 px light.
    skin.controls.push_back(
        kwxSkinLedButton(kOverdrive, "IDS_GERMANIUM", 562, 61, "Germanium diodes: a softer clipping", 0, false));
    skin.controls.push_back(kwxSkinSideLabel(kOverdrive, "IDS_GERMANIUM_LABEL", "GERMANIUM", 584, 63, 86));
    return skin;
}

kwxPanelSkin compressor()
{
    kwxPanelSkin skin;
    // The bar runs from x 470 to 590; its marks every 6 dB sit below it.
    std::vector<kwxSkinArt::Label> marks;
    // The marks fall at x 470, 500, 530, 560 and 590 for 0, 6, 12, 18 and 24 dB. They belong to
    // the background's entry, not to the controls, so moving or resizing the bar means changing
    // the 470 and 120 here as well.
    for (int dB = 0; dB <= 24; dB += 6)
        marks.push_back({470.0 + 120.0 * dB / 24.0, 84, std::to_string(dB)});
    skin.backgrounds.push_back({"comp_simple_background.jpg", 750, 128, "Compressor", marks});
    skin.panels.push_back({kCompressor, 750, 128});
    // All knobs of this face are of type 1, so a row has no type and the loop uses fixed sizes.
    struct Row {
        const char* id;
        const char* text;
        int x;
        float fMin, fMax, fDefault;
        const char* format;
        const char* tip;
    };
    const Row rows[] = {
        {"IDS_COMPRESSION", "COMPRESSION", 70, 0, 10, 5, "%.2f", "Compression"},
        {"IDS_THRESHOLD", "THRESHOLD", 160, -48, 0, -48, "%.1f dB", "Threshold"},
        {"IDS_ATTACK_MS", "ATTACK", 250, 1, 500, 100, "%.0f ms", "Attack time"},
        {"IDS_VOLUME", "LEVEL", 340, -16, 16, 0, "%.1f dB", "Output level"},
    };
    for (const Row& row : rows) {
        skin.controls.push_back(label(kCompressor, std::string(row.id) + "_LABEL", row.text, row.x, 48, 28));
        skin.controls.push_back(
            knob(kCompressor, row.id, 1, row.x, 46, row.fMin, row.fMax, row.fDefault, row.format, row.tip));
    }
    // Given the bar's x and width, the label is centred over it: 470 + 60 - 36 = 494. It ends at y
    // 64, 2 px above the bar.
    skin.controls.push_back(label(kCompressor, "IDS_PROGRESS_COMPRESSION_LABEL", "REDUCTION", 470, 120, 50));
    // The bar's range is 0 to 1, not decibels. By its tip and marks, 1 stands for 24 dB, so a
    // reduction of 12 dB is the value 0.5.
    skin.controls.push_back({kCompressor, "IDS_PROGRESS_COMPRESSION", "kwxSimpleProgress", 470, 66, 120, 8,
                             {{"fMin", "0"}, {"fMax", "1"}, {"fValue", "0"}, {"BITMAP_PATH", "skins"},
                              {"Type", "2"}, {"kwxToolTip", "Gain reduction, 0 to 24 dB"}}});
    return skin;
}

} // namespace

// The overdrive's skin is the start of the result and the compressor's is appended to it.
kwxPanelSkin kwxSkinPanelPedals()
{
    kwxPanelSkin skin = overdrive();
    kwxAppendPanelSkin(skin, compressor());
    return skin;
}
