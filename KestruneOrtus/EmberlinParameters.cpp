/*
 * Converts the Emberlin block to and from its stored image, fills in each module's defaults and
 * computes the control laws for gain, volume and reverb. The image is walked in three stretches,
 * tubes, controls and circuit, by paired write and read helpers that must keep the same field
 * order. Partial payloads go through both directions: the current block is written out, overlaid
 * and read back. Defaults load a component's template first and then override single fields.
 */
#include "EmberlinParameters.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxModeling/kwxTonestackModels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// 18 characters; sizeof also counts the NUL, so writeReverbDefaults copies 19 bytes.
constexpr char kReverbFile[] = "Amps/Emberlin.ewav";

// Each record passes through its own 180-byte buffer, and the eight together fill bytes 0..1439.
// The first failure ends the walk.
bool writeTubes(kwxByteWriter& out, const EmberlinParameters& b)
{
    for (const TubeParameters& tube : b.tubes) {
        std::uint8_t image[TUBE_PARAMETERS_SIZE];
        if (writeTubeParameters(tube, image, sizeof image) != sizeof image || !out.writeBytes(image, sizeof image))
            return false;
    }
    return true;
}

bool readTubes(kwxByteReader& in, EmberlinParameters& b)
{
    for (TubeParameters& tube : b.tubes) {
        std::uint8_t image[TUBE_PARAMETERS_SIZE];
        if (!in.readBytes(image, sizeof image) || !readTubeParameters(image, sizeof image, &tube))
            return false;
    }
    return true;
}

// The && chain fixes the order and stops at the first failed write. iBright comes between the
// clean tonestack and its gain because the layout puts it there: 1444 + 148 = 1592.
bool writeControls(kwxByteWriter& out, const EmberlinParameters& b)
{
    return out.writeInt32(b.iCleanChannel) && b.cleanTonestack.writeTo(out) && out.writeInt32(b.iBright)
           && out.writeFloat(b.fCleanGain) && b.leadTonestack.writeTo(out) && out.writeFloat(b.fLeadGain)
           && out.writeFloat(b.fLeadVolume) && out.writeInt32(b.iGainBoost) && out.writeInt32(b.iVolumeBoost)
           && out.writeFloat(b.fPresence) && out.writeFloat(b.fResonance);
}

// Mirrors writeControls term by term; a change to one must be made in the other.
bool readControls(kwxByteReader& in, EmberlinParameters& b)
{
    return in.readInt32(b.iCleanChannel) && b.cleanTonestack.readFrom(in) && in.readInt32(b.iBright)
           && in.readFloat(b.fCleanGain) && b.leadTonestack.readFrom(in) && in.readFloat(b.fLeadGain)
           && in.readFloat(b.fLeadVolume) && in.readInt32(b.iGainBoost) && in.readInt32(b.iVolumeBoost)
           && in.readFloat(b.fPresence) && in.readFloat(b.fResonance);
}

// Starts at 1772 and must end at 2696. The diode gate accounts for 48 bytes, its 16 reserved ones
// included: 1940 + 48 = 1988, where the signal I/O begins.
bool writeCircuit(kwxByteWriter& out, const EmberlinParameters& b)
{
    return b.powerSupply.writeTo(out) && out.writeFloat(b.feedback.coefficient)
           && out.writeFloat(b.fFeedbackNormalisation) && out.writeFloat(b.fOutputDB) && b.transformer.writeTo(out)
           && out.writeBytes(b.reserved1888, sizeof b.reserved1888) && b.diodeGate.writeTo(out)
           && b.signalIO.writeTo(out) && writeFFTConvolverParameters(out, b.reverb)
           && out.writeBytes(b.reserved2568, sizeof b.reserved2568);
}

// A failure midway leaves the earlier fields already replaced, which is why readEmberlinParameters
// passes a scratch copy.
bool readCircuit(kwxByteReader& in, EmberlinParameters& b)
{
    return b.powerSupply.readFrom(in) && in.readFloat(b.feedback.coefficient) && in.readFloat(b.fFeedbackNormalisation)
           && in.readFloat(b.fOutputDB) && b.transformer.readFrom(in)
           && in.readBytes(b.reserved1888, sizeof b.reserved1888) && b.diodeGate.readFrom(in)
           && b.signalIO.readFrom(in) && readFFTConvolverParameters(in, b.reverb)
           && in.readBytes(b.reserved2568, sizeof b.reserved2568);
}

