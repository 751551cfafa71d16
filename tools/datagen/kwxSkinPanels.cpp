#include "kwxSkinPanels.h"

// One builder per panel family, each defined in its own source (kwxSkinPanel<Family>.cpp). Keep one family per
// slot below, so families added side by side do not touch the same lines.

// placeholder panel
kwxPanelSkin kwxSkinPanelPlaceholder();

// splitters and graphic equaliser

// Emberlin amplifier, preamp and power amp
kwxPanelSkin kwxSkinPanelEmberlin();

// Varnok amplifier and generic power amp

// reverb and cabinet

// overdrive and compressor
kwxPanelSkin kwxSkinPanelPedals();

// chorus, wah and phaser
kwxPanelSkin kwxSkinPanelEffects();

// delays and level tool
kwxPanelSkin kwxSkinPanelDelays();

// tuner

const std::vector<kwxPanelSkinBuilder>& kwxPanelSkinBuilders()
{
    static const std::vector<kwxPanelSkinBuilder> builders = {
        // placeholder panel
        kwxSkinPanelPlaceholder,

        // splitters and graphic equaliser

        // Emberlin amplifier, preamp and power amp
        kwxSkinPanelEmberlin,

        // Varnok amplifier and generic power amp

        // reverb and cabinet

        // overdrive and compressor
        kwxSkinPanelPedals,

        // chorus, wah and phaser
        kwxSkinPanelEffects,

        // delays and level tool
        kwxSkinPanelDelays,

        // tuner

    };
    return builders;
}
