// The stored record of one tube stage, the tube types with their model constants, and the type defaults.
#include "kwxcTubeParameters.h"

#include "kwxByteCursor/kwxByteCursor.h"

#include <cstring>

namespace {

// mu, ex, kg1, kp, kvb, rp (kOhm), Cgk, Cgp (F).
const TubeModelConstants kTubeConstants[TUBE_TYPE_COUNT] = {
    {28.0f, 1.3f, 330.0f, 320.0f, 300.0f, 5.0f, 2.3e-12f, 2.4e-12f},           // 6DJ8
    {100.0f, 1.325f, 1613.1f, 774.41f, 322.5f, 62.5f, 2.3e-12f, 2.4e-12f},     // 12AX7 (A)
    {19.82f, 1.191f, 1044.6f, 89.34f, 514.8f, 7.0f, 2.1e-12f, 2.1e-12f},       // 12AU7
    {7.9f, 1.35f, 890.0f, 60.0f, 24.0f, 1.5f, 15.0e-12f, 1.5e-12f},            // 6550
    {103.44f, 1.1245f, 1515.0f, 903.0f, 99.2f, 62.5f, 2.3e-12f, 2.4e-12f},     // 7025
    {67.49f, 1.234f, 419.1f, 213.96f, 300.0f, 12.0f, 2.3e-12f, 2.9e-12f},      // 12AT7
    {19.3f, 1.247f, 1263.8f, 112.98f, 300.0f, 7.0f, 2.3e-12f, 2.3e-12f},       // 12AU7A
    {9.11f, 1.067f, 290.9f, 41.51f, 33.5f, 1.2f, 16.5e-12f, 1.9e-12f},         // KT88
    {19.21f, 1.35f, 570.0f, 50.17f, 46.6f, 3.0f, 6.5e-12f, 1.4e-12f},          // EL84
    {8.77f, 1.265f, 1210.3f, 47.5f, 11.6f, 2.0f, 12.5e-12f, 1.6e-12f},         // 6L6GB
    {9.32f, 1.019f, 518.0f, 48.57f, 24.2f, 2.0f, 11.5e-12f, 1.6e-12f},         // 6L6GC / 5881
    {20.9f, 1.108f, 1044.6f, 192.86f, 300.0f, 7.0f, 4.1e-12f, 4.1e-12f},       // 6J5 / 6C5
    {8.49f, 1.463f, 1585.3f, 69.37f, 540.4f, 2.0f, 8.0e-12f, 9.0e-12f},        // KT66 triode mode
    {14.9f, 1.35f, 754.4f, 27.32f, 33.5f, 2.2f, 16.0e-12f, 2.0e-12f},          // KT66 pentode mode
    {19.53f, 1.336f, 773.6f, 97.11f, 15.4f, 3.0f, 11.5e-12f, 1.6e-12f},        // 6V6GT
    {11.0f, 1.336f, 773.6f, 97.11f, 15.4f, 1.7f, 11.5e-12f, 1.6e-12f},         // EL34
    {100.0f, 1.4f, 1060.0f, 600.0f, 300.0f, 62.5f, 2.3e-12f, 2.4e-12f},        // 12AX7 (B)
    {90.0f, 1.325f, 1613.1f, 774.41f, 322.5f, 62.5f, 2.3e-12f, 2.4e-12f},      // 12AX7 (Custom)
};

// Indexed by tube type id, in the same order as kTubeConstants and the TubeType enum. Records
// store the id, so a new type goes at the end of all three; moving a row would give stored stages
// another tube's name.
const char* const kTubeTypeNames[TUBE_TYPE_COUNT] = {
    "6DJ8 Triode",
    "12AX7 / ECC83 Triode (A)",
    "12AU7 Triode",
    "6550 Pentode",
    "7025 Triode",
    "12AT7 Triode",
    "12AU7A Triode",
    "KT88 Pentode",
    "EL84 Pentode",
    "6L6GB Pentode",
    "6L6GC / 5881 Pentode",
    "6J5 / 6C5 Triode",
    "KT66 Triode mode",
    "KT66 Pentode mode",
    "6V6GT Pentode",
    "EL34 Pentode",
    "12AX7 / ECC83 Triode (B)",
    "12AX7 / ECC83 Triode (Custom)",
};

// Indexed by the stored character code. Entry 5, "No character", must stay at TUBE_CHARACTER_NONE,
// the code that loadTubeTypeDefaults writes.
const char* const kTubeCharacterNames[TUBE_CHARACTER_COUNT] = {
    "Neutral",
    "Mellow",
    "Bright",
    "Round",
    "Clean",
    "No character",
    "Lively",
    "Emphasize Bass 1",
    "Emphasize Bass 2",
    "Emphasize Bass 3",
    "Emphasize Mid 1",
    "Emphasize Mid 2",
    "Emphasize Mid 3",
    "Emphasize Treble 1",
    "Emphasize Treble 2",
    "Emphasize Treble 3",
};

// One list of the fields in stored order serves both directions.
template <typename Cursor, typename Record>
void visitFields(Cursor& io, Record& r)
{
    // The order of these calls is the stored format. Swapping two calls would still pass a write
    // and read back, because both directions change together, but images stored earlier would load
    // into the wrong fields. The static_asserts in the header check the struct's offsets, not this
    // order.
    io.intField(r.tubeType);
    io.floatField(r.mu);
    io.floatField(r.ex);
    io.floatField(r.kg1);
    io.floatField(r.kp);
    io.floatField(r.kvb);
    io.floatField(r.couplingFrequencyHz);
    io.intField(r.character);
    io.floatField(r.forcedBiasVolts);
    io.floatField(r.sagSupplyRatio);
    io.floatField(r.supplyVolts);
    io.intField(r.forceBias);
    io.intField(r.disabled);
    io.floatField(r.biasAdjustVolts);
    io.floatField(r.biasClass);
    io.intField(r.configuration);
    io.floatField(r.reserved64);
    io.floatField(r.reserved68);
    io.floatField(r.dynamicBiasAmount);
    io.floatField(r.trebleBoostAmount);
    io.floatField(r.clipLimit);
    io.floatField(r.clipSoftness);
    io.floatField(r.cathodeResistorKOhm);
    io.floatField(r.cathodeCapacitorUF);
    io.floatField(r.plateLoadKOhm);
    io.floatField(r.plateResistanceKOhm);
    io.floatField(r.gridCathodeCapacitanceF);
    io.floatField(r.gridPlateCapacitanceF);
    io.floatField(r.gridResistorKOhm);
    io.floatField(r.attenuationDB);
    io.intField(r.reserved120);
    io.intField(r.cathodeUnbypassed);
    io.floatField(r.inputHeadroomDB);
    io.floatField(r.plateGridFeedbackDB);
    io.floatField(r.reserved136);
    io.floatField(r.biasShiftFrequencyHz);
    io.intField(r.unityGain);
    io.floatField(r.reserved148);
    for (auto& word : r.reserved152)
        io.intField(word);
}

// Takes its values by const reference because writeTubeParameters passes a const record, which
// makes Record a const type in visitFields.
struct WriteFields {
    kwxByteWriter& out;
    void intField(const std::int32_t& v) { out.writeInt32(v); }
    void floatField(const float& v) { out.writeFloat(v); }
};

// The mirror of WriteFields: non-const references let the reader fill the fields. No call is
// checked singly; readTubeParameters asks the reader once at the end whether any failed.
struct ReadFields {
    kwxByteReader& in;
    void intField(std::int32_t& v) { in.readInt32(v); }
    void floatField(float& v) { in.readFloat(v); }
};

} // namespace

