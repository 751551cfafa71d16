// The computation behind the Bode presenter's "Update display!": probe 1 over the reference as level and
// unwrapped phase, the simulator run laid over it, the error modes and the filter responses.
#include "kwxBodeAnalysis.h"

#include "kwxBodeFastMath.h"

#include "fft/FFTReal.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace {

constexpr float kHalfPi = 1.5707963f;
// pi as one step below the float nearest to it: the unwrapping step of a phase that spans pi only.
constexpr float kPhaseStep = 3.1415925f;
constexpr float kPhaseJump = 2.0420351f; // 0.65 x kPhaseStep
// Both moduli are scaled before the ratio so that a zero denominator can be replaced by a small one.
constexpr double kModulusScale = 10000.0;
constexpr double kZeroModulus = 0.0001;
constexpr double kDbPerNeper = 8.656;
// The error statistics' bands (Hz) and the weighting's corner.
constexpr double kErrorRangeLowHz = 30.0, kErrorRangeHighHz = 20000.0;
constexpr double kMeanLowHz = 30.0, kMeanHighHz = 12000.0;
constexpr double kMeanCornerHz = 6000.0;
constexpr long kLargestTransform = 1L << 20;

struct Colour {
    std::uint8_t red, green, blue;
};
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kPhaseColour{170, 50, 50};
constexpr Colour kProbe2Colour{100, 100, 150};
constexpr Colour kZeroColour{0, 100, 0};
constexpr Colour kMeanColour{100, 0, 0};
constexpr Colour kFilterColours[kwxBodeFilterSlots] = {{0, 0, 128}, {0, 128, 128}, {128, 0, 128}};

// A value that spans a range: neither the level of silence nor infinite.
bool isOrdinary(double v)
{
    return std::isfinite(v) && v > static_cast<double>(KWX_SILENCE_DB);
}

// |X(k)| of a packed spectrum (the layout kwxSpectrumBin reads): Re at k, -Im at N/2 + k for k > 0; the sign
// does not change the modulus. Read here directly, so the bin loops stay free of calls.
inline double packedModulus(const double* packed, int half, int k)
{
    const double re = packed[k];
    const double im = k > 0 ? packed[half + k] : 0.0;
    return std::sqrt(re * re + im * im);
}

// d brought within 0.65 x pi of previous by steps of pi; a difference or previous value that is not finite
// passes as it is.
inline float unwrapPhase(float d, float previous)
{
    if (!std::isfinite(d) || !std::isfinite(previous))
        return d;
    while (d - previous > kPhaseJump)
        d -= kPhaseStep;
    while (d - previous < -kPhaseJump)
        d += kPhaseStep;
    return d;
}

// atan(im / re) without forming the quotient: the argument's reduction reads |im| and |re| directly, so one
// division serves it. Written as selects, so that the angle loop vectorises; re = 0 gives +-pi/2 by the sign of
// im (-pi/2 for NaN).
inline float phaseAngle(float im, float re)
{
    const float angle = kwxFastAtanOf(im, re);
    const float edge = im >= 0.0f ? kHalfPi : -kHalfPi;
    return re != 0.0f ? angle : edge;
}

// kwxGainToDB<float> with the vectorisable logarithm: the same constants and the same float rounding.
inline double gainToDb(float gain)
{
    const float db = static_cast<float>(kwxFastLogOfPositive(static_cast<double>(gain)) * 4.328 * 2.0);
    return gain > 0.0f ? db : static_cast<double>(KWX_SILENCE_DB);
}

// The level of a bin from the squared moduli of A and B. Both moduli are scaled by kModulusScale and a zero
// denominator is replaced by kZeroModulus; the scales cancel but for that replacement, so the ratio is the
// square root of the powers' quotient, a zero power standing for (kZeroModulus / kModulusScale)^2. The ratio
// is rounded to float, as the 32-bit level step takes it.
inline double levelDb(double powerA, double powerB)
{
    constexpr double kZeroPower = (kZeroModulus / kModulusScale) * (kZeroModulus / kModulusScale);
    const double quotient = powerA / (powerB == 0.0 ? kZeroPower : powerB);
    return gainToDb(static_cast<float>(std::sqrt(quotient)));
}


