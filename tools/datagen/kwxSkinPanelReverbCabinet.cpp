// The faces of the reverb and the cabinet: rows of knobs with labels, the reverb's character buttons, the
// cabinet's impulse list with its "Load" button and its two switches.
#include "kwxSkinPanelPieces.h"
#include "kwxSkinPanels.h"

#include <string>
#include <vector>

namespace {

// A momentary push button with its text on the face (push types 230-233).
kwxXrcControl textButton(const char* panel, const char* id, int type, int x, int y, int width, const char* tip)
{
    // STICKY is "0", so the button springs back, unlike the lit buttons. There is no "midiAware"
    // property either.
    return {panel, id, "kwxPushButton", x, y, width, 20,
            {{"BITMAP_PATH", "skins"}, {"Type", std::to_string(type)}, {"kwxToolTip", tip}, {"STICKY", "0"}}};
}

// The fifth knob starts at 56 + 4 * 84 = 392 and its 76 px label ends at 454, which keeps the row
// clear of the buttons at 500.
kwxPanelSkin reverb()
{
    constexpr const char* kPanel = "IDS_REVERB_2_GUI";
    kwxPanelSkin skin;
    skin.backgrounds.push_back({"reverb_2_background.jpg", 750, 128, "REVERB", {}});
    skin.panels.push_back({kPanel, 750, 128});
    kwxSkinAddKnobRow(skin.controls, kPanel,
             {{"IDS_LENGTH", "LENGTH", 0, 3000, 600, "%.0f ms", "Reverb length"},
              {"IDS_WET", "AMOUNT", 0, 100, 5, "%.0f %%", "Share of the reverb sound"},
              {"IDS_PREDELAY", "PREDELAY", 0, 100, 70, "%.0f ms", "Delay before the reverb sets in"},
              {"IDS_MODULATION", "MODULATION", 0, 10, 2, "%.2f", "Modulation of the reverb"},
              {"IDS_DAMPING", "DAMPING", 0, 10, 5, "%.2f", "Damping of the high frequencies"}},
             56, 84, 76);
    // The three buttons differ in type because the text is part of the face, so they need no label
    // controls. Each is 20 px high with 8 px to the next: y 24, 52 and 80.
    skin.controls.push_back(textButton(kPanel, "IDS_CHAR1", 230, 500, 24, 84, "Edit the first character filter"));
    skin.controls.push_back(textButton(kPanel, "IDS_CHAR2", 231, 500, 52, 84, "Edit the second character filter"));
    skin.controls.push_back(textButton(kPanel, "IDS_CHAR3", 232, 500, 80, 84, "Edit the third character filter"));
    return skin;
}

// The left part holds the impulse list and the switches under it, the right part the knobs. What
// is on the left must end before x 425, where the label of the first knob starts (430 + 24 - 29).
kwxPanelSkin cabinet()
{
    constexpr const char* kPanel = "IDS_CONVOLVER_GUI";
    kwxPanelSkin skin;
    skin.backgrounds.push_back({"convolver_background.jpg", 750, 128, "CABINET", {}});
    skin.panels.push_back({kPanel, 750, 128});
    skin.controls.push_back(kwxSkinSideLabel(kPanel, "IDS_DROPDOWN_FILES_LABEL", "IMPULSE", 44, 28, 120));
    // The list ends at x 344, and the "Load" button follows 8 px further on with the same top and
    // height, so the two read as one line.
    skin.controls.push_back({kPanel, "IDS_DROPDOWN_FILES", "kwxDropDown", 44, 46, 300, 20,
                             {{"BITMAP_PATH", "skins"}, {"Type", "1"}, {"kwxToolTip", "Speaker impulse response"},
                              {"fg", "#E8E4DA"}}}); // light text on the dark face, as the chain header's lists
    skin.controls.push_back(textButton(kPanel, "IDS_LOAD", 233, 352, 46, 56, "Load an impulse file"));
    // Both switches have group 0 and can be on together, and neither is made MIDI-aware. Their
    // labels start 22 px to the right and 2 px lower, which puts button and text on the middle
    // line y 93.
    skin.controls.push_back(kwxSkinLedButton(kPanel, "IDS_FORCE_DOWNSAMPLING", 44, 84,
                                             "Convolve at half the sample rate", 0, false));
    skin.controls.push_back(
        kwxSkinSideLabel(kPanel, "IDS_FORCE_DOWNSAMPLING_LABEL", "HALF RATE", 66, 86, 80));
    skin.controls.push_back(
        kwxSkinLedButton(kPanel, "IDS_HIRES", 160, 84, "Keep the impulse down to -48 dB", 0, false));
    skin.controls.push_back(kwxSkinSideLabel(kPanel, "IDS_HIRES_LABEL", "HI-RES", 182, 86, 80));
    // With a step of 60 the 58 px labels stand only 2 px apart, so a wider label needs a wider
    // step. Bass and treble rest at 0, the middle of their range from -16 to 16.
    kwxSkinAddKnobRow(skin.controls, kPanel,
             {{"IDS_BASS", "BASS", -16, 16, 0, "%.1f dB", "Bass adjust"},
              {"IDS_TREBLE", "TREBLE", -16, 16, 0, "%.1f dB", "Treble adjust"},
              {"IDS_TYPE_A", "STRESS A", 0, 10, 1.2f, "%.2f", "Speaker stress, type A"},
              {"IDS_TYPE_B", "STRESS B", 0, 10, 2.4f, "%.2f", "Speaker stress, type B"}},
             430, 60, 58);
    return skin;
}

} // namespace

// Starts from an empty skin and adds the reverb's face, then the cabinet's, each with its own
// background, panel and controls.
kwxPanelSkin kwxSkinPanelReverbCabinet()
{
    kwxPanelSkin skin;
    kwxAppendPanelSkin(skin, reverb());
    kwxAppendPanelSkin(skin, cabinet());
    return skin;
}
