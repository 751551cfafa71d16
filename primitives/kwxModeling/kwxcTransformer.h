// The output transformer: primary roll-off, core flux as a leaky integral, saturation as a soft limit on the
// flux, the secondary voltage as its derivative, and the secondary roll-off. Modules prepare it in their
// prepare step; processSample runs per sample and channel on the audio thread.
#pragma once

#include "kwxModeling/kwxcAutoLut.h"
#include "kwxModeling/kwxcDiffint.h"
#include "kwxModeling/kwxcGenfilter.h"
#include "kwxModeling/kwxcLutTransferFunction.h"

#include <cstddef>
#include <cstdint>

class kwxByteReader;
class kwxByteWriter;

// 24 bytes, little-endian: int32 matching at 0 (older level encoding L = 3000 matching; 0 bypasses), float
// primaryHighPassHz at 4, float secondaryLowPassHz at 8, float directContribution at 12, float
// matchingCoefficient at 16 (L = 9000 e^(6 (c - 0.5)) when above 0; -1 unset), float fluxLeakage (per
// sample at 44100 Hz; 0 means 0.0003) at 20.
struct TransformerParameters {
    std::int32_t matching = 0;
    float primaryHighPassHz = 0.0f;
    float secondaryLowPassHz = 0.0f;
    float directContribution = 0.0f;
    float matchingCoefficient = 0.0f;
    float fluxLeakage = 0.0f;

    static constexpr std::size_t STORED_SIZE = 24;

    // A short record leaves the defaults with matching 5 and says so in the log.
    bool readFrom(kwxByteReader& reader);
    bool writeTo(kwxByteWriter& writer) const;
};
static_assert(sizeof(TransformerParameters) == TransformerParameters::STORED_SIZE);
static_assert(offsetof(TransformerParameters, matchingCoefficient) == 16);
static_assert(offsetof(TransformerParameters, fluxLeakage) == 20);

// Editor name of a matching coefficient range ("Dropout" .. "Transparent").
const char* getTransformerMatchingName(float matchingCoefficient);

template <typename T, int N>
class kwxcTransformer : public kwxcLutTransferFunction<T, N> {
public:
    static constexpr int TABLE_SIZE = 2048;

    kwxcTransformer() = default;
    virtual ~kwxcTransformer() = default;

    // The core's saturation curve: atan(x / L) L.
    T transfer(T x) override;
    // influence: the supply's getInfluence (0 for a stand-alone transformer). Clears the flux of both
    // channels; the filters keep a finite history. Repairs (logged) leakages and coefficients that would make
    // the flux grow without bound or the table overflow, and holds the direct contribution to the editor's
    // 0.001..0.25 (logged when it was outside).
    void prepare(T sampleRate, const TransformerParameters* parameters, bool singleEndedOutput, float influence);
    // Returns the secondary signal; writes the signal before the secondary low pass (the feedback signal)
    // through feedbackOut, or 0 while bypassed.
    T processSample(T x, int channel, T supplyLevel, T* feedbackOut);
    static void loadDefaults(int matching, TransformerParameters* record);

    T saturationLevel() const { return m_fSaturationLevel; }
    T decay() const { return m_fluxIntegrator.m_fLeak; }
    T directContribution() const { return m_fDirectContribution; }
    bool bypassed() const { return m_bBypass; }
    T flux(int channel) const { return m_fluxIntegrator.m_afIntegrator[channel]; }
    const kwxcAutoLut<TABLE_SIZE, 1, T, N>& table() const { return m_lut; }

private:
    T leakageOf(const TransformerParameters& p) const;
    T directContributionOf(const TransformerParameters& p) const;
    T saturationLevelOf(const TransformerParameters& p, bool singleEndedOutput) const;
    T limitFlux(T m) const;

    // settings
    T m_fDirectContribution = 0; // share of the primary reaching the secondary outside the core
    T m_fInfluence = 0;          // how strongly the supply level scales the input
    bool m_bBypass = true;       // matching 0: a 20 Hz high pass only
    // derived values
    T m_fSaturationLevel = 0;    // L
    T m_fInverseSaturationLevel = 1;
    kwxcAutoLut<TABLE_SIZE, 1, T, N> m_lut; // transfer over [0, 8 L]
    // filters and integrator with their run state (flux accumulator and previous limited flux per channel)
    kwxcDiffint<T, N> m_fluxIntegrator;
    kwxcGenfilter<T, N> m_bypassHighPass{1, T(44100)};
    kwxcGenfilter<T, N> m_primaryHighPass{1, T(44100)};
    kwxcGenfilter<T, N> m_secondaryLowPass{1, T(44100)};
};