bool isPowerOfTwo(std::int32_t n)
{
    return n >= 4 && n <= kLargestTransform && (n & (n - 1)) == 0;
}

bool isSelectable(const kwxBodeAnalysisInput& input, int index, const char* what)
{
    if (index < 0 || static_cast<std::size_t>(index) >= input.probes.size()) {
        KWX_LOG(KWX_LOG_WARNING, "Bode update skipped: %s selection %d outside the %zu probes", what, index,
                input.probes.size());
        return false;
    }
    const kwxBodeSignal& probe = input.probes[static_cast<std::size_t>(index)];
    if (probe.samples == nullptr || probe.count != input.length) {
        KWX_LOG(KWX_LOG_WARNING, "Bode update skipped: the %s probe holds %d samples, not %d", what, probe.count,
                input.length);
        return false;
    }
    return true;
}

bool isServable(const kwxBodeAnalysisInput& input)
{
    if (!isPowerOfTwo(input.length)) {
        KWX_LOG(KWX_LOG_WARNING, "Bode update skipped: probe length %d is not a power of two from 4",
                input.length);
        return false;
    }
    if (!(input.sampleRate > 0.0f) || !std::isfinite(input.sampleRate)) {
        KWX_LOG(KWX_LOG_WARNING, "Bode update skipped: probe sample rate %g", static_cast<double>(input.sampleRate));
        return false;
    }
    return isSelectable(input, input.update.reference, "reference") &&
           isSelectable(input, input.update.probe1, "probe 1");
}

// Filter 2's second-order types run on its biquad; every other slot on its first-order section.
bool runsBiquad(int slot, int slot2Type)
{
    return slot == 1 && slot2Type >= BODE_FILTER_EQ;
}

// One sample through a slot as the program runs it.
double stepSlot(kwxBodeFilter& filter, int slot, int slot2Type, double x)
{
    if (runsBiquad(slot, slot2Type))
        return filter.processBiquad(x, 0);
    return filter.processFirstOrder(x, 0);
}

// Spectrum A from probe 1 (through the integrated slots, in the order 1, 2, 3), spectrum B from the reference.
// A probe no slot is applied to is transformed where it lies.
void transformProbes(const kwxBodeAnalysisInput& input, kwxBodeFilter (&filters)[kwxBodeFilterSlots],
                     kwxBodeAnalysisScratch& s)
{
    const int N = input.length;
    const double* p1 = input.probes[static_cast<std::size_t>(input.update.probe1)].samples;
    const double* ref = input.probes[static_cast<std::size_t>(input.update.reference)].samples;
    const bool* integrate = input.update.integrate;
    if (integrate[0] || integrate[1] || integrate[2]) {
        for (int n = 0; n < N; ++n) {
            double x = p1[n];
            for (int j = 0; j < kwxBodeFilterSlots; ++j)
                if (integrate[j])
                    x = stepSlot(filters[j], j, input.slot2Type, x);
            s.signal[n] = x;
        }
        p1 = s.signal.data();
    }
    s.fft->do_fft(s.spectrumA.data(), p1);
    s.fft->do_fft(s.spectrumB.data(), ref);
}

// The denormal flush of the filters' steps as a comparison: below 2^-1021 becomes +0, NaN and infinity pass.
constexpr double kFlushBelow = 0x1p-1021;
inline double flushTiny(double y)
{
    return std::fabs(y) < kFlushBelow ? 0.0 : y;
}

// The feedback recurrences below run without their flush a block at a time while no value of the block falls
// below the flush's threshold: such a block equals the flushed one, and its comparisons stay off the
// recurrence's chain of dependent steps. The first block that reaches the threshold is run again with the flush.
constexpr int kUnflushedBlock = 64;

// y(n) = pole x y(n - 1) from out[n] on; y is the last value kept. Answers the first sample not written.
int unflushedFirstOrder(double pole, double& y, double* out, int n, int N)
{
    for (; n + kUnflushedBlock <= N; n += kUnflushedBlock) {
        double v = y;
        bool bReached = false;
        for (int i = 0; i < kUnflushedBlock; ++i) {
            v = pole * v;
            out[n + i] = v;
            bReached |= std::fabs(v) < kFlushBelow;
        }
        if (bReached)
            break;
        y = v;
    }
    return n;
}

