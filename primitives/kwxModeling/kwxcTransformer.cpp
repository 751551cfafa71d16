#include "kwxModeling/kwxcTransformer.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxModeling/kwxcFilterRecovery.h"

#include <algorithm>
#include <cmath>

namespace {

// The source name and lines under which the transformer reports its level encoding.
constexpr const char* kLogSource = "primitives/kwxModeling/kwxcTransformer";
constexpr int kNewMatchingLine = 45;
constexpr int kOldMatchingLine = 50;

constexpr float kDefaultLeakage = 0.0003f;
// The range the transformer editor offers for the direct contribution.
constexpr float kDirectContributionMin = 0.001f;
constexpr float kDirectContributionMax = 0.25f;
constexpr std::int32_t kDefaultMatching = 5;

struct MatchingRange {
    float below;
    const char* name;
};

constexpr MatchingRange kMatchingNames[] = {
    {0.15f, "Dropout"},     {0.25f, "Breakup"},      {0.35f, "Crunch"}, {0.45f, "Undermatched"},
    {0.55f, "Matched"},     {0.7f, "Overmatched"},   {0.85f, "Solid"},
};

} // namespace

const char* getTransformerMatchingName(float matchingCoefficient)
{
    for (const MatchingRange& range : kMatchingNames)
        if (matchingCoefficient < range.below)
            return range.name;
    return "Transparent";
}

bool TransformerParameters::readFrom(kwxByteReader& reader)
{
    const std::size_t available = reader.remaining();
    TransformerParameters stored;
    const bool ok = reader.readInt32(stored.matching) && reader.readFloat(stored.primaryHighPassHz)
                    && reader.readFloat(stored.secondaryLowPassHz) && reader.readFloat(stored.directContribution)
                    && reader.readFloat(stored.matchingCoefficient) && reader.readFloat(stored.fluxLeakage);
    if (!ok) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING,
               "Transformer record is short (%u of %u bytes): using the defaults", static_cast<unsigned>(available),
               static_cast<unsigned>(STORED_SIZE));
        kwxcTransformer<float, 0>::loadDefaults(kDefaultMatching, this);
        return false;
    }
    *this = stored;
    return true;
}

bool TransformerParameters::writeTo(kwxByteWriter& writer) const
{
    return writer.writeInt32(matching) && writer.writeFloat(primaryHighPassHz) && writer.writeFloat(secondaryLowPassHz)
           && writer.writeFloat(directContribution) && writer.writeFloat(matchingCoefficient)
           && writer.writeFloat(fluxLeakage);
}

template <typename T, int N>
void kwxcTransformer<T, N>::loadDefaults(int matching, TransformerParameters* record)
{
    record->matching = matching;
    record->primaryHighPassHz = 10.0f;
    record->secondaryLowPassHz = 12000.0f;
    record->directContribution = 0.05f;
    record->matchingCoefficient = -1.0f;
    record->fluxLeakage = kDefaultLeakage;
}

template <typename T, int N>
T kwxcTransformer<T, N>::transfer(T x)
{
    return std::atan(x * m_fInverseSaturationLevel) * m_fSaturationLevel;
}

// A leak below 0 would make the flux grow without bound, one above 1 an alternating or undefined decay.
template <typename T, int N>
T kwxcTransformer<T, N>::leakageOf(const TransformerParameters& p) const
{
    const float leakage = sanitizeNumber(p.fluxLeakage);
    if (leakage == 0.0f)
        return T(kDefaultLeakage);
    if (leakage < 0.0f || leakage > 1.0f) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING, "Flux leakage %g is unusable: using %g", double(leakage),
               double(kDefaultLeakage));
        return T(kDefaultLeakage);
    }
    return T(leakage);
}

// The share of the primary that bypasses the core, within the editor's range: a stored share far outside it
// drives the secondary and the feedback loop to infinity.
template <typename T, int N>
T kwxcTransformer<T, N>::directContributionOf(const TransformerParameters& p) const
{
    const float share = sanitizeNumber(p.directContribution);
    const float limited = std::clamp(share, kDirectContributionMin, kDirectContributionMax);
    if (limited != share)
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING, "Direct contribution %g is out of range: using %g",
               double(share), double(limited));
    return T(limited);
}

