// The faces of the Emberlin amplifier, preamp and power amp: a column of switches with their labels on the left,
// then a row of knobs with labels above them; each knob starts at the module's reset value.
#include "kwxSkinPanelPieces.h"
#include "kwxSkinPanels.h"

#include <string>
#include <vector>

namespace {

struct SwitchRow {
    const char* id;
    const char* text;
    const char* tip;
};

struct KnobRow {
    const char* id;
    const char* text;
    int type; // 1: 48 px face, 2: 32 px face
    float fMin, fMax, fDefault;
    const char* format;
    const char* tip;
};

constexpr int kKnobStep = 58;   // one knob slot, its label as wide
constexpr int kLabelWidth = 56;
// "RESONANCE" and "LEAD GAIN" fit a slot's label at 11 px: the family's every caption is drawn at that size.
constexpr int kLabelHeight = 12;

// Sticky lit buttons one below the other from (x, y), each labelled on its right.
void addSwitches(kwxPanelSkin& skin, const char* panel, const std::vector<SwitchRow>& rows, int x, int y)
{
    for (const SwitchRow& row : rows) {
        skin.controls.push_back(kwxSkinLedButton(panel, row.id, x, y, row.tip, 0, true));
        skin.controls.push_back(kwxSkinSideLabel(panel, std::string(row.id) + "_LABEL", row.text, x + 22, y + 2, 70));
        y += 22;
    }
}

// Knobs in slots of kKnobStep from x0 on; a small face sits in the middle of its slot.
void addKnobs(kwxPanelSkin& skin, const char* panel, const std::vector<KnobRow>& rows, int x0)
{
    int x = x0;
    for (const KnobRow& row : rows) {
        const int size = row.type == 1 ? 48 : 32;
        const int inset = (48 - size) / 2;
        skin.controls.push_back(
            kwxSkinLabel(panel, std::string(row.id) + "_LABEL", row.text, x, 48, 28, kLabelWidth));
        skin.controls.push_back(kwxSkinKnob(panel, row.id, row.type, x + inset, 46 + inset, row.fMin, row.fMax,
                                            row.fDefault, row.format, row.tip));
        x += kKnobStep;
    }
}

const std::vector<SwitchRow> kSwitches = {
    {"IDS_CHANNEL", "LEAD", "Lead channel (off: clean channel)"},
    {"IDS_BRIGHT", "BRIGHT", "Bright switch of the clean channel"},
    {"IDS_VOLUME_BOOST", "VOL BOOST", "Volume boost of the lead channel"},
    {"IDS_GAIN_BOOST", "GAIN BOOST", "Gain boost of the lead channel"},
};

// The channel knobs start at the clean channel's settings, the channel a reset selects.
std::vector<KnobRow> channelKnobs(float fGain, float fBass, float fTreble)
{
    return {{"IDS_FIRST_GAIN", "GAIN", 1, 0, 10, fGain, "%.1f", "Gain of the selected channel"},
            {"IDS_SECOND_GAIN", "LEAD GAIN", 1, 0, 10, 5, "%.1f", "Second gain stage of the lead channel"},
            {"IDS_BASS", "BASS", 1, 0, 10, fBass, "%.1f", "Bass of the selected channel"},
            {"IDS_MID", "MID", 1, 0, 10, 4, "%.1f", "Middle of the selected channel"},
            {"IDS_TREBLE", "TREBLE", 1, 0, 10, fTreble, "%.1f", "Treble of the selected channel"}};
}

KnobRow presence(float fDefault)
{
    return {"IDS_PRESENCE", "PRESENCE", 2, 0, 10, fDefault, "%.1f", "Presence"};
}

KnobRow resonance(float fDefault)
{
    return {"IDS_RESONANCE", "RESONANCE", 2, 0, 10, fDefault, "%.1f", "Resonance"};
}

const KnobRow kOutput = {"IDS_OUTPUT_ADJUST", "OUTPUT", 1, -32, 32, 0, "%.1f dB", "Output level"};

KnobRow reverb(float fDefault)
{
    return {"IDS_REVERB", "REVERB", 1, 0, 100, fDefault, "%.0f", "Reverb amount"};
}

kwxPanelSkin amplifier()
{
    constexpr const char* kPanel = "IDS_AMP_TOLVEKEMBERLIN_GUI";
    kwxPanelSkin skin;
    skin.backgrounds.push_back({"amp_tolvekEmberlin_background.jpg", 750, 128, "EMBERLIN", {}});
    skin.panels.push_back({kPanel, 750, 128});
    addSwitches(skin, kPanel, kSwitches, 40, 30);
    std::vector<KnobRow> knobs = channelKnobs(2, 8, 6);
    knobs.push_back(presence(10));
    knobs.push_back(resonance(10));
    knobs.push_back(reverb(50));
    knobs.push_back(kOutput);
    addKnobs(skin, kPanel, knobs, 146);
    kwxSkinSetLabelHeight(skin.controls, kPanel, kLabelHeight);
    return skin;
}

kwxPanelSkin preamp()
{
    constexpr const char* kPanel = "IDS_PRE_TOLVEKEMBERLIN_GUI";
    kwxPanelSkin skin;
    skin.backgrounds.push_back({"pre_tolvekEmberlin_background.jpg", 750, 128, "EMBERLIN PREAMP", {}});
    skin.panels.push_back({kPanel, 750, 128});
    addSwitches(skin, kPanel, kSwitches, 40, 30);
    std::vector<KnobRow> knobs = channelKnobs(10, 6, 10);
    knobs.push_back(reverb(0));
    knobs.push_back(kOutput);
    addKnobs(skin, kPanel, knobs, 146);
    kwxSkinSetLabelHeight(skin.controls, kPanel, kLabelHeight);
    return skin;
}

kwxPanelSkin powerAmp()
{
    constexpr const char* kPanel = "IDS_POWER_TOLVEKEMBERLIN_GUI";
    kwxPanelSkin skin;
    skin.backgrounds.push_back({"power_tolvekEmberlin_background.jpg", 750, 128, "EMBERLIN POWER AMP", {}});
    skin.panels.push_back({kPanel, 750, 128});
    addKnobs(skin, kPanel, {presence(5), resonance(5), kOutput}, 146);
    kwxSkinSetLabelHeight(skin.controls, kPanel, kLabelHeight);
    return skin;
}

} // namespace

kwxPanelSkin kwxSkinPanelEmberlin()
{
    kwxPanelSkin skin;
    kwxAppendPanelSkin(skin, amplifier());
    kwxAppendPanelSkin(skin, preamp());
    kwxAppendPanelSkin(skin, powerAmp());
    return skin;
}