// y(n) = (-a1) y(n - 1) + (-a2) y(n - 2) from out[n] on; y1, y2 are the last two values kept.
int unflushedBiquad(double minusA1, double minusA2, double& y1, double& y2, double* out, int n, int N)
{
    for (; n + kUnflushedBlock <= N; n += kUnflushedBlock) {
        double v1 = y1, v2 = y2;
        bool bReached = false;
        for (int i = 0; i < kUnflushedBlock; ++i) {
            const double v = minusA1 * v1 + minusA2 * v2;
            out[n + i] = v;
            bReached |= std::fabs(v) < kFlushBelow;
            v2 = v1;
            v1 = v;
        }
        if (bReached)
            break;
        y1 = v1;
        y2 = v2;
    }
    return n;
}

// A slot's response to a unit impulse (1 at n = 0, 0 after it), sample by sample, on a copy of the slot kept
// in registers; the slot's state is the copy's afterwards.
template <class Step>
void steppedImpulse(kwxBodeFilter& filter, double* out, int N, Step&& step)
{
    kwxBodeFilter f = filter;
    out[0] = step(f, 1.0);
    for (int n = 1; n < N; ++n)
        out[n] = step(f, 0.0);
    filter = f;
}

// Once the impulse has left the section's inputs, each product of a finite feed-forward coefficient with a zero
// input is a signed zero, and adding it changes no result but the sign of a zero, which the flush makes +0: the
// steps reduce to their feedback terms, with the same values. A first-order section that has flushed to 0
// stays 0.
void firstOrderImpulse(kwxBodeFilter& filter, double* out, int N)
{
    const auto step = [](kwxBodeFilter& f, double x) { return f.processFirstOrder(x, 0); };
    const double pole = filter.m_foPole;
    if (N < 2 || !std::isfinite(filter.m_foB0) || !std::isfinite(filter.m_foB1) || !std::isfinite(pole)) {
        steppedImpulse(filter, out, N, step);
        return;
    }
    out[0] = filter.processFirstOrder(1.0, 0);
    double y = filter.processFirstOrder(0.0, 0);
    out[1] = y;
    int n = unflushedFirstOrder(pole, y, out, 2, N);
    for (; n < N && y != 0.0; ++n) {
        y = flushTiny(pole * y);
        out[n] = y;
    }
    std::fill(out + n, out + N, 0.0);
    filter.m_y1[0] = y;
}

void biquadImpulse(kwxBodeFilter& filter, double* out, int N)
{
    const auto step = [](kwxBodeFilter& f, double x) { return f.processBiquad(x, 0); };
    if (N < 3 || !std::isfinite(filter.m_b0) || !std::isfinite(filter.m_b1) || !std::isfinite(filter.m_b2) ||
        !std::isfinite(filter.m_a1) || !std::isfinite(filter.m_a2)) {
        steppedImpulse(filter, out, N, step);
        return;
    }
    out[0] = filter.processBiquad(1.0, 0);
    out[1] = filter.processBiquad(0.0, 0);
    out[2] = filter.processBiquad(0.0, 0);
    // (-a) y is -(a y) exactly; it differs from 0 - a y only in the sign of a zero.
    const double minusA1 = -filter.m_a1, minusA2 = -filter.m_a2;
    double y1 = out[2], y2 = out[1];
    int n = unflushedBiquad(minusA1, minusA2, y1, y2, out, 3, N);
    for (; n < N && (y1 != 0.0 || y2 != 0.0); ++n) {
        const double y = flushTiny(minusA1 * y1 + minusA2 * y2);
        out[n] = y;
        y2 = y1;
        y1 = y;
    }
    std::fill(out + n, out + N, 0.0);
    filter.m_y2[0] = y2;
    filter.m_y1[0] = y1;
    filter.m_x2[0] = 0.0;
    filter.m_x1[0] = 0.0;
}

// 8.656 ln(|Y| x kModulusScale / m) as 4.328 ln |Y|^2 plus the impulse's offset 8.656 ln(kModulusScale / m):
// no square root and no division per bin. A zero (or NaN) power reads as silence.
inline double filterLevel(double power, double offsetDb)
{
    const double db = 0.5 * kDbPerNeper * kwxFastLogOfPositive(power) + offsetDb;
    return power > 0.0 ? db : static_cast<double>(KWX_SILENCE_DB);
}

