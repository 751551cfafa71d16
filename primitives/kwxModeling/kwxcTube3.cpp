// One tube gain stage, its design: the record cleaned, the small-signal gains and the design's order of steps,
// with the stage's copies and read-outs. The plate tables: kwxcTube3PlateTables.cpp; the filters and character
// presets: kwxcTube3Filters.cpp. Routines: kwxcTube3Sample.cpp, kwxcTube3Block.cpp.
#include "kwxcTube3.h"

#include "kwxCrackers.h"
#include "kwxcTube3Design.h"
#include "kwxLog/kwxLog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <new>

namespace {

// The largest attenuation or headroom a record may carry, in dB (a factor of 10^10).
constexpr float kLevelLimitDB = 200.0f;
// The largest cathode resistor a record may carry, in kilohm (the editor offers 0..80): an unbypassed cathode
// beyond it, or a negative one, makes a stage gain whose inverse carries the table's curvature to infinity.
constexpr float kCathodeResistorLimitKOhm = 10000.0f;
// The largest plate-current exponent (the constants editor offers 1..3): far above it the power law overflows.
constexpr float kExponentLimit = 100.0f;

// The editors' slider ranges of the amplification factor and the plate load (triode: a resistor; pentode: the
// output transformer's impedance), in kilohm.
constexpr float kMuRange[2] = {2.0f, 150.0f};
constexpr float kTriodePlateLoadKOhm[2] = {20.0f, 500.0f};
constexpr float kPentodePlateLoadKOhm[2] = {0.5f, 10.0f};
// The ranges of the fields that set how hard a stage drives or clips: the editors' own ranges, widened to what
// the amplifiers' voicings store (the delay's character tube clips at 10, a voicing may run a supply of 1 kV).
constexpr float kDynamicBiasRange[2] = {0.0f, 3.0f};
constexpr float kClipLimitRange[2] = {0.1f, 10.0f};
constexpr float kSupplyVoltsRange[2] = {1.0f, 2000.0f};
constexpr float kInputHeadroomRangeDB[2] = {-16.0f, 16.0f};
// The stage editor's bias adjustment of a triode, in volts: a stored 1e31 V put the grid far past the tables and,
// behind a stage run from a 1 V supply, drove an amplifier to 1e22.
constexpr float kBiasAdjustRangeVolts[2] = {-5.0f, 5.0f};

// A finite value beyond the editor's slider gives gains the stage was never meant for (a stored mu or plate load
// of 1e30 drove every amplifier to 1e11 and more): held to the slider's range, logged.
void holdToEditorRange(float& value, float lo, float hi, const char* what, const char* unit)
{
    if (value >= lo && value <= hi)
        return;
    const float held = std::clamp(value, lo, hi);
    KWX_LOG(KWX_LOG_WARNING, "Tube stage: %s of %g%s is beyond the editor's range; %g%s is used", what,
            double(value), unit, double(held), unit);
    value = held;
}

} // namespace

using kwxcTubeDesign::ratioOr;

template <class T, int N>
kwxcTube3<T, N>::kwxcTube3()
{
}

template <class T, int N>
kwxcTube3<T, N>::~kwxcTube3()
{
}

namespace {

template <class T, int N>
class kwxcTube3Spare : public kwxcTubeSpare {
public:
    Vo_kwxcTube& stage() override { return m_tube; }
    kwxcTube3<T, N> m_tube;
};

} // namespace

template <class T, int N>
std::unique_ptr<kwxcTubeSpare> kwxcTube3<T, N>::createSpare()
{
    return std::make_unique<kwxcTube3Spare<T, N>>();
}

template <class T, int N>
bool kwxcTube3<T, N>::copyToSpare(kwxcTubeSpare& spare)
{
    auto* pSpare = dynamic_cast<kwxcTube3Spare<T, N>*>(&spare);
    return pSpare != nullptr && pSpare->m_tube.copyStateFrom(*this);
}

