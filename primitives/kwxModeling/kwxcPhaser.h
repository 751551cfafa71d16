// The phaser: per channel six first-order all-passes whose coefficient a sine or ramp LFO sweeps through a
// lookup table, feedback with an optional loop delay, a colour filter and the dry/wet mix. Owned by the phaser
// module: set up and set under the engine lock, processed on the audio thread.
#pragma once

#include "kwxcAutoLut.h"
#include "kwxcDelayline.h"
#include "kwxcGenfilter.h"
#include "kwxcLutTransferFunction.h"
#include "kwxDspBase/kwxcAlignedBuffer.h"

#include <cstdint>

// The phaser's settings record: the first 104 bytes of the phaser module's block, little-endian.
// Offsets: 0 fFromFrequency, 4 fToFrequency, 8 fLfoRate, 12 fFeedback, 16 fDepth, 20 fStereoWidth,
// 24 iLinearSweep, 28 iLfoShape, 32 fDelayMs, 36 colorFilter, 72 reserved[32].
struct PhaserParameters {
    float fFromFrequency = 0.0f; // lower end of the sweep, Hz
    float fToFrequency = 0.0f;   // upper end, Hz
    float fLfoRate = 0.0f;       // Hz
    float fFeedback = 0.0f;      // 0..10
    float fDepth = 0.0f;         // wet share 0..10
    float fStereoWidth = 0.0f;   // second channel's LFO offset 0..10
    std::int32_t iLinearSweep = 0; // 2006: linear; otherwise the square of the LFO
    std::int32_t iLfoShape = 0;    // 0 sine, 1 ramp
    float fDelayMs = 0.0f;         // delay inside the feedback loop; 0 = none
    GenfilterParameters colorFilter;
    std::uint8_t reserved[32] = {}; // never read
};
static_assert(sizeof(PhaserParameters) == 104, "PhaserParameters is a 104-byte stored record");
constexpr int PHASER_PARAMETERS_BYTES = 104;

enum PhaserLfoShape : std::int32_t { PHASER_LFO_SINE = 0, PHASER_LFO_RAMP = 1 };

template <class T, int N>
class kwxcPhaser : public kwxcLutTransferFunction<T, N> {
public:
    static constexpr int kStages = 6;

    kwxcPhaser();
    virtual ~kwxcPhaser();
    kwxcPhaser(const kwxcPhaser&) = delete;
    kwxcPhaser& operator=(const kwxcPhaser&) = delete;

    // Full set-up: resets the LFO phases and feedback states, keeps the all-pass states and the lines' contents.
    void setupFromParameters(T sampleRate, const PhaserParameters* pRecord);
    // Creates (allocates), re-places or deletes the loop delay lines; set-up only, never on the audio thread.
    void setDelayMs(T ms);
    // Setters with sanitised values; the sweep ends and the shape rebuild both tables in their own stores.
    void setFromFrequency(T hz);
    void setToFrequency(T hz);
    void setLfoRate(T hz);
    void setFeedback(T value);
    void setDepth(T value);
    void setStereoWidth(T width);
    void setLinearSweep(bool bLinear, bool bRebuild);
    void setLfoShape(int iShape, bool bRebuild);
    void buildTables();
    T transfer(T x) override;
    // In place, channel 0 first; an unknown shape leaves the samples and the LFO alone.
    void process(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels, int iShape);

    kwxcGenfilter<T, N>& colorFilter() { return m_colorFilter; }

    // Read access for tests and the analysis dialogs.
    T lo() const { return m_lo; }
    T hi() const { return m_hi; }
    T coefficientAt(T phase) const { return m_lfoTable.lookup(phase, 0); }
    T crossfadeAt(T phase) const { return m_fadeTable.lookup(phase, 0); }
    T phaseIncrement() const { return m_phaseIncrement; }
    T phase(int c) const { return m_phase[c]; }
    T feedbackFactor() const { return m_feedbackFactor; }
    T feedbackState(int c) const { return m_feedbackState[c]; }
    T allpassState(int k, int c) const { return m_allpass[2 * k + c]; }
    const kwxcDelayline<T, N>* delayLine(int c) const { return m_pDelay[c]; }
    T wetGain() const { return m_wetGain; }
    T dryGain() const { return m_dryGain; }

private:
    struct ChannelRun;
    static T wrap(T phase);
    // Inlined into the block loop, so the run state stays in registers.
    [[gnu::always_inline]] T processSine(T x, ChannelRun& r) const;
    [[gnu::always_inline]] T processRamp(T x, ChannelRun& r) const;

    // settings
    T m_sampleRate = -1;
    kwxcDelayline<T, N>* m_pDelay[2] = {nullptr, nullptr}; // owned; null while no loop delay is set
    PhaserParameters m_record;

    // derived values
    kwxcAutoLut<1024, 1, T, N> m_lfoTable; // all-pass coefficient over one LFO cycle
    kwxcAutoLut<128, 1, T, N> m_fadeTable; // ramp voices' crossfade weight over one cycle
    T m_phaseIncrement = 0;                // radians per sample

    // run state
    T m_phase[2] = {0, 0};        // radians
    T m_allpass[2 * kStages] = {}; // stage by stage, channel 0 before channel 1
    T m_lo = 0;                   // sweep ends as fractions of half the sample rate
    T m_hi = 0;
    T m_feedbackFactor = 0;       // limited to [-0.95, 0.95]
    T m_feedbackState[2] = {0, 0}; // the value fed back at the next sample
    T m_wetGain = 0;
    T m_dryGain = 1;
    bool m_bTableSelect = false; // what transfer computes: true the coefficient, false the crossfade
    std::int32_t m_iShape = PHASER_LFO_SINE;
    bool m_bLinearSweep = true;
    kwxcGenfilter<T, N> m_colorFilter{GENFILTER_PEAKING, T(44100)};
};