// The filter's level per bin: its scaled modulus over the impulse's, in dB, in one pass.
void fillFilterLevels(const double* y, const double* offsetDb, int bins, double* curve)
{
    curve[0] = filterLevel(y[0] * y[0], offsetDb[0]);
    for (int k = 1; k < bins; ++k) {
        const double re = y[k];
        const double im = y[bins + k];
        curve[k] = filterLevel(re * re + im * im, offsetDb[k]);
    }
}

// The level of A over B per bin, in one pass.
void fillLevels(const double* A, const double* B, int bins, double* magnitude)
{
    magnitude[0] = levelDb(A[0] * A[0], B[0] * B[0]);
    for (int k = 1; k < bins; ++k) {
        const double powerA = A[k] * A[k] + A[bins + k] * A[bins + k];
        const double powerB = B[k] * B[k] + B[bins + k] * B[bins + k];
        magnitude[k] = levelDb(powerA, powerB);
    }
}

// The angle of A less the angle of B for bins 1 .. bins - 1. Their arguments are the bins' parts as 32-bit
// floats, the imaginary parts being the negated packed values.
void fillAngleDifferences(const double* A, const double* B, int bins, float* difference)
{
    for (int k = 1; k < bins; ++k) {
        const float a = phaseAngle(static_cast<float>(-A[bins + k]), static_cast<float>(A[k]));
        const float b = phaseAngle(static_cast<float>(-B[bins + k]), static_cast<float>(B[k]));
        difference[k] = a - b;
    }
}

// Each slot not applied to probe 1: its level response to a unit impulse, over the impulse's own spectrum.
void fillFilterResponses(const kwxBodeAnalysisInput& input, kwxBodeFilter (&filters)[kwxBodeFilterSlots],
                         kwxBodeAnalysisScratch& s, kwxAlignedBuffer (&curves)[BODE_CURVE_COUNT])
{
    const int N = input.length;
    const int bins = N / 2;
    const double* m = s.impulseOffsetDb();
    double* output = s.signal.data();
    for (int j = 0; j < kwxBodeFilterSlots; ++j) {
        if (input.update.integrate[j])
            continue;
        kwxBodeFilter& filter = filters[j];
        if (runsBiquad(j, input.slot2Type))
            biquadImpulse(filter, output, N);
        else
            firstOrderImpulse(filter, output, N);
        s.fft->do_fft(s.spectrumY.data(), output);
        const double* y = s.spectrumY.data();
        double* curve = curves[BODE_CURVE_FILTER1 + j].data();
        fillFilterLevels(y, m, bins, curve);
    }
}

// Level of A over B per bin (into level), and the phase of A over B unwrapped from bin to bin (0 at bin 0).
void fillLevelAndPhase(int N, kwxBodeAnalysisScratch& s, double* level, kwxAlignedBuffer (&curves)[BODE_CURVE_COUNT])
{
    const int bins = N / 2;
    const double* A = s.spectrumA.data();
    const double* B = s.spectrumB.data();
    fillLevels(A, B, bins, level);

    float* difference = s.angleDifference.data();
    fillAngleDifferences(A, B, bins, difference);
    double* phase = curves[BODE_CURVE_PHASE].data();
    float previous = 0.0f;
    phase[0] = 0.0;
    for (int k = 1; k < bins; ++k) {
        // Most bins need no step: then the difference stands, and the next bin does not wait for the test.
        const float d = difference[k];
        previous = std::fabs(d - previous) <= kPhaseJump ? d : unwrapPhase(d, previous);
        phase[k] = previous;
    }
}

