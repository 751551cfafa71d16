/*
 * Gives an amplifier's parameter record its default values and converts it to and from its stored
 * byte image. Defaults are built in layers, general values first and the amplifier's own over
 * them, so the order of the calls matters. Reading and writing walk the fields in one identical
 * order, which is the stored layout: a field added, removed or moved in one has to change in the
 * other and in STORED_SIZE. Both stop at the first field that fails and report it by returning
 * false.
 */
#include "VarnokParameters.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxModeling/kwxTonestackModels.h"

namespace {

// The stage values the amplifier's defaults write over the tube type's own; a negative capacitor keeps the
// type's value (the two pair stages run without a cathode capacitor).
struct StageDefaults {
    int tubeType;
    float supplyVolts;
    float plateLoadKOhm;
    float cathodeResistorKOhm;
    float cathodeCapacitorUF;
    float gridResistorKOhm;   // negative: the type's value
    float couplingFrequencyHz; // negative: the type's value
};

// Indexed by the stage number, so the rows must keep the order of the VARNOK_ stage constants.
constexpr StageDefaults kStageDefaults[VARNOK_STAGE_COUNT] = {
    {TUBE_12AX7_A, 340.0f, 100.0f, 1.5f, 1.25f, 1.0f, 17.0f},  // V1A
    {TUBE_12AX7_A, 340.0f, 150.0f, 1.5f, 22.0f, 1.0f, 15.0f},  // V1B
    {TUBE_12AX7_A, 340.0f, 100.0f, 1.5f, 22.0f, 500.0f, 78.0f}, // V2A
    {TUBE_12AX7_A, 340.0f, 150.0f, 1.5f, 22.0f, 1.0f, 10.0f},  // V2B
    {TUBE_12AX7_A, 340.0f, 100.0f, 1.5f, 0.022f, 1.0f, 30.0f}, // V3A
    {TUBE_12AX7_A, 340.0f, 100.0f, 1.5f, 22.0f, 1.0f, 5.0f},   // V3B
    {TUBE_12AX7_A, 380.0f, 82.0f, 1.0f, -1.0f, 27.0f, 19.5f},  // long-tailed pair, positive input
    {TUBE_12AX7_A, 380.0f, 100.0f, 1.0f, -1.0f, 27.0f, 10.5f}, // long-tailed pair, negative input
    {TUBE_EL34, 480.0f, 1.0f, 0.0f, 0.01f, -1.0f, -1.0f},       // push-pull output stage
};

// The tube type's values go in first, as the fallback for what the table leaves negative. For the
// output stage, the EL34's grid resistor and coupling frequency stay, while 480 V, the 1.0 plate
// load and the zero cathode resistor are written over the type's values.
void loadStageDefaults(int stage, TubeParameters& r)
{
    const StageDefaults& d = kStageDefaults[stage];
    loadTubeTypeDefaults(d.tubeType, &r);
    r.supplyVolts = d.supplyVolts;
    r.plateLoadKOhm = d.plateLoadKOhm;
    r.cathodeResistorKOhm = d.cathodeResistorKOhm;
    // Zero counts as a real value and is written; only a negative entry keeps the type's own.
    if (d.cathodeCapacitorUF >= 0.0f)
        r.cathodeCapacitorUF = d.cathodeCapacitorUF;
    if (d.gridResistorKOhm >= 0.0f)
        r.gridResistorKOhm = d.gridResistorKOhm;
    if (d.couplingFrequencyHz >= 0.0f)
        r.couplingFrequencyHz = d.couplingFrequencyHz;
}

// Settings that only some stages need and that have no column in the table. Must follow
// loadStageDefaults(), whose loading of the type's defaults could undo them.
void loadStageSpecials(TubeParameters* tubes)
{
    tubes[VARNOK_V1A].trebleBoostAmount = 1.4f;
    for (int stage : {VARNOK_LTP_POSITIVE, VARNOK_LTP_NEGATIVE}) {
        tubes[stage].cathodeUnbypassed = KWX_PRESET_TRUE;
        tubes[stage].attenuationDB = -6.0f;
    }
    // Only the positive half of the pair gets this; the negative one keeps its tube type's bias
    // amount.
    tubes[VARNOK_LTP_POSITIVE].dynamicBiasAmount = 0.0f;
    tubes[VARNOK_OUTPUT].configuration = TUBE_PUSH_PULL;
    tubes[VARNOK_OUTPUT].biasClass = 0.99f;
}

// Only the controls and the model: the tonestack's other words belong to the preset and stay.
void loadTonestackDefaults(TonestackParameters& r, float bass, float mid, float treble, std::int32_t model)
{
    r.fBass = bass;
    r.fMid = mid;
    r.fTreble = treble;
    r.iModel = model;
}

// The bytes are decoded only once the whole image has been read; a short read leaves the record
// untouched.
bool readTube(kwxByteReader& reader, TubeParameters& record)
{
    std::uint8_t image[TUBE_PARAMETERS_SIZE];
    return reader.readBytes(image, sizeof image) && readTubeParameters(image, sizeof image, &record);
}

// Nothing reaches the writer unless the encoder filled the whole image, so a failed encoding can't
// leave a partial tube in the output.
bool writeTube(kwxByteWriter& writer, const TubeParameters& record)
{
    std::uint8_t image[TUBE_PARAMETERS_SIZE];
    return writeTubeParameters(record, image, sizeof image) == sizeof image && writer.writeBytes(image, sizeof image);
}

} // namespace

