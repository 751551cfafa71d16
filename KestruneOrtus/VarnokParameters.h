// The stored preset block of the three-channel Varnok amplifier: every user setting of the module, its
// defaults and its field-by-field image. Written by the module's preset and control hooks under the engine lock.
#pragma once

#include "kwxModeling/kwxcDiodeGate.h"
#include "kwxModeling/kwxcPowerSupply.h"
#include "kwxModeling/kwxcSignalIO.h"
#include "kwxModeling/kwxcTonestackParameters.h"
#include "kwxModeling/kwxcTransformer.h"
#include "kwxModeling/kwxcTubeParameters.h"
#include "kwxModeling/tweak/tweakModuleDialog.h"

#include <cstddef>
#include <cstdint>

// The nine tube stages, by their record index in the block.
enum VarnokStage : int {
    VARNOK_V1A = 0,
    VARNOK_V1B = 1,
    VARNOK_V2A = 2,
    VARNOK_V2B = 3,
    VARNOK_V3A = 4,
    VARNOK_V3B = 5,
    VARNOK_LTP_POSITIVE = 6,
    VARNOK_LTP_NEGATIVE = 7,
    VARNOK_OUTPUT = 8,
    VARNOK_STAGE_COUNT = 9,
};

// 2696 bytes, little-endian 4-byte fields (floats single precision in both engines); switches hold 2006 for on.
// Offsets: 0 generationMarker; 4 + 180 k tubes[k] (k = 0..8); 1624 cleanTonestack, 1772 crunchTonestack,
// 1920 ultraTonestack (148 each); 2068 cleanGain, 2072 crunchGain, 2076 ultraGain, 2080 ultraVolume,
// 2084 crunchVolume, 2088 drive, 2092 reserved1, 2096 reserved2; 2100 powerSupply (80); 2180 feedback;
// 2184 outputLevelDB; 2188 transformer (24) and 52 carried bytes; 2264 ultraChannel, 2268 crunchChannel,
// 2272 cleanChannel; 2276 diodeGate (48); 2324 signalIO (244); 2568 128 reserved bytes.
struct VarnokParameters {
    std::int32_t generationMarker = 0;
    TubeParameters tubes[VARNOK_STAGE_COUNT];
    TonestackParameters cleanTonestack;
    TonestackParameters crunchTonestack;
    TonestackParameters ultraTonestack;
    float cleanGain = 0.0f;
    float crunchGain = 0.0f;
    float ultraGain = 0.0f;
    float ultraVolume = 0.0f;
    float crunchVolume = 0.0f;
    float drive = 0.0f;
    float reserved1 = 0.0f;
    float reserved2 = 0.0f;
    PowerSupplyParameters powerSupply;
    FeedbackParameters feedback = {0.0f};
    float outputLevelDB = 0.0f;
    TransformerParameters transformer;
    std::uint8_t transformerReserved[52] = {};
    std::int32_t ultraChannel = 0;
    std::int32_t crunchChannel = 0;
    std::int32_t cleanChannel = 0;
    DiodeGateParameters diodeGate;
    SignalIOParameters signalIO;
    std::uint8_t reserved[128] = {};

    static constexpr std::size_t STORED_SIZE = 2696;

    // Writes the module's defaults into exactly the fields that carry one; every other byte keeps its value.
    void loadDefaults();
    // Reads a complete 2696-byte image; a shorter input leaves the block untouched and answers false.
    bool readFrom(kwxByteReader& reader);
    bool writeTo(kwxByteWriter& writer) const;
};

static_assert(sizeof(VarnokParameters) == VarnokParameters::STORED_SIZE, "VarnokParameters is a 2696-byte block");
static_assert(offsetof(VarnokParameters, tubes) == 4);
static_assert(offsetof(VarnokParameters, cleanTonestack) == 1624);
static_assert(offsetof(VarnokParameters, crunchTonestack) == 1772);
static_assert(offsetof(VarnokParameters, ultraTonestack) == 1920);
static_assert(offsetof(VarnokParameters, cleanGain) == 2068);
static_assert(offsetof(VarnokParameters, crunchVolume) == 2084);
static_assert(offsetof(VarnokParameters, drive) == 2088);
static_assert(offsetof(VarnokParameters, reserved1) == 2092);
static_assert(offsetof(VarnokParameters, reserved2) == 2096);
static_assert(offsetof(VarnokParameters, powerSupply) == 2100);
static_assert(offsetof(VarnokParameters, feedback) == 2180);
static_assert(offsetof(VarnokParameters, outputLevelDB) == 2184);
static_assert(offsetof(VarnokParameters, transformer) == 2188);
static_assert(offsetof(VarnokParameters, transformerReserved) == 2212);
static_assert(offsetof(VarnokParameters, ultraChannel) == 2264);
static_assert(offsetof(VarnokParameters, crunchChannel) == 2268);
static_assert(offsetof(VarnokParameters, cleanChannel) == 2272);
static_assert(offsetof(VarnokParameters, diodeGate) == 2276);
static_assert(offsetof(VarnokParameters, signalIO) == 2324);
static_assert(offsetof(VarnokParameters, reserved) == 2568);