// The least and greatest ordinary values over the bins in [low, high] Hz, starting from lo and hi.
void trackRange(const double* curve, int bins, double binHz, double low, double high, double& lo, double& hi,
                bool& any)
{
    // The frequencies rise with k, so the band is one run of bins; inside it the extremes are taken without
    // branches (the order of a minimum's candidates does not change it).
    // Both ends start from an estimate one bin outside and are settled by the same test as each bin's.
    const auto binNear = [&](double hz) {
        return static_cast<int>(std::clamp(hz / binHz, -1.0, static_cast<double>(bins)));
    };
    int first = std::max(0, binNear(low) - 1);
    while (first < bins && first * binHz < low)
        ++first;
    int last = std::min(bins - 1, binNear(high) + 1);
    while (last >= first && last * binHz > high)
        --last;
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kSilence = static_cast<double>(KWX_SILENCE_DB);
    double least = kInf;
    double greatest = -kInf;
    for (int k = first; k <= last; ++k) {
        // isOrdinary without a call: above silence and below infinity, both false for NaN.
        const double v = curve[k];
        const bool ordinary = v > kSilence && v < kInf;
        least = std::min(least, ordinary ? v : kInf);
        greatest = std::max(greatest, ordinary ? v : -kInf);
    }
    if (!(least <= greatest))
        return;
    lo = any ? std::min(lo, least) : least;
    hi = any ? std::max(hi, greatest) : greatest;
    any = true;
}

// lo - 0.1 x span .. hi + 0.1 x span; a flat (or empty) curve gets one unit each side.
void spreadRange(double lo, double hi, float& minY, float& maxY)
{
    const double span = hi - lo;
    if (span == 0.0) {
        minY = static_cast<float>(lo - 1.0);
        maxY = static_cast<float>(hi + 1.0);
        return;
    }
    minY = static_cast<float>(lo - 0.1 * span);
    maxY = static_cast<float>(hi + 0.1 * span);
}

void setAxis(kwxBodeAxisRange& axis, const double* curve, int bins, double binHz, float fs)
{
    double lo = 0.0, hi = 0.0;
    bool any = false;
    trackRange(curve, bins, binHz, kwxBodeDrawMinHz, kwxBodeDrawMaxHz, lo, hi, any);
    axis.minX = 0.0f;
    axis.maxX = fs * 0.5f;
    spreadRange(lo, hi, axis.minY, axis.maxY);
}

void show(kwxBodeSlotPlan& plan, int curve, Colour colour, int scale)
{
    plan.action = BODE_SLOT_SHOW;
    plan.curve = curve;
    plan.red = colour.red;
    plan.green = colour.green;
    plan.blue = colour.blue;
    plan.scale = scale;
}

void hide(kwxBodeSlotPlan& plan)
{
    plan = kwxBodeSlotPlan();
    plan.action = BODE_SLOT_HIDE;
}

// Each bin takes the level of the run's first point (stored order) at or above its frequency. The points
// need not be sorted: the first point reaching f is the first whose running maximum of frequencies reaches
// it, and that index only moves forward as f rises.
void fillProbe2(const kwxBodeRunPoints& run, int bins, double binHz, double* curve)
{
    int j = 0;
    double reached = run.count > 0 ? run.frequencies[0] : 0.0;
    int k = 0;
    while (k < bins) {
        const double f = k * binHz;
        while (j < run.count && !(reached >= f)) {
            ++j;
            if (j < run.count)
                reached = std::max(reached, run.frequencies[j]);
        }
        if (j >= run.count) {
            std::fill(curve + k, curve + bins, 0.0); // beyond the run's frequencies
            return;
        }
        // Every following bin up to the reached frequency takes the same point: the last such bin is estimated,
        // then settled by the same test.
        int last = static_cast<int>(std::clamp(reached / binHz, static_cast<double>(k), bins - 1.0));
        while (last + 1 < bins && reached >= (last + 1) * binHz)
            ++last;
        while (last > k && !(reached >= last * binHz))
            --last;
        std::fill(curve + k, curve + last + 1, run.levelsDb[j]);
        k = last + 1;
    }
}

// The chosen run when it has points to lay over the bins, else null.
const kwxBodeRunPoints* runToLay(const kwxBodeAnalysisInput& input)
{
    const int selection = input.update.probe2;
    if (selection < 0 || static_cast<std::size_t>(selection) >= input.runs.size())
        return nullptr;
    const kwxBodeRunPoints& run = input.runs[static_cast<std::size_t>(selection)];
    if (run.count <= 0 || run.frequencies == nullptr || run.levelsDb == nullptr)
        return nullptr;
    return &run;
}

