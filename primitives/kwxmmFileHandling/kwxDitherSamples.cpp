/*
 * Converts interleaved audio samples between numbered formats by way of 32-bit float, in blocks.
 * convert copies a block of source samples, brings it into native byte order, turns it into floats
 * with toFloat, and lets fromFloat write the target format before its bytes are swapped if needed.
 * The 8- and 16-bit targets go through feedBackError, whose memory per channel lasts between
 * blocks and calls, so successive calls on one object continue one stream. limitHalfWaves stands
 * apart from this path and scales loud half waves of a float signal down in place.
 */
#include "kwxDitherSamples.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Bounds the working buffers. The result does not depend on it, because the error memory carries
// over from block to block.
constexpr int kBlockFrames = 128;
constexpr float kEightBitStep = 0.0078125f;     // 1/128
constexpr float kUnsignedZero = 128.0f;         // silence of the unsigned 8-bit format (0x80)
constexpr float kFullScale32 = 2147418112.0f;   // 32767 x 65536: full scale of the 24- and 32-bit formats
constexpr float kTwoPowMinus23 = 1.1920929e-07f;
constexpr float kLimit = 0.99f;                 // ceiling of the 24- and 32-bit formats

bool isKnown(int format)
{
    return format >= KWX_SAMPLE_UINT8 && format <= KWX_SAMPLE_FLOAT64_SWAPPED;
}

// NaN would make the integer conversions undefined: it is stored as silence.
float finiteOrZero(float x)
{
    return std::isnan(x) ? 0.0f : x;
}

// Copies through memcpy because sample data in a byte buffer need not be aligned for T.
template <typename T>
T load(const unsigned char* p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <typename T>
void store(unsigned char* p, T value)
{
    std::memcpy(p, &value, sizeof value);
}

// Converting a float outside the int32 range is undefined, so callers limit x first.
std::int32_t truncated(float x)
{
    return static_cast<std::int32_t>(x);
}

// The 24- and 32-bit formats: limited to +-0.99 of full scale, truncated toward zero.
std::int32_t limitedFullScale(float x)
{
    x = finiteOrZero(x);
    // Infinite input ends at the limit as well. 0.99 of full scale is about 2.126e9, inside the
    // int32 range, so the conversion is defined.
    if (x >= kLimit)
        x = kLimit;
    if (x <= -kLimit)
        x = -kLimit;
    return truncated(x * kFullScale32);
}

} // namespace

// The formats are not checked here; a bad number shows up when convert returns false.
kwxDitherSamples::kwxDitherSamples(int sourceFormat, int destFormat)
    : m_iSourceFormat(sourceFormat), m_iDestFormat(destFormat)
{
}

kwxDitherSamples::~kwxDitherSamples() = default;

int kwxDitherSamples::bytesPerSample(int format)
{
    switch (format) {
    case 1: case 2:
        return 1;
    case 3: case 4:
        return 2;
    case 5: case 6: case 7: case 8: case 9: case 10:
        return 3;
    case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18:
        return 4;
    case 19: case 20:
        return 8;
    default:
        return 1;
    }
}

// Each block is read completely before its output is written, so source and dest may be the same
// buffer when the target samples are no wider than the source samples. No frames is a success,
// while no channels is a failure unless both formats are equal.
bool kwxDitherSamples::convert(const void* source, void* dest, int frames, int channels)
{
    const int sourceBytes = bytesPerSample(m_iSourceFormat);
    const int destBytes = bytesPerSample(m_iDestFormat);
    if (m_iSourceFormat == m_iDestFormat) {
        // memmove allows the two buffers to overlap. On this path the format number is not
        // checked.
        if (source != dest && frames > 0 && channels > 0)
            std::memmove(dest, source, static_cast<std::size_t>(frames) * channels * sourceBytes);
        return true;
    }
    if (frames < 1)
        return true;
    if (channels < 1)
        return false;
    std::vector<unsigned char> raw(static_cast<std::size_t>(kBlockFrames) * channels * sourceBytes);
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * channels);
    const auto* in = static_cast<const unsigned char*>(source);
    auto* out = static_cast<unsigned char*>(dest);
    for (int done = 0; done < frames; done += kBlockFrames) {
        const int count = std::min(kBlockFrames, frames - done);
        const std::size_t samples = static_cast<std::size_t>(count) * channels;
        const unsigned char* from = in + static_cast<std::size_t>(done) * channels * sourceBytes;
        unsigned char* to = out + static_cast<std::size_t>(done) * channels * destBytes;
        if (m_iSourceFormat == KWX_SAMPLE_FLOAT32) {
            std::memcpy(block.data(), from, samples * sizeof(float));
        } else {
            // Swapping works in place, so it is done on a copy and the caller's source stays
            // unchanged.
            std::memcpy(raw.data(), from, samples * sourceBytes);
            swapBytes(raw.data(), m_iSourceFormat, count, channels);
            if (!toFloat(raw.data(), block.data(), count, channels))
                return false;
        }
        if (m_iDestFormat == KWX_SAMPLE_FLOAT32) {
            std::memcpy(to, block.data(), samples * sizeof(float));
        } else {
            if (!fromFloat(block.data(), to, count, channels))
                return false;
            // Comes last because fromFloat writes native byte order.
            swapBytes(to, m_iDestFormat, count, channels);
        }
    }
    return true;
}

