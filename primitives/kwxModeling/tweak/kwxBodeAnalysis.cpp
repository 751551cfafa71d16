// The computation behind the Bode presenter's "Update display!": probe 1 over the reference as level and
// unwrapped phase, the simulator run laid over it, the error modes and the filter responses.
#include "kwxBodeAnalysis.h"

#include "kwxSpectrumBin.h"

#include "fft/FFTReal.h"
#include "kwxLog/kwxLog.h"
#include "kwxModeling/kwxCrackers.h"

#include <algorithm>
#include <cmath>
#include <memory>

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

double modulus(const double* packed, int N, int k)
{
    double re = 0.0, im = 0.0;
    kwxSpectrumBin(packed, N, k, re, im);
    return std::sqrt(re * re + im * im);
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

// One sample through a slot as the program runs it: filter 2's second-order types on its biquad.
double stepSlot(kwxBodeFilter& filter, int slot, int slot2Type, double x)
{
    if (slot == 1 && slot2Type >= BODE_FILTER_EQ)
        return filter.processBiquad(x, 0);
    return filter.processFirstOrder(x, 0);
}

// The scratch of one update, released when it returns.
struct Scratch {
    explicit Scratch(std::int32_t n) : fft(n), signal(n), reference(n), spectrumA(n), spectrumB(n) {}
    FFTReal<double> fft;
    kwxAlignedBuffer signal, reference, spectrumA, spectrumB;
};

void fillProbeSignal(const kwxBodeAnalysisInput& input, kwxBodeFilter (&filters)[kwxBodeFilterSlots],
                     Scratch& s)
{
    const int N = input.length;
    const double* p1 = input.probes[static_cast<std::size_t>(input.update.probe1)].samples;
    const double* ref = input.probes[static_cast<std::size_t>(input.update.reference)].samples;
    for (int n = 0; n < N; ++n) {
        double x = p1[n];
        for (int j = 0; j < kwxBodeFilterSlots; ++j)
            if (input.update.integrate[j])
                x = stepSlot(filters[j], j, input.slot2Type, x);
        s.signal[n] = x;
        s.reference[n] = ref[n];
    }
}

// Each slot not applied to probe 1: its level response to a unit impulse.
void fillFilterResponses(const kwxBodeAnalysisInput& input, kwxBodeFilter (&filters)[kwxBodeFilterSlots],
                         Scratch& s, kwxAlignedBuffer (&curves)[BODE_CURVE_COUNT])
{
    const int N = input.length;
    const int bins = N / 2;
    // The probe signals are spent once transformed: their buffers take the impulse and the filter outputs.
    kwxAlignedBuffer& impulse = s.signal;
    kwxAlignedBuffer& output = s.reference;
    kwxAlignedBuffer spectrumX(N), spectrumY(N);
    impulse.clear();
    impulse[0] = 1.0;
    s.fft.do_fft(spectrumX.data(), impulse.data());
    for (int j = 0; j < kwxBodeFilterSlots; ++j) {
        if (input.update.integrate[j])
            continue;
        for (int n = 0; n < N; ++n)
            output[n] = stepSlot(filters[j], j, input.slot2Type, impulse[n]);
        s.fft.do_fft(spectrumY.data(), output.data());
        kwxAlignedBuffer& curve = curves[BODE_CURVE_FILTER1 + j];
        for (int k = 0; k < bins; ++k) {
            double m = modulus(spectrumX.data(), N, k) * kModulusScale;
            if (m == 0.0)
                m = kZeroModulus;
            const double r = modulus(spectrumY.data(), N, k) * kModulusScale / m;
            curve[k] = r > 0.0 ? kDbPerNeper * std::log(r) : static_cast<double>(KWX_SILENCE_DB);
        }
    }
}

void fillLevelAndPhase(int N, const Scratch& s, kwxAlignedBuffer (&curves)[BODE_CURVE_COUNT])
{
    const int bins = N / 2;
    float previous = 0.0f;
    for (int k = 0; k < bins; ++k) {
        double reA = 0.0, imA = 0.0, reB = 0.0, imB = 0.0;
        kwxSpectrumBin(s.spectrumA.data(), N, k, reA, imA);
        kwxSpectrumBin(s.spectrumB.data(), N, k, reB, imB);
        const double a = std::sqrt(reA * reA + imA * imA) * kModulusScale;
        double b = std::sqrt(reB * reB + imB * imB) * kModulusScale;
        if (b == 0.0)
            b = kZeroModulus;
        curves[BODE_CURVE_MAGNITUDE][k] = gainToDB(static_cast<float>(a / b));
        const float phase = k == 0 ? 0.0f
                                   : kwxBodePhaseDifference(static_cast<float>(imA), static_cast<float>(reA),
                                                            static_cast<float>(imB), static_cast<float>(reB),
                                                            previous);
        curves[BODE_CURVE_PHASE][k] = phase;
        previous = phase;
    }
}

// The least and greatest ordinary values over the bins in [low, high] Hz, starting from lo and hi.
void trackRange(const double* curve, int bins, double binHz, double low, double high, double& lo, double& hi,
                bool& any)
{
    for (int k = 0; k < bins; ++k) {
        const double f = k * binHz;
        if (f < low || f > high || !isOrdinary(curve[k]))
            continue;
        lo = any ? std::min(lo, curve[k]) : curve[k];
        hi = any ? std::max(hi, curve[k]) : curve[k];
        any = true;
    }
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
    for (int k = 0; k < bins; ++k) {
        const double f = k * binHz;
        while (j < run.count && !(reached >= f)) {
            ++j;
            if (j < run.count)
                reached = std::max(reached, run.frequencies[j]);
        }
        if (j >= run.count)
            return; // beyond the run's frequencies: the rest stays 0
        curve[k] = run.levelsDb[j];
    }
}

void planProbe2(const kwxBodeAnalysisInput& input, int bins, double binHz,
                kwxAlignedBuffer (&curves)[BODE_CURVE_COUNT], kwxBodeAnalysisResult& result)
{
    const int selection = input.update.probe2;
    if (selection < 0 || static_cast<std::size_t>(selection) >= input.runs.size()) {
        hide(result.slots[2]);
        return;
    }
    const kwxBodeRunPoints& run = input.runs[static_cast<std::size_t>(selection)];
    if (run.count <= 0 || run.frequencies == nullptr || run.levelsDb == nullptr)
        return; // a run without points leaves the slot as it was
    fillProbe2(run, bins, binHz, curves[BODE_CURVE_PROBE2].data());
    show(result.slots[2], BODE_CURVE_PROBE2, kProbe2Colour, 0);
}

void fillError(const kwxBodeAnalysisInput& input, int bins, double binHz,
               kwxAlignedBuffer (&curves)[BODE_CURVE_COUNT], kwxBodeAnalysisResult& result)
{
    const double sign = input.update.mode == 1 ? 1.0 : -1.0;
    double* error = curves[BODE_CURVE_ERROR].data();
    double lo = -1.0, hi = 1.0, weights = 0.0, weighted = 0.0;
    // exp(-f(k) / corner), stepped from bin to bin.
    const double weightStep = std::exp(-binHz / kMeanCornerHz);
    double w = 1.0;
    for (int k = 0; k < bins; ++k, w *= weightStep) {
        const double e = sign * (curves[BODE_CURVE_MAGNITUDE][k] - curves[BODE_CURVE_PROBE2][k]);
        error[k] = e;
        curves[BODE_CURVE_ZERO][k] = 0.0;
        const double f = k * binHz;
        if (f >= kErrorRangeLowHz && f <= kErrorRangeHighHz && isOrdinary(e)) {
            lo = std::min(lo, e);
            hi = std::max(hi, e);
        }
        if (f >= kMeanLowHz && f <= kMeanHighHz && std::isfinite(e)) {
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

bool allocateCurves(int bins, kwxAlignedBuffer (&curves)[BODE_CURVE_COUNT])
{
    for (kwxAlignedBuffer& curve : curves)
        if (!curve.allocate(bins))
            return false;
    return true;
}

} // namespace

float kwxBodePhaseAngle(float im, float re)
{
    if (re != 0.0f)
        return std::atan(im / re);
    return im >= 0.0f ? kHalfPi : -kHalfPi;
}

float kwxBodePhaseDifference(float imA, float reA, float imB, float reB, float previous)
{
    float d = kwxBodePhaseAngle(imA, reA) - kwxBodePhaseAngle(imB, reB);
    if (!std::isfinite(d) || !std::isfinite(previous))
        return d;
    while (d - previous > kPhaseJump)
        d -= kPhaseStep;
    while (d - previous < -kPhaseJump)
        d += kPhaseStep;
    return d;
}

void kwxBodeSmooth(const double* in, double* out, int bins)
{
    // Running sums of the ordinary values; a window holding silence or an infinite value is summed directly,
    // since those would swamp the running sums' precision.
    std::vector<double> sums(static_cast<std::size_t>(bins) + 1, 0.0);
    std::vector<int> specials(static_cast<std::size_t>(bins) + 1, 0);
    for (int k = 0; k < bins; ++k) {
        const bool ordinary = isOrdinary(in[k]);
        sums[k + 1] = sums[k] + (ordinary ? in[k] : 0.0);
        specials[k + 1] = specials[k] + (ordinary ? 0 : 1);
    }
    for (int k = 0; k < bins; ++k) {
        const int w = k / 5 + 5;
        const int first = std::max(0, k - w);
        const int last = std::min(bins - 1, k + w - 1);
        const int n = last - first + 1;
        if (specials[last + 1] == specials[first]) {
            out[k] = (sums[last + 1] - sums[first]) / n;
            continue;
        }
        double sum = 0.0;
        for (int i = first; i <= last; ++i)
            sum += in[i];
        out[k] = std::isnan(sum) ? static_cast<double>(KWX_SILENCE_DB) : sum / n;
    }
}

bool kwxRunBodeAnalysis(const kwxBodeAnalysisInput& input, kwxBodeFilter (&filters)[kwxBodeFilterSlots],
                        kwxAlignedBuffer (&curves)[BODE_CURVE_COUNT], kwxBodeAnalysisResult& result)
{
    result = kwxBodeAnalysisResult();
    if (!isServable(input))
        return false;
    const int N = input.length;
    const int bins = N / 2;
    const double binHz = static_cast<double>(input.sampleRate) / N;
    if (!allocateCurves(bins, curves)) {
        KWX_LOG(KWX_LOG_WARNING, "Bode update skipped: no memory for %d bins", bins);
        return false;
    }
    result.bins = bins;

    Scratch scratch(N);
    fillProbeSignal(input, filters, scratch);
    scratch.fft.do_fft(scratch.spectrumA.data(), scratch.signal.data());
    scratch.fft.do_fft(scratch.spectrumB.data(), scratch.reference.data());
    if (input.update.mode == 2)
        fillFilterResponses(input, filters, scratch, curves);
    fillLevelAndPhase(N, scratch, curves);
    if (input.update.smooth) {
        std::vector<double> copy(curves[BODE_CURVE_MAGNITUDE].data(), curves[BODE_CURVE_MAGNITUDE].data() + bins);
        kwxBodeSmooth(copy.data(), curves[BODE_CURVE_MAGNITUDE].data(), bins);
    }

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
