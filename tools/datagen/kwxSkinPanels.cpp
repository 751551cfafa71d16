#include "kwxSkinPanels.h"

// One builder per panel family, each defined in its own source (kwxSkinPanel<Family>.cpp). Keep one family per
// slot below, so families added side by side do not touch the same lines.

// placeholder panel

// splitters and graphic equaliser

// Emberlin amplifier, preamp and power amp

// Varnok amplifier and generic power amp

// reverb and cabinet

// overdrive and compressor

// chorus, wah and phaser

// delays and level tool

// tuner

const std::vector<kwxPanelSkinBuilder>& kwxPanelSkinBuilders()
{
    static const std::vector<kwxPanelSkinBuilder> builders = {
        // placeholder panel

        // splitters and graphic equaliser

        // Emberlin amplifier, preamp and power amp

        // Varnok amplifier and generic power amp

        // reverb and cabinet

        // overdrive and compressor

        // chorus, wah and phaser

        // delays and level tool

        // tuner

    };
    return builders;
}
