// A short FIR of one channel played directly: its input kept in a straight window that slides back to the start
// only when full, so every output reads its taps and samples contiguously. The cabinet's impulse object owns one per
// channel (the whole short impulse, or the head of a long one): prepared on the loading thread, run on the audio one.
#pragma once

#include "kwxcAlignedBuffer.h"

#include <cstdint>

template <typename T, int N>
class kwxcSlidingFir {
public:
    // Samples the window holds beyond the taps' span: it slides once per this many inputs.
    static constexpr int kSpan = 1024;

    kwxcSlidingFir() = default;
    kwxcSlidingFir(const kwxcSlidingFir&) = delete;
    kwxcSlidingFir& operator=(const kwxcSlidingFir&) = delete;

    // reversed[i] holds tap length - 1 - i. Allocates the padded taps and a silent window; false (and empty)
    // without memory or taps.
    bool prepare(const T* reversed, int length);
    void release();
    bool isEmpty() const { return m_iPaddedLength == 0; }
    // Silences the window; the taps stay.
    void reset();

    // For each of frames inputs (flushed of denormals as they enter), the sum of the taps over the newest samples,
    // written to sums (which may be in). Each sum is formed in one fixed order whatever the grouping of the calls,
    // so any split of a stream gives the same bits.
    void run(const T* in, T* sums, int frames);

private:
    void Slide();

    // derived values: the taps reversed and padded with leading zeros to a whole number of vector pairs
    kwxcAlignedBuffer<T> m_taps;
    std::int32_t m_iPaddedLength = 0;
    // run state: the window (m_iPaddedLength - 1 samples of history, then room for kSpan inputs) and where the
    // next input goes
    kwxcAlignedBuffer<T> m_window;
    std::int32_t m_iWrite = 0;
};