template <class T, int N>
bool kwxcTube3<T, N>::takeFromSpare(kwxcTubeSpare& spare)
{
    auto* pSpare = dynamic_cast<kwxcTube3Spare<T, N>*>(&spare);
    return pSpare != nullptr && copyStateFrom(pSpare->m_tube);
}

// Member by member: the class is not copyable as a whole (its table set owns aligned stores).
template <class T, int N>
bool kwxcTube3<T, N>::copyStateFrom(const kwxcTube3& other)
{
    if (&other == this)
        return true;
    const bool bTables = m_lut.assignFrom(other.m_lut);
    // The kept design follows the tables. Copies only: a stage without a kept design of its own keeps none.
    if (m_pKeptPlateDesign != nullptr) {
        if (bTables && other.m_pKeptPlateDesign != nullptr)
            *m_pKeptPlateDesign = *other.m_pKeptPlateDesign;
        else
            m_pKeptPlateDesign->valid = false;
    }
    m_plateModel = other.m_plateModel;
    m_parameters = other.m_parameters;
    m_iCurrentTable = other.m_iCurrentTable;
    m_outputFilter = other.m_outputFilter;
    m_inputCharacterFilter = other.m_inputCharacterFilter;
    m_pullCharacterFilter = other.m_pullCharacterFilter;
    m_cathodeShelf = other.m_cathodeShelf;
    m_outputCharacterFilter = other.m_outputCharacterFilter;
    m_cathodeLowPass = other.m_cathodeLowPass;
    m_cathodeLowPass2x = other.m_cathodeLowPass2x;
    m_millerLowPass = other.m_millerLowPass;
    m_cathodeHighPass = other.m_cathodeHighPass;
    m_cathodeHighPass2x = other.m_cathodeHighPass2x;
    m_outputLowPass = other.m_outputLowPass;
    m_feedbackLowPass = other.m_feedbackLowPass;
    m_feedbackLowPass2x = other.m_feedbackLowPass2x;
    m_fFeedbackScale = other.m_fFeedbackScale;
    m_upsampleLowPass = other.m_upsampleLowPass;
    m_downsampleLowPass = other.m_downsampleLowPass;
    m_bDcReferenceSet = other.m_bDcReferenceSet;
    m_fDcReference = other.m_fDcReference;
    m_iConfiguration = other.m_iConfiguration;
    m_bIsSingleEnded = other.m_bIsSingleEnded;
    m_bIsPushPull = other.m_bIsPushPull;
    m_fGridMin = other.m_fGridMin;
    m_fGridMax = other.m_fGridMax;
    m_bIsBypassed = other.m_bIsBypassed;
    m_fSampleRate = other.m_fSampleRate;
    m_fGridCurrentFactor = other.m_fGridCurrentFactor;
    m_pLongTailedPartner = other.m_pLongTailedPartner;
    m_fPentodeGain = other.m_fPentodeGain;
    m_fOutputGain = other.m_fOutputGain;
    m_bIsTriode = other.m_bIsTriode;
    m_bIsPentode = other.m_bIsPentode;
    m_fFirstPlateCurrent = other.m_fFirstPlateCurrent;
    m_fFirstTableScale = other.m_fFirstTableScale;
    m_fStageGain = other.m_fStageGain;
    m_fInverseStageGain = other.m_fInverseStageGain;
    m_fTableSlope = other.m_fTableSlope;
    m_fInverseTableSlope = other.m_fInverseTableSlope;
    m_fBypassGainDB = other.m_fBypassGainDB;
    m_fBypassFrequency = other.m_fBypassFrequency;
    m_fMillerFrequency = other.m_fMillerFrequency;
    m_bFallbackDesign = other.m_bFallbackDesign;
    std::copy(std::begin(other.m_fPreviousInput), std::end(other.m_fPreviousInput), std::begin(m_fPreviousInput));
    std::copy(std::begin(other.m_fPreviousPushInput), std::end(other.m_fPreviousPushInput), std::begin(m_fPreviousPushInput));
    std::copy(std::begin(other.m_fPreviousPullInput), std::end(other.m_fPreviousPullInput), std::begin(m_fPreviousPullInput));
    std::copy(std::begin(other.m_fCathodeVoltage), std::end(other.m_fCathodeVoltage), std::begin(m_fCathodeVoltage));
    std::copy(std::begin(other.m_fClipGridVoltage), std::end(other.m_fClipGridVoltage), std::begin(m_fClipGridVoltage));
    std::copy(std::begin(other.m_fLinearSlope), std::end(other.m_fLinearSlope), std::begin(m_fLinearSlope));
    std::copy(std::begin(other.m_fLinearOffset), std::end(other.m_fLinearOffset), std::begin(m_fLinearOffset));
    for (int t = 0; t < 2; ++t)
        std::copy(std::begin(other.m_fGridBias[t]), std::end(other.m_fGridBias[t]), std::begin(m_fGridBias[t]));
    return bTables;
}

