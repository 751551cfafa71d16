// A potentiometer with a capacitor (and optionally a fixed resistor) in the signal path: a direct share
// and a first-order filtered share whose corner moves with the pot. Modules set it up in prepare, move it
// from their control handlers and run it per sample on the audio thread.
#pragma once

#include "kwxModeling/kwxcGenfilter.h"
#include "kwxModeling/kwxcGenfilterRun.h"

// The pot's own taper: linear, or exponential base^(2 (1 - x)). The same in both precisions.
struct SignalSplitTaper {
    float base; // 0 or less: linear

    static constexpr SignalSplitTaper linear() { return SignalSplitTaper{-1.0f}; }
    static constexpr SignalSplitTaper exponential(float taperBase) { return SignalSplitTaper{taperBase}; }
    // The "log" pot of the circuit editors: exponential with base 0.1.
    static constexpr SignalSplitTaper logarithmic() { return SignalSplitTaper{0.1f}; }
};

// Network types. 0: volume pot with the capacitor across its upper part (high pass); 1: low pass through the
// pot's lower part and the fixed resistor; 2: no filter; 3, 4: high pass at 1000 Hz; 5: low pass from the
// whole track.
enum SignalSplitType : int {
    SIGNALSPLIT_BRIGHT_VOLUME = 0,
    SIGNALSPLIT_LOW_PASS_WIPER = 1,
    SIGNALSPLIT_NONE = 2,
    SIGNALSPLIT_HIGH_PASS_3 = 3,
    SIGNALSPLIT_HIGH_PASS_4 = 4,
    SIGNALSPLIT_LOW_PASS_TRACK = 5,
};

template <typename T, int N>
struct kwxcSignalSplitRun;

template <typename T, int N>
class kwxcSignalSplit {
public:
    kwxcSignalSplit() = default;
    virtual ~kwxcSignalSplit() = default;

    // R and Rs in ohms (Rs 0 or less: none), C in farads, position nominally 0..1.
    void setup(T sampleRate, T potResistance, T capacitance, T position, T seriesResistance, SignalSplitTaper taper,
               int networkType);
    // Recomputes taper, resistances, corner, gain and mix for the network type.
    void setPosition(T position);
    T processSample(T x, int channel);

    T mix() const { return m_fMix; }
    T taperBase() const { return m_fTaperBase; }
    const kwxcGenfilter<T, N>& filter() const { return m_filter; }

private:
    friend struct kwxcSignalSplitRun<T, N>;

    void placeBrightVolume(T Ra, T Rb);
    void placeLowPassWiper(T Ra, T Rb);

    // settings
    T m_fSampleRate = T(44100);
    T m_fPotResistance = 0;
    T m_fSeriesResistance = 0;
    T m_fCapacitance = 0;
    T m_fTaperBase = -1;
    int m_iNetworkType = SIGNALSPLIT_NONE;
    // derived values
    T m_fMix = 0; // share of the direct signal in the output
    // the filter (coefficients and two-channel history; only its first-order section runs)
    kwxcGenfilter<T, N> m_filter;
};

// processSample with one channel's filter memories in locals, for an owner's run over a block in a loop of its own
// (see kwxcGenfilterRun.h): bit for bit its result. Made, stepped and stored back on the audio thread by the owner.
template <typename T, int N>
struct kwxcSignalSplitRun {
    kwxcSignalSplitRun(const kwxcSignalSplit<T, N>& split, int c) : filter(split.m_filter, c), mix(split.m_fMix) {}

    T step(T x)
    {
        const T y = filter.step(x);
        return y + (x - y) * mix;
    }
    void store(kwxcSignalSplit<T, N>& split, int c) const { filter.store(split.m_filter, c); }

    kwxcGenfilterFirstOrderRun<T, N> filter;
    const T mix;
};
