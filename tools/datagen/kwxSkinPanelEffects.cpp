// The faces of the chorus, wah and phaser: a row of knobs with labels, and the wah's and phaser's rows of
// choice buttons beside them.
#include "kwxSkinPanelPieces.h"
#include "kwxSkinPanels.h"

#include <string>

namespace {

// The id does double duty: the button takes it as it is, and its label takes it with "_LABEL"
// added.
struct ChoiceRow {
    const char* id;
    const char* text;
    const char* tip;
};

// A column of choice buttons of one group, each with its label to the right.
void addChoices(kwxPanelSkin& skin, const char* panel, const std::vector<ChoiceRow>& rows, int x, int y, int group,
                int labelWidth)
{
    // The label starts 4 px right of the 18 px button (x + 22), and 2 px lower, so that both have
    // their middle at y + 9.
    for (const ChoiceRow& row : rows) {
        skin.controls.push_back(kwxSkinLedButton(panel, row.id, x, y, row.tip, group, true));
        skin.controls.push_back(kwxSkinSideLabel(panel, std::string(row.id) + "_LABEL", row.text, x + 22, y + 2,
                                                 labelWidth));
        // 18 px of button and a gap of 4. Only the local copy of y moves, so the caller's position
        // is not changed.
        y += 22;
    }
}

// Seven knobs 86 px apart run from x 50 to 566, the last ending at 614. The face has no buttons
// beside them, which leaves room for 72 px labels with 14 px between them.
kwxPanelSkin chorus()
{
    constexpr const char* kPanel = "IDS_CHORUS_GUI";
    kwxPanelSkin skin;
    skin.backgrounds.push_back({"chorus_background.jpg", 750, 128, "CHORUS", {}});
    skin.panels.push_back({kPanel, 750, 128});
    kwxSkinAddKnobRow(skin.controls, kPanel,
             {{"IDS_DELAY", "DELAY", 0, 100, 20, "%.1f ms", "Delay time"},
              {"IDS_MIX", "MIX", 0, 100, 90, "%.0f %%", "Share of the chorus sound"},
              {"IDS_FEEDBACK", "FEEDBACK", 0, 10, 4, "%.2f", "Feedback"},
              {"IDS_SPEED", "SPEED", 0, 10, 0.1f, "%.2f", "Modulation speed"},
              {"IDS_DEPTH", "DEPTH", 0, 10, 2, "%.2f", "Modulation depth"},
              {"IDS_WIDTH", "WIDTH", 0, 10, 9, "%.2f", "Stereo width"},
              {"IDS_COLORING", "COLORING", 0, 10, 5, "%.2f", "Coloring filters"}},
             50, 86, 72);
    return skin;
}

// The knobs are packed closer than the chorus's to make room for two columns of buttons: the
// seventh starts at 40 + 6 * 62 = 412 and its label ends at 466, short of the first column at 480.
// A longer row or a wider step would run into the buttons.
kwxPanelSkin wah()
{
    constexpr const char* kPanel = "IDS_WAH_GUI";
    kwxPanelSkin skin;
    skin.backgrounds.push_back({"wah_background.jpg", 750, 128, "WAH", {}});
    skin.panels.push_back({kPanel, 750, 128});
    kwxSkinAddKnobRow(skin.controls, kPanel,
             {{"IDS_MIN_FREQ", "MIN FREQ", 100, 1000, 200, "%.0f Hz", "Lower corner frequency"},
              {"IDS_MIN_Q", "MIN Q", 0, 10, 1.5f, "%.2f", "Q at the lower corner"},
              {"IDS_MAX_FREQ", "MAX FREQ", 500, 5000, 1500, "%.0f Hz", "Upper corner frequency"},
              {"IDS_MAX_Q", "MAX Q", 0, 10, 1.6f, "%.2f", "Q at the upper corner"},
              {"IDS_AMOUNT", "AMOUNT", 0, 10, 2, "%.2f", "Amount of the control mode"},
              {"IDS_MIX", "MIX", 0, 100, 100, "%.0f %%", "Share of the wah sound"},
              {"IDS_OVERTONES", "OVERTONES", 0, 10, 0, "%.2f", "Overtones"}},
             40, 62, 60);
    // The four buttons start at y 22, 44, 66 and 88 and end at 106, which centres the column on
    // the 128 px face.
    addChoices(skin, kPanel,
               {{"IDS_TYPE_BPM", "BPM", "Sweep with the tempo"},
                {"IDS_TYPE_MIDI", "MIDI", "Sweep with a MIDI controller"},
                {"IDS_TYPE_SMART", "SMART", "Sweep with the playing dynamics"},
                {"IDS_TYPE_AUTO", "AUTO", "Sweep on its own"}},
               480, 22, 1, 56);
    // A group number of its own keeps this choice of filter independent of the sweep choice in
    // group 1. Both columns have to be in the skin before the label height is set, since that call
    // changes only the labels already in the list.
    addChoices(skin, kPanel,
               {{"IDS_LP", "LOW", "Low-pass filter"},
                {"IDS_BP", "BAND", "Band-pass filter"},
                {"IDS_HP", "HIGH", "High-pass filter"}},
               570, 22, 2, 60);
    // "OVERTONES" fits its slot at 11 px: the face's other captions follow it.
    kwxSkinSetLabelHeight(skin.controls, kPanel, 12);
    return skin;
}

// Knob positions and label width are the wah's, but the labels keep their usual height of 14 px.
kwxPanelSkin phaser()
{
    constexpr const char* kPanel = "IDS_FX_03_GUI";
    kwxPanelSkin skin;
    skin.backgrounds.push_back({"fx_03_background.jpg", 750, 128, "PHASER", {}});
    skin.panels.push_back({kPanel, 750, 128});
    kwxSkinAddKnobRow(skin.controls, kPanel,
             {{"IDS_FROM_FREQ", "FROM", 100, 500, 150, "%.0f Hz", "Lower sweep frequency"},
              {"IDS_TO_FREQ", "TO", 200, 2000, 1500, "%.0f Hz", "Upper sweep frequency"},
              {"IDS_RATE", "RATE", 0, 10, 1, "%.2f Hz", "Sweep rate"},
              {"IDS_FEEDBACK", "FEEDBACK", 0, 10, 5, "%.2f", "Feedback"},
              {"IDS_DEPTH", "DEPTH", 0, 10, 7, "%.2f", "Depth"},
              {"IDS_COLORING_AMOUNT", "COLOR", -16, 16, 0, "%.1f dB", "Color filter"},
              {"IDS_STEREO", "STEREO", 0, 10, 5, "%.2f", "Stereo width"}},
             40, 62, 60);
    // Two buttons need only 40 px, so the column starts at 44 rather than 22 and ends at 84, again
    // centred on y 64.
    addChoices(skin, kPanel,
               {{"IDS_SINE", "SINE", "Sine sweep"}, {"IDS_RAMP", "RAMP", "Ramp sweep"}}, 480, 44, 1, 56);
    return skin;
}

} // namespace

// Ids such as IDS_MIX and IDS_DEPTH occur on more than one of these faces; a control is told apart
// by its panel name together with its id.
kwxPanelSkin kwxSkinPanelEffects()
{
    kwxPanelSkin skin;
    kwxAppendPanelSkin(skin, chorus());
    kwxAppendPanelSkin(skin, wah());
    kwxAppendPanelSkin(skin, phaser());
    return skin;
}
