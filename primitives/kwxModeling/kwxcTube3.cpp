// One tube gain stage, its design: the record cleaned, the small-signal gains, the plate tables (bias, soft
// limit, linearisation), the filters and the character presets. Routines: kwxcTube3Sample.cpp, kwxcTube3Block.cpp.
#include "kwxcTube3.h"

#include "kwxCrackers.h"
#include "kwxcFilterRecovery.h"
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

// num / den, or the fallback where that is not a finite number (a zero resistance, a flat table).
template <class T>
T ratioOr(T num, T den, T fallback)
{
    if (den == T(0))
        return fallback;
    const T r = num / den;
    return std::isfinite(r) ? r : fallback;
}

constexpr float kTwoPi = 6.283185f;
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

// Working values of one design, named as the design steps use them.
template <class T, int N>
struct kwxcTube3<T, N>::Design {
    TubeParameters r;       // the copy with every float sanitised and the record repaired
    T fs = 0;               // base rate
    T biasShiftHz = 25;     // from the caller's record after its repair
    T degeneration = 0;     // Rk (mu + 1) of an unbypassed cathode, else 0
    T gain = 0;             // A: stage gain
    T gainBypassed = 0;     // A0
    T gainUnbypassed = 0;   // Au
    T tableScale = 1;       // G of the table being built
    T bypassMix = 0;        // m: weight of the cathode low pass
};

// What the plate-table steps set, beside the cleaned record and rate they were designed for. Sampling the plate
// law (4096 points of pow, log and exp per table) is most of a design, and owners design a stage again for the
// record it already has at every prepare: the analysis frame's closing re-prepare after each measurement is
// one. Everything the steps set is a function of the cleaned record alone, so for the same record and rate
// the kept tables and these values are what the steps would give again, bit for bit.
template <class T, int N>
struct kwxcTube3<T, N>::KeptPlateDesign {
    bool valid = false;
    // inputs
    T sampleRate = 0;
    TubeParameters record; // as cleaned
    // results; the cathode voltages the steps set to 0
    kwxcTubePlateModel<T, N> plateModel;
    T gridMin = 1;
    T gridMax = 0;
    T gridBias[2][2] = {};
    T linearSlope[2] = {};
    T linearOffset[2] = {};
    T clipGridVoltage[2] = {};
    T stageGain = 1;
    T inverseStageGain = 1;
    T tableSlope = 0;
    T inverseTableSlope = 0;
    T firstPlateCurrent = 0;
    T firstTableScale = 0;
    T outputGain = 1;
    T pentodeGain = 1;

    // Each result with the stage's value it keeps, one list for keeping and for reusing: visit(kept, stage's).
    template <class Visit>
    void pairWith(kwxcTube3& s, Visit visit)
    {
        visit(plateModel, s.m_plateModel);
        visit(gridMin, s.m_fGridMin);
        visit(gridMax, s.m_fGridMax);
        for (int t = 0; t < 2; ++t) {
            visit(gridBias[t][0], s.m_fGridBias[t][0]);
            visit(gridBias[t][1], s.m_fGridBias[t][1]);
            visit(linearSlope[t], s.m_fLinearSlope[t]);
            visit(linearOffset[t], s.m_fLinearOffset[t]);
            visit(clipGridVoltage[t], s.m_fClipGridVoltage[t]);
        }
        visit(stageGain, s.m_fStageGain);
        visit(inverseStageGain, s.m_fInverseStageGain);
        visit(tableSlope, s.m_fTableSlope);
        visit(inverseTableSlope, s.m_fInverseTableSlope);
        visit(firstPlateCurrent, s.m_fFirstPlateCurrent);
        visit(firstTableScale, s.m_fFirstTableScale);
        visit(outputGain, s.m_fOutputGain);
        visit(pentodeGain, s.m_fPentodeGain);
    }
};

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

