/*
 * Turns a settings record into 500 precomputed low-pass sections, then picks one per sample from
 * the level of a control signal. prepare must run before processSample: it fills the table and the
 * attack and release sections, using two filter objects as designers. The same two objects hold
 * the run state, so a redesign replaces the coefficients while a finite history carries on. Per
 * sample, followEnvelope smooths the rectified control in units of table entries, and runGate uses
 * the result as an index.
 */
#include "kwxModeling/kwxcDiodeGate.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxModeling/kwxPotTaper.h"
#include "kwxModeling/kwxcFilterRecovery.h"

#include <algorithm>
#include <cmath>

namespace {

// Resistance of the conducting diode (ohm) over its drive.
constexpr iARRAY kDiodeCurve[] = {{0.04f, 12000000}, {0.06f, 8000000}, {0.1f, 4500000},
                                  {0.2f, 1000000},   {0.3f, 150000},   {0.45f, 10000}};

// Two resistances of 1 Mohm give 500 kohm. If either is zero, negative or NaN the result is 1 ohm,
// which avoids a division by zero.
template <typename T>
T parallelOrOne(T a, T b)
{
    return (a > 0 && b > 0) ? T(1) / (T(1) / a + T(1) / b) : T(1);
}

} // namespace

bool DiodeGateParameters::readFrom(kwxByteReader& reader)
{
    // Taken before the reads advance the cursor, so the log can report the original length.
    const std::size_t available = reader.remaining();
    DiodeGateParameters stored;
    // The chain follows the stored field order and stops at the first failed read; the local
    // record keeps half-read values out of *this.
    const bool ok = reader.readFloat(stored.resistance) && reader.readFloat(stored.potResistance)
                    && reader.readFloat(stored.potPosition) && reader.readFloat(stored.capacitance)
                    && reader.readFloat(stored.controlGainDB) && reader.readFloat(stored.attackFrequency)
                    && reader.readFloat(stored.releaseFrequency) && reader.readFloat(stored.levelDB)
                    && reader.readBytes(stored.reserved, sizeof stored.reserved);
    if (!ok) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING, "Diode gate record is short (%u of %u bytes): using the defaults",
               static_cast<unsigned>(available), static_cast<unsigned>(STORED_SIZE));
        *this = DiodeGateParameters();
        // loadDefaults writes just the eight floats, so the reserved bytes rely on the assignment
        // above to become 0.
        kwxcDiodeGate<float, 0>::loadDefaults(this);
        return false;
    }
    *this = stored;
    return true;
}

bool DiodeGateParameters::writeTo(kwxByteWriter& writer) const
{
    return writer.writeFloat(resistance) && writer.writeFloat(potResistance) && writer.writeFloat(potPosition)
           && writer.writeFloat(capacitance) && writer.writeFloat(controlGainDB) && writer.writeFloat(attackFrequency)
           && writer.writeFloat(releaseFrequency) && writer.writeFloat(levelDB)
           && writer.writeBytes(reserved, sizeof reserved);
}

template <typename T, int N>
DiodeGateParameters* kwxcDiodeGate<T, N>::loadDefaults(DiodeGateParameters* record)
{
    record->resistance = 1680000.0f;
    record->potResistance = 1000000.0f;
    record->potPosition = 0.0f;
    record->capacitance = 1e-9f;
    record->controlGainDB = 0.0f;
    record->attackFrequency = 1000.0f;
    record->releaseFrequency = 10.0f;
    record->levelDB = 0.0f;
    return record;
}

template <typename T, int N>
DiodeGateSection<T> kwxcDiodeGate<T, N>::firstOrderOf(const kwxcGenfilter<T, N>& filter)
{
    return DiodeGateSection<T>{filter.m_foPole, filter.m_foB0, filter.m_foB1};
}

template <typename T, int N>
void kwxcDiodeGate<T, N>::prepare(float sampleRate, const DiodeGateParameters* record)
{
    if (record == nullptr)
        return;
    m_parameters = *record;
    m_fSampleRate = sampleRate;
    kwxClearNonFiniteHistory(m_envelopeFilter);
    kwxClearNonFiniteHistory(m_tableFilter);
    // The floor keeps the corner formula in buildTable from dividing by zero.
    const double capacitance = std::max(double(sanitizeNumber(m_parameters.capacitance)), 1e-12);
    buildTable(sampleRate, capacitance);

    const T fs = T(sampleRate);
    // One designer serves both sections, so each must be copied out before the next setup
    // overwrites it. At 44100 Hz, 10 Hz gives a pole near 0.9986 and 1000 Hz one near 0.867; the Q
    // does not affect the first-order part.
    m_envelopeFilter.setupLP(fs, T(sanitizeNumber(m_parameters.releaseFrequency)), T(0.5f));
    m_release = firstOrderOf(m_envelopeFilter);
    m_envelopeFilter.setupLP(fs, T(sanitizeNumber(m_parameters.attackFrequency)), T(0.5f));
    m_attack = firstOrderOf(m_envelopeFilter);
    // The factor 1000 matches the table's drive step of 0.001: at 0 dB a control of 0.25 becomes
    // 250, which selects the entry for drive 0.25.
    m_fControlScale = 1000.0f * dBToGain(sanitizeNumber(m_parameters.controlGainDB));
}