void planProbe2(const kwxBodeAnalysisInput& input, int bins, double binHz,
                kwxAlignedBuffer (&curves)[BODE_CURVE_COUNT], kwxBodeAnalysisResult& result)
{
    const int selection = input.update.probe2;
    if (selection < 0 || static_cast<std::size_t>(selection) >= input.runs.size()) {
        hide(result.slots[2]);
        return;
    }
    const kwxBodeRunPoints* run = runToLay(input);
    if (run == nullptr)
        return; // a run without points leaves the slot as it was
    fillProbe2(*run, bins, binHz, curves[BODE_CURVE_PROBE2].data());
    show(result.slots[2], BODE_CURVE_PROBE2, kProbe2Colour, 0);
}

// The error per bin (sign x (level - run)) and the zero line, in one pass.
void fillDifferences(const double* level, const double* run, double sign, int bins, double* error, double* zero)
{
    for (int k = 0; k < bins; ++k) {
        error[k] = sign * (level[k] - run[k]);
        zero[k] = 0.0;
    }
}

void fillError(const kwxBodeAnalysisInput& input, int bins, double binHz,
               kwxAlignedBuffer (&curves)[BODE_CURVE_COUNT], kwxBodeAnalysisResult& result)
{
    const double sign = input.update.mode == 1 ? 1.0 : -1.0;
    double* error = curves[BODE_CURVE_ERROR].data();
    fillDifferences(curves[BODE_CURVE_MAGNITUDE].data(), curves[BODE_CURVE_PROBE2].data(), sign, bins, error,
                    curves[BODE_CURVE_ZERO].data());
    // The range starts from -1 .. 1 and takes the ordinary errors over its band.
    double lo = -1.0, hi = 1.0;
    bool any = true;
    trackRange(error, bins, binHz, kErrorRangeLowHz, kErrorRangeHighHz, lo, hi, any);
    // exp(-f(k) / corner), stepped from bin to bin from bin 0, and summed in the order of the bins; the bins
    // rise in frequency, so the sum ends with the band.
    double weights = 0.0, weighted = 0.0;
    const double weightStep = std::exp(-binHz / kMeanCornerHz);
    double w = 1.0;
    for (int k = 0; k < bins && k * binHz <= kMeanHighHz; ++k, w *= weightStep) {
        const double e = error[k];
        if (k * binHz >= kMeanLowHz && std::isfinite(e)) {
            weights += w;
            weighted += e * w;
        }
    }
    // No bin in the band: no error to average.
    result.meanError = weights > 0.0 ? weighted / weights : 0.0;
    std::fill(curves[BODE_CURVE_MEAN].data(), curves[BODE_CURVE_MEAN].data() + bins, result.meanError);
    result.axes[0].minY = static_cast<float>(lo - 0.5);
    result.axes[0].maxY = static_cast<float>(hi + 0.5);
    show(result.slots[0], BODE_CURVE_ERROR, kBlack, 0);
    show(result.slots[1], BODE_CURVE_ZERO, kZeroColour, 0);
    show(result.slots[2], BODE_CURVE_MEAN, kMeanColour, 0);
}

// Each curve holds bins values afterwards, 0 where the update will not write: a curve of the right size keeps
// its memory and is cleared only when the update fills it partly or not at all.
bool renewCurves(const kwxBodeAnalysisInput& input, int bins, kwxAlignedBuffer (&curves)[BODE_CURVE_COUNT])
{
    const kwxBodeUpdate& update = input.update;
    const bool bError = update.mode == 1 || update.mode == 2;
    for (int c = 0; c < BODE_CURVE_COUNT; ++c) {
        kwxAlignedBuffer& curve = curves[c];
        if (!curve.isOwned() || curve.isEmpty() || curve.size() != bins) {
            if (!curve.allocate(bins))
                return false;
            continue;
        }
        bool bFilled = c == BODE_CURVE_MAGNITUDE || c == BODE_CURVE_PHASE;
        if (c == BODE_CURVE_PROBE2)
            bFilled = runToLay(input) != nullptr;
        if (c >= BODE_CURVE_ERROR && c <= BODE_CURVE_MEAN)
            bFilled = bError;
        if (c >= BODE_CURVE_FILTER1)
            bFilled = update.mode == 2 && !update.integrate[c - BODE_CURVE_FILTER1];
        if (!bFilled)
            curve.clear();
    }
    return true;
}

