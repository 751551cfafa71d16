// The stored record of one tube stage, the tube types with their model constants, and the type defaults.
// Modules, the tube editor and the stage design use it on their own thread; it holds no state but its bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// A switch field of the stored records is on only when it holds this value; the system writes 0 for off.
constexpr std::int32_t KWX_PRESET_TRUE = 2006;

// Tube type ids (stored as int32). Ids outside 0..17 count as pentodes without model constants.
enum TubeType : std::int32_t {
    TUBE_6DJ8 = 0,
    TUBE_12AX7_A = 1,
    TUBE_12AU7 = 2,
    TUBE_6550 = 3,
    TUBE_7025 = 4,
    TUBE_12AT7 = 5,
    TUBE_12AU7A = 6,
    TUBE_KT88 = 7,
    TUBE_EL84 = 8,
    TUBE_6L6GB = 9,
    TUBE_6L6GC_5881 = 10,
    TUBE_6J5_6C5 = 11,
    TUBE_KT66_TRIODE = 12,
    TUBE_KT66_PENTODE = 13,
    TUBE_6V6GT = 14,
    TUBE_EL34 = 15,
    TUBE_12AX7_B = 16,
    TUBE_12AX7_CUSTOM = 17,
};
constexpr int TUBE_TYPE_COUNT = 18;

// Circuit configuration codes (stored as int32). Code 1 is not used.
enum TubeConfiguration : std::int32_t {
    TUBE_PLATE_FOLLOWER = 0,
    TUBE_PUSH_PULL = 2,
    TUBE_SINGLE_ENDED = 3,
};

// Character filter presets (stored as int32), 0..15.
enum TubeCharacter : std::int32_t {
    TUBE_CHARACTER_NEUTRAL = 0,
    TUBE_CHARACTER_NONE = 5,
    TUBE_CHARACTER_EMPHASIZE_TREBLE_3 = 15,
};
constexpr int TUBE_CHARACTER_COUNT = 16;

// The eight constants of one tube type, capacitances in farad.
struct TubeModelConstants {
    float mu;
    float ex;
    float kg1;
    float kp;
    float kvb;
    float plateResistanceKOhm;
    float gridCathodeCapacitanceF;
    float gridPlateCapacitanceF;
};

// 180 bytes, 45 little-endian fields of 4 bytes; identical for both stage precisions. Modules embed it in
// their preset blocks. Units: kilohm, microfarad (cathode capacitor), farad (tube capacitances), volt, hertz.
struct TubeParameters {
    TubeParameters();

    std::int32_t tubeType;             // 0    TubeType
    float mu;                          // 4    amplification factor
    float ex;                          // 8    exponent of the plate-current law
    float kg1;                         // 12   plate-current divisor
    float kp;                          // 16   knee constant
    float kvb;                         // 20   knee voltage constant
    float couplingFrequencyHz;         // 24   output coupling high pass
    std::int32_t character;            // 28   TubeCharacter
    float forcedBiasVolts;             // 32   grid bias when forceBias is on
    float sagSupplyRatio;              // 36   supply of the second table, fraction of supplyVolts
    float supplyVolts;                 // 40   supply voltage VPP
    std::int32_t forceBias;            // 44   switch
    std::int32_t disabled;             // 48   switch
    float biasAdjustVolts;             // 52   added to the grid bias
    float biasClass;                   // 56   push-pull class A (0) .. B (1)
    std::int32_t configuration;        // 60   TubeConfiguration
    float reserved64;                  // 64   carried along
    float reserved68;                  // 68   carried along
    float dynamicBiasAmount;           // 72   bias shift amount, 1 normal
    float trebleBoostAmount;           // 76   cathode-bypass shelf weight, 1 physical
    float clipLimit;                   // 80   hard-clip limit factor
    float clipSoftness;                // 84   softness above the clip level
    float cathodeResistorKOhm;         // 88   Rk
    float cathodeCapacitorUF;          // 92   Ck
    float plateLoadKOhm;               // 96   Rp (pentode: transformer impedance)
    float plateResistanceKOhm;         // 100  internal plate resistance rp
    float gridCathodeCapacitanceF;     // 104  Cgk
    float gridPlateCapacitanceF;       // 108  Cgp
    float gridResistorKOhm;            // 112  Rg
    float attenuationDB;               // 116  level after the stage
    std::int32_t reserved120;          // 120  carried along
    std::int32_t cathodeUnbypassed;    // 124  switch: no cathode capacitor
    float inputHeadroomDB;             // 128  input cut and output boost
    float plateGridFeedbackDB;         // 132  shown and edited only
    float reserved136;                 // 136  carried along
    float biasShiftFrequencyHz;        // 140  corner of the bias-shift low passes
    std::int32_t unityGain;            // 144  switch: stage gain counts as 1
    float reserved148;                 // 148  carried along
    std::int32_t reserved152[7];       // 152..176 carried along
};