// The type defaults go in first, as they would otherwise overwrite the arguments. Coupling
// frequency, cathode capacitor and grid resistor are skipped when negative, so 0 remains a value
// that can be set. Volts, cathode resistor and plate load have no such escape and are written as
// given.
void setTube(TubeParameters& t, int type, float couplingHz, float volts, float rk, float ck, float rp, float rg)
{
    loadTubeTypeDefaults(type, &t);
    if (couplingHz >= 0.0f)
        t.couplingFrequencyHz = couplingHz;
    t.supplyVolts = volts;
    t.cathodeResistorKOhm = rk;
    if (ck >= 0.0f)
        t.cathodeCapacitorUF = ck;
    t.plateLoadKOhm = rp;
    if (rg >= 0.0f)
        t.gridResistorKOhm = rg;
}

// A negative value in setTube keeps the type default (a dash in the stage table).
constexpr float kKeep = -1.0f;

void writePreampTubeDefaults(EmberlinParameters& b, const EmberlinDefaults& d)
{
    setTube(b.tubes[EMBERLIN_V1A], TUBE_12AX7_A, 17.0f, d.fPreampVolts, 1.5f, 22.0f, 150.0f, 50.0f);
    TubeParameters& v1b = b.tubes[EMBERLIN_V1B_NO_CAP];
    setTube(v1b, TUBE_12AX7_A, 12.0f, d.fPreampVolts, 2.2f, kKeep, 150.0f, 1.0f);
    // Flags are set after setTube, which loads the type defaults into the record.
    v1b.cathodeUnbypassed = KWX_PRESET_TRUE;
    TubeParameters& v1bCap = b.tubes[EMBERLIN_V1B_CAP];
    // Copied once the record without the capacitor is complete, so the two variants differ in just
    // the capacitor and the bypass flag. A later change to v1b below this line would not reach the
    // copy.
    v1bCap = v1b;
    v1bCap.cathodeCapacitorUF = 0.47f;
    v1bCap.cathodeUnbypassed = 0;
    setTube(b.tubes[EMBERLIN_V2A], TUBE_12AX7_A, 5.0f, d.fPreampVolts, 1.5f, kKeep, 150.0f, 1.0f);
    b.tubes[EMBERLIN_V2A].cathodeUnbypassed = KWX_PRESET_TRUE;
    setTube(b.tubes[EMBERLIN_V2B], TUBE_12AX7_A, 25.0f, d.fDriverVolts, 1.5f, 22.0f, 100.0f, 260.0f);
}

void writePowerTubeDefaults(EmberlinParameters& b, const EmberlinDefaults& d)
{
    // The plate load is the one resistor here that varies by module: 220 for the amplifier, 400
    // for the other two.
    setTube(b.tubes[EMBERLIN_V3A], TUBE_12AX7_A, 2.0f, d.fDriverVolts, 1.5f, 22.0f, d.fV3APlateLoadK, 1.0f);
    TubeParameters& v3b = b.tubes[EMBERLIN_V3B];
    setTube(v3b, TUBE_12AX7_A, 2.0f, d.fDriverVolts, 1.5f, kKeep, 100.0f, 1.0f);
    v3b.cathodeUnbypassed = KWX_PRESET_TRUE;
    v3b.unityGain = KWX_PRESET_TRUE;
    TubeParameters& out = b.tubes[EMBERLIN_OUTPUT_STAGE];
    // Coupling frequency and grid resistor keep the type's values; the cathode resistor really is
    // set to 0.
    setTube(out, TUBE_6L6GC_5881, kKeep, 480.0f, 0.0f, 0.01f, 4.0f, kKeep);
    out.configuration = TUBE_PUSH_PULL;
    out.biasClass = 0.25f;
}

// Fills both channels, whichever is selected, and selects clean. In the tonestacks it sets the
// three knobs and the model and leaves their other words alone.
void writeChannelDefaults(EmberlinParameters& b, const EmberlinDefaults& d)
{
    b.iCleanChannel = KWX_PRESET_TRUE;
    b.iGainBoost = 0;
    b.iVolumeBoost = 0;
    b.fFeedbackNormalisation = 1.0f;
    b.cleanTonestack.fBass = d.fCleanBass;
    b.cleanTonestack.fMid = 4.0f;
    b.cleanTonestack.fTreble = d.fCleanTreble;
    b.cleanTonestack.iModel = TONESTACK_EMBERLIN_CLEAN;
    b.leadTonestack.fBass = 6.0f;
    b.leadTonestack.fMid = 4.0f;
    b.leadTonestack.fTreble = 7.0f;
    b.leadTonestack.iModel = TONESTACK_EMBERLIN_LEAD;
    b.iBright = KWX_PRESET_TRUE;
    b.fCleanGain = d.fCleanGain;
    b.fLeadGain = 5.0f;
    b.fLeadVolume = 5.0f;
    b.fOutputDB = 0.0f;
}

