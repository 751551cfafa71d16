// The preset block shared by the Emberlin amplifier, preamp and power-amp modules, its stored image, the defaults
// each module writes, and the small control laws they share. Used under the engine lock (presets, controls).
#pragma once

#include "kwxModeling/tweak/tweakModuleDialog.h"
#include "kwxConvolver/Vo_fftconv.h"
#include "kwxModeling/kwxcDiodeGate.h"
#include "kwxModeling/kwxcPowerSupply.h"
#include "kwxModeling/kwxcSignalIO.h"
#include "kwxModeling/kwxcTonestackParameters.h"
#include "kwxModeling/kwxcTransformer.h"
#include "kwxModeling/kwxcTubeParameters.h"

#include <cstddef>
#include <cstdint>

// Tube records of the block, in stage order.
enum EmberlinTube : int {
    EMBERLIN_V1A = 0,
    EMBERLIN_V1B_NO_CAP = 1,
    EMBERLIN_V1B_CAP = 2,
    EMBERLIN_V2A = 3,
    EMBERLIN_V2B = 4,
    EMBERLIN_V3A = 5,
    EMBERLIN_V3B = 6,
    EMBERLIN_OUTPUT_STAGE = 7,
    EMBERLIN_TUBE_COUNT = 8
};

// 2696 bytes, every field 4 bytes little-endian (floats single precision in both engines), switches 2006 = on:
//    0 eight TubeParameters (180 each)          1440 int32 iCleanChannel
// 1444 cleanTonestack (148) 1592 int32 iBright  1596 float fCleanGain
// 1600 leadTonestack (148)  1748 float fLeadGain 1752 float fLeadVolume
// 1756 int32 iGainBoost 1760 int32 iVolumeBoost 1764 float fPresence 1768 float fResonance
// 1772 PowerSupplyParameters (80)  1852 feedback coefficient  1856 float fFeedbackNormalisation
// 1860 float fOutputDB  1864 TransformerParameters (24)  1888 52 reserved bytes
// 1940 DiodeGateParameters (32, read with the 16 reserved bytes after it)
// 1988 SignalIOParameters (244)  2232 FFTConvolverParameters (336; fMix at 2496)  2568 128 reserved bytes
struct EmberlinParameters {
    TubeParameters tubes[EMBERLIN_TUBE_COUNT];
    std::int32_t iCleanChannel;
    TonestackParameters cleanTonestack;
    std::int32_t iBright;     // the clean tonestack slot's second-to-last word
    float fCleanGain;         // its last word
    TonestackParameters leadTonestack;
    float fLeadGain;          // the lead tonestack slot's second-to-last word
    float fLeadVolume;        // its last word
    std::int32_t iGainBoost;
    std::int32_t iVolumeBoost;
    float fPresence;
    float fResonance;
    PowerSupplyParameters powerSupply;
    FeedbackParameters feedback;
    float fFeedbackNormalisation;
    float fOutputDB;
    TransformerParameters transformer;
    std::uint8_t reserved1888[52];
    DiodeGateParameters diodeGate;
    SignalIOParameters signalIO;
    FFTConvolverParameters reverb;
    std::uint8_t reserved2568[128];

    static constexpr std::size_t STORED_SIZE = 2696;
};