// L in single precision, from the coefficient when it is set, else from the matching integer.
template <typename T, int N>
T kwxcTransformer<T, N>::saturationLevelOf(const TransformerParameters& p, bool singleEndedOutput) const
{
    const float scale = singleEndedOutput ? 20.0f : 1.0f;
    const float c = sanitizeNumber(p.matchingCoefficient);
    if (c > 0.0f) {
        kwxLog(kLogSource, kNewMatchingLine, KWX_LOG_VERBOSE, "Using new matching coefficient");
        const float level = 9000.0f * std::exp(6.0f * (c - 0.5f));
        // The table spans 8 L: a level whose span overflows would fill it with NaN.
        if (std::isfinite(8.0f * scale * level))
            return T(level * scale);
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING, "Matching coefficient %g is too large: using the matching integer",
               double(c));
    }
    kwxLog(kLogSource, kOldMatchingLine, KWX_LOG_VERBOSE, "Using old matching integer");
    float level = 3000.0f * float(p.matching);
    if (!(level > 0.0f) && p.matching != 0) { // 0 is the bypass
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING, "Matching %d is unusable: using %d", int(p.matching),
               int(kDefaultMatching));
        level = 3000.0f * float(kDefaultMatching);
    }
    return T(level * scale);
}

template <typename T, int N>
void kwxcTransformer<T, N>::prepare(T sampleRate, const TransformerParameters* parameters, bool singleEndedOutput,
                                    float influence)
{
    TransformerParameters p;
    if (parameters != nullptr)
        p = *parameters;
    else
        loadDefaults(kDefaultMatching, &p);
    m_fInfluence = T(influence);

    // The leak per second is the same at every rate: (1 - lambda)^(44100 / fs), 1 - lambda in single precision.
    const T leakage = leakageOf(p);
    m_fluxIntegrator.setup(sampleRate, T(10), T(20000));
    const float keep = 1.0f - static_cast<float>(leakage);
    m_fluxIntegrator.m_fLeak = T(std::pow(double(keep), 44100.0 / double(sampleRate)));

    m_primaryHighPass.setupHP(sampleRate, T(sanitizeNumber(p.primaryHighPassHz)), T(0.5f));
    m_secondaryLowPass.setupLP(sampleRate, T(sanitizeNumber(p.secondaryLowPassHz)), T(1.5f));
    m_bBypass = p.matching == 0;

    m_fSaturationLevel = saturationLevelOf(p, singleEndedOutput);
    m_fInverseSaturationLevel = m_fSaturationLevel != T(0) ? T(1) / m_fSaturationLevel : T(1);
    if (!m_lut.build(T(0), T(8) * m_fSaturationLevel, this, false, 0))
        m_bBypass = true; // no table: the transformer only high-passes rather than reading nothing

    m_bypassHighPass.setupHP(sampleRate, T(20), T(0.5f));
    m_fDirectContribution = directContributionOf(p);

    // The filters keep their history across a prepare, but not a NaN or infinity left by a broken sample.
    kwxClearNonFiniteHistory(m_primaryHighPass);
    kwxClearNonFiniteHistory(m_secondaryLowPass);
    kwxClearNonFiniteHistory(m_bypassHighPass);
}

template <typename T, int N>
T kwxcTransformer<T, N>::limitFlux(T m) const
{
    const T limited = m_lut.lookup(std::abs(m), 0);
    return m > T(0) ? limited : -limited;
}

template <typename T, int N>
T kwxcTransformer<T, N>::processSample(T x, int c, T supplyLevel, T* feedbackOut)
{
    if (m_bBypass) {
        if (feedbackOut != nullptr)
            *feedbackOut = T(0);
        return m_bypassHighPass.processFirstOrder(x, c);
    }
    const T u = x * (T(1) - (T(1) - supplyLevel) * m_fInfluence);
    const T h = m_primaryHighPass.processFirstOrder(u, c);

    // Flux: the leaky integral of the primary voltage, flushed like every stored state.
    kwxcDiffint<T, N>& flux = m_fluxIntegrator;
    const T phi = kwxFlushDenormal((flux.m_afIntegrator[c] + h) * flux.m_fLeak);
    flux.m_afIntegrator[c] = phi;
    const T s = limitFlux(phi * flux.m_fDownRatio);
    const T d = (s - flux.m_afPrevious[c]) * flux.m_fUpRatio;
    flux.m_afPrevious[c] = s;

    const T v = h * m_fDirectContribution + d;
    if (feedbackOut != nullptr)
        *feedbackOut = v;
    return m_secondaryLowPass.processBiquad(v, c);
}

template class kwxcTransformer<float, 0>;
template class kwxcTransformer<double, 1>;