// Expects raw in native byte order already, which is why each pair of cases shares one formula.
bool kwxDitherSamples::toFloat(const void* raw, float* out, int frames, int channels) const
{
    if (!isKnown(m_iSourceFormat))
        return false;
    const auto* p = static_cast<const unsigned char*>(raw);
    const std::size_t n = frames > 0 && channels > 0 ? static_cast<std::size_t>(frames) * channels : 0;
    switch (m_iSourceFormat) {
    case 1: case 2:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = m_iSourceFormat == 1 ? (static_cast<float>(p[i]) - kUnsignedZero) * kEightBitStep
                                          : static_cast<float>(static_cast<std::int8_t>(p[i])) * kEightBitStep;
        break;
    case 3: case 4:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<float>(load<std::int16_t>(p + 2 * i)) / 32767.0f;
        break;
    case 5: case 6: case 7: case 8: case 9: case 10:
        for (std::size_t i = 0; i < n; ++i) {
            // The three bytes, lowest first, go into the upper 24 bits, so the sign bit lands in
            // bit 31 and needs no separate extension. 00 00 40 gives 0x40000000, about 0.5 of full
            // scale.
            const std::uint32_t bits = (std::uint32_t(p[3 * i]) << 8) | (std::uint32_t(p[3 * i + 1]) << 16) |
                                       (std::uint32_t(p[3 * i + 2]) << 24);
            out[i] = static_cast<float>(static_cast<std::int32_t>(bits)) / kFullScale32;
        }
        break;
    case 11: case 12:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<float>(load<std::int32_t>(p + 4 * i)) / kFullScale32;
        break;
    case 13: case 14:
        std::memcpy(out, p, n * sizeof(float));
        break;
    case 15: case 16:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = load<float>(p + 4 * i) * kTwoPowMinus23;
        break;
    case 17: case 18:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = load<float>(p + 4 * i) / 32767.0f;
        break;
    case 19: case 20:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<float>(load<double>(p + 8 * i));
        break;
    }
    return true;
}

// First-order error feedback, channel by channel: the error of each sample goes into the next sample of its
// channel, at most one step of either sign, so a clipped run does not carry its whole excess along.
void kwxDitherSamples::feedBackError(const float* in, unsigned char* raw, int frames, int channels, float offset,
                                     float scale, float lower, float upper)
{
    // Grows only, so known channels keep their error and new ones start at zero.
    if (m_errorMemory.size() < static_cast<std::size_t>(channels))
        m_errorMemory.resize(static_cast<std::size_t>(channels), 0.0f);
    const bool bSixteen = m_iDestFormat == 3 || m_iDestFormat == 4;
    for (int c = 0; c < channels; ++c) {
        float e = m_errorMemory[c];
        for (int f = 0; f < frames; ++f) {
            const std::size_t i = static_cast<std::size_t>(f) * channels + c;
            // The remainder of the last sample is added before truncation, so small levels survive
            // on average. A steady input worth 0.4 steps gives v = 0.4, 0.8, 1.2 and thus outputs
            // 0, 0, 1 with 0.2 carried on.
            const float v = (e + offset) + finiteOrZero(in[i]) * scale;
            float output;
            // Limiting before the conversion keeps truncated within its range, for infinite input
            // too.
            if (v > upper)
                output = upper;
            else if (v < lower)
                output = lower;
            else
                output = static_cast<float>(truncated(v));
            e = std::clamp(v - output, -1.0f, 1.0f);
            const auto value = truncated(output);
            if (bSixteen)
                store(raw + 2 * i, static_cast<std::int16_t>(value));
            else
                raw[i] = static_cast<unsigned char>(static_cast<std::uint8_t>(value));
        }
        m_errorMemory[c] = e;
    }
}

