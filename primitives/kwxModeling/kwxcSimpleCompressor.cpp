// One channel of a soft-knee compressor: a one-pole envelope of the magnitude, looked up in a table of the
// curve's gain. The logarithm is paid 2048 times per prepare, never per sample.
#include "kwxModeling/kwxcSimpleCompressor.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxDspBase/kwxCrackers.h"

namespace {

constexpr float kDefaultAttackMs = 10.0f;   // what an attack of 0 or less counts as
constexpr float kFrequencyCap = 0.49f;      // the filter block's design limit, as a fraction of the rate

} // namespace

bool SimpleCompressorParameters::readFrom(kwxByteReader& reader)
{
    SimpleCompressorParameters stored;
    if (!(reader.readFloat(stored.fThresholdDB) && reader.readFloat(stored.fAmount)
          && reader.readFloat(stored.fAttackMs)))
        return false;
    *this = stored;
    return true;
}

bool SimpleCompressorParameters::writeTo(kwxByteWriter& writer) const
{
    return writer.writeFloat(fThresholdDB) && writer.writeFloat(fAmount) && writer.writeFloat(fAttackMs);
}

template <typename T, int N>
kwxcSimpleCompressor<T, N>::kwxcSimpleCompressor() = default;

template <typename T, int N>
T kwxcSimpleCompressor<T, N>::transfer(T x)
{
    if (x <= m_threshold)
        return x;
    return m_threshold + m_inverseAmount * std::log(T(1) + m_amount * (x - m_threshold));
}

template <typename T, int N>
void kwxcSimpleCompressor<T, N>::prepare(T sampleRate, const SimpleCompressorParameters* parameters, bool reset)
{
    prepareCurve(sampleRate, parameters, reset);
    m_bPrepared = buildGainTable();
}

template <typename T, int N>
void kwxcSimpleCompressor<T, N>::prepareLike(const kwxcSimpleCompressor& prepared,
                                             const SimpleCompressorParameters* parameters, bool reset)
{
    prepareCurve(prepared.m_sampleRate, parameters, reset);
    if (&prepared == this)
        return;
    m_bPrepared = prepared.m_bPrepared && m_gainTable.copyFrom(prepared.m_gainTable, 0);
}

// Everything of a prepare but the gain table.
template <typename T, int N>
void kwxcSimpleCompressor<T, N>::prepareCurve(T sampleRate, const SimpleCompressorParameters* parameters, bool reset)
{
    m_sampleRate = sampleRate;
    if (reset || !std::isfinite(m_envelope))
        m_envelope = 0;
    // A NaN that once reached the envelope memory would stay there through every later prepare.
    if (!std::isfinite(m_attackFilter.m_x1[0]) || !std::isfinite(m_attackFilter.m_y1[0])) {
        m_attackFilter.m_x1[0] = 0;
        m_attackFilter.m_y1[0] = 0;
    }
    designSmoothing();
    const SimpleCompressorParameters none{};
    const SimpleCompressorParameters& p = parameters != nullptr ? *parameters : none;
    setAttackTime(T(sanitizeNumber(p.fAttackMs)));
    setCurve(p);
}

// A 1 Hz low pass at the new rate; setAttackTime then moves its corner.
template <typename T, int N>
void kwxcSimpleCompressor<T, N>::designSmoothing()
{
    m_attackFilter.setupLP(m_sampleRate, T(1), T(0.5f));
}

template <typename T, int N>
void kwxcSimpleCompressor<T, N>::setAttackTime(T ms)
{
    if (!(ms > T(0)))
        ms = T(kDefaultAttackMs);
    T corner = T(1000) / ms;
    // Compared as the filter stores it, capped at its design limit, so a repeated time never designs again.
    const T cap = static_cast<T>(static_cast<double>(kFrequencyCap) * static_cast<double>(m_attackFilter.m_sampleRate));
    if (corner >= cap)
        corner = cap;
    m_attackFilter.setFrequency(corner);
}

// k below 0 would take the logarithm of negative numbers for loud input: it acts as 0, the hard limit.
template <typename T, int N>
void kwxcSimpleCompressor<T, N>::setCurve(const SimpleCompressorParameters& p)
{
    T k = T(sanitizeNumber(p.fAmount));
    if (k < T(0))
        k = 0;
    m_amount = k;
    m_inverseAmount = (k == T(0)) ? T(1) : T(1) / k;
    m_threshold = kwxDBToGain<T>(T(sanitizeNumber(p.fThresholdDB)));
}

// Entry i holds transfer(x_i) / x_i, x_i = i 20 / 2048; entry 0 (silence) holds 1.
template <typename T, int N>
bool kwxcSimpleCompressor<T, N>::buildGainTable()
{
    if (!m_gainTable.rebuild(T(0), MAX_LEVEL, this, false, 0))
        return false;
    T* t = m_gainTable.tableData(0);
    const T step = m_gainTable.getStep();
    for (int i = 1; i < TABLE_SIZE; ++i)
        t[i] /= T(i) * step;
    t[0] = 1;
    m_gainTable.scale(0, T(1)); // end slopes from the divided table
    return true;
}

template class kwxcSimpleCompressor<float, 0>;
template class kwxcSimpleCompressor<double, 1>;