// The bins bin k of the smoothing averages: k - w .. k + w - 1 (w = k / 5 + 5) within the curve.
struct SmoothingWindow {
    int first, last;
    SmoothingWindow(int k, int bins)
        : first(std::max(0, k - (k / 5 + 5))), last(std::min(bins - 1, k + (k / 5 + 5) - 1))
    {
    }
};

// Every bin's window sum from the running sums. Away from the curve's ends the windows of k = 5q .. 5q + 4
// share w = q + 5, so they start at 4q - 5 + r and end before 6q + 5 + r: five neighbouring differences.
void windowSums(const double* sums, int bins, double* out)
{
    const auto sumAt = [&](int k) {
        const SmoothingWindow window(k, bins);
        out[k] = sums[window.last + 1] - sums[window.first];
    };
    constexpr int kFirstGroup = 2; // from q = 2 on, no window reaches below bin 0
    for (int k = 0; k < 5 * kFirstGroup && k < bins; ++k)
        sumAt(k);
    int q = kFirstGroup;
    for (; 6 * q + 9 <= bins; ++q) { // the group's last window ends at bin 6q + 8
        const double* after = sums + 6 * q + 5;
        const double* start = sums + 4 * q - 5;
        double* group = out + 5 * q;
        for (int r = 0; r < 5; ++r)
            group[r] = after[r] - start[r];
    }
    for (int k = 5 * q; k < bins; ++k)
        sumAt(k);
}

// Each window sum over its count of bins.
void divideByWindowCounts(int bins, double* out)
{
    for (int k = 0; k < bins; ++k) {
        const SmoothingWindow window(k, bins);
        out[k] /= window.last - window.first + 1;
    }
}

// Every bin's window mean from the running sums; the windows holding silence or an infinite value are summed
// again by the caller.
void windowMeans(const double* sums, int bins, double* out)
{
    windowSums(sums, bins, out);
    divideByWindowCounts(bins, out);
}

// The running mean of kwxBodeSmooth on the caller's sums.
void smoothWith(const double* in, double* out, int bins, std::vector<double>& sums, std::vector<int>& specials)
{
    // Running sums of the ordinary values; a window holding silence or an infinite value is summed directly,
    // since those would swamp the running sums' precision.
    sums[0] = 0.0;
    specials[0] = 0;
    for (int k = 0; k < bins; ++k) {
        const bool ordinary = isOrdinary(in[k]);
        sums[k + 1] = sums[k] + (ordinary ? in[k] : 0.0);
        specials[k + 1] = specials[k] + (ordinary ? 0 : 1);
    }
    windowMeans(sums.data(), bins, out);
    if (specials[static_cast<std::size_t>(bins)] == 0)
        return;
    for (int k = 0; k < bins; ++k) {
        const SmoothingWindow window(k, bins);
        if (specials[window.last + 1] == specials[window.first])
            continue;
        double sum = 0.0;
        for (int i = window.first; i <= window.last; ++i)
            sum += in[i];
        out[k] = std::isnan(sum) ? static_cast<double>(KWX_SILENCE_DB) : sum / (window.last - window.first + 1);
    }
}

} // namespace

kwxBodeAnalysisScratch::kwxBodeAnalysisScratch() = default;
kwxBodeAnalysisScratch::~kwxBodeAnalysisScratch() = default;

bool kwxBodeAnalysisScratch::fit(std::int32_t n)
{
    if (n == length && fft != nullptr)
        return true;
    length = 0;
    fft.reset();
    m_bImpulseKnown = false;
    const std::int32_t bins = n / 2;
    try {
        fft = std::make_unique<FFTReal<double>>(n);
        sums.assign(static_cast<std::size_t>(bins) + 1, 0.0);
        specials.assign(static_cast<std::size_t>(bins) + 1, 0);
    } catch (const std::bad_alloc&) {
        fft.reset();
        return false;
    }
    for (kwxAlignedBuffer* b : {&signal, &spectrumA, &spectrumB, &spectrumY})
        if (!b->allocate(n))
            return false;
    for (kwxAlignedBuffer* b : {&smoothed, &m_impulseOffsetDb})
        if (!b->allocate(bins))
            return false;
    if (!angleDifference.allocate(bins))
        return false;
    length = n;
    return true;
}

