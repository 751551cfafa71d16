// The clipping curve of a diode pair as an 8192-entry table over 0..30 V, rounded at the knee by a moving
// average of up to 21 entries.
#include "kwxModeling/kwxcDiode.h"

#include "kwxModeling/kwxCrackers.h"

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
    if (!m_table.rebuild(T(0), m_range, this, false, 0))
        return;
    smoothTable();
}

// Entry i becomes the mean of entries i - r .. i + r, r = min(i, 10); the last ten entries continue the straight
// line through the two before them, so the end slope carries on without a kink.
template <typename T, int N>
void kwxcDiode<T, N>::smoothTable()
{
    if (!m_smoothed.grow(TABLE_SIZE))
        return; // no memory: the table stays unsmoothed
    T* t = m_table.tableData(0);
    T* s = m_smoothed.data();
    constexpr int R = SMOOTHING_RADIUS;
    // The windows grow by two entries per step up to entry R, then slide: a running sum, kept in double.
    double sum = 0;
    for (int i = 0; i < R; ++i) {
        sum = 0;
        for (int k = 0; k <= 2 * i; ++k)
            sum += static_cast<double>(t[k]);
        s[i] = static_cast<T>(sum / double(2 * i + 1));
    }
    sum = 0;
    for (int k = 0; k <= 2 * R; ++k)
        sum += static_cast<double>(t[k]);
    for (int i = R; i < TABLE_SIZE - 1; ++i) {
        const int last = std::min(i + R, TABLE_SIZE - 1); // indices above the table are left out
        s[i] = static_cast<T>(sum / double(last - (i - R) + 1));
        sum -= static_cast<double>(t[i - R]);
        if (i + R + 1 < TABLE_SIZE)
            sum += static_cast<double>(t[i + R + 1]);
    }
    const int base = TABLE_SIZE - R - 1; // 8181
    const T rise = s[base] - s[base - 1];
    for (int n = 1; n <= R; ++n)
        s[base + n] = s[base] + T(n) * rise;
    std::copy(s, s + TABLE_SIZE, t);
    m_table.scale(0, T(1)); // end slopes from the smoothed entries
}

template class kwxcDiode<float, 0>;
template class kwxcDiode<double, 1>;
