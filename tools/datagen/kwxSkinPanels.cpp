#include "kwxSkinPanels.h"

// One builder per panel family, each defined in its own source (kwxSkinPanel<Family>.cpp). Keep one family per
// slot below, so families added side by side do not touch the same lines.

// placeholder panel
kwxPanelSkin kwxSkinPanelPlaceholder();

// splitters and graphic equaliser
kwxPanelSkin kwxSkinPanelSplitters();

// Emberlin amplifier, preamp and power amp
kwxPanelSkin kwxSkinPanelEmberlin();

// Varnok amplifier and generic power amp
kwxPanelSkin kwxSkinPanelVarnok();

// reverb and cabinet
kwxPanelSkin kwxSkinPanelReverbCabinet();

// overdrive and compressor
kwxPanelSkin kwxSkinPanelPedals();

// chorus, wah and phaser
kwxPanelSkin kwxSkinPanelEffects();

// delays and level tool
kwxPanelSkin kwxSkinPanelDelays();

// tuner
kwxPanelSkin kwxSkinPanelTuner();

const std::vector<kwxPanelSkinBuilder>& kwxPanelSkinBuilders()
{
    static const std::vector<kwxPanelSkinBuilder> builders = {
        // placeholder panel
        kwxSkinPanelPlaceholder,

        // splitters and graphic equaliser
        kwxSkinPanelSplitters,

        // Emberlin amplifier, preamp and power amp
        kwxSkinPanelEmberlin,

        // Varnok amplifier and generic power amp
        kwxSkinPanelVarnok,

        // reverb and cabinet
        kwxSkinPanelReverbCabinet,

        // overdrive and compressor
        kwxSkinPanelPedals,

        // chorus, wah and phaser
        kwxSkinPanelEffects,

        // delays and level tool
        kwxSkinPanelDelays,

        // tuner
        kwxSkinPanelTuner,

    };
    return builders;
}

void kwxAppendPanelSkin(kwxPanelSkin& all, const kwxPanelSkin& family)
{
    all.backgrounds.insert(all.backgrounds.end(), family.backgrounds.begin(), family.backgrounds.end());
    all.pictures.insert(all.pictures.end(), family.pictures.begin(), family.pictures.end());
    all.panels.insert(all.panels.end(), family.panels.begin(), family.panels.end());
    all.controls.insert(all.controls.end(), family.controls.begin(), family.controls.end());
}
