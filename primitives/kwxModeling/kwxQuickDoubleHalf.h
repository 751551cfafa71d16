// Runs a block process at half the sample rate: half() turns a block of one channel into one of half the length,
// doubleRate() turns the processed half-rate block back. The convolver owns one and runs it on the audio thread;
// per-channel carries make blocks of any size, odd ones included, convert as one continuous stream.
#pragma once

#include "kwxcGenfilter.h"
#include "kwxcHalfbandFilter.h"

template <typename T, int N>
class kwxQuickDoubleHalf {
public:
    kwxQuickDoubleHalf();
    virtual ~kwxQuickDoubleHalf() = default;
    kwxQuickDoubleHalf(const kwxQuickDoubleHalf&) = delete;
    kwxQuickDoubleHalf& operator=(const kwxQuickDoubleHalf&) = delete;

    // Converts `frames` samples of channel 0 or 1 in place to the half-rate block at the start of data and
    // returns its length: pairs of the stream (carried sample first) are averaged after the half-band low pass.
    int half(T* data, int frames, int channel);
    // Converts the halfFrames half-rate samples at the start of data in place into `frames` full-rate samples
    // (data holds room for them): low pass at the half rate, each sample held twice (an owed copy first), then the
    // half-band low pass. frames must be what the matching half() call was given: 2 halfFrames - 1, 2 halfFrames
    // or 2 halfFrames + 1 as the owed copy allows; any other count leaves data and state unchanged (false).
    bool doubleRate(T* data, int halfFrames, int frames, int channel);

    kwxcHalfbandFilter<T, N> m_upFilter;   // used by doubleRate
    kwxcHalfbandFilter<T, N> m_downFilter; // used by half
    kwxcGenfilter<T, N> m_lowPass;         // 44100 Hz design at 22050 Hz (capped to 21609 Hz), Q 0.7
    T m_halfCarry[2];                      // input sample left over by the last half()
    T m_doubleCarry[2];                    // half-rate sample still owed by the last doubleRate()
    bool m_halfPending[2];                 // m_halfCarry holds a sample
    bool m_doublePending[2];               // m_doubleCarry holds a sample
};
