// A short modulated delay voice for two audio channels: low pass, 25 ms circular buffer read at an LFO-swept
// delay, optional character mode (shaped LFO, smoothed fast changes, tube stage), closing low pass. Owned by the
// delay modules (one per stage) and the reverb channel: set up under the engine lock, stepped on the audio thread.
#pragma once

#include "kwxCrackers.h"
#include "kwxcAlignedBuffer.h"
#include "kwxcDiffint.h"
#include "kwxcGenfilter.h"
#include "kwxcGenfilterRun.h"
#include "kwxcTube3.h"
#include "kwxcZine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

// The settings handed to setup: eight 32-bit words.
struct DelayChannelParameters {
    float rateHz = 0.0f;                // LFO rate, table cycles per second
    float depth = 0.0f;                 // modulation depth; the channel uses 0.03 times it
    float reserved1 = 0.0f;             // no effect
    std::int32_t characterSwitch = 0;   // 2006 switches character mode on
    std::int32_t reserved2[4] = {};     // no effect
};
static_assert(sizeof(DelayChannelParameters) == 32, "DelayChannelParameters is eight 32-bit words");

constexpr std::int32_t KWX_DELAY_CHARACTER_ON = 2006;

template <typename T, int N>
class kwxcDelayChannel {
public:
    static constexpr int kTableSize = 256;           // LFO table entries
    static constexpr float kSweep = 0.45f;           // half the largest delay, as a share of the buffer
    static constexpr float kChangeWeightSlope = 5.0f;

    kwxcDelayChannel();
    kwxcDelayChannel(const kwxcDelayChannel&) = delete;
    kwxcDelayChannel& operator=(const kwxcDelayChannel&) = delete;

    // Allocates and clears both buffers for the rate (rate / 40 samples) and takes the settings. When the
    // buffers cannot be had the channel stays unprepared and process passes its input through (logged).
    void setup(T sampleRate, const DelayChannelParameters* pSettings);
    // Fills the LFO table for the current mode: a sine, or the character wave.
    void buildModulationTable();
    // Live depth change; buffers, positions, phases and filters stay.
    void setModulationDepth(T value);
    // When the channel count differs from the last one: phase offset of channel 1 (0..1, 1 = half the table),
    // phases and write positions back to the start, buffers cleared. Otherwise nothing happens.
    void restart(std::int32_t channelCount, T phaseOffset);

    // One sample of audio channel 0 or 1.
    T process(T x, int c);
    // n samples of audio channel c, x[i] in and y[i] out (the two may be the same buffer): bit for bit n calls
    // of process, with the run state held in locals. Character mode runs process per sample. The owner's own
    // step before the voice (a callable T(T) with its state in locals) may run in the same loop, so that its
    // recursion overlaps the voice's.
    void processBlock(const T* x, T* y, int n, int c)
    {
        processBlock(x, y, n, c, [](T v) { return v; });
    }
    template <class Stage>
    void processBlock(const T* x, T* y, int n, int c, Stage&& stage);
    // The weight of the read sample in character mode for a delay change of delta samples since the last sample.
    static T changeWeight(T delta);

    // The buffers of audio channels 0 and 1.
    kwxcAlignedBuffer<T> m_aBuffer[2];
    std::int32_t m_iLength = 0;          // samples per buffer; 0 until setup
    std::int32_t m_aiWritePos[2] = {0, 0};
    T m_afLfoPhase[2] = {0, 0};          // table entries, in [0, 256)
    bool m_bCharacter = false;
    T m_fLfoStep = 0;                    // table entries per sample
    T m_fDepth = 0;                      // 0.03 x the sanitised depth
    T m_fRate = 0;                       // sanitised rate in Hz
    T m_fModAmount = 0;                  // in [0, 1]
    kwxcTube3<T, N> m_tube;              // character mode's stage
    kwxcGenfilter<T, N> m_preFilter{GENFILTER_PEAKING, T(44100)};
    kwxcGenfilter<T, N> m_postFilter{GENFILTER_PEAKING, T(44100)};
    kwxcZine<256, T, N> m_lfoTable;
    kwxcDiffint<T, N> m_delayDiff;       // run at the 44.1 kHz ratio: up-ratio 1
    kwxcGenfilter<T, N> m_smoothFilter{GENFILTER_PEAKING, T(44100)}; // 1 kHz, character mode
    T m_fPhaseOffset = 0;
    std::int32_t m_iChannelStamp = 0;
    T m_fSampleRate = 0;
    bool m_bPrepared = false;
    T m_afLfoCarry[2] = {0, 0};          // rounding left over from the last phase step, per channel

private:
    void computeModAmount();
    void fillCharacterTable();
    void setupTube(T sampleRate);
    T lfoValue(int c);
    T readBuffer(int c, T delay) const;
    static T advanceLfo(T& phase, T& carry, T step);
    static T interpolateTable(const T* table, T phase);
    static T interpolateBuffer(const T* buffer, std::int32_t length, std::int32_t writePos, T delay);
    // The read delay for an LFO value: the scale is the product's left part, so a run may hold it in a local.
    T sweepScale() const { return m_fModAmount * T(m_iLength) * T(kSweep); }
    T sweptDelay(T lfo) const { return sweepScale() * (lfo + T(1)); }
    T softenChange(T s, T d, int c);
};

