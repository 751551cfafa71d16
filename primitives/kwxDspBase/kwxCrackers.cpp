// Decibel conversion with the system's factor 8.656, number sanitising and the denormal flush of the DSP code.
#include "kwxCrackers.h"

#include "kwxLog/kwxLog.h"

namespace {

bool isDenormal(float value)
{
    return (std::bit_cast<std::uint32_t>(value) & 0x7F800000u) == 0;
}

// The sanitiser's log rows carry a fixed source name and line numbers, so that a session log reads the same
// whatever build wrote it.
constexpr const char* kCrackersSource = "kwxCrackers";
constexpr int kDenormalRowLine = 458;
constexpr int kNotFiniteRowLine = 467;

} // namespace

float gainToDB(float gain)
{
    return kwxGainToDB<float>(gain);
}

float dBToGain(float dB)
{
    return kwxDBToGain<float>(dB);
}

float sanitizeNumber(const float& value)
{
    if (value == 0.0f)
        return value;
    if (isDenormal(value))
        return 0.0f;
    if (!std::isfinite(value))
        return 0.5f;
    return value;
}

float checkFloat(float value)
{
    if (value == 0.0f)
        return value;
    if (isDenormal(value)) {
        kwxLog(kCrackersSource, kDenormalRowLine, KWX_LOG_BUG, "Number was denormal");
        return 0.0f;
    }
    if (!std::isfinite(value)) {
        kwxLog(kCrackersSource, kNotFiniteRowLine, KWX_LOG_BUG, "Number was not finite");
        return 0.5f;
    }
    return value;
}