const double* kwxBodeAnalysisScratch::impulseOffsetDb()
{
    if (!m_bImpulseKnown) {
        const int bins = length / 2;
        signal.clear();
        signal[0] = 1.0;
        fft->do_fft(spectrumY.data(), signal.data());
        for (int k = 0; k < bins; ++k) {
            const double m = packedModulus(spectrumY.data(), bins, k) * kModulusScale;
            m_impulseOffsetDb[k] = kDbPerNeper * std::log(kModulusScale / (m == 0.0 ? kZeroModulus : m));
        }
        m_bImpulseKnown = true;
    }
    return m_impulseOffsetDb.data();
}

float kwxBodePhaseAngle(float im, float re)
{
    return phaseAngle(im, re);
}

float kwxBodePhaseDifference(float imA, float reA, float imB, float reB, float previous)
{
    return unwrapPhase(phaseAngle(imA, reA) - phaseAngle(imB, reB), previous);
}

void kwxBodeSmooth(const double* in, double* out, int bins)
{
    std::vector<double> sums(static_cast<std::size_t>(bins) + 1, 0.0);
    std::vector<int> specials(static_cast<std::size_t>(bins) + 1, 0);
    smoothWith(in, out, bins, sums, specials);
}

bool kwxRunBodeAnalysis(const kwxBodeAnalysisInput& input, kwxBodeFilter (&filters)[kwxBodeFilterSlots],
                        kwxAlignedBuffer (&curves)[BODE_CURVE_COUNT], kwxBodeAnalysisResult& result)
{
    kwxBodeAnalysisScratch scratch;
    return kwxRunBodeAnalysis(input, filters, curves, result, scratch);
}

bool kwxRunBodeAnalysis(const kwxBodeAnalysisInput& input, kwxBodeFilter (&filters)[kwxBodeFilterSlots],
                        kwxAlignedBuffer (&curves)[BODE_CURVE_COUNT], kwxBodeAnalysisResult& result,
                        kwxBodeAnalysisScratch& scratch)
{
    result = kwxBodeAnalysisResult();
    if (!isServable(input))
        return false;
    const int N = input.length;
    const int bins = N / 2;
    const double binHz = static_cast<double>(input.sampleRate) / N;
    if (!scratch.fit(N) || !renewCurves(input, bins, curves)) {
        KWX_LOG(KWX_LOG_WARNING, "Bode update skipped: no memory for %d bins", bins);
        return false;
    }
    result.bins = bins;

    transformProbes(input, filters, scratch);
    if (input.update.mode == 2)
        fillFilterResponses(input, filters, scratch, curves);
    // A smoothed level is computed into the scratch and averaged from there into its curve.
    double* magnitude = curves[BODE_CURVE_MAGNITUDE].data();
    fillLevelAndPhase(N, scratch, input.update.smooth ? scratch.smoothed.data() : magnitude, curves);
    if (input.update.smooth)
        smoothWith(scratch.smoothed.data(), magnitude, bins, scratch.sums, scratch.specials);

    setAxis(result.axes[0], curves[BODE_CURVE_MAGNITUDE].data(), bins, binHz, input.sampleRate);
    setAxis(result.axes[1], curves[BODE_CURVE_PHASE].data(), bins, binHz, input.sampleRate);
    show(result.slots[0], BODE_CURVE_MAGNITUDE, kBlack, 0);
    show(result.slots[1], BODE_CURVE_PHASE, kPhaseColour, 1);
    planProbe2(input, bins, binHz, curves, result);

    if (input.update.mode == 1 || input.update.mode == 2)
        fillError(input, bins, binHz, curves, result);
    if (input.update.mode == 2)
        for (int j = 0; j < kwxBodeFilterSlots; ++j) {
            if (input.update.integrate[j])
                hide(result.slots[3 + j]);
            else
                show(result.slots[3 + j], BODE_CURVE_FILTER1 + j, kFilterColours[j], 0);
        }
    return true;
}
