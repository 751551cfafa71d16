// The pixel arithmetic shared by the picture operations: single-precision channel values stored as bytes by
// truncation toward zero and clamping. Built without fused multiply-add so every result is the reference byte.
#pragma once

#include "kwxBitmap.h"

#include <cstdint>

namespace kwxPixel {

enum : int { B = 0, G = 1, R = 2, A = 3 };

// Truncated toward zero, clamped to 0..255; NaN gives 0 (clamped in float before the integer conversion).
inline std::uint8_t toByte(float v)
{
    // Selects rather than branches, so loops of it vectorise; the comparison order sends NaN to 0.
    const float low = v > 0.0f ? v : 0.0f;
    const float clamped = low < 255.0f ? low : 255.0f;
    return static_cast<std::uint8_t>(static_cast<int>(clamped));
}

inline std::uint8_t clampInt(int v)
{
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The alpha of "over" blending: 1 - (1 - a) (1 - d), in bytes.
inline std::uint8_t overAlpha(float sourceAlpha01, std::uint8_t destination)
{
    return toByte((1.0f - (1.0f - sourceAlpha01) * (1.0f - destination / 255.0f)) * 255.0f);
}

// A picture an operation may read or write: it exists and has its raw view.
inline bool ready(const kwxBitmap* b)
{
    return b != nullptr && b->isReady();
}

// The system's hexcone model on raw channel values (0..255): hue 0..1, value = max / (1 + saturation).
void rgbToHsv(int red, int green, int blue, float* hue, float* saturation, float* value);
// Back to channel values, each x 255 x brightness, truncated and clamped.
void hsvToRgb(float hue, float saturation, float value, float brightness, std::uint8_t* red, std::uint8_t* green,
              std::uint8_t* blue);

} // namespace kwxPixel
