// Off-line conversion of one channel of samples from one rate to another, in place, by a 6-point 5th-order
// spline (no anti-alias filter). Built on the stack by the impulse preparation (GUI or loader thread, never audio).
#pragma once

#include "kwxcAlignedBuffer.h"

#include <cstdint>

// Default longest result, in samples: about six minutes at 44.1 kHz. An impulse file that declares a tiny rate
// would otherwise ask for a block of many gigabytes.
constexpr std::int32_t KWX_RESAMPLE_DEFAULT_MAX_FRAMES = 1 << 24;

template <typename T, int N>
class kwxResample {
public:
    kwxResample(float fRateIn, float fRateOut) : rateIn(fRateIn), rateOut(fRateOut) {}
    virtual ~kwxResample() = default;

    // Converts the first `frames` samples of data in place and writes the new count to *framesOut. Equal rates
    // leave the samples as they are. A rate that is zero, negative or not finite, a count beyond the buffer or a
    // result longer than maxFramesOut is refused: the buffer stays unchanged, *framesOut = frames, a log line
    // says why, and the answer is false. A buffer that owns its block grows to the result; one that does not
    // must already hold it (else the call is refused too).
    bool process(kwxcAlignedBuffer<T>& data, int frames, int* framesOut,
                 std::int32_t maxFramesOut = KWX_RESAMPLE_DEFAULT_MAX_FRAMES);

    float rateIn;  // Hz of the data handed in
    float rateOut; // Hz wanted

private:
    bool refuse(int frames, int* framesOut, const char* why) const;
    static void interpolate(const T* pIn, int frames, double step, T* pOut, int outFrames);
};