template <class T, int N>
T kwxcTube3<T, N>::transfer(T x)
{
    return m_plateModel.transfer(x);
}

template <class T, int N>
void kwxcTube3<T, N>::loadDefaults(int tubeType, TubeParameters* record)
{
    loadTubeTypeDefaults(tubeType, record);
}

template <class T, int N>
double kwxcTube3<T, N>::getMillerFrequency()
{
    return m_fMillerFrequency;
}

template <class T, int N>
double kwxcTube3<T, N>::getBypassFrequency()
{
    return isSwitchOn(&m_parameters.cathodeUnbypassed) ? -1.0 : double(m_fBypassFrequency);
}

template <class T, int N>
double kwxcTube3<T, N>::getBypassGainDB()
{
    return isSwitchOn(&m_parameters.cathodeUnbypassed) ? 0.0 : double(m_fBypassGainDB);
}

// ---------------------------------------------------------------------------------------------------------
// Design

template <class T, int N>
void kwxcTube3<T, N>::setParameters(float sampleRate, TubeParameters* record)
{
    KWX_TRACE_SCOPE((std::is_same_v<T, float> ? "kwxcTube3<float, 0>::setParameters"
                                              : "kwxcTube3<double, 1>::setParameters"));
    m_parameters = *record;
    m_iCurrentTable = 0;
    // A bias-shift corner at or below 0.02 Hz is repaired in the caller's record, so that the next preset
    // stores the working value; the stage's copy keeps what it was given.
    if (!(sanitizeNumber(record->biasShiftFrequencyHz) > 0.02f))
        record->biasShiftFrequencyHz = 25.0f;

    Design d;
    d.fs = sampleRate;
    d.r = cleanRecord(m_parameters, d.fs);
    d.biasShiftHz = sanitizeNumber(record->biasShiftFrequencyHz);

    m_bIsTriode = isTriodeType(d.r.tubeType);
    m_bIsPentode = !m_bIsTriode;
    m_iConfiguration = d.r.configuration;
    m_bIsSingleEnded = m_iConfiguration == TUBE_SINGLE_ENDED;
    m_bIsPushPull = m_iConfiguration == TUBE_PUSH_PULL;
    m_fSampleRate = d.fs;
    m_bIsBypassed = isSwitchOn(&d.r.disabled);

    computeSmallSignalValues(d);
    if (!reuseKeptPlateDesign(d))
        designPlateTables(d);
    m_iCurrentTable = 2;

    clearNonFiniteHistories();
    designOutputFilter(d);
    designGridAndCathodeFilters(d);
    designRateFilters(d);
    applyCharacterAndHeadroom(d);
    if (m_bIsBypassed)
        neutraliseDisabledStage();
    settleBiasShiftLoop();

    // A damaged record can still hold values whose products overflow the sample type (resistances or supplies
    // near 1e37). Rather than tables or coefficients of inf and NaN, the stage gets its type's defaults; the
    // stage's copy keeps the record as given.
    if (!m_bFallbackDesign && !isDesignFinite()) {
        KWX_LOG(KWX_LOG_WARNING, "Tube stage: the record of tube type %d gives no finite design; "
                "the type's defaults are used", int(m_parameters.tubeType));
        const TubeParameters given = m_parameters;
        TubeParameters fallback;
        loadTubeTypeDefaults(given.tubeType, &fallback);
        m_bFallbackDesign = true;
        setParameters(sampleRate, &fallback);
        m_bFallbackDesign = false;
        m_parameters = given;
    }
}

