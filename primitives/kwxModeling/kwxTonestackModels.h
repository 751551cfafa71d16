// The tonestack models by id and display name, in the order the tonestack editor lists them.
// One process-wide constant table, read by the tonestack design, the module catalogue and the editor.
#pragma once

#include <cstdint>

// Ids stored in the tonestack model field of TonestackParameters. There is no model 21.
enum TonestackModel : std::int32_t {
    TONESTACK_BRITISH = 0,
    TONESTACK_TWEED_GUITAR = 1,
    TONESTACK_SHERFF = 2,
    TONESTACK_DRIVER = 3,
    TONESTACK_BLUESMAKER_62 = 4,
    TONESTACK_FLATHILL_ORANGE = 5,
    TONESTACK_FLATHILL_RED = 6,
    TONESTACK_TWEED_BASS = 7,
    TONESTACK_FOX = 8,
    TONESTACK_NONE = 9,
    TONESTACK_ACM_900 = 10,
    TONESTACK_CORSA = 11,
    TONESTACK_LUMEN_30 = 12,
    TONESTACK_CORSA_PLUS_LEAD = 13,
    TONESTACK_CORSA_PLUS_RYTHM = 14,
    TONESTACK_QORR_ULTRA = 15,
    TONESTACK_QORR_CRUNCH = 16,
    TONESTACK_QORR_CLEAN = 17,
    TONESTACK_EMBERLIN_CLEAN = 18,
    TONESTACK_EMBERLIN_LEAD = 19,
    TONESTACK_VARNOK_CRUNCH_LEAD = 20,
    TONESTACK_VARNOK_CLEAN = 22,
};

// One row of the list: the stored id and its name (plain ASCII; the GUI converts at its edge).
struct TonestackModelEntry {
    std::int32_t id;
    const char* name;
};

constexpr int TONESTACK_MODEL_COUNT = 22;
extern const TonestackModelEntry tonestackModels[TONESTACK_MODEL_COUNT];

int getTonestackModelCount();
// Row of an id in tonestackModels, or -1 for an id that names no model.
int findTonestackModelRow(std::int32_t id);
bool isTonestackModel(std::int32_t id);
