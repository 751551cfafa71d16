// The plate-current law of a triode or pentode and the operating point of the table being built.
// The law is the Koren form without its (1 + sgn E1) factor, the pentode's screen tied to the plate.
#include "kwxcTubePlateModel.h"

#include <algorithm>
#include <cmath>

namespace {

// ln(1 + e^z). Above 30 the sum is rewritten so that e^z cannot overflow; the value is the same to the
// last bit of a double there.
double softplus(double z)
{
    if (z > 30.0)
        return z + std::log1p(std::exp(-z));
    return std::log(1.0 + std::exp(z));
}

} // namespace

float parallelResistance(float a, float b)
{
    if (a > 0.0f && b > 0.0f)
        return 1.0f / (1.0f / a + 1.0f / b);
    return 1.0f;
}

template <class T, int N>
void kwxcTubePlateModel<T, N>::setConstants(const TubeParameters& clean, bool isTriode)
{
    m_dMu = clean.mu;
    m_dEx = clean.ex;
    m_dKg1 = clean.kg1;
    m_dKp = clean.kp;
    m_dKvb = clean.kvb;
    m_fSupplyVolts = clean.supplyVolts;
    m_fSagSupplyRatio = clean.sagSupplyRatio;
    m_iConfiguration = clean.configuration;
    m_bForceBias = isSwitchOn(&clean.forceBias);
    m_fClipLimit = clean.clipLimit;
    m_fCathodeResistorKOhm = clean.cathodeResistorKOhm;
    m_fPlateLoadKOhm = clean.plateLoadKOhm;
    m_fPlateResistanceKOhm = clean.plateResistanceKOhm;
    m_fGridResistorKOhm = clean.gridResistorKOhm;
    m_fGridCathodeCapacitanceF = clean.gridCathodeCapacitanceF;
    m_fGridPlateCapacitanceF = clean.gridPlateCapacitanceF;
    m_bIsTriode = isTriode;
}

template <class T, int N>
T kwxcTubePlateModel<T, N>::transfer(T gridVolts) const
{
    return m_bIsTriode ? triodeCurrent(gridVolts) : pentodeCurrent(gridVolts);
}

// kvb is in V² here. A negative plate voltage makes E1 negative, and its fractional power not a number.
template <class T, int N>
T kwxcTubePlateModel<T, N>::triodeCurrent(T gridVolts) const
{
    const double v = m_fPlateVoltage;
    const double x = gridVolts;
    const double s = 1.0 / std::sqrt(m_dKvb + v * v);
    const double e1 = (v / m_dKp) * softplus(m_dKp * (1.0 / m_dMu + x * s));
    const double current = std::pow(e1, m_dEx) / m_dKg1;
    return current > -10.0 ? T(current) : T(-10);
}

// kvb is in volts here; the screen sits at 0.95 of the plate voltage.
template <class T, int N>
T kwxcTubePlateModel<T, N>::pentodeCurrent(T gridVolts) const
{
    const double v = m_fPlateVoltage;
    const double x = gridVolts;
    const double screen = 0.95 * v;
    const double e1 = (screen / m_dKp) * softplus(m_dKp * (x / screen + 1.0 / m_dMu));
    const double current = std::pow(e1, m_dEx) / m_dKg1 * std::atan(v / m_dKvb);
    return current > 0.0 ? T(current) : T(0);
}

// Resistances in kilohm; the 100 ohm term keeps a pentode's divisor away from zero.
template <class T, int N>
void kwxcTubePlateModel<T, N>::computeQuiescentCurrent()
{
    T vs = m_fSupplyVolts;
    if (m_iCurrentTable == 1)
        vs *= m_fSagSupplyRatio;
    m_fSupplyVoltage = vs;

    const T rk = m_fCathodeResistorKOhm;
    const T mu = T(m_dMu);
    if (m_bIsTriode) {
        m_fClipLevel = m_fClipLimit * vs;
    } else {
        T r = T(1000) * rk * (mu + T(1)) + T(100);
        if (m_iConfiguration != TUBE_SINGLE_ENDED)
            r += T(1000) * m_fPlateLoadKOhm;
        m_fClipLevel = m_fClipLimit * T(2) * vs / r;
    }

    m_fPlateCurrent = T(TUBE_PLATE_CURRENT_NOT_COMPUTED);
    switch (m_iConfiguration) {
    case TUBE_PLATE_FOLLOWER:
        m_fPlateCurrent = vs / (T(1000) * (m_fPlateLoadKOhm + m_fPlateResistanceKOhm + rk * (mu + T(1))));
        break;
    case TUBE_SINGLE_ENDED:
        if (m_bForceBias)
            m_fPlateCurrent = T(TUBE_PLATE_CURRENT_UNDEFINED);
        else
            m_fPlateCurrent = vs / (T(1000) * (m_fPlateResistanceKOhm + rk * (mu + T(1))));
        break;
    case TUBE_PUSH_PULL:
        m_fPlateCurrent = T(TUBE_PLATE_CURRENT_UNDEFINED);
        break;
    default:
        break;
    }
}

template <class T, int N>
void kwxcTubePlateModel<T, N>::computePlateVoltage()
{
    switch (m_iConfiguration) {
    case TUBE_PLATE_FOLLOWER:
        m_fPlateVoltage = m_fSupplyVoltage - m_fPlateLoadKOhm * m_fPlateCurrent * T(1000);
        break;
    case TUBE_PUSH_PULL:
    case TUBE_SINGLE_ENDED:
        m_fPlateVoltage = T(0.98) * m_fSupplyVoltage;
        break;
    default:
        m_fPlateVoltage = T(1000);
        break;
    }
}

// 2 pi is the single-precision 6.283185 here; both products are floored so the corner stays finite.
template <class T, int N>
T kwxcTubePlateModel<T, N>::getMillerCorner(T stageGain) const
{
    const T c = m_fGridCathodeCapacitanceF + m_fGridPlateCapacitanceF * (stageGain + T(1));
    const T r = T(1000) * m_fGridResistorKOhm;
    return T(1) / (T(6.283185f) * std::max(r, T(1e-12)) * std::max(c, T(1e-12)));
}

template <class T, int N>
T kwxcTubePlateModel<T, N>::getMaxSlope(const T* table, int size, T entriesPerUnit)
{
    T m = T(-1);
    for (int i = 0; i + 1 < size; ++i)
        m = std::max(m, table[i + 1] - table[i]);
    return m * entriesPerUnit;
}

template class kwxcTubePlateModel<float, 0>;
template class kwxcTubePlateModel<double, 1>;