template <class T, int N>
typename kwxcTube3<T, N>::Lut& kwxcTube3<T, N>::getLut()
{
    if (m_pKeptPlateDesign != nullptr)
        m_pKeptPlateDesign->valid = false;
    return m_lut;
}

// Everything the per-sample routines read is a finite number.
template <class T, int N>
bool kwxcTube3<T, N>::isDesignFinite() const
{
    auto finite = [](std::initializer_list<T> values) {
        for (T v : values)
            if (!std::isfinite(v))
                return false;
        return true;
    };
    for (int t = 0; t < 2; ++t) {
        const T* table = m_lut.lookupTable(t);
        if (table == nullptr)
            return false;
        for (int i = 0; i < kTableSize; ++i)
            if (!std::isfinite(table[i]))
                return false;
        if (!finite({m_fGridBias[t][0], m_fGridBias[t][1], m_fLinearSlope[t], m_fLinearOffset[t],
                     m_fClipGridVoltage[t]}))
            return false;
    }
    if (!finite({m_lut.getXmin(), m_lut.getScale(), m_lut.getSlopeLow(), m_lut.getSlopeHigh(), m_fGridMin,
                 m_fGridMax, m_fInverseStageGain, m_fGridCurrentFactor, m_fDcReference, m_fCathodeVoltage[0],
                 m_fCathodeVoltage[1]}))
        return false;
    for (const Filter* f : {&m_outputFilter, &m_inputCharacterFilter, &m_pullCharacterFilter, &m_cathodeShelf,
                            &m_outputCharacterFilter, &m_cathodeLowPass, &m_cathodeLowPass2x, &m_millerLowPass,
                            &m_cathodeHighPass, &m_cathodeHighPass2x, &m_feedbackLowPass, &m_feedbackLowPass2x,
                            &m_upsampleLowPass, &m_downsampleLowPass})
        if (!finite({f->m_b0, f->m_b1, f->m_b2, f->m_a1, f->m_a2, f->m_foPole, f->m_foB0, f->m_foB1, f->m_x1[0],
                     f->m_x1[1], f->m_y1[0], f->m_y1[1]}))
            return false;
    return true;
}

