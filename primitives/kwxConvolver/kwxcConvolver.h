// The cabinet module's impulse object: one speaker impulse file read, trimmed, resampled, normalised and stored as
// reversed taps with a zeroed history per channel (long ones also as tail partition spectra). Built by the
// module's load (on the engine's loader thread without the engine lock, or under it at prepare); the module's
// processing reads it (and moves its histories) on the audio thread under the engine lock.
#pragma once

#include "fft/FFTReal.h"
#include "kwxcAlignedBuffer.h"
#include "kwxcGenfilter.h"
#include "kwxcPartitionSpectra.h"
#include "kwxcSlidingFir.h"

#include <cstdint>
#include <memory>
#include <string>

template <typename T, int N>
class kwxcConvolver {
public:
    // Files longer than this are read up to it.
    static constexpr int kMaxFileFrames = 100000;
    // File rates outside this range are refused before any sample is read: a tiny declared rate would ask for a
    // huge resampled impulse.
    static constexpr float kMinFileRate = 1000.0f;
    static constexpr float kMaxFileRate = 768000.0f;
    // Longest impulse after resampling: 2^21 taps, far beyond what a direct FIR plays in real time; a longer
    // result is refused (the loader ends empty).
    static constexpr std::int32_t kMaxTaps = 1 << 21;

    // An empty loader (no impulse); prepareImpulse fills it.
    kwxcConvolver();
    // Reads the file at path (UTF-8) and prepares it for targetRate, trimmed at thresholdDB. The outcome is
    // m_iLength: 0 when nothing was loaded, which has been logged and reported in one message box.
    kwxcConvolver(const std::string& path, float targetRate, float thresholdDB);
    virtual ~kwxcConvolver();
    kwxcConvolver(const kwxcConvolver&) = delete;
    kwxcConvolver& operator=(const kwxcConvolver&) = delete;

    // samples: frames x channels interleaved values (channels 1 or 2), only read. Releases what the loader held,
    // then fills every member. Refused input (bad counts or rates, out of memory) leaves it empty.
    void prepareImpulse(const T* samples, int frames, int channels, float fileRate, float targetRate,
                        float thresholdDB);

    bool isEmpty() const { return m_iLength == 0; }

    // Convolves frames samples of channel 0 or 1 in place with its impulse (audio thread); nothing without one.
    // Impulses of kPartitionedFrom taps or more play as a direct head of kHeadTaps taps and a tail of
    // partitions of kHeadTaps taps convolved by FFT once per kHeadTaps samples, without latency; shorter
    // ones directly over a sliding window (kwxcSlidingFir). Both differ from convolveDirect by rounding alone.
    void convolve(T* buffer, int frames, int channel);
    // Every output a dot product over the whole impulse read from a circular history: the plain form the faster
    // ones are held against, and the fallback when their buffers cannot be had. A loader plays through one form
    // only (each keeps its own history).
    void convolveDirect(T* buffer, int frames, int channel);
    static constexpr int kHeadTaps = 128;
    static constexpr int kPartitionedFrom = 4 * kHeadTaps;
    bool isPartitioned() const { return m_pTailFft != nullptr; }

    // The impulse per channel (0 left, 1 right), reversed: element i holds tap m_iLength - 1 - i.
    std::unique_ptr<T[]> m_pImpulse[2];
    // The convolution's circular input history per channel, m_iLength samples, zero after a load.
    std::unique_ptr<T[]> m_pHistory[2];
    // Taps of both channels; 0 means no impulse (the arrays are then absent).
    std::int32_t m_iLength = 0;
    // Write position in each channel's history, 0 .. m_iLength - 1.
    std::int32_t m_iPosition[2] = {0, 0};
    // The section every convolved sample passes through: a 0 dB low shelf at the target rate.
    kwxcGenfilter<T, N> m_outputFilter;

private:
    bool ReadImpulseFile(const std::string& path, float targetRate, float thresholdDB);
    void ReportLoadFailure(const std::string& path) const;
    void Release();
    bool ShelfPass(const T* samples, int frames, int channels, float fileRate);
    bool FindKeptSpan(int frames, float thresholdDB, int& first, int& last) const;
    bool Resample(int first, int frames, float fileRate, float targetRate, int& length);
    void Normalise(int c, int length);
    bool Store(int length);
    bool PartitionTail(int length);
    void convolveSliding(T* buffer, int frames, int channel);
    void convolvePartitioned(T* buffer, int frames, int channel);
    void finishTailBlock(int channel);

    // workspace of prepareImpulse: the two channels while they are shaped, released when it ends
    kwxcAlignedBuffer<T> m_work[2];

    // Per channel the impulse played directly: the whole of a short one, the head of a long one.
    kwxcSlidingFir<T, N> m_direct[2];
    // The partitioned form (none below kPartitionedFrom taps): per channel the block of input being collected,
    // the tail's output for the block being played and the tail's overlap into the next.
    using TailSpectra = kwxcPartitionSpectra<T, N, 2 * kHeadTaps>;
    std::unique_ptr<FFTReal<T>> m_pTailFft;
    TailSpectra m_tail[2];
    kwxcAlignedBuffer<T> m_tailInput[2];
    kwxcAlignedBuffer<T> m_tailOutput[2];
    kwxcAlignedBuffer<T> m_tailOverlap[2];
    kwxcAlignedBuffer<T> m_tailProduct; // 2 x kHeadTaps: the transforms' result
    kwxcAlignedBuffer<T> m_tailScratch; // 2 x kHeadTaps: the transforms' workspace
    std::int32_t m_iTailFill[2] = {0, 0}; // samples of the block collected so far
};
