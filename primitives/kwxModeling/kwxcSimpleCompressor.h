// One channel of a soft-knee compressor: a one-pole envelope of the magnitude, looked up in a table of the
// curve's gain. Owners prepare it under the engine lock and call getGain once per sample on the audio thread.
#pragma once

#include "kwxModeling/kwxcAutoLut.h"
#include "kwxModeling/kwxcGenfilter.h"
#include "kwxModeling/kwxcLutTransferFunction.h"

#include <cmath>
#include <cstddef>
#include <limits>

class kwxByteReader;
class kwxByteWriter;

// The curve settings as presets store them: 12 bytes, little-endian: float fThresholdDB at 0 (dB = 8.656
// ln(level)), float fAmount at 4 (k; larger compresses harder), float fAttackMs at 8 (the envelope's corner
// is 1000 / fAttackMs Hz). Presets give it a 44-byte slot; the 32 bytes behind it belong to the owner.
struct SimpleCompressorParameters {
    float fThresholdDB = 0.0f;
    float fAmount = 0.0f;
    float fAttackMs = 0.0f;

    static constexpr std::size_t STORED_SIZE = 12;
    static constexpr std::size_t SLOT_SIZE = 44;

    // A short read leaves the record unchanged and answers false (the cursor is marked failed).
    bool readFrom(kwxByteReader& reader);
    bool writeTo(kwxByteWriter& writer) const;
};
static_assert(sizeof(SimpleCompressorParameters) == SimpleCompressorParameters::STORED_SIZE);
static_assert(offsetof(SimpleCompressorParameters, fAmount) == 4);
static_assert(offsetof(SimpleCompressorParameters, fAttackMs) == 8);

template <typename T, int N>
class kwxcSimpleCompressor : public kwxcLutTransferFunction<T, N> {
public:
    static constexpr int TABLE_SIZE = 2048;
    // The table covers envelope levels 0 .. 20; louder input is detected as 20.
    static constexpr T MAX_LEVEL = T(20);

    kwxcSimpleCompressor();
    virtual ~kwxcSimpleCompressor() = default;
    kwxcSimpleCompressor(const kwxcSimpleCompressor&) = delete;
    kwxcSimpleCompressor& operator=(const kwxcSimpleCompressor&) = delete;

    // The curve: x up to the threshold t, above it t + ln(1 + k (x - t)) / k (a hard limit at t for k = 0).
    T transfer(T x) override;

    // Sets curve, smoothing and gain table. reset clears the envelope value (not the smoothing filter's memory,
    // unless that memory is not finite). The first call allocates the table; later calls refill it in place.
    void prepare(T sampleRate, const SimpleCompressorParameters* parameters, bool reset);
    // The same for a second channel of one curve: the gain table is copied from `prepared`, which was just
    // prepared with the same record (a stereo owner pays the 2048 logarithms once).
    void prepareLike(const kwxcSimpleCompressor& prepared, const SimpleCompressorParameters* parameters, bool reset);
    // Moves the envelope corner to 1000 / ms Hz (ms <= 0 counts as 10); an unchanged corner designs nothing.
    void setAttackTime(T ms);

    // Per sample: updates the envelope with |x| and returns the gain for this sample (the owner forms x gain).
    T getGain(T x)
    {
        const T level = detectedLevel(x);
        // The smoothing filter's first-order section on channel 0, summed so that only the pole term waits for
        // the previous sample; a denormal result is flushed.
        kwxcGenfilter<T, N>& f = m_attackFilter;
        const T envelope = kwxFlushDenormal((f.m_foB0 * level + f.m_foB1 * f.m_x1[0]) + f.m_foPole * f.m_y1[0]);
        f.m_x1[0] = level;
        f.m_y1[0] = envelope;
        m_envelope = envelope;
        return m_gainTable.lookup(envelope, 0);
    }
    // The table's gain at a level, without touching the envelope (meters; needs isPrepared()).
    T lookupGain(T level) const { return m_gainTable.lookup(level, 0); }

    T getEnvelope() const { return m_envelope; }
    bool isPrepared() const { return m_bPrepared; }
    T getAmount() const { return m_amount; }
    T getInverseAmount() const { return m_inverseAmount; }
    T getThreshold() const { return m_threshold; }
    T getSampleRate() const { return m_sampleRate; }
    const kwxcAutoLut<TABLE_SIZE, 1, T, N>& gainTable() const { return m_gainTable; }
    // The smoothing filter; channel 0's first-order state is the envelope memory. Writable for owners that
    // run the per-sample step themselves.
    kwxcGenfilter<T, N>& attackFilter() { return m_attackFilter; }
    const kwxcGenfilter<T, N>& attackFilter() const { return m_attackFilter; }

private:
    // |x| limited to the table's range; a value that is not a finite number counts as silence, so it never
    // reaches the envelope memory.
    static T detectedLevel(T x)
    {
        const T a = std::fabs(x);
        if (a < MAX_LEVEL)
            return a;
        return a <= std::numeric_limits<T>::max() ? MAX_LEVEL : T(0);
    }
    void prepareCurve(T sampleRate, const SimpleCompressorParameters* parameters, bool reset);
    void designSmoothing();
    void setCurve(const SimpleCompressorParameters& parameters);
    bool buildGainTable();

    // run state
    T m_envelope = 0;      // envelope of the last sample; owners read it for metering
    // derived values
    T m_amount = 0;        // k
    T m_inverseAmount = 1; // 1 / k, or 1 for k = 0
    T m_threshold = 0;     // t, linear
    T m_sampleRate = 0;
    bool m_bPrepared = false;
    kwxcAutoLut<TABLE_SIZE, 1, T, N> m_gainTable; // transfer(x) / x over [0, 20)
    kwxcGenfilter<T, N> m_attackFilter{GENFILTER_PEAKING, T(44100)};
};

extern template class kwxcSimpleCompressor<float, 0>;
extern template class kwxcSimpleCompressor<double, 1>;