// A new record is all zero bits: floats are 0, switches are off since off is stored as 0, and the
// reserved words are defined before they are written out. Zero is also a valid code for tubeType
// and configuration, so an empty record reads as type 0 in a plate follower.
TubeParameters::TubeParameters()
{
    // The cast tells the compiler that filling a type with its own constructor byte by byte is
    // intended. It works because the record holds nothing but 4-byte numbers, with no virtual
    // functions or owned memory.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

// Ids 12 and 13 are the same tube in its two modes and fall on different sides. The answer picks
// the circuit defaults in loadTubeTypeDefaults, so a new triode id must be added here as well as
// to the tables.
bool isTriodeType(int tubeType)
{
    switch (tubeType) {
    case 0: case 1: case 2: case 4: case 5: case 6: case 11: case 12: case 16: case 17:
        return true;
    default:
        return false;
    }
}

const TubeModelConstants* getTubeModelConstants(int tubeType)
{
    // Both ends are tested since the id may come straight from a stored record. The result points
    // into the static table, so it stays valid and is not freed by the caller.
    if (tubeType < 0 || tubeType >= TUBE_TYPE_COUNT)
        return nullptr;
    return &kTubeConstants[tubeType];
}

void loadTubeTypeDefaults(int tubeType, TubeParameters* record)
{
    *record = TubeParameters();
    // The assignment above clears the whole record first, so fields not set below, such as
    // forceBias, disabled and reserved120, end as 0 whatever the record held before.
    TubeParameters& r = *record;
    const bool triode = isTriodeType(tubeType);

    r.character = TUBE_CHARACTER_NONE;
    r.sagSupplyRatio = 0.85f;
    r.supplyVolts = 250.0f;
    r.tubeType = tubeType;
    r.couplingFrequencyHz = 10.0f;
    r.biasAdjustVolts = 0.0f;
    // Single ended is never a default. This choice also steers clip softness, cathode resistor and
    // plate load below, so it has to come before them.
    r.configuration = triode ? TUBE_PLATE_FOLLOWER : TUBE_PUSH_PULL;
    const bool pushPull = r.configuration == TUBE_PUSH_PULL;

    r.biasClass = 0.5f;
    r.clipLimit = 1.0f;
    r.clipSoftness = pushPull ? 1.0f : 0.0f;
    r.reserved64 = 0.99f;
    r.reserved68 = 0.02f;
    setSwitch(&r.unityGain, false);
    r.inputHeadroomDB = 0.0f;
    r.dynamicBiasAmount = 1.0f;
    r.trebleBoostAmount = 1.0f;
    r.plateGridFeedbackDB = -6.0f;
    // With 1 kOhm here, type 1 gets a quiescent current of 250 / (1000 * (100 + 62.5 + 1 * 101)),
    // about 0.95 mA, in the plate model, which leaves about 155 V at the plate.
    r.cathodeResistorKOhm = pushPull ? 0.0f : 1.0f;
    r.cathodeCapacitorUF = 1.0f;
    setSwitch(&r.cathodeUnbypassed, false);
    r.gridResistorKOhm = triode ? 68.0f : 2.0f;
    r.attenuationDB = 0.0f;
    r.reserved136 = 22.0f;
    r.biasShiftFrequencyHz = 25.0f;
    // A pentode's transformer impedance: 4 kOhm, a quarter of it per push-pull half.
    r.plateLoadKOhm = triode ? 100.0f : 4.0f;
    // Gives 1 kOhm. With no cathode resistor, the plate model's clip divisor is then 100 + 1000 =
    // 1100 ohm, and the clip level 2 * 250 / 1100, about 0.45 A.
    if (pushPull)
        r.plateLoadKOhm *= 0.25f;

    if (const TubeModelConstants* c = getTubeModelConstants(tubeType))
        applyTubeModelConstants(*c, r);
}

// Leaves tubeType and the circuit values alone, so a caller can exchange the tube model without
// losing the settings of the stage.
void applyTubeModelConstants(const TubeModelConstants& c, TubeParameters& r)
{
    r.mu = c.mu;
    r.ex = c.ex;
    r.kg1 = c.kg1;
    r.kp = c.kp;
    r.kvb = c.kvb;
    r.plateResistanceKOhm = c.plateResistanceKOhm;
    r.gridCathodeCapacitanceF = c.gridCathodeCapacitanceF;
    r.gridPlateCapacitanceF = c.gridPlateCapacitanceF;
}

const char* getTubeTypeName(int tubeType)
{
    if (tubeType < 0 || tubeType >= TUBE_TYPE_COUNT)
        return nullptr;
    return kTubeTypeNames[tubeType];
}

const char* getTubeConfigurationName(int configuration)
{
    // The unused code 1 ends in the default branch and gives null, like any unknown code.
    switch (configuration) {
    case TUBE_PLATE_FOLLOWER: return "Plate follower";
    case TUBE_PUSH_PULL: return "Push-Pull";
    case TUBE_SINGLE_ENDED: return "Single ended";
    default: return nullptr;
    }
}

const char* getTubeCharacterName(int character)
{
    if (character < 0 || character >= TUBE_CHARACTER_COUNT)
        return nullptr;
    return kTubeCharacterNames[character];
}

bool isSwitchOn(const std::int32_t* field)
{
    // Compares with the exact marker, so a stored 1 counts as off.
    return *field == KWX_PRESET_TRUE;
}

void setSwitch(std::int32_t* field, bool on)
{
    *field = on ? KWX_PRESET_TRUE : 0;
}

// Image: 45 words at offsets 0, 4, ... 176 in the order of the struct (see the header for each offset).
std::size_t writeTubeParameters(const TubeParameters& record, std::uint8_t* bytes, std::size_t size)
{
    // A larger buffer is accepted; the image still takes only the first 180 bytes.
    if (size < TUBE_PARAMETERS_SIZE)
        return 0;
    kwxByteWriter out(bytes, size);
    WriteFields fields{out};
    visitFields(fields, record);
    return out.failed() ? 0 : out.position();
}

bool readTubeParameters(const std::uint8_t* bytes, std::size_t size, TubeParameters* record)
{
    if (bytes == nullptr || size < TUBE_PARAMETERS_SIZE)
        return false;
    kwxByteReader in(bytes, size);
    ReadFields fields{in};
    // Parsing into a local record keeps the caller's one whole if the reader fails halfway.
    TubeParameters parsed;
    visitFields(fields, parsed);
    if (in.failed())
        return false;
    *record = parsed;
    // Codes are passed on as stored: an unknown tube id stays in the record, and the lookups by id
    // answer it with null.
    return true;
}
