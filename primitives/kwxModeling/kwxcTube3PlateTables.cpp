// One tube gain stage, its plate tables: the plate law sampled at both supplies, biased, scaled, softly limited,
// centred and fitted with its steepest line, and the plate design kept for the next design of the same record.
// The rest of the design: kwxcTube3.cpp.
#include "kwxcTube3.h"

#include "kwxcTube3Design.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

using kwxcTubeDesign::ratioOr;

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

template bool kwxcTube3<float, 0>::reuseKeptPlateDesign(const kwxcTube3<float, 0>::Design&);
template void kwxcTube3<float, 0>::designPlateTables(kwxcTube3<float, 0>::Design&);
template void kwxcTube3<float, 0>::keepPlateDesign(const kwxcTube3<float, 0>::Design&);
template void kwxcTube3<float, 0>::findGridCutoff();
template void kwxcTube3<float, 0>::buildPlateTable(kwxcTube3<float, 0>::Design&, int);
template void kwxcTube3<float, 0>::chooseBiasAndScale(kwxcTube3<float, 0>::Design&, int);
template void kwxcTube3<float, 0>::normalizeTriodeTable(kwxcTube3<float, 0>::Design&, int);
template void kwxcTube3<float, 0>::softLimitTable(kwxcTube3<float, 0>::Design&, int);
template void kwxcTube3<float, 0>::centrePushPullTable(int);
template void kwxcTube3<float, 0>::fitSteepestLine(int);
template void kwxcTube3<float, 0>::makeIdentityTable(int);
template bool kwxcTube3<double, 1>::reuseKeptPlateDesign(const kwxcTube3<double, 1>::Design&);
template void kwxcTube3<double, 1>::designPlateTables(kwxcTube3<double, 1>::Design&);
template void kwxcTube3<double, 1>::keepPlateDesign(const kwxcTube3<double, 1>::Design&);
template void kwxcTube3<double, 1>::findGridCutoff();
template void kwxcTube3<double, 1>::buildPlateTable(kwxcTube3<double, 1>::Design&, int);
template void kwxcTube3<double, 1>::chooseBiasAndScale(kwxcTube3<double, 1>::Design&, int);
template void kwxcTube3<double, 1>::normalizeTriodeTable(kwxcTube3<double, 1>::Design&, int);
template void kwxcTube3<double, 1>::softLimitTable(kwxcTube3<double, 1>::Design&, int);
template void kwxcTube3<double, 1>::centrePushPullTable(int);
template void kwxcTube3<double, 1>::fitSteepestLine(int);
template void kwxcTube3<double, 1>::makeIdentityTable(int);
