// The tube stage's per-sample routines in their first, plain form, run on a copy of a designed stage's filters
// and values. Tests and benches hold the stage's own routines against it.
#pragma once

#include "kwxModeling/kwxcTube3.h"

#include <type_traits>

// Recomputes a designed tube stage's output one sample at a time, on its own copies of the filters
// and values, so running it leaves the stage's own filter state alone. In the single-tube paths a
// sample is filtered to a grid signal, looked up in two tables blended by w, and turned into an
// output and a cathode voltage that the next lookup subtracts. The push-pull path takes the
// difference of two lookups instead and keeps no cathode voltage. Filters, cathode voltage and
// previous inputs carry over between calls, so each channel (0 or 1) must be fed in time order.
template <class T, int N>
class kwxTube3Reference {
public:
    using Stage = kwxcTube3<T, N>;
    using Filter = kwxcGenfilter<T, N>;

    // Copies what the routines read and write from a stage that has just been designed (and linked, for a
    // pair). The stage's tables are read in place: keep the stage alive and do not design it again.
    explicit kwxTube3Reference(const Stage& s)
        : m_lut(s.getLut()), m_output(s.getFilter(TUBE_FILTER_OUTPUT)),
          m_inputCharacter(s.getFilter(TUBE_FILTER_INPUT_CHARACTER)),
          m_pullCharacter(s.getFilter(TUBE_FILTER_PULL_CHARACTER)),
          m_cathodeShelf(s.getFilter(TUBE_FILTER_CATHODE_SHELF)),
          m_outputCharacter(s.getFilter(TUBE_FILTER_OUTPUT_CHARACTER)),
          m_cathodeLowPass(s.getFilter(TUBE_FILTER_CATHODE_LOWPASS)),
          m_cathodeLowPass2x(s.getFilter(TUBE_FILTER_CATHODE_LOWPASS_2X)),
          m_millerLowPass(s.getFilter(TUBE_FILTER_MILLER_LOWPASS)),
          m_cathodeHighPass(s.getFilter(TUBE_FILTER_CATHODE_HIGHPASS)),
          m_cathodeHighPass2x(s.getFilter(TUBE_FILTER_CATHODE_HIGHPASS_2X)),
          m_feedbackLowPass(s.getFilter(TUBE_FILTER_FEEDBACK_LOWPASS)),
          m_feedbackLowPass2x(s.getFilter(TUBE_FILTER_FEEDBACK_LOWPASS_2X)),
          m_upsampleLowPass(s.getFilter(TUBE_FILTER_UPSAMPLE_LOWPASS)),
          m_downsampleLowPass(s.getFilter(TUBE_FILTER_DOWNSAMPLE_LOWPASS)), m_configuration(s.getConfiguration()),
          m_gridMin(s.getGridMin()), m_gridMax(s.getGridMax()), m_gridCurrentFactor(s.getGridCurrentFactor()),
          m_inverseStageGain(s.getInverseStageGain()), m_dcReference(s.getDcReference()),
          m_dcReferenceSet(s.isDcReferenceSet())
    {
        for (int t = 0; t < 2; ++t) {
            for (int c = 0; c < 2; ++c)
                m_gridBias[t][c] = s.getGridBias(t, c);
            m_clipGridVoltage[t] = s.getClipGridVoltage(t);
            m_linearSlope[t] = s.getLinearSlope(t);
            m_linearOffset[t] = s.getLinearOffset(t);
        }
        for (int c = 0; c < 2; ++c) {
            m_cathodeVoltage[c] = s.getCathodeVoltage(c);
            m_previousInput[c] = m_previousPushInput[c] = m_previousPullInput[c] = T(0); // as a design leaves them
        }
    }

    // The lookup uses the cathode voltage left by the previous sample; this sample's current then
    // sets the one for the next, so the loop is closed with one sample of delay.
    T processSample(T x, T w, int c)
    {
        x = kwxFlushDenormal(x);
        const T v = gridSignal(x, c);
        const Pass pass = singleTubePass(v, w, c, m_feedbackLowPass);
        // Must come before the subtraction: when no reference is set yet, the first current
        // becomes it and fromRest starts at exactly zero.
        takeReference(pass.current);
        const T fromRest = pass.current - m_dcReference;
        const T cathode = m_cathodeHighPass.processFirstOrder(m_cathodeLowPass.processFirstOrder(fromRest, c), c);
        m_cathodeVoltage[c] = boundCathode(kwxFlushDenormal(cathode - pass.biasShift));
        return -m_outputCharacter.processBiquad(m_output.processFirstOrder(fromRest, c), c);
    }