// For the rate and cleaned record of the last table design, with both its tables still built: the tables stay
// and the values the table steps set are set again as they set them. False: the steps must run.
template <class T, int N>
bool kwxcTube3<T, N>::reuseKeptPlateDesign(const Design& d)
{
    KeptPlateDesign* k = m_pKeptPlateDesign.get();
    if (k == nullptr || !k->valid || !(k->sampleRate == d.fs) || !m_lut.isBuilt(0) || !m_lut.isBuilt(1) ||
        std::memcmp(&k->record, &d.r, sizeof(TubeParameters)) != 0)
        return false;
    k->pairWith(*this, [](const auto& kept, auto& stage) { stage = kept; });
    m_fCathodeVoltage[0] = m_fCathodeVoltage[1] = 0;
    return true;
}

// The plate law set up from the record, the grid range found and both tables built; what they set is kept.
template <class T, int N>
void kwxcTube3<T, N>::designPlateTables(Design& d)
{
    m_lut.freeTables();
    m_plateModel.setConstants(d.r, m_bIsTriode);
    m_plateModel.setCurrentTable(0);
    m_plateModel.computeQuiescentCurrent();
    m_plateModel.computePlateVoltage();
    findGridCutoff();
    for (int t = 0; t < 2; ++t)
        buildPlateTable(d, t);
    keepPlateDesign(d);
}