// Overwrites the sound settings but not the two reserved byte blocks or the tonestacks' other
// words, so a record that already holds a preset keeps those.
void VarnokParameters::loadDefaults()
{
    generationMarker = KWX_PRESET_TRUE;
    for (int stage = 0; stage < VARNOK_STAGE_COUNT; ++stage)
        loadStageDefaults(stage, tubes[stage]);
    loadStageSpecials(tubes);
    loadTonestackDefaults(cleanTonestack, 5.0f, 5.0f, 5.0f, TONESTACK_VARNOK_CLEAN);
    loadTonestackDefaults(crunchTonestack, 5.0f, 5.0f, 5.0f, TONESTACK_VARNOK_CRUNCH_LEAD);
    loadTonestackDefaults(ultraTonestack, 5.5f, 4.0f, 7.0f, TONESTACK_VARNOK_CRUNCH_LEAD);
    cleanGain = 10.0f;
    crunchGain = 5.0f;
    ultraGain = 10.0f;
    ultraVolume = 7.0f;
    crunchVolume = 9.0f;
    drive = 5.0f;
    reserved1 = 5.0f;
    reserved2 = 5.0f;
    // Each component loads its own defaults before single fields are changed here and below; the
    // other way round, the loader could overwrite capacitorSize, potPosition or
    // fNominalInputLevel.
    kwxcPowerSupply<float, 0>::loadDefaults(POWERSUPPLY_DIODE_STIFF, &powerSupply);
    powerSupply.capacitorSize = 5.0f;
    feedback.coefficient = 1.0f;
    outputLevelDB = 0.0f;
    kwxcTransformer<float, 0>::loadDefaults(5, &transformer);
    // Exactly one of the three channel flags is set, so a new record starts on the crunch channel.
    ultraChannel = 0;
    crunchChannel = KWX_PRESET_TRUE;
    cleanChannel = 0;
    kwxcDiodeGate<float, 0>::loadDefaults(&diodeGate);
    diodeGate.potPosition = 3.0f;
    kwxcSignalIO<float, 0>::loadDefaults(&signalIO);
    signalIO.fNominalInputLevel = 0.3f;
}

bool VarnokParameters::readFrom(kwxByteReader& reader)
{
    // Checked before the first field is touched: with too few bytes the record keeps its old
    // values.
    if (reader.remaining() < STORED_SIZE) {
        reader.skip(STORED_SIZE); // marks the cursor failed
        return false;
    }
    // A complete image cannot make a record reader fall back, so every field is taken as stored.
    VarnokParameters& b = *this;
    // From here each read depends on ok, so after a failure no later field is read. Fields read
    // before it have already been replaced.
    bool ok = reader.readInt32(b.generationMarker);
    for (TubeParameters& tube : b.tubes)
        ok = ok && readTube(reader, tube);
    ok = ok && b.cleanTonestack.readFrom(reader) && b.crunchTonestack.readFrom(reader)
         && b.ultraTonestack.readFrom(reader);
    // The list order is the stored order, with ultraVolume ahead of crunchVolume; sorting it by
    // channel would swap values in existing presets.
    for (float* field : {&b.cleanGain, &b.crunchGain, &b.ultraGain, &b.ultraVolume, &b.crunchVolume, &b.drive,
                         &b.reserved1, &b.reserved2})
        ok = ok && reader.readFloat(*field);
    // The reserved blocks are kept as raw bytes so that writeTo() can put back what was read.
    ok = ok && b.powerSupply.readFrom(reader) && reader.readFloat(b.feedback.coefficient)
         && reader.readFloat(b.outputLevelDB) && b.transformer.readFrom(reader)
         && reader.readBytes(b.transformerReserved, sizeof b.transformerReserved)
         && reader.readInt32(b.ultraChannel) && reader.readInt32(b.crunchChannel) && reader.readInt32(b.cleanChannel)
         && b.diodeGate.readFrom(reader) && b.signalIO.readFrom(reader)
         && reader.readBytes(b.reserved, sizeof b.reserved);
    return ok;
}

// After false, the fields before the failure have already gone to the writer, so the caller can't
// use that output as a complete record.
bool VarnokParameters::writeTo(kwxByteWriter& writer) const
{
    const VarnokParameters& b = *this;
    bool ok = writer.writeInt32(b.generationMarker);
    for (const TubeParameters& tube : b.tubes)
        ok = ok && writeTube(writer, tube);
    ok = ok && b.cleanTonestack.writeTo(writer) && b.crunchTonestack.writeTo(writer)
         && b.ultraTonestack.writeTo(writer);
    // Same order as the pointer list in readFrom(); the two must be changed together.
    for (float field : {b.cleanGain, b.crunchGain, b.ultraGain, b.ultraVolume, b.crunchVolume, b.drive, b.reserved1,
                        b.reserved2})
        ok = ok && writer.writeFloat(field);
    ok = ok && b.powerSupply.writeTo(writer) && writer.writeFloat(b.feedback.coefficient)
         && writer.writeFloat(b.outputLevelDB) && b.transformer.writeTo(writer)
         && writer.writeBytes(b.transformerReserved, sizeof b.transformerReserved)
         && writer.writeInt32(b.ultraChannel) && writer.writeInt32(b.crunchChannel)
         && writer.writeInt32(b.cleanChannel) && b.diodeGate.writeTo(writer) && b.signalIO.writeTo(writer)
         && writer.writeBytes(b.reserved, sizeof b.reserved);
    return ok;
}
