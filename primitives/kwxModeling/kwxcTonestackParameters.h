// The stored tonestack record: control positions and model id, kept inside module presets.
// Read and written field by field by the module preset code and the tonestack editor (GUI thread).
#pragma once

#include <cstddef>
#include <cstdint>

class kwxByteReader;
class kwxByteWriter;

// 148 bytes, little-endian: float fBass at 0, float fMid at 4, float fTreble at 8 (knob positions 0..10),
// float at 12 reserved, int32 iModel at 16 (TonestackModel), int32 switch word at 20 (reserved),
// float at 24 reserved, 30 reserved words at 28.
struct TonestackParameters {
    float fBass = 0.0f;
    float fMid = 0.0f;
    float fTreble = 0.0f;
    float fReserved12 = 0.0f;
    std::int32_t iModel = 0;
    std::int32_t iReservedSwitch = 0;
    float fReserved24 = 0.0f;
    std::uint32_t uReserved[30] = {};

    static constexpr std::size_t STORED_SIZE = 148;

    // Positions 5 and the given model; the reserved words cleared.
    static void loadDefaults(TonestackParameters* record, std::int32_t model);
    // A short record leaves the defaults (model "No tonestack") and says so in the log.
    bool readFrom(kwxByteReader& reader);
    bool writeTo(kwxByteWriter& writer) const;
};
static_assert(sizeof(TonestackParameters) == TonestackParameters::STORED_SIZE);
static_assert(offsetof(TonestackParameters, fTreble) == 8);
static_assert(offsetof(TonestackParameters, iModel) == 16);
static_assert(offsetof(TonestackParameters, iReservedSwitch) == 20);
static_assert(offsetof(TonestackParameters, uReserved) == 28);
