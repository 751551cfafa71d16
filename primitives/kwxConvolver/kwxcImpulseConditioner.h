// Conditions a decoded impulse: two channels trimmed at -32 dB / -96 dB, resampled, normalised to -55 dB RMS.
// Used by kwxcFFTConvolver::prepareImpulse on the loading thread (allocates freely; never on the audio thread).
#pragma once

#include "kwxcAlignedBuffer.h"

#include <cstdint>

template <typename T, int N>
class kwxcImpulseConditioner {
public:
    // Linear levels of the three thresholds, formed in single precision as exp(dB / 8.656).
    static const float kHeadThreshold;   // -32 dB
    static const float kTailThreshold;   // -96 dB
    static const float kTargetRms;       // -55 dB
    // File rates outside this range are refused: a tiny declared rate would ask for a huge resampled impulse.
    static constexpr float kMinFileRate = 1000.0f;
    static constexpr float kMaxFileRate = 768000.0f;
    // Longest conditioned impulse per channel: 2^21 frames, 47.5 s at 44.1 kHz, far above any cabinet or reverb
    // impulse a user loads. Without it a short file stating a low rate resamples to tens of millions of frames,
    // gigabytes of partition spectra and blocks that take longer to convolve than they last. Longer tails are cut.
    static constexpr int kMaxConditionedFrames = 1 << 21;

    enum class Result { conditioned, refused, outOfMemory };

    // samples: frames x channels interleaved values (channels 1 or 2; any other count gives silence).
    // maxFrames bounds the frames at the file's rate; the resampled length is bounded by it times the rate ratio.
    Result condition(const T* samples, int frames, int channels, float fileRate, float rate, int maxFrames);

    // The conditioned impulse: frames() values in each of the two channels (a mono impulse twice).
    int frames() const { return m_iFrames; }
    const T* channel(int c) const { return m_channel[c].data(); }
    // True when the last call trimmed (and so also resampled and normalised) the impulse.
    bool wasTrimmed() const { return m_bTrimmed; }
    // The length the last call would have given without kMaxConditionedFrames, or 0 when the cap cut nothing.
    std::int64_t cutFrom() const { return m_iCutFrom; }

private:
    bool LayOutChannels(const T* samples, int frames, int channels);
    void ReplaceNonFinite();
    int FindHead() const;
    int FindTail(int head) const;
    void Trim(int head, int tail);
    bool Resample(float fileRate, float rate, int maxFrames);
    void CapLength();
    void Normalise(int c);
    void FlushDenormals(int c);

    // workspace: the impulse per channel while it is conditioned
    kwxcAlignedBuffer<T> m_channel[2];
    std::int32_t m_iFrames = 0;
    bool m_bTrimmed = false;
    std::int64_t m_iCutFrom = 0;
};
