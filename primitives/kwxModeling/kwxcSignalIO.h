// The input and output stage of an amplifier model: host full scale to the circuit's nominal voltage,
// then up to three filter bands in and three out. Modules set it up in prepare; the sample routines run
// on the audio thread.
#pragma once

#include "kwxModeling/kwxcGenfilter.h"

#include <cstddef>
#include <cstdint>

class kwxByteReader;
class kwxByteWriter;

// 244 bytes, little-endian: float fNominalInputLevel (volts for the sample value 1.0) at 0; input bands
// 1-3 at 4, 40, 76 and output bands 1-3 at 112, 148, 184 (36-byte GenfilterParameters each); int32 band
// switches (2006 on) for the input bands at 220, 224, 228 and the output bands at 232, 236, 240.
struct SignalIOParameters {
    float fNominalInputLevel = 0.0f;
    GenfilterParameters inputBands[3];
    GenfilterParameters outputBands[3];
    std::int32_t iInputBandSwitch[3] = {};
    std::int32_t iOutputBandSwitch[3] = {};

    static constexpr std::size_t STORED_SIZE = 244;

    // A short record leaves the defaults of kwxcSignalIO::loadDefaults and says so in the log.
    bool readFrom(kwxByteReader& reader);
    bool writeTo(kwxByteWriter& writer) const;
};
static_assert(sizeof(SignalIOParameters) == SignalIOParameters::STORED_SIZE);
static_assert(offsetof(SignalIOParameters, inputBands) == 4);
static_assert(offsetof(SignalIOParameters, outputBands) == 112);
static_assert(offsetof(SignalIOParameters, iInputBandSwitch) == 220);
static_assert(offsetof(SignalIOParameters, iOutputBandSwitch) == 232);

// What the circuit tweak editor asks of a part that offers a signal input/output page.
class Vo_kwxcSignalIO {
public:
    virtual void setParameters(const SignalIOParameters* record) = 0;
    virtual ~Vo_kwxcSignalIO() = default;
};

template <typename T, int N>
class kwxcSignalIO : public Vo_kwxcSignalIO {
public:
    kwxcSignalIO() = default;
    ~kwxcSignalIO() override = default;

    // The owner gives the processing rate before every setParameters.
    void setSampleRate(float sampleRate) { m_fSampleRate = sampleRate; }
    float sampleRate() const { return m_fSampleRate; }
    // Designs all six bands (enabled or not) at the set rate and takes the level and switches. Histories stay.
    void setParameters(const SignalIOParameters* record) override;
    // Level -20 dB (0.099208 V), the six default bands at 0 dB, all off; bytes 20-35 of each band untouched.
    static void loadDefaults(SignalIOParameters* record);

    T processInput(T x, int channel);
    T processOutput(T x, int channel);

    T nominalLevel() const { return m_fNominalLevel; }
    bool inputEnabled(int band) const { return m_bInputEnabled[band]; }
    bool outputEnabled(int band) const { return m_bOutputEnabled[band]; }
    const kwxcGenfilter<T, N>& inputFilter(int band) const { return m_inputFilters[band]; }
    const kwxcGenfilter<T, N>& outputFilter(int band) const { return m_outputFilters[band]; }

private:
    // settings
    T m_fNominalLevel = T(1);
    bool m_bInputEnabled[3] = {};
    bool m_bOutputEnabled[3] = {};
    float m_fSampleRate = 44100.0f;
    // bands: coefficients and their own two-channel histories
    kwxcGenfilter<T, N> m_inputFilters[3];
    kwxcGenfilter<T, N> m_outputFilters[3];
};