    // Runs the tube pass twice per input sample, with the filters held for the doubled rate, then
    // averages the two filtered results.
    T processSampleOversampled(T x, T w, int c)
    {
        if constexpr (std::is_same_v<T, float>)
            x = kwxFlushDenormal(x);
        const T v = gridSignal(x, c);
        // The extra sample is the midpoint of the last and present grid signals: 0.2 then 0.6
        // gives 0.4.
        const T mid = (v + m_previousInput[c]) * T(0.5);
        m_previousInput[c] = v;
        // The filter keeps state, so the midpoint has to go in before the later sample; a braced
        // list is evaluated left to right, which guarantees it.
        const T halves[2] = {m_upsampleLowPass.processBiquad(mid, c), m_upsampleLowPass.processBiquad(v, c)};
        T outputs[2];
        for (int h = 0; h < 2; ++h) {
            const Pass pass = singleTubePass(halves[h], w, c, m_feedbackLowPass2x);
            takeReference(pass.current);
            const T fromRest = pass.current - m_dcReference;
            const T cathode =
                m_cathodeHighPass2x.processFirstOrder(m_cathodeLowPass2x.processFirstOrder(fromRest, c), c);
            // Updated inside the loop, so the second half is looked up against the cathode voltage
            // the first half produced.
            m_cathodeVoltage[c] = boundCathode(kwxFlushDenormal(cathode - pass.biasShift));
            // The sign is turned here, which is why the return below has no minus, unlike
            // processSample.
            outputs[h] = -fromRest;
        }
        const T r1 = m_downsampleLowPass.processBiquad(outputs[0], c);
        const T r2 = m_downsampleLowPass.processBiquad(outputs[1], c);
        return m_outputCharacter.processBiquad(m_output.processFirstOrder((r1 + r2) * T(0.5), c), c);
    }

    T processPushPull(T x, T x2, T w, int c)
    {
        // Any other configuration takes one plain lookup at the base rate: x2 is ignored, and
        // neither grid loss, bias shift nor DC reference is applied.
        if (m_configuration != TUBE_PUSH_PULL) {
            const T v = gridSignal(x, c);
            const T current = w * lookup(m_gridBias[0][c] + v - m_cathodeVoltage[c], 0) +
                              (T(1) - w) * lookup(m_gridBias[1][c] + v - m_cathodeVoltage[c], 1);
            m_cathodeVoltage[c] =
                boundCathode(m_cathodeHighPass.processFirstOrder(m_cathodeLowPass.processFirstOrder(current, c), c));
            return -m_outputCharacter.processBiquad(m_output.processFirstOrder(current, c), c);
        }
        const T a = m_inputCharacter.processBiquad(x, c);
        const T p = m_pullCharacter.processBiquad(x2, c);
        const T midPush = (a + m_previousPushInput[c]) * T(0.5);
        m_previousPushInput[c] = a;
        const T midPull = (p + m_previousPullInput[c]) * T(0.5);
        m_previousPullInput[c] = p;
        const T a1 = m_upsampleLowPass.processBiquad(midPush, c);
        const T a2 = m_upsampleLowPass.processBiquad(a, c);
        const T p1 = m_upsampleLowPass.processBiquad(midPull, c);
        const T p2 = m_upsampleLowPass.processBiquad(p, c);
        const T r1 = m_downsampleLowPass.processBiquad(halfPeriod(a1, p1, w, c), c);
        const T r2 = m_downsampleLowPass.processBiquad(halfPeriod(a2, p2, w, c), c);
        const T s = (r1 + r2) * T(0.5);
        // Here the reference comes from the filtered mean of both halves, not from a raw tube
        // current.
        takeReference(s);
        return -m_outputCharacter.processBiquad(m_output.processFirstOrder(s - m_dcReference, c), c);
    }

private:
    struct Pass {
        T current;
        T biasShift;
    };