static_assert(sizeof(TubeParameters) == 180, "TubeParameters is a stored 180-byte record");
static_assert(offsetof(TubeParameters, tubeType) == 0);
static_assert(offsetof(TubeParameters, mu) == 4);
static_assert(offsetof(TubeParameters, ex) == 8);
static_assert(offsetof(TubeParameters, kg1) == 12);
static_assert(offsetof(TubeParameters, kp) == 16);
static_assert(offsetof(TubeParameters, kvb) == 20);
static_assert(offsetof(TubeParameters, couplingFrequencyHz) == 24);
static_assert(offsetof(TubeParameters, character) == 28);
static_assert(offsetof(TubeParameters, forcedBiasVolts) == 32);
static_assert(offsetof(TubeParameters, sagSupplyRatio) == 36);
static_assert(offsetof(TubeParameters, supplyVolts) == 40);
static_assert(offsetof(TubeParameters, forceBias) == 44);
static_assert(offsetof(TubeParameters, disabled) == 48);
static_assert(offsetof(TubeParameters, biasAdjustVolts) == 52);
static_assert(offsetof(TubeParameters, biasClass) == 56);
static_assert(offsetof(TubeParameters, configuration) == 60);
static_assert(offsetof(TubeParameters, reserved64) == 64);
static_assert(offsetof(TubeParameters, reserved68) == 68);
static_assert(offsetof(TubeParameters, dynamicBiasAmount) == 72);
static_assert(offsetof(TubeParameters, trebleBoostAmount) == 76);
static_assert(offsetof(TubeParameters, clipLimit) == 80);
static_assert(offsetof(TubeParameters, clipSoftness) == 84);
static_assert(offsetof(TubeParameters, cathodeResistorKOhm) == 88);
static_assert(offsetof(TubeParameters, cathodeCapacitorUF) == 92);
static_assert(offsetof(TubeParameters, plateLoadKOhm) == 96);
static_assert(offsetof(TubeParameters, plateResistanceKOhm) == 100);
static_assert(offsetof(TubeParameters, gridCathodeCapacitanceF) == 104);
static_assert(offsetof(TubeParameters, gridPlateCapacitanceF) == 108);
static_assert(offsetof(TubeParameters, gridResistorKOhm) == 112);
static_assert(offsetof(TubeParameters, attenuationDB) == 116);
static_assert(offsetof(TubeParameters, reserved120) == 120);
static_assert(offsetof(TubeParameters, cathodeUnbypassed) == 124);
static_assert(offsetof(TubeParameters, inputHeadroomDB) == 128);
static_assert(offsetof(TubeParameters, plateGridFeedbackDB) == 132);
static_assert(offsetof(TubeParameters, reserved136) == 136);
static_assert(offsetof(TubeParameters, biasShiftFrequencyHz) == 140);
static_assert(offsetof(TubeParameters, unityGain) == 144);
static_assert(offsetof(TubeParameters, reserved148) == 148);
static_assert(offsetof(TubeParameters, reserved152) == 152);

constexpr std::size_t TUBE_PARAMETERS_SIZE = 180;

// Fills the record with the defaults of a tube type; unknown ids are stored as given and get pentode
// defaults with all model constants 0. Never fails.
void loadTubeTypeDefaults(int tubeType, TubeParameters* record);

// True exactly for the triode ids 0, 1, 2, 4, 5, 6, 11, 12, 16, 17.
bool isTriodeType(int tubeType);

// The constants of a known type, or null for an id outside 0..17.
const TubeModelConstants* getTubeModelConstants(int tubeType);
// Copies a type's plate-law constants and capacitances into a record.
void applyTubeModelConstants(const TubeModelConstants& c, TubeParameters& record);

// Display names as the editor shows them; null outside the known codes.
const char* getTubeTypeName(int tubeType);
const char* getTubeConfigurationName(int configuration);
const char* getTubeCharacterName(int character);

bool isSwitchOn(const std::int32_t* field);
void setSwitch(std::int32_t* field, bool on);

// Field-by-field little-endian image of the record. Write needs 180 bytes of room and returns the bytes
// written (0 when there is too little room). Read needs 180 bytes; a shorter input leaves the record
// untouched and returns false (the caller logs and falls back).
std::size_t writeTubeParameters(const TubeParameters& record, std::uint8_t* bytes, std::size_t size);
bool readTubeParameters(const std::uint8_t* bytes, std::size_t size, TubeParameters* record);
