// One tube gain stage, its filters: the output coupling, bias shift, Miller corner, grid-current loss, cathode
// bypass, the rate filters, the character presets and the settled bias-shift loop of a design.
// The rest of the design: kwxcTube3.cpp.
#include "kwxcTube3.h"

#include "kwxcFilterRecovery.h"
#include "kwxcTube3Design.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

using kwxcTubeDesign::kTwoPi;
using kwxcTubeDesign::ratioOr;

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

template void kwxcTube3<float, 0>::clearNonFiniteHistories();
template void kwxcTube3<float, 0>::designOutputFilter(kwxcTube3<float, 0>::Design&);
template void kwxcTube3<float, 0>::designGridAndCathodeFilters(kwxcTube3<float, 0>::Design&);
template void kwxcTube3<float, 0>::designRateFilters(kwxcTube3<float, 0>::Design&);
template void kwxcTube3<float, 0>::applyCharacterAndHeadroom(kwxcTube3<float, 0>::Design&);
template void kwxcTube3<float, 0>::neutraliseDisabledStage();
template void kwxcTube3<float, 0>::settleBiasShiftLoop();
template void kwxcTube3<float, 0>::setCharacter(float, int);
template void kwxcTube3<double, 1>::clearNonFiniteHistories();
template void kwxcTube3<double, 1>::designOutputFilter(kwxcTube3<double, 1>::Design&);
template void kwxcTube3<double, 1>::designGridAndCathodeFilters(kwxcTube3<double, 1>::Design&);
template void kwxcTube3<double, 1>::designRateFilters(kwxcTube3<double, 1>::Design&);
template void kwxcTube3<double, 1>::applyCharacterAndHeadroom(kwxcTube3<double, 1>::Design&);
template void kwxcTube3<double, 1>::neutraliseDisabledStage();
template void kwxcTube3<double, 1>::settleBiasShiftLoop();
template void kwxcTube3<double, 1>::setCharacter(double, int);
