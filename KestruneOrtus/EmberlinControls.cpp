/*
 * Translates stock-parameter ids into fields of the Emberlin block, for writing and for reading.
 * Both entry points first ask groupOf for the id's group bit and test it against the groups the
 * module owns. An accepted id then goes to the reverb mix, to a switch word or to a float field,
 * tried in that order. Tone ids and the first gain follow the channel switch held in the block
 * itself, so the same id can reach different fields over time. A store ends with the effect that
 * the caller still has to carry out.
 */
#include "EmberlinControls.h"

#include "kwxDspBase/kwxCrackers.h"

namespace {

// Tone, gains and switches count as one group because a store to each of them leads to the same
// effect, EMBERLIN_EFFECT_SWITCHES.
bool isPreampId(int id)
{
    switch (id) {
    case EMBERLIN_ID_BASS:
    case EMBERLIN_ID_MID:
    case EMBERLIN_ID_TREBLE:
    case EMBERLIN_ID_CLEAN:
    case EMBERLIN_ID_BRIGHT:
    case EMBERLIN_ID_VOLUME_BOOST:
    case EMBERLIN_ID_GAIN_BOOST:
    case EMBERLIN_ID_FIRST_GAIN:
    case EMBERLIN_ID_SECOND_GAIN:
    case EMBERLIN_ID_AMP_BASS:
    case EMBERLIN_ID_AMP_MID:
    case EMBERLIN_ID_AMP_TREBLE:
        return true;
    default:
        return false;
    }
}

// Gives a single bit, or 0 for an unknown id. Presence, 247, gives 8, so a module that owns preamp
// and output (1 + 2 = 3) refuses it, since 3 & 8 is 0.
unsigned groupOf(int id)
{
    if (isPreampId(id))
        return EMBERLIN_CONTROLS_PREAMP;
    switch (id) {
    case EMBERLIN_ID_OUTPUT_LEVEL:
    case EMBERLIN_ID_POWERAMP_OUTPUT_LEVEL:
        return EMBERLIN_CONTROLS_OUTPUT;
    case EMBERLIN_ID_REVERB:
        return EMBERLIN_CONTROLS_REVERB;
    case EMBERLIN_ID_PRESENCE:
    case EMBERLIN_ID_RESONANCE:
        return EMBERLIN_CONTROLS_POWER;
    default:
        return 0;
    }
}

// The exact value 2006 selects the clean channel; every other value, 1 included, means lead.
bool isClean(const EmberlinParameters& b)
{
    return b.iCleanChannel == KWX_PRESET_TRUE;
}

TonestackParameters& selectedTonestack(EmberlinParameters& b)
{
    return isClean(b) ? b.cleanTonestack : b.leadTonestack;
}

// The float field an id addresses, or null for a switch.
float* floatField(EmberlinParameters& b, int id)
{
    // The plain and the AMP tone ids share a field: 1 and 244 both reach the bass of the selected
    // channel.
    switch (id) {
    case EMBERLIN_ID_BASS:
    case EMBERLIN_ID_AMP_BASS:
        return &selectedTonestack(b).fBass;
    case EMBERLIN_ID_MID:
    case EMBERLIN_ID_AMP_MID:
        return &selectedTonestack(b).fMid;
    case EMBERLIN_ID_TREBLE:
    case EMBERLIN_ID_AMP_TREBLE:
        return &selectedTonestack(b).fTreble;
    // The first gain depends on the channel, while the second is the lead volume whichever channel
    // is selected.
    case EMBERLIN_ID_FIRST_GAIN:
        return isClean(b) ? &b.fCleanGain : &b.fLeadGain;
    case EMBERLIN_ID_SECOND_GAIN:
        return &b.fLeadVolume;
    case EMBERLIN_ID_OUTPUT_LEVEL:
    case EMBERLIN_ID_POWERAMP_OUTPUT_LEVEL:
        return &b.fOutputDB;
    case EMBERLIN_ID_PRESENCE:
        return &b.fPresence;
    case EMBERLIN_ID_RESONANCE:
        return &b.fResonance;
    default:
        return nullptr;
    }
}

// Null means that the id is no switch, which sends both callers on to floatField.
std::int32_t* switchField(EmberlinParameters& b, int id)
{
    switch (id) {
    case EMBERLIN_ID_CLEAN:
        return &b.iCleanChannel;
    case EMBERLIN_ID_BRIGHT:
        return &b.iBright;
    case EMBERLIN_ID_VOLUME_BOOST:
        return &b.iVolumeBoost;
    case EMBERLIN_ID_GAIN_BOOST:
        return &b.iGainBoost;
    default:
        return nullptr;
    }
}

// Valid only for an id that has a group. The default branch stands for the power group with its
// two ids, so an unknown id would come out as resonance.
EmberlinControlEffect effectOf(int id)
{
    switch (groupOf(id)) {
    case EMBERLIN_CONTROLS_PREAMP:
        return EMBERLIN_EFFECT_SWITCHES;
    case EMBERLIN_CONTROLS_OUTPUT:
        return EMBERLIN_EFFECT_OUTPUT;
    case EMBERLIN_CONTROLS_REVERB:
        return EMBERLIN_EFFECT_REVERB;
    default:
        return id == EMBERLIN_ID_PRESENCE ? EMBERLIN_EFFECT_PRESENCE : EMBERLIN_EFFECT_RESONANCE;
    }
}

} // namespace

EmberlinControlEffect storeEmberlinControl(EmberlinParameters& block, unsigned groups, int id, float fValue,
                                           bool bValue)
{
    const unsigned group = groupOf(id);
    if (group == 0 || (groups & group) == 0)
        return EMBERLIN_EFFECT_NONE;
    // Tested first because neither lookup knows this id, and floatField's null would be
    // dereferenced. The field holds a tenth of the control value: 35 is stored as 3.5 and read
    // back as 35.
    if (id == EMBERLIN_ID_REVERB)
        block.reverb.mix = fValue / 10.0f;
    else if (std::int32_t* s = switchField(block, id))
        *s = bValue ? KWX_PRESET_TRUE : 0;
    else
        *floatField(block, id) = fValue;
    // After a store to EMBERLIN_ID_CLEAN the tone ids address the newly selected channel, so a
    // caller restoring several values must send the channel before that channel's tones.
    return effectOf(id);
}

// Writes only the output that fits the id: a switch leaves fValue alone, a float id leaves bValue
// alone, and a refused id leaves both.
bool readEmberlinControl(const EmberlinParameters& block, unsigned groups, int id, float& fValue, bool& bValue)
{
    const unsigned group = groupOf(id);
    if (group == 0 || (groups & group) == 0)
        return false;
    // The field lookups take a writable block; nothing is written through them here.
    EmberlinParameters& b = const_cast<EmberlinParameters&>(block);
    if (id == EMBERLIN_ID_REVERB)
        fValue = 10.0f * sanitizeNumber(block.reverb.mix);
    else if (const std::int32_t* s = switchField(b, id))
        bValue = *s == KWX_PRESET_TRUE;
    else
        fValue = sanitizeNumber(*floatField(b, id));
    return true;
}