// The per-sample steps are defined here so that the owners' sample loops inline them: a call would make the
// caller keep its live values in memory around it.
// The weight of the read sample in character mode: 1 for a still delay, 0 once it moves 0.2 samples a sample.
template <typename T, int N>
inline T kwxcDelayChannel<T, N>::changeWeight(T delta)
{
    return std::max(T(1) - T(kChangeWeightSlope) * std::fabs(delta), T(0));
}

// One phase step of the LFO, returning the new phase in [0, 256). The rounding of each step is carried to the
// next (compensated sum), so a single-precision LFO keeps its rate over minutes instead of drifting by a
// fraction of a table entry per second.
template <typename T, int N>
inline T kwxcDelayChannel<T, N>::advanceLfo(T& phase, T& carry, T lfoStep)
{
    const T step = lfoStep - carry;
    T next = phase + step;
    carry = (next - phase) - step;
    if (next >= T(kTableSize))
        next -= T(kTableSize);
    if (!(next >= T(0) && next < T(kTableSize)))
        next = next - T(kTableSize) * std::floor(next / T(kTableSize));
    if (!(next >= T(0) && next < T(kTableSize)))
        next = 0;
    phase = next;
    return next;
}

template <typename T, int N>
inline T kwxcDelayChannel<T, N>::interpolateTable(const T* t, T phase)
{
    const int i = static_cast<int>(phase);
    const T f = phase - T(i);
    return t[i] * (T(1) - f) + t[(i + 1) & (kTableSize - 1)] * f;
}

template <typename T, int N>
inline T kwxcDelayChannel<T, N>::lfoValue(int c)
{
    return interpolateTable(m_lfoTable.m_afTable, advanceLfo(m_afLfoPhase[c], m_afLfoCarry[c], m_fLfoStep));
}

// Linear interpolation at `delay` samples behind the write position; the index is reduced fully modulo the
// length, so no read leaves the buffer.
template <typename T, int N>
inline T kwxcDelayChannel<T, N>::interpolateBuffer(const T* b, std::int32_t iLength, std::int32_t writePos, T delay)
{
    const T length = T(iLength);
    T r = T(writePos) - delay;
    if (r < T(0))
        r += length;
    if (r >= length)
        r -= length;
    if (!(r >= T(0) && r < length)) {
        r = r - length * std::floor(r / length);
        if (!(r >= T(0) && r < length))
            r = 0;
    }
    const int i = static_cast<int>(r);
    const T g = r - T(i);
    const int i1 = i + 1 == iLength ? 0 : i + 1;
    return b[i] * (T(1) - g) + b[i1] * g;
}

template <typename T, int N>
inline T kwxcDelayChannel<T, N>::readBuffer(int c, T delay) const
{
    return interpolateBuffer(m_aBuffer[c].data(), m_iLength, m_aiWritePos[c], delay);
}

// Character mode: a fast change of the delay fades the read sample into its 1 kHz low-passed version. Without
// character mode the weight is always 1 and the result is the read sample itself, so the step is left out.
template <typename T, int N>
inline T kwxcDelayChannel<T, N>::softenChange(T s, T d, int c)
{
    const T a0 = changeWeight(m_delayDiff.differentiate(d, c));
    const T sw = s * a0;
    const T m = m_smoothFilter.processSample(sw, c);
    return sw * a0 + m * (T(1) - a0);
}

template <typename T, int N>
inline T kwxcDelayChannel<T, N>::process(T x, int c)
{
    if (m_iLength <= 0)
        return x;
    const T u = m_preFilter.processSample(x, c);
    m_aBuffer[c][m_aiWritePos[c]] = u;
    const T d = sweptDelay(lfoValue(c));
    T v = readBuffer(c, d);
    m_aiWritePos[c] = m_aiWritePos[c] + 1 == m_iLength ? 0 : m_aiWritePos[c] + 1;
    if (m_bCharacter)
        v = m_tube.processSample(kwxFlushDenormal(softenChange(v, d, c)), T(1), c);
    return m_postFilter.processSample(v, c);
}

// process's steps with the filters' memories, the LFO's phase and carry and the write position in locals: the
// samples written could alias the members, so the per-sample step reloads them through memory each sample.
template <typename T, int N>
template <class Stage>
void kwxcDelayChannel<T, N>::processBlock(const T* x, T* y, int n, int c, Stage&& stage)
{
    if (m_iLength <= 0 || m_bCharacter) {
        for (int i = 0; i < n; ++i)
            y[i] = process(stage(x[i]), c);
        return;
    }
    kwxcGenfilterRun<T, N> pre(m_preFilter, c);
    kwxcGenfilterRun<T, N> post(m_postFilter, c);
    T* buffer = m_aBuffer[c].data();
    const std::int32_t length = m_iLength;
    const T* table = m_lfoTable.m_afTable;
    const T lfoStep = m_fLfoStep;
    const T scale = sweepScale();
    T phase = m_afLfoPhase[c];
    T carry = m_afLfoCarry[c];
    std::int32_t w = m_aiWritePos[c];
    for (int i = 0; i < n; ++i) {
        buffer[w] = pre.step(stage(x[i]));
        const T d = scale * (interpolateTable(table, advanceLfo(phase, carry, lfoStep)) + T(1));
        const T v = interpolateBuffer(buffer, length, w, d);
        w = w + 1 == length ? 0 : w + 1;
        y[i] = post.step(v);
    }
    m_afLfoPhase[c] = phase;
    m_afLfoCarry[c] = carry;
    m_aiWritePos[c] = w;
    pre.store(m_preFilter, c);
    post.store(m_postFilter, c);
}