void writeCircuitDefaults(EmberlinParameters& b, const EmberlinDefaults& d)
{
    // Each loadDefaults call in this function precedes the overrides of its record; the other way
    // round the template could replace them.
    kwxcDiodeGate<float, 0>::loadDefaults(&b.diodeGate);
    b.diodeGate.potPosition = 5.0f;
    b.diodeGate.controlGainDB = 0.0f;
    b.diodeGate.levelDB = -3.5f;

    kwxcPowerSupply<float, 0>::loadDefaults(POWERSUPPLY_DIODE_STIFF, &b.powerSupply);
    b.powerSupply.capacitorSize = d.fCapacitorUF;
    // Without this flag the three fields keep what the supply template gave them.
    if (d.bAmpSupply) {
        b.powerSupply.influence = 0.0f;
        b.powerSupply.drainAmount = 0.005f;
        b.powerSupply.chargeSpeed = 0.0008f;
    }

    kwxcTransformer<float, 0>::loadDefaults(5, &b.transformer);
    b.transformer.matchingCoefficient = 0.31f;
    b.transformer.secondaryLowPassHz = 10000.0f;

    b.fPresence = d.fPresence;
    b.fResonance = d.fResonance;
    b.feedback.coefficient = 1.0f;
}

void writeReverbDefaults(EmberlinParameters& b, const EmberlinDefaults& d)
{
    b.reverb.relativePath = kFFTConvolverFlagOn;
    b.reverb.halfRate = kFFTConvolverFlagOn;
    b.reverb.mix = d.fReverbMix;
    // Clears four reserved bytes and leaves any others as they were.
    std::memset(b.reverb.reserved, 0, 4); // the word behind the mix
    // Only the name and its NUL: the rest of the field keeps what it held.
    std::memcpy(b.reverb.fileName, kReverbFile, sizeof kReverbFile);
}

} // namespace

// A larger buffer is accepted but only its first 2696 bytes are used. The closing position check
// makes the call fail if the three walks do not add up to the stored size.
bool writeEmberlinParameters(const EmberlinParameters& block, std::uint8_t* bytes, std::size_t size)
{
    if (bytes == nullptr || size < EmberlinParameters::STORED_SIZE)
        return false;
    kwxByteWriter out(bytes, EmberlinParameters::STORED_SIZE);
    return writeTubes(out, block) && writeControls(out, block) && writeCircuit(out, block)
           && out.position() == EmberlinParameters::STORED_SIZE;
}

bool readEmberlinParameters(const std::uint8_t* bytes, std::size_t size, EmberlinParameters* block)
{
    if (bytes == nullptr || block == nullptr || size < EmberlinParameters::STORED_SIZE)
        return false;
    kwxByteReader in(bytes, EmberlinParameters::STORED_SIZE);
    // Parsing into a copy keeps the caller's block whole when a read fails. Starting from the
    // current block also preserves whatever the field readers do not set.
    EmberlinParameters parsed = *block;
    if (!(readTubes(in, parsed) && readControls(in, parsed) && readCircuit(in, parsed)))
        return false;
    *block = parsed;
    return true;
}

// A short payload works as a prefix: 1444 bytes replace the eight tubes and iCleanChannel, and
// everything from the clean tonestack on stays. The cut is made in bytes, so a size that ends
// inside a field mixes new and old bytes of it.
void loadEmberlinPayload(EmberlinParameters& block, const void* data, int size)
{
    if (data == nullptr || size <= 0)
        return;
    std::uint8_t image[EmberlinParameters::STORED_SIZE];
    writeEmberlinParameters(block, image, sizeof image);
    std::memcpy(image, data, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof image));
    readEmberlinParameters(image, sizeof image, &block);
}

const EmberlinDefaults& emberlinAmpDefaults()
{
    // The values are matched to EmberlinDefaults by position, so a field inserted in that struct
    // must be inserted in all three lists. Being static, the object lives on for the modules that
    // keep a reference to it.
    static const EmberlinDefaults d{0.08f, 380.0f, 420.0f, 220.0f, 8.0f, 6.0f, 2.0f,
                                    10.0f, 10.0f,  true,   15.0f,  5.0f, true};
    return d;
}