static_assert(sizeof(EmberlinParameters) == EmberlinParameters::STORED_SIZE, "EmberlinParameters is 2696 bytes");
static_assert(offsetof(EmberlinParameters, iCleanChannel) == 1440);
static_assert(offsetof(EmberlinParameters, cleanTonestack) == 1444);
static_assert(offsetof(EmberlinParameters, iBright) == 1592);
static_assert(offsetof(EmberlinParameters, fCleanGain) == 1596);
static_assert(offsetof(EmberlinParameters, leadTonestack) == 1600);
static_assert(offsetof(EmberlinParameters, fLeadGain) == 1748);
static_assert(offsetof(EmberlinParameters, fLeadVolume) == 1752);
static_assert(offsetof(EmberlinParameters, iGainBoost) == 1756);
static_assert(offsetof(EmberlinParameters, iVolumeBoost) == 1760);
static_assert(offsetof(EmberlinParameters, fPresence) == 1764);
static_assert(offsetof(EmberlinParameters, fResonance) == 1768);
static_assert(offsetof(EmberlinParameters, powerSupply) == 1772);
static_assert(offsetof(EmberlinParameters, feedback) == 1852);
static_assert(offsetof(EmberlinParameters, fFeedbackNormalisation) == 1856);
static_assert(offsetof(EmberlinParameters, fOutputDB) == 1860);
static_assert(offsetof(EmberlinParameters, transformer) == 1864);
static_assert(offsetof(EmberlinParameters, reserved1888) == 1888);
static_assert(offsetof(EmberlinParameters, diodeGate) == 1940);
static_assert(offsetof(EmberlinParameters, signalIO) == 1988);
static_assert(offsetof(EmberlinParameters, reverb) == 2232);
static_assert(offsetof(EmberlinParameters, reserved2568) == 2568);
static_assert(offsetof(EmberlinParameters, reverb) + offsetof(FFTConvolverParameters, mix) == 2496);

// The stored image, field by field. Write needs 2696 bytes of room; read takes exactly 2696 bytes and leaves
// the block unchanged (false) when fewer are given.
bool writeEmberlinParameters(const EmberlinParameters& block, std::uint8_t* bytes, std::size_t size);
bool readEmberlinParameters(const std::uint8_t* bytes, std::size_t size, EmberlinParameters* block);

// Loads a stored payload: the first min(size, 2696) bytes of data replace the start of the block's image, the
// rest of the block stays. Never reads more than 2696 bytes.
void loadEmberlinPayload(EmberlinParameters& block, const void* data, int size);

// The values in which the three modules' defaults differ. The amplifier's are the reference.
struct EmberlinDefaults {
    float fNominalInputLevel;
    float fPreampVolts;      // tubes[0], [1], [3] (and [2], copied from [1])
    float fDriverVolts;      // tubes[4], [5], [6]
    float fV3APlateLoadK;
    float fCleanBass;
    float fCleanTreble;
    float fCleanGain;
    float fPresence;
    float fResonance;
    bool bAmpSupply;         // true: the amplifier's drain 0.005 and influence 0; false: the template kept
    float fCapacitorUF;
    float fReverbMix;
    bool bPreampTubes;       // false: tubes[0..4] are not written (power amp)
};
const EmberlinDefaults& emberlinAmpDefaults();
const EmberlinDefaults& emberlinPreampDefaults();
const EmberlinDefaults& emberlinPowerAmpDefaults();

// Writes a module's defaults into the block: only the fields the defaults name (reserved bytes, the reverb
// name's tail and the tonestacks' other words keep what they held).
void writeEmberlinDefaults(EmberlinParameters& block, const EmberlinDefaults& d);

// Pot taper b^(2 (1 - c)) with c = sanitised knob / 10 clamped to 0..1, computed as exp(2 ln(b) (1 - c)).
double emberlinTaper(float knob, double base);

// exp((v - offset) / 8.656) for v the sanitised level limited to -32..32 dB; silence (-3.4028235e38) gives 0.
double emberlinOutputGain(float levelDB, float offsetDB);

// The lead volume network for a knob value: the divider ratio Ra / (Ra + Rg) and the tonestack load Ra + Rg.
struct EmberlinLeadVolume {
    double ratio;
    double load;
};
EmberlinLeadVolume emberlinLeadVolume(float knob, bool volumeBoost);

// The reverb amount: the knob (0..100) as stored, the convolver mix for it, and whether it sounds.
struct EmberlinReverbMix {
    float fConvolverMix; // 10 w, w = 0.3^(2 (1 - u))
    bool bActive;        // sanitised stored mix above 0.02
};
EmberlinReverbMix emberlinReverbMix(float storedMix);
// Applies the stored mix to a convolver (setMix, active, reset when off); null is ignored.
template <typename T, int N>
void applyEmberlinReverbMix(Vo_fftconv<T, N>* pReverb, float storedMix)
{
    if (pReverb == nullptr)
        return;
    const EmberlinReverbMix m = emberlinReverbMix(storedMix);
    pReverb->setMix(m.fConvolverMix);
    pReverb->active = m.bActive;
    if (!m.bActive)
        pReverb->reset();
}
