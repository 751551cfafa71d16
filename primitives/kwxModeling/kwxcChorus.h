// One channel of the chorus: a delay line read at a position that a sine LFO sweeps, the delayed signal fed
// back with inverted sign, three colouring filters and the dry/wet mix. Owned by the chorus module: prepared
// and set under the engine lock, processed on the audio thread.
#pragma once

#include "kwxDspBase/kwxcAlignedBuffer.h"
#include "kwxcGenfilter.h"
#include "kwxcZine.h"

#include <cstdint>

// The chorus module's parameter block, stored as its preset payload: 384 bytes, little-endian.
// Offsets: 0 speed, 4 depth, 8 feedback, 12 delayMs, 16 maxDelayMs, 20 width, 24 mix, 28 coloring,
// 32 / 68 / 104 the three colouring filter records, 140 reserved[244].
struct ChorusParameters {
    float speed = 0.0f;      // LFO speed 0..10 ("Speed")
    float depth = 0.0f;      // modulation depth 0..10 ("Depth")
    float feedback = 0.0f;   // 0..10 ("Feedback")
    float delayMs = 0.0f;    // fixed part of the read distance ("Delay")
    float maxDelayMs = 0.0f; // length of the delay lines; no stock id
    float width = 0.0f;      // stereo width 0..10 ("Stereo width")
    float mix = 0.0f;        // dry/wet mix in percent ("Dry/wet mix")
    float coloring = 0.0f;   // share of the filtered delay signal 0..10 ("Filter coloring")
    GenfilterParameters filters[3];
    std::uint8_t reserved[244] = {}; // stored and restored as they are, read by nobody
};
static_assert(sizeof(ChorusParameters) == 384, "ChorusParameters is a 384-byte stored block");
constexpr int CHORUS_PARAMETERS_BYTES = 384;

template <class T, int N>
class kwxcChorus {
public:
    static constexpr int kTableSize = 256;

    kwxcChorus();
    virtual ~kwxcChorus();
    kwxcChorus(const kwxcChorus&) = delete;
    kwxcChorus& operator=(const kwxcChorus&) = delete;

    // Sizes and clears the delay line, converts the block into working values, places the LFO (channel 1 ahead
    // by the width) and designs the colouring filters. Allocates; never on the audio thread.
    void prepare(float fSampleRate, const ChorusParameters& p, int iChannelIndex);
    // In place; a channel without a line passes the samples unchanged.
    void process(T* pSamples, int iFrames);

    // Working-value setters with the sanitised stock value; the parameter copy keeps its prepared values.
    void setDelay(float v, float fRate);
    void setMix(float v);
    void setFeedback(float v);
    void setSpeed(float v);
    void setDepth(float v);
    void setWidth(float v);
    void setColoring(float v);

    kwxcGenfilter<T, N>* getColoringFilter(int i) { return (i >= 0 && i < 3) ? &m_filters[i] : nullptr; }

    // Read access for tests.
    std::int32_t lineLength() const { return m_iLength; }
    const T* line() const { return m_line.data(); }
    T lfoPhase() const { return m_lfoPhase; }
    float mix() const { return m_fMix; }
    float feedback() const { return m_fFeedback; }

private:
    // Per-sample steps, in order.
    static T advanceLfo(T phase, T increment);
    static T readLfo(const T* table, T phase);
    static T readLine(const T* line, std::int32_t iLength, T position);

    std::int32_t m_iLength = 0;     // L: the line's index range
    std::int32_t m_iWriteIndex = 0; // 0..L-1
    kwxcAlignedBuffer<T> m_line;    // max(L, 4) samples

    // settings: the block as it was at the last prepare, and the rate
    float m_fDelay = 0.0f;      // samples
    float m_fSampleRate = 0.0f; // Hz
    ChorusParameters m_parameters;

    // derived values
    kwxcZine<kTableSize, T, N> m_lfoTable; // a sin + a over one cycle, a the modulation amplitude in samples
    T m_lfoPhase = 0;                      // table steps, within [0, 256) when read
    T m_lfoIncrement = 0;                  // table steps per sample
    float m_fMix = 0.5f;                   // 0..0.5
    float m_fFeedback = 0.0f;              // limited to [-0.95, 0.95]
    float m_fWidth = 0.0f;                 // 0..1, the width last applied to the phase
    std::int32_t m_iPhaseFollowsWidth = 0; // 1 for channel 1
    float m_fColoring = 0.0f;              // 0..1
    kwxcGenfilter<T, N> m_filters[3];      // in series; state channel 0
};
