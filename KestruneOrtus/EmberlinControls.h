// The stock-parameter ids of the Emberlin modules: which block field each id stores into and reads from, and what
// the module must redo after a store. Called by the modules' stock-parameter hooks under the engine lock.
#pragma once

#include "EmberlinParameters.h"

// Stock ids the Emberlin modules answer.
enum EmberlinStockId : int {
    EMBERLIN_ID_BASS = 1,
    EMBERLIN_ID_MID = 2,
    EMBERLIN_ID_TREBLE = 3,
    EMBERLIN_ID_CLEAN = 4,
    EMBERLIN_ID_BRIGHT = 19,
    EMBERLIN_ID_VOLUME_BOOST = 20,
    EMBERLIN_ID_GAIN_BOOST = 21,
    EMBERLIN_ID_OUTPUT_LEVEL = 28,
    EMBERLIN_ID_FIRST_GAIN = 106,
    EMBERLIN_ID_SECOND_GAIN = 107,
    EMBERLIN_ID_REVERB = 162,
    EMBERLIN_ID_AMP_BASS = 244,
    EMBERLIN_ID_AMP_MID = 245,
    EMBERLIN_ID_AMP_TREBLE = 246,
    EMBERLIN_ID_PRESENCE = 247,
    EMBERLIN_ID_POWERAMP_OUTPUT_LEVEL = 248,
    EMBERLIN_ID_RESONANCE = 261,
};

// The groups of ids a module owns.
enum EmberlinControlGroup : unsigned {
    EMBERLIN_CONTROLS_PREAMP = 1u,   // tone, channel, switches, gains (1-4, 19-21, 106, 107, 244-246)
    EMBERLIN_CONTROLS_OUTPUT = 2u,   // 28, 248
    EMBERLIN_CONTROLS_REVERB = 4u,   // 162
    EMBERLIN_CONTROLS_POWER = 8u,    // presence 247, resonance 261
};

// What a store asks of the module afterwards.
enum EmberlinControlEffect : int {
    EMBERLIN_EFFECT_NONE = 0,     // not an id of the module: nothing was stored
    EMBERLIN_EFFECT_SWITCHES,     // run updateSwitches
    EMBERLIN_EFFECT_OUTPUT,       // recompute the output gain
    EMBERLIN_EFFECT_REVERB,       // apply the reverb mix
    EMBERLIN_EFFECT_PRESENCE,     // move the presence pot
    EMBERLIN_EFFECT_RESONANCE,    // move the resonance pot
};

// Stores the raw value (switches: 2006 or 0 from bValue) of an owned id; the selected channel is read before.
EmberlinControlEffect storeEmberlinControl(EmberlinParameters& block, unsigned groups, int id, float fValue,
                                           bool bValue);
// Reads an owned id: switches into bValue, every other id, sanitised, into fValue. False for any other id.
bool readEmberlinControl(const EmberlinParameters& block, unsigned groups, int id, float& fValue, bool& bValue);
