// One channel of the algorithmic reverb: input low pass, modulated delay voice, six parallel feedback combs
// summed, three all-passes in series. Owned by the reverb module (one per audio channel): taps built and
// re-tuned under the engine lock, stepped per sample or per block on the audio thread.
#pragma once

#include "kwxcAllpass.h"
#include "kwxcDelayChannel.h"
#include "kwxcGenfilter.h"

#include <cstdint>
#include <memory>

constexpr int KWX_REVERB_COMBS = 6;
constexpr int KWX_REVERB_ALLPASSES = 3;
// Samples a block run takes at a time, in arrays on the stack: the taps' shortest delays are several times it.
constexpr int KWX_REVERB_CHUNK = 64;

template <typename T, int N>
class kwxcReverbchannel {
public:
    kwxcReverbchannel();
    virtual ~kwxcReverbchannel() = default;
    kwxcReverbchannel(const kwxcReverbchannel&) = delete;
    kwxcReverbchannel& operator=(const kwxcReverbchannel&) = delete;

    // Rebuilds the taps (histories zeroed) and the input low pass for the rate; the feedback is 0.3 x time
    // within [0.05, 0.95]; channel index 1 spreads the delays against index 0. The delay voice is the owner's
    // to set up. When memory is short the channel has no taps and is silent (logged).
    void setupTaps(T sampleRate, T timeSeconds, T channelIndex);
    // Live decay change: the feedback within [0.05, 0.95] on every tap, delays re-applied, contents kept.
    void retune(T feedback);
    // One input sample in, one reverberated sample out.
    T process(T x);
    // n samples in, n out (the two may be the same buffer): bit for bit n calls of process, run tap by tap over
    // chunks of KWX_REVERB_CHUNK samples.
    void processBlock(const T* in, T* out, int n);

    // The delay applied to a tap: nominal length plus the signed spread, truncated.
    std::int32_t tapDelay(int index, bool bAllpass) const;
    bool hasTaps() const { return m_apComb[0] != nullptr; }

    kwxcDelayChannel<T, N> m_delayChannel; // audio channel 0 only
    T m_fFeedback = T(0.05f);
    kwxcGenfilter<T, N> m_inputFilter{GENFILTER_PEAKING, T(44100)};
    T m_afCombLength[KWX_REVERB_COMBS] = {};
    std::unique_ptr<kwxcAllpass<T, N>> m_apComb[KWX_REVERB_COMBS];
    T m_afAllpassLength[KWX_REVERB_ALLPASSES] = {};
    std::unique_ptr<kwxcAllpass<T, N>> m_apAllpass[KWX_REVERB_ALLPASSES];
    T m_fSampleRate = 0;
    T m_fSpread = 0;

private:
    void applyTaps();
    void processChunk(const T* in, T* out, int n);
    T spreadSamples() const;
};