// One low pass per diode drive: the diode parallels the network, raising corner and gain as it conducts.
template <typename T, int N>
void kwxcDiodeGate<T, N>::buildTable(float sampleRate, double capacitance)
{
    const T R1 = T(sanitizeNumber(m_parameters.resistance));
    const T Rp = T(sanitizeNumber(m_parameters.potResistance));
    const float position = std::clamp(sanitizeNumber(m_parameters.potPosition) * 0.1f, 0.0f, 1.0f);
    const T taper = T(expTaper(position, 0.05f));
    m_fNetworkResistance = parallelOrOne(R1, Rp * taper);
    // The level scales one leg of the divider below, not the output, so raising it brings the gain
    // towards 1 and not beyond.
    const T R1g = R1 * kwxDBToGain(T(sanitizeNumber(m_parameters.levelDB)));
    for (int i = 0; i < TABLE_SIZE; ++i) {
        const float drive = 0.001f * float(i);
        const T Rd = T(getInterArrayValue(kDiodeCurve, drive));
        const T Ri = parallelOrOne(m_fNetworkResistance, Rd);
        T gain = R1g / (Ri + R1g);
        // A level gain that overflows makes R1g infinite: the divider's limit is 1, not inf / inf.
        if (!std::isfinite(gain))
            gain = R1g > 0 ? T(1) : T(0);
        // The corner is 1 / (2 pi R C): 1 Mohm with 1 nF gives about 159 Hz. The filter design
        // caps it at 0.49 of the sample rate.
        const T corner = T(1) / (std::max(Ri, T(1e-12)) * T(6.283185f) * T(capacitance));
        m_tableFilter.setupLP(T(sampleRate), corner, T(0.5f));
        // Must follow setupLP, which sets the gain back to 1; the copied b0 and b1 then include
        // the divider gain.
        m_tableFilter.setGain(gain);
        m_coefficientTable[i] = firstOrderOf(m_tableFilter);
    }
}

template <typename T, int N>
T kwxcDiodeGate<T, N>::followEnvelope(T control, int channel)
{
    const T u = std::abs(control * T(m_fControlScale));
    T& envelope = m_envelopeFilter.m_y1[channel];
    T& previous = m_envelopeFilter.m_x1[channel];
    // Equality takes the release. Both sections work on the same history, so a switch between them
    // changes the speed without resetting the envelope.
    const DiodeGateSection<T>& s = u > envelope ? m_attack : m_release;
    const T e = kwxFlushDenormal(s.b0 * u + s.b1 * previous + s.pole * envelope);
    envelope = e;
    previous = u;
    return e;
}

template <typename T, int N>
T kwxcDiodeGate<T, N>::runGate(T x, T envelope, int channel)
{
    // Comparisons before the conversion: NaN selects entry 0, anything at or above 499 (or +inf) entry 499.
    int i = 0;
    if (envelope >= T(TABLE_SIZE - 1))
        i = TABLE_SIZE - 1;
    else if (envelope > T(0))
        i = static_cast<int>(envelope);
    // The index is truncated, not interpolated: an envelope of 250.9 uses entry 250.
    const DiodeGateSection<T>& s = m_coefficientTable[i];
    T& y1 = m_tableFilter.m_y1[channel];
    T& x1 = m_tableFilter.m_x1[channel];
    const T y = kwxFlushDenormal(s.b0 * x + s.b1 * x1 + s.pole * y1);
    y1 = y;
    x1 = x;
    return y;
}

// The envelope advances first, so the current control sample already affects the entry used for x.
// The channel must be 0 or 1.
template <typename T, int N>
T kwxcDiodeGate<T, N>::processSample(T x, T control, int channel)
{
    return runGate(x, followEnvelope(control, channel), channel);
}

template class kwxcDiodeGate<float, 0>;
template class kwxcDiodeGate<double, 1>;