// Refuses plain 32-bit float because convert copies that itself. The floating-point targets are
// neither limited nor cleared of NaN; the integer targets are.
bool kwxDitherSamples::fromFloat(const float* in, void* raw, int frames, int channels)
{
    if (!isKnown(m_iDestFormat) || m_iDestFormat == KWX_SAMPLE_FLOAT32)
        return false;
    auto* p = static_cast<unsigned char*>(raw);
    if (frames < 1 || channels < 1)
        return true;
    const std::size_t n = static_cast<std::size_t>(frames) * channels;
    switch (m_iDestFormat) {
    case 1:
        feedBackError(in, p, frames, channels, kUnsignedZero, 128.0f, 0.0f, 255.0f);
        break;
    case 2:
        feedBackError(in, p, frames, channels, 0.0f, 128.0f, -127.0f, 127.0f);
        break;
    case 3: case 4:
        feedBackError(in, p, frames, channels, 0.0f, 32767.0f, -32766.0f, 32766.0f);
        break;
    case 5: case 6: case 7: case 8: case 9: case 10:
        for (std::size_t i = 0; i < n; ++i) {
            // The lowest of the four bytes is dropped. 0.5 gives 0x3FFF8000, stored as 80 FF 3F.
            const auto bits = static_cast<std::uint32_t>(limitedFullScale(in[i]));
            p[3 * i] = static_cast<unsigned char>(bits >> 8);
            p[3 * i + 1] = static_cast<unsigned char>(bits >> 16);
            p[3 * i + 2] = static_cast<unsigned char>(bits >> 24);
        }
        break;
    case 11: case 12:
        for (std::size_t i = 0; i < n; ++i)
            store(p + 4 * i, limitedFullScale(in[i]));
        break;
    case 14:
        std::memcpy(p, in, n * sizeof(float));
        break;
    case 15: case 16:
        for (std::size_t i = 0; i < n; ++i)
            store(p + 4 * i, in[i] * 8388608.0f);
        break;
    case 17: case 18:
        for (std::size_t i = 0; i < n; ++i)
            store(p + 4 * i, in[i] * 32767.0f);
        break;
    case 19: case 20:
        for (std::size_t i = 0; i < n; ++i)
            store(p + 8 * i, static_cast<double>(in[i]));
        break;
    }
    return true;
}

// Even format numbers are the byte-swapped ones; odd numbers and single bytes need nothing.
// Reversing twice restores the data, so the same call serves reading and writing.
void kwxDitherSamples::swapBytes(void* data, int format, int frames, int channels)
{
    const int width = bytesPerSample(format);
    if (format % 2 == 1 || width == 1 || frames < 1 || channels < 1)
        return;
    auto* p = static_cast<unsigned char*>(data);
    const std::size_t n = static_cast<std::size_t>(frames) * channels;
    for (std::size_t i = 0; i < n; ++i)
        std::reverse(p + i * width, p + (i + 1) * width);
}

namespace {

int signOf(float x)
{
    return (x > 0.0f) - (x < 0.0f);
}

// The crossing after c: the first later frame whose sample has the other sign (any non-zero sign when the
// sample at c is 0); a sample of exactly 0 right after c is a crossing itself. -1 when there is none.
int nextCrossing(const float* samples, int frames, int stride, int c)
{
    // Also guards the read of frame c + 1 below.
    if (c > frames - 2)
        return -1;
    if (samples[static_cast<std::size_t>(c + 1) * stride] == 0.0f)
        return c + 1;
    const int sign = signOf(samples[static_cast<std::size_t>(c) * stride]);
    for (int d = c + 1; d < frames; ++d) {
        const int s = signOf(samples[static_cast<std::size_t>(d) * stride]);
        // A zero further on does not end a half wave that has a sign: from the first of +, +, 0, -
        // the result is the last frame.
        if (sign == 0 ? s != 0 : s == -sign)
            return d;
    }
    return -1;
}

} // namespace

// Scales each half wave between two crossings by one factor, which keeps its shape and avoids a
// step in its middle. The pieces before the first and after the last crossing stay unchanged. The
// result tells whether some sample exceeded 1, not whether anything was scaled.
bool kwxDitherSamples::limitHalfWaves(float* samples, int frames, int stride)
{
    if (samples == nullptr || frames < 1 || stride < 1)
        return false;
    auto at = [samples, stride](int frame) -> float& { return samples[static_cast<std::size_t>(frame) * stride]; };
    bool bAbove = false;
    for (int f = 0; f < frames && !bAbove; ++f)
        bAbove = std::fabs(at(f)) > 1.0f;
    if (!bAbove)
        return false;
    // Finds the first crossing: frame 0 if it is zero, else the first frame that is zero or has
    // the other sign.
    int c = -1;
    if (at(0) == 0.0f) {
        c = 0;
    } else {
        for (int f = 1; f < frames && c < 0; ++f)
            if (at(0) > 0.0f ? at(f) <= 0.0f : at(f) >= 0.0f)
                c = f;
    }
    if (c < 0 || frames < 2)
        return true;
    while (c < frames) {
        // d is greater than c whenever it is found, so the loop moves forward and ends at the last
        // crossing.
        const int d = nextCrossing(samples, frames, stride, c);
        if (d < 0)
            break;
        float peak = 0.0f;
        for (int f = c; f < d; ++f)
            peak = std::max(peak, std::fabs(at(f)));
        // For 0.5, 2.0, 1.0 the peak is 2, so the samples become 0.25, 1.0, 0.5. Half waves that
        // stay below 1 keep their level.
        if (peak >= 1.0f)
            for (int f = c; f < d; ++f)
                at(f) *= 1.0f / peak;
        c = d;
    }
    return true;
}