// Every float sanitised; then what would give tables of NaN or a bias near a megavolt is repaired from
// the type's defaults, with one log line per repair (a plate resistance of 0 or less, for instance, gives a
// single-ended pentode without cathode resistor an infinite idle current). The stage's copy of the record is
// not changed.
template <class T, int N>
TubeParameters kwxcTube3<T, N>::cleanRecord(const TubeParameters& record, T& sampleRate) const
{
    TubeParameters r = record;
    float* words[] = {&r.mu, &r.ex, &r.kg1, &r.kp, &r.kvb, &r.couplingFrequencyHz, &r.forcedBiasVolts,
                      &r.sagSupplyRatio, &r.supplyVolts, &r.biasAdjustVolts, &r.biasClass,
                      &r.dynamicBiasAmount, &r.trebleBoostAmount, &r.clipLimit, &r.clipSoftness,
                      &r.cathodeResistorKOhm, &r.cathodeCapacitorUF, &r.plateLoadKOhm,
                      &r.plateResistanceKOhm, &r.gridCathodeCapacitanceF, &r.gridPlateCapacitanceF,
                      &r.gridResistorKOhm, &r.attenuationDB, &r.inputHeadroomDB, &r.biasShiftFrequencyHz};
    for (float* w : words)
        *w = sanitizeNumber(*w);

    if (!(sampleRate > T(0)) || !std::isfinite(sampleRate)) {
        KWX_LOG(KWX_LOG_WARNING, "Tube stage: sample rate %g is not usable; designed at 44100 Hz",
                double(sampleRate));
        sampleRate = T(44100);
    }
    // Levels far past any stage (the editor offers -48..16 dB) would make infinite gains and NaN output.
    for (float* level : {&r.attenuationDB, &r.inputHeadroomDB}) {
        if (std::fabs(*level) > kLevelLimitDB) {
            KWX_LOG(KWX_LOG_WARNING, "Tube stage: a level of %g dB is not usable; 0 dB is used", double(*level));
            *level = 0;
        }
    }
    const TubeModelConstants* c = getTubeModelConstants(r.tubeType);
    if (c == nullptr) {
        KWX_LOG(KWX_LOG_WARNING, "Tube stage: unknown tube type %d; the stage is switched off",
                int(r.tubeType));
        const std::int32_t type = r.tubeType;
        loadTubeTypeDefaults(TUBE_EL84, &r);
        r.tubeType = type; // keeps its pentode class
        setSwitch(&r.disabled, true);
        return r;
    }
    if (!(r.mu > 0 && r.kg1 > 0 && r.kp > 0 && r.ex > 0 && r.ex <= kExponentLimit && r.plateResistanceKOhm > 0)) {
        KWX_LOG(KWX_LOG_WARNING, "Tube stage: model constants of tube type %d are not usable; "
                "the type's constants are used", int(r.tubeType));
        applyTubeModelConstants(*c, r);
    }
    const bool triode = isTriodeType(r.tubeType);
    const bool fits = triode ? r.configuration == TUBE_PLATE_FOLLOWER
                             : (r.configuration == TUBE_PUSH_PULL || r.configuration == TUBE_SINGLE_ENDED);
    if (!fits) {
        const std::int32_t fallback = triode ? TUBE_PLATE_FOLLOWER : TUBE_PUSH_PULL;
        KWX_LOG(KWX_LOG_WARNING, "Tube stage: configuration %d does not fit tube type %d; using %d",
                int(r.configuration), int(r.tubeType), int(fallback));
        r.configuration = fallback;
    }
    if (!(r.cathodeResistorKOhm >= 0 && r.cathodeResistorKOhm <= kCathodeResistorLimitKOhm)) {
        const float fallback = r.configuration == TUBE_PUSH_PULL ? 0.0f : 1.0f; // the type's default
        KWX_LOG(KWX_LOG_WARNING, "Tube stage: a cathode resistor of %g kOhm is not usable; %g kOhm is used",
                double(r.cathodeResistorKOhm), double(fallback));
        r.cathodeResistorKOhm = fallback;
    }
    holdToEditorRange(r.mu, kMuRange[0], kMuRange[1], "an amplification factor", "");
    holdToEditorRange(r.dynamicBiasAmount, kDynamicBiasRange[0], kDynamicBiasRange[1], "a dynamic bias amount", "");
    holdToEditorRange(r.clipLimit, kClipLimitRange[0], kClipLimitRange[1], "a clip limit", "");
    holdToEditorRange(r.supplyVolts, kSupplyVoltsRange[0], kSupplyVoltsRange[1], "a supply", " V");
    holdToEditorRange(r.inputHeadroomDB, kInputHeadroomRangeDB[0], kInputHeadroomRangeDB[1], "an input headroom",
                      " dB");
    holdToEditorRange(r.biasAdjustVolts, kBiasAdjustRangeVolts[0], kBiasAdjustRangeVolts[1], "a bias adjustment",
                      " V");
    const float* load = triode ? kTriodePlateLoadKOhm : kPentodePlateLoadKOhm;
    holdToEditorRange(r.plateLoadKOhm, load[0], load[1], "a plate load", " kOhm");
    return r;
}

