// The clipping curve of a diode pair as an 8192-entry table over 0..30 V, rounded at the knee by a moving
// average of up to 21 entries.
#include "kwxModeling/kwxcDiode.h"

#include "kwxDspBase/kwxCrackers.h"

#include <algorithm>
#include <cmath>

namespace {

struct DiodeCurve {
    float knee;
    float curvature;
};

// By type, 1 to 11.
constexpr DiodeCurve kCurves[DIODE_TYPE_COUNT] = {{0.48f, 25.0f}, {0.07f, 25.0f}, {2.8f, 10.0f}, {0.1f, 2.5f},
                                                  {0.8f, 0.1f},    {0.4f, 0.02f},  {0.8f, 0.4f},  {1.6f, 25.0f},
                                                  {0.5f, 2.5f},    {0.5f, 10.0f},  {1.6f, 25.0f}};

constexpr float kRangeVolts = 30.0f;

} // namespace

template <typename T, int N>
T kwxcDiode<T, N>::transfer(T x)
{
    if (x <= m_knee)
        return x;
    return m_knee + m_inverseCurvature * std::log(T(1) + m_curvature * (x - m_knee));
}

template <typename T, int N>
void kwxcDiode<T, N>::loadDefaults(int type, DiodeParameters* parameters)
{
    if (parameters == nullptr)
        return;
    if (type >= 1 && type <= DIODE_TYPE_COUNT) {
        parameters->knee = kCurves[type - 1].knee;
        parameters->curvature = kCurves[type - 1].curvature;
    }
    parameters->reserved8 = 0;
    parameters->type = type;
}

template <typename T, int N>
void kwxcDiode<T, N>::setup(const DiodeParameters& parameters)
{
    m_parameters = parameters;
    m_curvature = T(sanitizeNumber(parameters.curvature));
    m_inverseCurvature = m_curvature == T(0) ? T(1) : T(1) / m_curvature;
    m_knee = T(sanitizeNumber(parameters.knee));
    m_range = T(kRangeVolts);
    if (!m_table.isBuilt(0)) {
        if (!m_table.rebuild(T(0), m_range, this, false, 0))
            return;
    } else {
        refillTable();
    }
    smoothTable();
}

// The table's own build rule, without its virtual calls: the curve never exceeds its input (at most 30 V), so
// the rule's straight continuation above 190000 never applies. The inputs i 30 / 8192 are exact.
template <typename T, int N>
void kwxcDiode<T, N>::refillTable()
{
    T* t = m_table.tableData(0);
    const T step = m_table.getStep();
    for (int i = 0; i < TABLE_SIZE; ++i)
        t[i] = kwxcDiode::transfer(T(i) * step);
}

// Entry i becomes the mean of entries i - r .. i + r, r = min(i, 10), taken from running sums of the raw
// entries (every window up to entry 8181 lies inside the table); the last ten entries continue the straight line through the two before
// them, so the end slope carries on without a kink.
template <typename T, int N>
void kwxcDiode<T, N>::smoothTable()
{
    if (!m_prefixSums.grow(TABLE_SIZE + 1))
        return; // no memory: the table stays unsmoothed
    T* t = m_table.tableData(0);
    double* sums = m_prefixSums.data(); // sums[k] = t[0] + ... + t[k - 1]
    sums[0] = 0;
    for (int k = 0; k < TABLE_SIZE; ++k)
        sums[k + 1] = sums[k] + static_cast<double>(t[k]);
    constexpr int R = SMOOTHING_RADIUS;
    for (int i = 0; i < R; ++i)
        t[i] = static_cast<T>(sums[2 * i + 1] / double(2 * i + 1));
    // Full windows of 2 R + 1 entries up to the last one that fits; the rest are continued below.
    constexpr double kInverseWindow = 1.0 / double(2 * R + 1);
    for (int i = R; i + R < TABLE_SIZE; ++i)
        t[i] = static_cast<T>((sums[i + R + 1] - sums[i - R]) * kInverseWindow);
    const int base = TABLE_SIZE - R - 1; // 8181
    const T rise = t[base] - t[base - 1];
    for (int n = 1; n <= R; ++n)
        t[base + n] = t[base] + T(n) * rise;
    m_table.scale(0, T(1)); // end slopes from the smoothed entries
}

template class kwxcDiode<float, 0>;
template class kwxcDiode<double, 1>;
