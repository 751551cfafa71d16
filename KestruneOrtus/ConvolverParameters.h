// The cabinet module's stored parameter block: impulse name and switches, tone and speaker settings. Held by the
// module, written and read as the module preset payload on the engine's threads under the engine lock.
#pragma once

#include <cstddef>
#include <cstdint>

// The stored image is 1132 bytes, 32-bit little-endian fields:
// Switch fields hold 2006 (KWX_ON_FLAG) for true and 0 for false; any other value reads as false.
//   0 1024 impulseName (256 UTF-32BE characters, zero-filled)   1024 int32 relativeName
//   1028 int32 forceDownsampling   1032 int32 hiRes   1036 float bassDB   1040 float trebleDB
//   1044 float stressA   1048 float stressB   1052 16 reserved bytes   1068 int32 reserved   1072 int32 reserved
//   1076 float bassFrequencyHz   1080 float trebleFrequencyHz   1084 float reservedFrequencyHz1
//   1088 float reservedFrequencyHz2   1092 40 reserved bytes
struct ConvolverParameters {
    std::uint8_t impulseName[1024];
    std::int32_t relativeName;
    std::int32_t forceDownsampling;
    std::int32_t hiRes;
    float bassDB;
    float trebleDB;
    float stressA;
    float stressB;
    std::uint8_t reserved1052[16];
    std::int32_t reserved1068;
    std::int32_t reserved1072;
    float bassFrequencyHz;
    float trebleFrequencyHz;
    float reservedFrequencyHz1; // kept valid by the prepare step; read by nothing else
    float reservedFrequencyHz2;
    std::uint8_t reserved1092[40];
};
constexpr int kConvolverParametersBytes = 1132;
static_assert(sizeof(ConvolverParameters) == kConvolverParametersBytes, "the stored block is 1132 bytes");
static_assert(offsetof(ConvolverParameters, relativeName) == 1024);
static_assert(offsetof(ConvolverParameters, bassDB) == 1036);
static_assert(offsetof(ConvolverParameters, reserved1052) == 1052);
static_assert(offsetof(ConvolverParameters, reserved1068) == 1068);
static_assert(offsetof(ConvolverParameters, bassFrequencyHz) == 1076);
static_assert(offsetof(ConvolverParameters, reserved1092) == 1092);

// The defaults: every field but the reserved bytes at 1052..1067 and 1092..1131, which stay as they are.
void applyConvolverDefaults(ConvolverParameters& block);
// The block as its 1132 stored bytes, field by field.
void writeConvolverParameters(const ConvolverParameters& block, std::uint8_t* pImage);
// The block from 1132 stored bytes, field by field.
void readConvolverParameters(const std::uint8_t* pImage, ConvolverParameters& block);
