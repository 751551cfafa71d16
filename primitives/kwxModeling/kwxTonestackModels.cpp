/*
 * Maps stored tonestack ids to rows of a constant list of display names. Row numbers and ids
 * differ, so a stored id has to go through the search before it can index the table.
 */
#include "kwxModeling/kwxTonestackModels.h"

// Constant-initialised: usable before the program's main code runs.
constinit const TonestackModelEntry tonestackModels[TONESTACK_MODEL_COUNT] = {
    {TONESTACK_NONE, "No tonestack"},
    {TONESTACK_BRITISH, "British"},
    {TONESTACK_TWEED_GUITAR, "Tweed guitar"},
    {TONESTACK_TWEED_BASS, "Tweed bass"},
    {TONESTACK_FOX, "Fox"},
    {TONESTACK_FLATHILL_ORANGE, "Flathill \"Orange\""},
    {TONESTACK_FLATHILL_RED, "Flathill \"Red\""},
    {TONESTACK_BLUESMAKER_62, "BluesMaker '62"},
    {TONESTACK_SHERFF, "Sher'ff"},
    {TONESTACK_DRIVER, "Driver"},
    {TONESTACK_ACM_900, "ACM 900"},
    {TONESTACK_CORSA, "Tolvek Corsa"},
    {TONESTACK_LUMEN_30, "Tolvek Lumen 30"},
    {TONESTACK_CORSA_PLUS_LEAD, "Tolvek Corsa+ (Lead)"},
    {TONESTACK_CORSA_PLUS_RYTHM, "Tolvek Corsa+ (Rythm)"},
    {TONESTACK_QORR_ULTRA, "Tolvek Qorr (Ultra)"},
    {TONESTACK_QORR_CRUNCH, "Tolvek Qorr (Crunch)"},
    {TONESTACK_QORR_CLEAN, "Tolvek Qorr (Clean)"},
    {TONESTACK_EMBERLIN_CLEAN, "Tolvek Emberlin (Clean)"},
    {TONESTACK_EMBERLIN_LEAD, "Tolvek Emberlin (Lead)"},
    {TONESTACK_VARNOK_CRUNCH_LEAD, "Tolvek Varnok (Crunch & Lead)"},
    {TONESTACK_VARNOK_CLEAN, "Tolvek Varnok (Clean)"},
};

int getTonestackModelCount()
{
    return TONESTACK_MODEL_COUNT;
}

int findTonestackModelRow(std::int32_t id)
{
    // Linear scan comparing ids, since the rows are not sorted by id: id 9 gives row 0, id 0 gives
    // row 1, id 22 gives row 21.
    for (int row = 0; row < TONESTACK_MODEL_COUNT; ++row)
        if (tonestackModels[row].id == id)
            return row;
    // Id 21 and negative ids end here; check for -1 before indexing.
    return -1;
}

bool isTonestackModel(std::int32_t id)
{
    // Row 0 is a hit, so TONESTACK_NONE counts as a model.
    return findTonestackModelRow(id) >= 0;
}
