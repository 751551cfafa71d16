// A signal-controlled first-order low pass: an RC network loaded by a diode whose conduction follows the
// control's envelope. Modules prepare it with their other blocks; processSample runs on the audio thread.
#pragma once

#include "kwxModeling/kwxcGenfilter.h"

#include <cstddef>
#include <cstdint>

class kwxByteReader;
class kwxByteWriter;

// 48 bytes, little-endian floats: resistance (ohm) at 0, potResistance (ohm) at 4, potPosition (0..10) at 8,
// capacitance (F) at 12, controlGainDB at 16, attackFrequency (Hz) at 20, releaseFrequency (Hz) at 24,
// levelDB at 28, 16 reserved bytes at 32.
struct DiodeGateParameters {
    float resistance = 0.0f;
    float potResistance = 0.0f;
    float potPosition = 0.0f;
    float capacitance = 0.0f;
    float controlGainDB = 0.0f;
    float attackFrequency = 0.0f;
    float releaseFrequency = 0.0f;
    float levelDB = 0.0f;
    std::uint8_t reserved[16] = {};

    static constexpr std::size_t STORED_SIZE = 48;

    // A short record leaves the defaults of kwxcDiodeGate::loadDefaults and says so in the log.
    bool readFrom(kwxByteReader& reader);
    bool writeTo(kwxByteWriter& writer) const;
};
static_assert(sizeof(DiodeGateParameters) == DiodeGateParameters::STORED_SIZE);
static_assert(offsetof(DiodeGateParameters, levelDB) == 28);
static_assert(offsetof(DiodeGateParameters, reserved) == 32);

template <typename T>
struct DiodeGateSection {
    T pole;
    T b0;
    T b1;
};

template <typename T, int N>
class kwxcDiodeGate {
public:
    static constexpr int TABLE_SIZE = 500; // entry i for the diode drive 0.001 i

    kwxcDiodeGate() = default;
    virtual ~kwxcDiodeGate() = default;

    // Builds the coefficient table and the envelope sections; envelope and gate history stay while finite.
    void prepare(float sampleRate, const DiodeGateParameters* record);
    T processSample(T x, T control, int channel);
    // Writes the defaults of the first eight fields and returns the record; bytes 32-47 untouched.
    static DiodeGateParameters* loadDefaults(DiodeGateParameters* record);

    const DiodeGateSection<T>& tableEntry(int i) const { return m_coefficientTable[i]; }
    const DiodeGateSection<T>& attackSection() const { return m_attack; }
    const DiodeGateSection<T>& releaseSection() const { return m_release; }
    T networkResistance() const { return m_fNetworkResistance; }
    T envelope(int channel) const { return m_envelopeFilter.m_y1[channel]; }
    float controlScale() const { return m_fControlScale; }

private:
    void buildTable(float sampleRate, double capacitance);
    static DiodeGateSection<T> firstOrderOf(const kwxcGenfilter<T, N>& filter);
    T followEnvelope(T control, int channel);
    T runGate(T x, T envelope, int channel);

    // settings
    DiodeGateParameters m_parameters;
    float m_fSampleRate = 44100.0f;
    // derived values
    DiodeGateSection<T> m_coefficientTable[TABLE_SIZE] = {};
    DiodeGateSection<T> m_attack = {};
    DiodeGateSection<T> m_release = {};
    float m_fControlScale = 0.0f; // control to envelope units: 1000 x the control gain
    T m_fNetworkResistance = 1;
    // designers whose first-order states hold the run state: envelope (y1) and previous control magnitude
    // (x1); the gate's previous output (y1) and input (x1)
    kwxcGenfilter<T, N> m_envelopeFilter;
    kwxcGenfilter<T, N> m_tableFilter;
};