    T position(T g) const { return (g - m_lut.getXmin()) * m_lut.getScale(); }
    T lookupAtPosition(T a, int r) const
    {
        constexpr int kSize = Stage::kTableSize;
        const T* t = m_lut.lookupTable(r);
        // Written as a negation so that a NaN also leaves here and never reaches the cast to int.
        // Below the table the curve continues as a line, its slope counted per table step.
        if (!(a >= T(0)))
            return a * m_lut.getSlopeLow() + t[0];
        // Taking the last entry itself here keeps t[i + 1] below within the table.
        if (a >= T(kSize - 1))
            return (a - T(kSize - 1)) * m_lut.getSlopeHigh() + t[kSize - 1];
        const int i = static_cast<int>(a);
        // Linear interpolation: a = 2.25 gives i = 2 and f = 0.25, so 0.75 of t[2] plus 0.25 of
        // t[3].
        const T f = a - T(i);
        return (T(1) - f) * t[i] + f * t[i + 1];
    }
    T lookup(T g, int r) const { return lookupAtPosition(position(g), r); }

    T gridSignal(T x, int c)
    {
        const T shaped = m_inputCharacter.processBiquad(x, c);
        return m_millerLowPass.processFirstOrder(m_cathodeShelf.processFirstOrder(shaped, c), c);
    }
    T boundCathode(T v) const
    {
        // The bound is the full width of the grid range, applied to both signs: a range of -4 to 1
        // allows -5 to 5.
        const T limit = m_gridMax - m_gridMin;
        return v > limit ? limit : (v < -limit ? -limit : v);
    }
    // Latches once. Both channels share the value, so whichever is processed first sets it for the
    // other too.
    void takeReference(T value)
    {
        if (!m_dcReferenceSet) {
            m_dcReference = value;
            m_dcReferenceSet = true;
        }
    }
    Pass singleTubePass(T v, T w, int c, Filter& feedbackFilter)
    {
        const T p0 = position(m_gridBias[0][c] + v - m_cathodeVoltage[c]);
        const T p1 = position(m_gridBias[1][c] + v - m_cathodeVoltage[c]);
        // Grid loss depends on the grid signal alone, without bias or cathode voltage, and grows
        // linearly from zero at the clip voltage, so the current has no jump there.
        const T loss0 = v > m_clipGridVoltage[0] ? (v - m_clipGridVoltage[0]) * m_gridCurrentFactor : T(0);
        const T loss1 = v > m_clipGridVoltage[1] ? (v - m_clipGridVoltage[1]) * m_gridCurrentFactor : T(0);
        const T current =
            w * (lookupAtPosition(p0, 0) - loss0) + (T(1) - w) * (lookupAtPosition(p1, 1) - loss1);
        // The straight line is evaluated at table positions, not voltages, so its slopes are per
        // table step. Only the current's departure from this line feeds the bias shift.
        const T linear =
            w * (m_linearSlope[0] * p0 + m_linearOffset[0]) + (T(1) - w) * (m_linearSlope[1] * p1 + m_linearOffset[1]);
        // Advances the filter passed in, so call this once per tube pass, with the filter that
        // matches the rate.
        return {current, feedbackFilter.processFirstOrder((current - linear) * m_inverseStageGain, c)};
    }
    T halfPeriod(T push, T pull, T w, int c) const
    {
        // Equal push and pull signals cancel to zero, whatever the bias.
        const T full = lookup(m_gridBias[0][c] + push, 0) - lookup(m_gridBias[0][c] + pull, 0);
        const T sagged = lookup(m_gridBias[1][c] + push, 1) - lookup(m_gridBias[1][c] + pull, 1);
        return w * full + (T(1) - w) * sagged;
    }

    const typename Stage::Lut& m_lut;
    Filter m_output, m_inputCharacter, m_pullCharacter, m_cathodeShelf, m_outputCharacter;
    Filter m_cathodeLowPass, m_cathodeLowPass2x, m_millerLowPass, m_cathodeHighPass, m_cathodeHighPass2x;
    Filter m_feedbackLowPass, m_feedbackLowPass2x, m_upsampleLowPass, m_downsampleLowPass;
    int m_configuration;
    T m_gridMin, m_gridMax, m_gridCurrentFactor, m_inverseStageGain, m_dcReference;
    bool m_dcReferenceSet;
    // Where there are two indices, the first is the table and the second the channel; the single
    // index is the table.
    T m_gridBias[2][2], m_clipGridVoltage[2], m_linearSlope[2], m_linearOffset[2];
    // Indexed by channel, and carried from one sample to the next.
    T m_cathodeVoltage[2], m_previousInput[2], m_previousPushInput[2], m_previousPullInput[2];
};
