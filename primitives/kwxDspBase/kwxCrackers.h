// Decibel conversion with the system's factor 8.656, number sanitising and the denormal flush of the DSP code.
// Free functions without state: any thread; the flush and the conversions are safe on the audio thread.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// The decibel value of silence: the most negative finite single-precision number (bits 0xFF7FFFFF).
constexpr float KWX_SILENCE_DB = -3.4028235e38f;

// dB = 8.656 x ln(gain); a gain that is not above 0 (or NaN) gives KWX_SILENCE_DB.
float gainToDB(float gain);
// gain = exp(dB / 8.656); KWX_SILENCE_DB and NaN give 0.
float dBToGain(float dB);
// Zero (either sign) and normal finite values pass; a denormal gives 0; an infinity or NaN gives 0.5.
float sanitizeNumber(const float& value);
// The same decisions as sanitizeNumber, each replacement logged as a BUG row (values from the user interface).
float checkFloat(float value);

// The two conversions in the engine's own precision: the mix-down engine converts in double precision
// with the same two constants (4.328 x 2 one way, the single-precision 8.656 the other).
template <typename T>
T kwxGainToDB(T gain)
{
    if (gain > T(0))
        return static_cast<T>(std::log(static_cast<double>(gain)) * 4.328 * 2.0);
    return static_cast<T>(KWX_SILENCE_DB);
}

template <typename T>
T kwxDBToGain(T dB)
{
    if (dB == static_cast<T>(KWX_SILENCE_DB) || std::isnan(dB))
        return T(0);
    return static_cast<T>(std::exp(static_cast<double>(dB) / static_cast<double>(8.656f)));
}

// Denormal flush of DSP outputs and states. Single precision: a value whose exponent bits (0x7F800000) are
// all zero becomes +0. Double precision: a value whose upper word masked with 0x7FE00000 is zero becomes 0,
// which also clears the smallest normal binade, so every |x| below 2^-1021 is flushed.
inline float kwxFlushDenormal(float x)
{
    return (std::bit_cast<std::uint32_t>(x) & 0x7F800000u) == 0 ? 0.0f : x;
}

inline double kwxFlushDenormal(double x)
{
    const auto upper = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(x) >> 32);
    return (upper & 0x7FE00000u) == 0 ? 0.0 : x;
}
