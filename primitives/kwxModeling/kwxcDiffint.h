// Leaky integrator and first difference for two channels, scaled as if run at 44100 Hz, with a high pass and a
// low pass designed alongside. Owned by circuit blocks (output transformer, delay channel, speaker curve,
// compressor): set up under the engine lock in the owner's prepare step, stepped per sample on the audio thread.
#pragma once

#include "kwxcGenfilter.h"

template <typename T, int N>
class kwxcDiffint {
public:
    kwxcDiffint();
    virtual ~kwxcDiffint() = default;

    // Clears the run state and both filters' state, designs the filters and derives the rate ratios and decays.
    void setup(T sampleRate, T highPassHz, T lowPassHz);

    // Per-sample steps for channel 0 or 1.
    T integrate(T x, int channel)
    {
        const T s = (x + m_afIntegrator[channel]) * m_fLeak;
        m_afIntegrator[channel] = s;
        return s * m_fDownRatio;
    }
    T differentiate(T y, int channel)
    {
        const T d = (y - m_afPrevious[channel]) * m_fUpRatio;
        m_afPrevious[channel] = y;
        return d;
    }

    // Run state (owners read and advance it directly).
    T m_afPrevious[2];   // last value given to differentiate
    T m_afIntegrator[2]; // integrator state
    // Derived values.
    T m_fUpRatio;   // sampleRate / 44100
    T m_fDownRatio; // 44100 / sampleRate
    T m_fLeak;      // integrator leak per sample; setup sets m_fDecayB, owners may overwrite it
    T m_fDecayA;    // 0.999 per 44.1 kHz sample
    T m_fDecayB;    // 0.9997 per 44.1 kHz sample
    // Filters, stepped by the owner with the filter block's per-sample operations.
    kwxcGenfilter<T, N> m_highPass;
    kwxcGenfilter<T, N> m_lowPass;
};
