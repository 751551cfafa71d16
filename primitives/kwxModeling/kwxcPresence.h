// The presence and resonance network of a power amplifier's feedback loop as two first-order shelves.
// Modules set values and call update from prepare and their parameter setter; processSample runs on the
// audio thread (update between two samples is allowed).
#pragma once

#include "kwxModeling/kwxcGenfilter.h"

template <typename T, int N>
class kwxcPresence {
public:
    kwxcPresence() = default;
    virtual ~kwxcPresence() = default;

    void setSampleRate(T sampleRate) { m_fSampleRate = sampleRate; }
    // R1 shunted by the presence pot, R2 in series, R3 the presence pot, C1 its capacitor, R4 the
    // resonance pot, C2 its capacitor (ohms, farads).
    void setComponents(T shuntOhms, T seriesOhms, T presencePotOhms, T presenceFarads, T resonancePotOhms,
                       T resonanceFarads);
    // Knob positions 0..10 (limited by update).
    void setPresencePosition(T position) { m_fPresencePosition = position; }
    void setResonancePosition(T position) { m_fResonancePosition = position; }
    T presencePosition() const { return m_fPresencePosition; }
    T resonancePosition() const { return m_fResonancePosition; }
    // Designs both shelves from the values above; each filter's history stays.
    void update();
    T processSample(T x, int channel);

    // High-frequency gain of the presence shelf and low-frequency gain of the resonance shelf, with corners.
    T presenceGain() const { return m_presenceShelf.m_complementGain; }
    T resonanceGain() const { return m_resonanceShelf.m_complementGain; }
    T presenceCorner() const { return m_presenceShelf.m_frequency; }
    T resonanceCorner() const { return m_resonanceShelf.m_frequency; }

private:
    void updatePresence(T presenceResistance);
    void updateResonance(T presenceResistance);

    // settings
    T m_fSampleRate = T(44100);
    T m_fShuntOhms = 0;        // R1
    T m_fSeriesOhms = 0;       // R2
    T m_fPresencePotOhms = 0;  // R3
    T m_fPresenceFarads = 0;   // C1
    T m_fResonancePotOhms = 0; // R4
    T m_fResonanceFarads = 0;  // C2
    T m_fPresencePosition = 0;
    T m_fResonancePosition = 0;
    // shelves: coefficients, complement gains and their two-channel histories; identities until update
    kwxcGenfilter<T, N> m_presenceShelf{1, T(44100)};
    kwxcGenfilter<T, N> m_resonanceShelf{1, T(44100)};
};