const EmberlinDefaults& emberlinPreampDefaults()
{
    static const EmberlinDefaults d{0.02f, 340.0f, 380.0f, 400.0f, 6.0f, 10.0f, 10.0f,
                                    5.0f,  5.0f,   false,  5.0f,   0.0f, true};
    return d;
}

const EmberlinDefaults& emberlinPowerAmpDefaults()
{
    // Differs from the preamp's list in two places: the nominal input level, 10 instead of 0.02,
    // and the preamp tubes, which are left out.
    static const EmberlinDefaults d{10.0f, 340.0f, 380.0f, 400.0f, 6.0f, 10.0f, 10.0f,
                                    5.0f,  5.0f,   false,  5.0f,   0.0f, false};
    return d;
}

// The signal I/O template must come before the nominal level that overrides it. With bPreampTubes
// false, the first five tube records keep their previous contents.
void writeEmberlinDefaults(EmberlinParameters& b, const EmberlinDefaults& d)
{
    kwxcSignalIO<float, 0>::loadDefaults(&b.signalIO);
    b.signalIO.fNominalInputLevel = d.fNominalInputLevel;
    writeChannelDefaults(b, d);
    if (d.bPreampTubes)
        writePreampTubeDefaults(b, d);
    writePowerTubeDefaults(b, d);
    writeCircuitDefaults(b, d);
    writeReverbDefaults(b, d);
}

// The base is the value at mid-travel and must be above 0 for the logarithm. With 0.15, knob 10
// gives 1, knob 5 gives 0.15 and knob 0 gives 0.15 squared, 0.0225, so the result never reaches 0.
double emberlinTaper(float knob, double base)
{
    const double c = std::clamp(static_cast<double>(sanitizeNumber(knob)) / 10.0, 0.0, 1.0);
    return std::exp(2.0 * std::log(base) * (1.0 - c));
}

double emberlinOutputGain(float levelDB, float offsetDB)
{
    const float v = sanitizeNumber(levelDB);
    // Must precede the clamp, which would turn silence into -32 dB and a gain of about 0.025. An
    // ordinary offset is lost in rounding beside so large a number, so the comparison still holds
    // after the subtraction.
    if (v - offsetDB == KWX_SILENCE_DB)
        return 0.0;
    // A stored level far outside the knob's range would overflow exp; the knob's own range limits it.
    const double limited = std::clamp(static_cast<double>(v), -32.0, 32.0);
    // The offset is applied after the limit, so only the level is confined to 32 dB either way.
    // With no offset, 0 dB gives 1 and 6 dB gives about 2.
    return std::exp((limited - offsetDB) / 8.656);
}

// Splits a 1 MOhm pot at the taper. At knob 5 the taper is 0.15, so the upper part is 150 k and
// the lower 850 k. Without boost, ra is 75 k and rg about 698 k, a ratio of roughly 0.097. With
// boost, ra rises to nearly 150 k and the ratio to about 0.177.
EmberlinLeadVolume emberlinLeadVolume(float knob, bool volumeBoost)
{
    constexpr double kPot = 1000000.0;
    const double t = emberlinTaper(knob, 0.15);
    const double upper = kPot * t;
    const double lower = kPot * (1.0 - t);
    const double boost = volumeBoost ? 100000000.0 : 150000.0;
    // Upper part and boost resistance in parallel. The 1.0 here and for rg stands in where a part
    // is zero and its reciprocal would divide by zero: at knob 10 the lower part is 0, rg becomes
    // 1 ohm and the ratio is almost 1.
    const double ra = (upper > 0.0 && boost > 0.0) ? 1.0 / (1.0 / upper + 1.0 / boost) : 1.0;
    // The lower part of the pot is loaded by the next stage's 3.9 MOhm grid resistor.
    const double rg = lower > 0.0 ? 1.0 / (1.0 / lower + 2.5641026e-7) : 1.0;
    return {ra / (ra + rg), ra + rg};
}

// The stored mix is already a tenth of the knob, so another division by 10 gives u. Knob 50 is
// stored as 5, u is 0.5, w is 0.3 and the convolver mix 3.
EmberlinReverbMix emberlinReverbMix(float storedMix)
{
    const float m = sanitizeNumber(storedMix);
    const double u = std::clamp(static_cast<double>(m) / 10.0, 0.0, 1.0);
    const double w = std::exp(2.0 * std::log(0.3) * (1.0 - u));
    // At a stored mix of 0 the curve still yields 10 * 0.09 = 0.9, so the mix alone cannot silence
    // the reverb; the flag does that.
    return {static_cast<float>(10.0 * w), m > 0.02f};
}