// A table that could not be had (no memory) is not kept: the next design tries again.
template <class T, int N>
void kwxcTube3<T, N>::keepPlateDesign(const Design& d)
{
    if (!m_lut.isBuilt(0) || !m_lut.isBuilt(1)) {
        if (m_pKeptPlateDesign != nullptr)
            m_pKeptPlateDesign->valid = false;
        return;
    }
    if (m_pKeptPlateDesign == nullptr) {
        m_pKeptPlateDesign.reset(new (std::nothrow) KeptPlateDesign);
        if (m_pKeptPlateDesign == nullptr)
            return; // designs sample the law each time
    }
    KeptPlateDesign& k = *m_pKeptPlateDesign;
    k.sampleRate = d.fs;
    k.record = d.r;
    k.pairWith(*this, [](auto& kept, const auto& stage) { kept = stage; });
    k.valid = true;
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

// The first whole grid voltage below 0 at which the tube is cut off, one volt lower; both tables share it.
template <class T, int N>
void kwxcTube3<T, N>::findGridCutoff()
{
    m_fGridMin = T(-201);
    for (int v = 0; v > -200; --v) {
        if (m_plateModel.transfer(T(v)) <= T(0)) {
            m_fGridMin = T(v - 1);
            break;
        }
    }
    if (!(m_fGridMax > m_fGridMin)) // a supply at or below 0 V
        m_fGridMax = m_fGridMin + T(1);
}

// One plate-curve table at the supply of table t: sampled, biased, scaled, softly limited, centred
// (push-pull) and fitted with its steepest straight line.
template <class T, int N>
void kwxcTube3<T, N>::buildPlateTable(Design& d, int t)
{
    m_plateModel.setCurrentTable(t);
    m_plateModel.computeQuiescentCurrent();
    m_plateModel.computePlateVoltage();
    if (!m_lut.build(m_fGridMin, m_fGridMax, this, false, t)) {
        // No memory (logged): the table reads silence, and nothing of an earlier design drives the loops.
        m_fGridBias[t][0] = m_fGridBias[t][1] = 0;
        m_fLinearSlope[t] = m_fLinearOffset[t] = 0;
        m_fClipGridVoltage[t] = std::numeric_limits<T>::max(); // no grid-current loss either
        m_fCathodeVoltage[0] = m_fCathodeVoltage[1] = 0;
        return;
    }

    chooseBiasAndScale(d, t);
    if (m_bIsTriode)
        normalizeTriodeTable(d, t);
    m_lut.scale(t, d.tableScale);
    softLimitTable(d, t);
    if (m_bIsPushPull)
        centrePushPullTable(t);
    m_lut.scale(t, T(1));
    fitSteepestLine(t);

    if (t == 0) {
        m_fStageGain = m_bIsTriode
                           ? d.gain
                           : kwxcTubePlateModel<T, N>::getMaxSlope(m_lut.tableData(0), kTableSize,
                                                                   m_lut.getScale()) * m_fPentodeGain;
        m_fInverseStageGain = ratioOr(T(1), m_fStageGain, T(0));
        m_fTableSlope = kwxcTubePlateModel<T, N>::getMaxSlope(m_lut.tableData(0), kTableSize, m_lut.getScale());
        m_fInverseTableSlope = ratioOr(T(1), m_fTableSlope, T(0));
    }
    m_fClipGridVoltage[t] = m_lut.inverse(m_plateModel.getClipLevel(), t, nullptr);
    m_fCathodeVoltage[0] = m_fCathodeVoltage[1] = 0;

    if (m_bIsBypassed) {
        m_fGridBias[t][0] = m_fGridBias[t][1] = 0;
        m_fStageGain = m_fInverseStageGain = m_fOutputGain = m_fPentodeGain = 1;
        makeIdentityTable(t);
    }
}

// Grid bias B and table scale G of table t: forced (pentode), at the class point of the clip current
// (push-pull), from the cathode resistor (single ended, triode).
template <class T, int N>
void kwxcTube3<T, N>::chooseBiasAndScale(Design& d, int t)
{
    const TubeParameters& r = d.r;
    const T rk = r.cathodeResistorKOhm;
    T bias = 0;
    d.tableScale = 1;
    if (m_bIsPentode && isSwitchOn(&r.forceBias)) {
        bias = r.forcedBiasVolts;
        m_plateModel.setPlateCurrent(m_lut.lookup(bias, t));
    } else if (m_bIsPentode && m_bIsPushPull) {
        m_plateModel.setPlateCurrent((T(r.biasClass) * T(0.5) + T(0.4)) * m_plateModel.getClipLevel());
        bias = m_lut.inverse(m_plateModel.getPlateCurrent(), t, nullptr);
    } else if (m_bIsPentode) {
        bias = -rk * m_plateModel.getPlateCurrent() * T(1000);
        d.tableScale = ratioOr(m_plateModel.getPlateCurrent(), m_lut.lookup(bias, t), T(1));
    } else {
        bias = rk * m_plateModel.getPlateCurrent() * T(1000); // the cathode voltage
    }
    m_fGridBias[t][0] = m_fGridBias[t][1] = T(r.biasAdjustVolts) + bias;
    if (t == 0) {
        m_fFirstPlateCurrent = m_plateModel.getPlateCurrent();
        m_fFirstTableScale = d.tableScale;
    }
}

// A triode table holds the voltage across the plate load, scaled so that its slope at the bias point
// (measured over +-10 mV) is the stage gain.
template <class T, int N>
void kwxcTube3<T, N>::normalizeTriodeTable(Design& d, int t)
{
    T* table = m_lut.tableData(t);
    const T load = T(d.r.plateLoadKOhm) * T(1000);
    for (int i = 0; i < kTableSize; ++i)
        table[i] *= load;
    const T up = m_lut.lookup(m_fGridBias[t][0] + T(0.01), t);
    const T down = m_lut.lookup(m_fGridBias[t][0] - T(0.01), t);
    d.tableScale = ratioOr(d.gain, (up - down) * T(50), T(1));
}

// Above the clip level every step is the previous one times k, so the curve bends over into a limit;
// softness 0 gives k = 0, a flat limit. An entry 0 above the level stays as it is; the walk starts at 1.
template <class T, int N>
void kwxcTube3<T, N>::softLimitTable(Design& d, int t)
{
    const double softness = d.r.clipSoftness;
    double k = 0;
    if (softness > 0) {
        const double knee = std::log(1.0 + 199.0 * std::pow(softness, 0.25)) * 0.99 / std::log(200.0);
        k = std::sqrt(std::min(0.99, std::max(0.0, knee)));
    }
    const T limit = m_plateModel.getClipLevel();
    T* table = m_lut.tableData(t);
    T anchor = -1;
    T increment = 0;
    for (int i = 1; i < kTableSize; ++i) {
        if (!(table[i] > limit))
            continue;
        if (anchor >= T(0)) {
            table[i] = table[i - 1] + increment;
            increment *= T(k);
        } else {
            anchor = table[i];
            increment = (table[i] - table[i - 1]) * T(k);
        }
    }
}

template <class T, int N>
void kwxcTube3<T, N>::centrePushPullTable(int t)
{
    const T rest = m_lut.lookup(m_fGridBias[t][0], t);
    T* table = m_lut.tableData(t);
    for (int i = 0; i < kTableSize; ++i)
        table[i] -= rest;
}

// The straight line through the steepest step, in table positions: the linear model whose deviation
// drives the bias shift. The first index of the largest step wins.
template <class T, int N>
void kwxcTube3<T, N>::fitSteepestLine(int t)
{
    const T* table = m_lut.tableData(t);
    T steepest = -1;
    int at = 0;
    for (int i = 1; i < kTableSize; ++i) {
        const T step = table[i] - table[i - 1];
        if (step > steepest) {
            steepest = step;
            at = i;
        }
    }
    m_fLinearSlope[t] = steepest;
    m_fLinearOffset[t] = table[at] - steepest * T(at);
}

template <class T, int N>
void kwxcTube3<T, N>::makeIdentityTable(int t)
{
    T* table = m_lut.tableData(t);
    if (table == nullptr)
        return;
    const T step = (m_fGridMax - m_fGridMin) / T(kTableSize);
    for (int i = 0; i < kTableSize; ++i)
        table[i] = m_fGridMin + T(i) * step;
    m_lut.scale(t, T(1));
}

// The filters keep their histories across a design, but not a NaN or infinity that a sample brought in: it
// would silence the stage through every later design.
template <class T, int N>
void kwxcTube3<T, N>::clearNonFiniteHistories()
{
    for (Filter* f : {&m_outputFilter, &m_inputCharacterFilter, &m_pullCharacterFilter, &m_cathodeShelf,
                      &m_outputCharacterFilter, &m_cathodeLowPass, &m_cathodeLowPass2x, &m_millerLowPass,
                      &m_cathodeHighPass, &m_cathodeHighPass2x, &m_outputLowPass, &m_feedbackLowPass,
                      &m_feedbackLowPass2x, &m_upsampleLowPass, &m_downsampleLowPass})
        kwxClearNonFiniteHistory(*f);
}

// The output coupling carries the stage's output gain. Processing feeds it the table output minus the
// resting reference, so a plate follower's filter starts settled on 0: no thump after a design.
template <class T, int N>
void kwxcTube3<T, N>::designOutputFilter(Design& d)
{
    m_outputFilter.setSampleRate(d.fs);
    m_outputFilter.setGain(isSwitchOn(&d.r.unityGain) ? m_fInverseStageGain : m_fOutputGain * m_fPentodeGain);
    if (m_bIsSingleEnded) {
        m_outputFilter.setFrequency(T(15000));
        m_outputFilter.setType(GENFILTER_LOWPASS);
    } else {
        m_outputFilter.setFrequency(T(d.r.couplingFrequencyHz));
        m_outputFilter.setType(GENFILTER_HIGHPASS);
    }
    if (m_iConfiguration == TUBE_PLATE_FOLLOWER)
        m_outputFilter.reset();
}

// Bias shift, Miller corner, grid-current loss and the cathode bypass network.
template <class T, int N>
void kwxcTube3<T, N>::designGridAndCathodeFilters(Design& d)
{
    const TubeParameters& r = d.r;
    const T fs = d.fs;
    const bool unbypassed = isSwitchOn(&r.cathodeUnbypassed);
    const T mu = r.mu, rk = r.cathodeResistorKOhm, rp = r.plateLoadKOhm, ri = r.plateResistanceKOhm;

    m_fFeedbackScale = r.dynamicBiasAmount;
    m_feedbackLowPass.setupLP(fs, d.biasShiftHz, T(0.5f));
    m_feedbackLowPass2x.setupLP(T(2) * fs, d.biasShiftHz, T(0.5f));
    m_feedbackLowPass.setGain(m_fFeedbackScale * T(0.75) * T(0.3));
    m_feedbackLowPass2x.setGain(m_fFeedbackScale * T(0.75) * T(0.3));

    m_fMillerFrequency = m_plateModel.getMillerCorner(d.gain);
    const T millerCorner = std::min(m_fMillerFrequency, T(35000));
    if (millerCorner > fs / T(2))
        m_millerLowPass.setupNeutral(false);
    else
        m_millerLowPass.setupLP(fs, millerCorner, T(0.5f));

    const float loaded = parallelResistance(1000.0f * float(rp), 1000.0f * float(rk) * float(mu + T(1)));
    m_fGridCurrentFactor = ratioOr(T(loaded), T(loaded) + T(1000) * ri + T(1000) * T(r.gridResistorKOhm), T(0));

    // The cathode resistor beside the resistance seen into the cathode, against Ck in microfarad.
    const T rc = parallelResistance(1000.0f * float(rk), 1000.0f * float((rp + ri) / (mu + T(1))));
    m_fBypassFrequency = T(1) / (T(kTwoPi) * std::max(rc, T(1e-12)) *
                                 std::max(T(r.cathodeCapacitorUF) * T(1e-6), T(1e-12)));
    const T loss = ratioOr(d.gainBypassed, d.gainUnbypassed, T(1));
    m_fBypassGainDB = unbypassed || !(loss > T(0)) ? T(0) : -kwxGainToDB<T>(loss);
    d.bypassMix = 0;
    if (!unbypassed) {
        d.bypassMix = (T(1) - kwxDBToGain<T>(m_fBypassGainDB)) * T(0.95) * T(r.trebleBoostAmount);
        d.bypassMix = std::max(std::min(d.bypassMix, T(0.95)), T(0));
    }
    m_cathodeLowPass.setupLP(fs, m_fBypassFrequency, T(0.5f));
    m_cathodeLowPass2x.setupLP(T(2) * fs, m_fBypassFrequency, T(0.5f));
    m_cathodeLowPass.setGain(d.bypassMix);
    m_cathodeLowPass2x.setGain(d.bypassMix);
    m_cathodeHighPass.setupHP(fs, T(1), T(0.5f));
    m_cathodeHighPass2x.setupHP(T(2) * fs, T(1), T(0.5f));
    m_cathodeHighPass.setGain(unbypassed ? T(0) : m_fInverseStageGain);
    m_cathodeHighPass2x.setGain(unbypassed ? T(0) : m_fInverseStageGain);
}

// The spare output low pass, the oversampling memories and filters, and the resting reference.
template <class T, int N>
void kwxcTube3<T, N>::designRateFilters(Design& d)
{
    const T fs = d.fs;
    m_outputLowPass.setupLP(fs, T(15500 + std::rand() % 2000), T(0.7f));
    for (int c = 0; c < 2; ++c)
        m_fPreviousInput[c] = m_fPreviousPushInput[c] = m_fPreviousPullInput[c] = 0;
    m_upsampleLowPass.setupLP(fs, fs * T(0.5), T(0.7f));
    m_downsampleLowPass.setupLP(fs, fs * T(0.5) * T(0.75), T(0.7f));
    m_fDcReference = m_lut.isBuilt(0) ? m_lut.lookup(m_fGridBias[0][0], 0) : T(0);
    m_bDcReferenceSet = false;
}

template <class T, int N>
void kwxcTube3<T, N>::applyCharacterAndHeadroom(Design& d)
{
    const TubeParameters& r = d.r;
    setCharacter(d.fs, r.character);
    if (m_bIsPentode) {
        m_cathodeLowPass2x.setupNeutral(true);
        m_cathodeLowPass.setupNeutral(true);
        m_cathodeShelf.setupNeutral(false);
    }
    m_inputCharacterFilter.setGainDB(-T(r.inputHeadroomDB));
    m_pullCharacterFilter.setGainDB(-T(r.inputHeadroomDB));
    if (m_bIsTriode)
        m_outputCharacterFilter.setGainDB(T(r.inputHeadroomDB));
    if (m_bIsTriode && !isSwitchOn(&r.cathodeUnbypassed))
        m_cathodeShelf.setupLSm(d.fs, m_fBypassFrequency, T(0.45) * m_fBypassGainDB * d.bypassMix, T(0.5f));
    else
        m_cathodeShelf.setupNeutral(false);
}

template <class T, int N>
void kwxcTube3<T, N>::neutraliseDisabledStage()
{
    for (Filter* f : {&m_outputFilter, &m_inputCharacterFilter, &m_pullCharacterFilter, &m_outputCharacterFilter,
                      &m_cathodeShelf, &m_outputLowPass, &m_millerLowPass})
        f->setupNeutral(false);
    for (Filter* f : {&m_feedbackLowPass, &m_feedbackLowPass2x, &m_cathodeHighPass2x, &m_cathodeHighPass,
                      &m_cathodeLowPass2x, &m_cathodeLowPass})
        f->setupNeutral(true);
    m_fFirstPlateCurrent = 0;
    m_fFirstTableScale = 0;
}

// At rest (silent input, full supply) the bias-shift term is not 0: the table departs from its straight
// line at the bias point. Starting that loop from 0 would make the stage drift to its resting point
// audibly after every design, so the cathode voltage and the bias-shift low passes start where silence
// leaves them: c = -b, b = dc(e), e the deviation at grid voltage bias - c (damped fixed-point iteration).
// The feedback low passes' first-order state is x1 and y1 alone.
template <class T, int N>
void kwxcTube3<T, N>::settleBiasShiftLoop()
{
    // Only the plate follower's routines run the loop; output stages keep the cathode at 0.
    if (!m_lut.isBuilt(0) || m_iConfiguration != TUBE_PLATE_FOLLOWER)
        return;
    auto dcGain = [](const Filter& f) { return ratioOr(f.m_foB0 + f.m_foB1, T(1) - f.m_foPole, T(0)); };
    const T loopGain = dcGain(m_feedbackLowPass);
    const T loss = T(0) > m_fClipGridVoltage[0] ? (T(0) - m_fClipGridVoltage[0]) * m_fGridCurrentFactor : T(0);
    T cathode = 0;
    T deviation = 0;
    for (int k = 0; k < 200; ++k) {
        const T p = m_lut.position(m_fGridBias[0][0] - cathode);
        deviation = (m_lut.lookupAtPosition(p, 0) - loss - (m_fLinearSlope[0] * p + m_fLinearOffset[0])) *
                    m_fInverseStageGain;
        const T next = -loopGain * deviation;
        if (!std::isfinite(next)) {
            cathode = deviation = 0;
            break;
        }
        const T change = next - cathode;
        cathode += T(0.5) * change;
        if (std::fabs(change) <= T(1e-9) * (T(1) + std::fabs(cathode)))
            break;
    }
    // A bias point outside the table (an extreme bias adjust at a low supply) can leave the iteration without a
    // resting point; in double precision it then runs away without overflowing. A cathode voltage beyond the
    // table's grid range is no resting point: the loop starts from 0 instead.
    if (!(std::fabs(cathode) <= m_fGridMax - m_fGridMin))
        cathode = deviation = 0;
    for (int c = 0; c < 2; ++c) {
        m_fCathodeVoltage[c] = cathode;
        m_feedbackLowPass.m_x1[c] = deviation;
        m_feedbackLowPass.m_y1[c] = -cathode;
        m_feedbackLowPass2x.m_x1[c] = deviation;
        m_feedbackLowPass2x.m_y1[c] = dcGain(m_feedbackLowPass2x) * deviation;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Character presets

namespace {

struct CharacterFilterPreset {
    int type;
    float frequencyHz;
    float bandGainDB;
    float q;
};

struct CharacterPreset {
    CharacterFilterPreset input;
    CharacterFilterPreset output;
};

// Most presets boost a band before the tube and cut it after, so that small signals pass nearly flat and
// the preset shapes mainly the distortion.
const CharacterPreset kCharacterPresets[TUBE_CHARACTER_COUNT] = {
    {{GENFILTER_PEAKING, 2300, -4, 0.3f}, {GENFILTER_PEAKING, 2300, 4, 0.3f}},       // Neutral
    {{GENFILTER_HIGHSHELF, 2500, 3, 0.2f}, {GENFILTER_HIGHSHELF, 2500, -8, 0.2f}},   // Mellow
    {{GENFILTER_PEAKING, 4400, -8, 0.35f}, {GENFILTER_PEAKING, 4400, 12, 0.35f}},    // Bright
    {{GENFILTER_PEAKING, 620, -6, 0.3f}, {GENFILTER_PEAKING, 620, 6, 0.3f}},         // Round
    {{GENFILTER_PEAKING, 1430, 0, 0.3f}, {GENFILTER_PEAKING, 1430, -3, 0.5f}},       // Clean
    {{GENFILTER_PEAKING, 100, 0, 0.7f}, {GENFILTER_PEAKING, 1000, 0, 0.7f}},         // No character
    {{GENFILTER_PEAKING, 3400, -8, 0.35f}, {GENFILTER_PEAKING, 3400, 8, 0.35f}},     // Lively
    {{GENFILTER_PEAKING, 200, 8, 0.5f}, {GENFILTER_PEAKING, 200, -8, 0.5f}},         // Emphasize Bass 1
    {{GENFILTER_PEAKING, 300, 8, 0.5f}, {GENFILTER_PEAKING, 300, -4, 0.25f}},        // Emphasize Bass 2
    {{GENFILTER_PEAKING, 400, 8, 0.5f}, {GENFILTER_PEAKING, 600, -4, 0.35f}},        // Emphasize Bass 3
    {{GENFILTER_PEAKING, 500, 8, 0.5f}, {GENFILTER_PEAKING, 500, -8, 0.5f}},         // Emphasize Mid 1
    {{GENFILTER_PEAKING, 600, 8, 0.5f}, {GENFILTER_PEAKING, 600, -4, 0.25f}},        // Emphasize Mid 2
    {{GENFILTER_PEAKING, 700, 8, 0.5f}, {GENFILTER_PEAKING, 1400, -8, 0.75f}},       // Emphasize Mid 3
    {{GENFILTER_HIGHSHELF, 4000, 18, 0.5f}, {GENFILTER_LOWPASS, 4000, 0, 0.7f}},     // Emphasize Treble 1
    {{GENFILTER_HIGHSHELF, 2000, 18, 0.5f}, {GENFILTER_LOWPASS, 2000, 0, 0.7f}},     // Emphasize Treble 2
    {{GENFILTER_HIGHSHELF, 1400, 12, 0.5f}, {GENFILTER_LOWPASS, 2900, 0, 1.0f}},     // Emphasize Treble 3
};

// Type and sample rate go first, so the frequency and Q are clamped against the final rate.
template <class T, int N>
void applyCharacterPreset(kwxcGenfilter<T, N>& filter, const CharacterFilterPreset& preset)
{
    filter.setType(preset.type);
    filter.setFrequency(T(preset.frequencyHz));
    filter.setBandGainDB(T(preset.bandGainDB));
    filter.setQ(T(preset.q));
    filter.setGainDB(T(0));
}

} // namespace

template <class T, int N>
void kwxcTube3<T, N>::setCharacter(T sampleRate, int character)
{
    m_inputCharacterFilter.reset();
    m_inputCharacterFilter.setSampleRate(sampleRate);
    m_outputCharacterFilter.reset();
    m_outputCharacterFilter.setSampleRate(sampleRate);
    if (character >= 0 && character < TUBE_CHARACTER_COUNT) {
        applyCharacterPreset(m_inputCharacterFilter, kCharacterPresets[character].input);
        applyCharacterPreset(m_outputCharacterFilter, kCharacterPresets[character].output);
    }
    m_pullCharacterFilter = m_inputCharacterFilter;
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