// The three voltage gains of a common-cathode stage, the pentode scale, the table's upper end and the
// output level. Resistances in kilohm.
template <class T, int N>
void kwxcTube3<T, N>::computeSmallSignalValues(Design& d)
{
    const TubeParameters& r = d.r;
    const T mu = r.mu, rp = r.plateLoadKOhm, ri = r.plateResistanceKOhm, rk = r.cathodeResistorKOhm;
    d.degeneration = isSwitchOn(&r.cathodeUnbypassed) ? rk * (mu + T(1)) : T(0);
    d.gain = ratioOr(mu * rp, rp + d.degeneration + ri, T(0));
    d.gainBypassed = ratioOr(mu * rp, rp + ri, T(0));
    d.gainUnbypassed = ratioOr(mu * rp, rk * (mu + T(1)) + rp + ri, T(0));
    m_fPentodeGain = m_bIsPentode ? mu * T(0.005) * rp * T(1000) : T(1);
    if (m_bIsTriode) {
        m_fGridMax = T(10) * (T(1) + d.degeneration / T(300)) * (T(0.5) * T(r.clipLimit) + T(0.5)) *
                     (T(100) / mu) * (T(r.supplyVolts) / T(250));
    } else {
        m_fGridMax = T(r.supplyVolts) * T(2.5) / mu + T(150);
    }
    m_fOutputGain = kwxDBToGain<T>(r.attenuationDB);
}

template <class T, int N>
T kwxcTube3<T, N>::getStageGain() const
{
    if (m_parameters.unityGain == KWX_PRESET_TRUE)
        return T(1);
    return m_fStageGain * m_fOutputGain;
}

template <class T, int N>
void kwxcTube3<T, N>::setupLongTailedPair(kwxcTube3* partner, T lowPassFrequency)
{
    (void)lowPassFrequency;
    m_pLongTailedPartner = partner;
    if (partner != nullptr)
        partner->m_cathodeShelf.setupLS(m_fSampleRate, T(320), T(-2), T(0.5f));
    m_cathodeShelf.setupLS(m_fSampleRate, T(320), T(-2), T(0.5f));
}

template <class T, int N>
const typename kwxcTube3<T, N>::Filter& kwxcTube3<T, N>::getFilter(kwxcTubeFilterId id) const
{
    switch (id) {
    case TUBE_FILTER_OUTPUT: return m_outputFilter;
    case TUBE_FILTER_INPUT_CHARACTER: return m_inputCharacterFilter;
    case TUBE_FILTER_PULL_CHARACTER: return m_pullCharacterFilter;
    case TUBE_FILTER_CATHODE_SHELF: return m_cathodeShelf;
    case TUBE_FILTER_OUTPUT_CHARACTER: return m_outputCharacterFilter;
    case TUBE_FILTER_CATHODE_LOWPASS: return m_cathodeLowPass;
    case TUBE_FILTER_CATHODE_LOWPASS_2X: return m_cathodeLowPass2x;
    case TUBE_FILTER_MILLER_LOWPASS: return m_millerLowPass;
    case TUBE_FILTER_CATHODE_HIGHPASS: return m_cathodeHighPass;
    case TUBE_FILTER_CATHODE_HIGHPASS_2X: return m_cathodeHighPass2x;
    case TUBE_FILTER_OUTPUT_LOWPASS: return m_outputLowPass;
    case TUBE_FILTER_FEEDBACK_LOWPASS: return m_feedbackLowPass;
    case TUBE_FILTER_FEEDBACK_LOWPASS_2X: return m_feedbackLowPass2x;
    case TUBE_FILTER_UPSAMPLE_LOWPASS: return m_upsampleLowPass;
    case TUBE_FILTER_DOWNSAMPLE_LOWPASS:
    default: return m_downsampleLowPass;
    }
}

template class kwxcTube3<float, 0>;
template class kwxcTube3<double, 1>;
