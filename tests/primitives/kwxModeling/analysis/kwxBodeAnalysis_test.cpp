// The Bode presenter's update computation: levels and phases of known transfer functions against their closed
// forms, the smoothing window, the phase unwrapping, the simulator run overlay with the error modes and their
// weighted mean, the filter responses against their own coefficients, and the requests it must refuse.
#include "kwxBodeAnalysis.h"

#include "fft/FFTReal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kN = 32768;
constexpr float kRate = 32768.0f; // bin k is k Hz

using Complex = std::complex<double>;

double dbOf(Complex h)
{
    return 8.656 * std::log(std::abs(h));
}

Complex zInverse(double hz, double rate)
{
    return std::polar(1.0, -2.0 * kPi * hz / rate);
}

// The first-order section y = b0 x + b1 x1 + p y1, and the biquad in direct form, evaluated on the unit circle.
Complex firstOrderResponse(const kwxBodeFilter& f, double hz, double rate)
{
    const Complex z1 = zInverse(hz, rate);
    return (f.m_foB0 + f.m_foB1 * z1) / (1.0 - f.m_foPole * z1);
}

Complex biquadResponse(const kwxBodeFilter& f, double hz, double rate)
{
    const Complex z1 = zInverse(hz, rate);
    return (f.m_b0 + f.m_b1 * z1 + f.m_b2 * z1 * z1) / (1.0 + f.m_a1 * z1 + f.m_a2 * z1 * z1);
}

std::vector<double> impulse(int n)
{
    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    x[0] = 1.0;
    return x;
}

struct Run {
    std::vector<double> frequencies, levels;
};

// Probes and runs held by the test, their views handed to the analysis.
struct BodeRig {
    std::vector<std::vector<double>> probes;
    std::vector<Run> runs;
    kwxBodeAnalysisInput input;
    BodePresenterSettings settings;
    kwxBodeFilter filters[kwxBodeFilterSlots] = {{GENFILTER_PEAKING, 44100.0}, {GENFILTER_PEAKING, 44100.0},
                                                 {GENFILTER_PEAKING, 44100.0}};
    kwxAlignedBuffer curves[BODE_CURVE_COUNT];
    kwxBodeAnalysisResult result;

    BodeRig()
    {
        input.length = kN;
        input.sampleRate = kRate;
        input.update.reference = 0;
        input.update.probe1 = 0;
    }

    bool run()
    {
        input.probes.clear();
        for (const std::vector<double>& p : probes)
            input.probes.push_back({p.data(), static_cast<std::int32_t>(p.size())});
        input.runs.clear();
        for (const Run& r : runs)
            input.runs.push_back({r.frequencies.data(), r.levels.data(), static_cast<std::int32_t>(r.levels.size())});
        input.slot2Type = static_cast<int>(settings.filterType[1]);
        kwxDesignBodeFilters(settings, input.sampleRate, filters);
        return kwxRunBodeAnalysis(input, filters, curves, result);
    }

    double at(int curve, int bin) const { return curves[curve][bin]; }
};

TEST(BodeAnalysis, LevelAndPhaseOfKnownTransferFunctions)
{
    BodeRig rig;
    rig.probes.push_back(impulse(kN));
    // The impulse response of the one-pole low pass (1 - p) / (1 - p z^-1).
    const double p = std::exp(-2.0 * kPi * 1000.0 / kRate);
    std::vector<double> lowPass(kN);
    for (int n = 0; n < kN; ++n)
        lowPass[n] = (1.0 - p) * std::pow(p, n);
    rig.probes.push_back(lowPass);

    struct Case {
        int probe1;
        const char* what;
    };
    for (const Case& c : {Case{0, "the reference itself"}, Case{1, "one-pole low pass"}}) {
        SCOPED_TRACE(c.what);
        rig.input.update.probe1 = c.probe1;
        ASSERT_TRUE(rig.run());
        ASSERT_EQ(rig.result.bins, kN / 2);
        for (int hz : {100, 1000, 5000, 10000}) {
            const Complex h = c.probe1 == 0 ? Complex(1.0) : (1.0 - p) / (1.0 - p * zInverse(hz, kRate));
            EXPECT_NEAR(rig.at(BODE_CURVE_MAGNITUDE, hz), dbOf(h), 0.01) << hz << " Hz";
            EXPECT_NEAR(rig.at(BODE_CURVE_PHASE, hz), std::arg(h), 0.001) << hz << " Hz";
        }
    }
    // (The closed form reads -2.987 dB at 1 kHz, the one-pole's corner.)

    // A reference with a zero at bin 0 (impulse minus impulse at n = 2): its modulus is replaced there.
    std::vector<double> differentiated = impulse(kN);
    differentiated[2] = -1.0;
    rig.probes = {differentiated, impulse(kN)};
    rig.input.update.reference = 0;
    rig.input.update.probe1 = 1;
    ASSERT_TRUE(rig.run());
    EXPECT_NEAR(rig.at(BODE_CURVE_MAGNITUDE, 0), 8.656 * std::log(1e8), 0.01);
}

TEST(BodeAnalysis, SmoothingAveragesAWindowGrowingWithTheBin)
{
    const int bins = kN / 2;
    std::vector<double> ramp(bins), smoothed(bins);
    for (int k = 0; k < bins; ++k)
        ramp[k] = k;
    kwxBodeSmooth(ramp.data(), smoothed.data(), bins);
    // Bin 0: bins 0-4; bin 100: 75-124; the last bin: 13102-16383 (the window's top lies outside).
    EXPECT_DOUBLE_EQ(smoothed[0], 2.0);
    EXPECT_DOUBLE_EQ(smoothed[100], 99.5);
    EXPECT_DOUBLE_EQ(smoothed[bins - 1], 14742.5);

    // Silence inside a window is averaged in as it stands, never read as a NaN.
    ramp[50] = -3.4028235e38;
    kwxBodeSmooth(ramp.data(), smoothed.data(), bins);
    EXPECT_LT(smoothed[50], -1e36);
    EXPECT_DOUBLE_EQ(smoothed[100], 99.5);
}

// Every bin of curves of many lengths (the windows clipped at one end, at both, or at neither) against the
// window's mean summed directly in the test.
TEST(BodeAnalysis, SmoothingEqualsTheDirectWindowMeanAtEveryBin)
{
    for (const int bins : {1, 2, 7, 10, 11, 21, 22, 27, 100, 1001, kN / 2}) {
        SCOPED_TRACE(bins);
        std::vector<double> curve(static_cast<std::size_t>(bins)), smoothed(curve.size());
        for (int k = 0; k < bins; ++k)
            curve[k] = 40.0 * std::sin(0.37 * k) - 0.01 * k;
        kwxBodeSmooth(curve.data(), smoothed.data(), bins);
        for (int k = 0; k < bins; ++k) {
            const int w = k / 5 + 5;
            const int first = std::max(0, k - w), last = std::min(bins - 1, k + w - 1);
            double sum = 0.0;
            for (int i = first; i <= last; ++i)
                sum += curve[i];
            ASSERT_NEAR(smoothed[k], sum / (last - first + 1), 1e-9) << "bin " << k;
        }
    }
}

TEST(BodeAnalysis, PhaseDifferenceStepsByPiOnlyOnLargeJumps)
{
    // A at 1.4 rad, B at -1.4 rad: 2.8 from 0 is one step of pi down.
    EXPECT_NEAR(kwxBodePhaseDifference(std::tan(1.4f), 1.0f, std::tan(-1.4f), 1.0f, 0.0f), 2.8 - 3.1415925, 1e-5);
    // B at -0.6 rad: a jump of 2.0 keeps its value.
    EXPECT_NEAR(kwxBodePhaseDifference(std::tan(1.4f), 1.0f, std::tan(-0.6f), 1.0f, 0.0f), 2.0, 1e-5);
    // A real part of 0 reads as a quarter turn of the imaginary part's sign.
    EXPECT_FLOAT_EQ(kwxBodePhaseAngle(1.0f, 0.0f), 1.5707963f);
    EXPECT_FLOAT_EQ(kwxBodePhaseAngle(-1.0f, 0.0f), -1.5707963f);
}

// A probe 4 samples ahead of the reference has the phase +2 pi 4 k / N at bin k, rising through every wrap of
// the angles; 4 samples behind, the same falling. Unwrapped both ways, the curve follows the line to bin 8000.
TEST(BodeAnalysis, PhaseOfAFourSampleShiftIsUnwrappedRisingAndFalling)
{
    std::vector<double> late = std::vector<double>(kN, 0.0);
    late[4] = 1.0;
    struct Case {
        const char* what;
        double sign;
        bool referenceLate;
    };
    for (const Case& c : {Case{"the reference 4 samples late: the phase rises", 1.0, true},
                          Case{"the reference 4 samples early: the phase falls", -1.0, false}}) {
        SCOPED_TRACE(c.what);
        BodeRig rig;
        rig.probes = {impulse(kN), late};
        rig.input.update.reference = c.referenceLate ? 1 : 0;
        rig.input.update.probe1 = c.referenceLate ? 0 : 1;
        ASSERT_TRUE(rig.run());
        for (int k : {1000, 3000, 4096, 5000, 8000}) {
            const double expected = c.sign * 2.0 * kPi * 4.0 * k / kN;
            EXPECT_NEAR(rig.at(BODE_CURVE_PHASE, k), expected, 2e-3) << "bin " << k << ": the phase is not unwrapped";
        }
        for (int k : {100, 8000})
            EXPECT_NEAR(rig.at(BODE_CURVE_MAGNITUDE, k), 0.0, 1e-6) << "bin " << k;
    }
}

TEST(BodeAnalysis, RunOverlayAndTheTwoErrorModes)
{
    BodeRig rig;
    rig.probes.push_back(impulse(kN));
    rig.runs.push_back({{1000.0, 20000.0}, {-6.0, 0.0}});
    rig.input.update.probe2 = 0;

    // The weighted mean of an error of 6 dB up to 1 kHz and 0 above, over 30 Hz .. 12 kHz.
    double weights = 0.0, weighted = 0.0;
    for (int hz = 30; hz <= 12000; ++hz) {
        const double w = std::exp(-hz / 6000.0);
        weights += w;
        weighted += (hz <= 1000 ? 6.0 : 0.0) * w;
    }
    const double mean = weighted / weights; // about 1.0376 dB

    struct Case {
        int mode;
        double sign, minY, maxY;
    };
    for (const Case& c : {Case{1, 1.0, -1.5, 6.5}, Case{2, -1.0, -6.5, 1.5}}) {
        SCOPED_TRACE(c.mode);
        rig.input.update.mode = c.mode;
        ASSERT_TRUE(rig.run());
        for (int k : {0, 500, 1000})
            EXPECT_EQ(rig.at(BODE_CURVE_PROBE2, k), -6.0) << k;
        for (int k : {1001, 12000, 16383})
            EXPECT_EQ(rig.at(BODE_CURVE_PROBE2, k), 0.0) << k;
        EXPECT_NEAR(rig.at(BODE_CURVE_ERROR, 1000), 6.0 * c.sign, 1e-9);
        EXPECT_NEAR(rig.at(BODE_CURVE_ERROR, 1001), 0.0, 1e-9);
        EXPECT_NEAR(rig.result.meanError, mean * c.sign, 1e-9);
        EXPECT_NEAR(rig.at(BODE_CURVE_MEAN, 7), mean * c.sign, 1e-9);
        EXPECT_EQ(rig.at(BODE_CURVE_ZERO, 7), 0.0);
        EXPECT_FLOAT_EQ(rig.result.axes[0].minY, static_cast<float>(c.minY));
        EXPECT_FLOAT_EQ(rig.result.axes[0].maxY, static_cast<float>(c.maxY));
        EXPECT_EQ(rig.result.slots[0].curve, BODE_CURVE_ERROR);
        EXPECT_EQ(rig.result.slots[1].curve, BODE_CURVE_ZERO);
        EXPECT_EQ(rig.result.slots[2].curve, BODE_CURVE_MEAN);
        EXPECT_EQ(rig.result.slots[2].red, 100);
    }

    // Mode 0 shows the level, the phase on its own axis and the run; a run outside the list hides slot 2.
    rig.input.update.mode = 0;
    ASSERT_TRUE(rig.run());
    EXPECT_EQ(rig.result.slots[0].curve, BODE_CURVE_MAGNITUDE);
    EXPECT_EQ(rig.result.slots[1].scale, 1);
    EXPECT_EQ(rig.result.slots[2].curve, BODE_CURVE_PROBE2);
    EXPECT_FLOAT_EQ(rig.result.axes[0].minY, -1.0f); // a flat 0 dB curve
    EXPECT_FLOAT_EQ(rig.result.axes[0].maxX, kRate * 0.5f);
    rig.input.update.probe2 = 3;
    ASSERT_TRUE(rig.run());
    EXPECT_EQ(rig.result.slots[2].action, BODE_SLOT_HIDE);
}

// The run curve at every bin against the rule applied bin by bin in the test: the level of the first point in
// stored order whose frequency reaches the bin's, 0 where none does. Sorted and unsorted runs, repeated and NaN
// frequencies, a point at infinity, runs ending below the first bins or between bins.
TEST(BodeAnalysis, RunCurveTakesTheFirstPointReachingEachBin)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<::Run> runs = {
        {{10.0, 100.0, 1000.0, 5000.5, 9000.0}, {-1.0, -2.0, -3.0, -4.0, -5.0}},
        {{3000.0, 200.0, 4000.0, 4000.0, 100.0, 12000.25}, {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}},
        {{0.5, 0.75, 0.9}, {7.0, 8.0, 9.0}},
        {{700.0, nan, 9000.0}, {1.0, 2.0, 3.0}},
        {{50.0, inf, 100.0}, {-9.0, -8.0, -7.0}},
        {{0.0}, {3.5}},
    };
    for (std::size_t r = 0; r < runs.size(); ++r) {
        SCOPED_TRACE(r);
        BodeRig rig;
        rig.probes.push_back(impulse(kN));
        rig.runs = {runs[r]};
        rig.input.update.probe2 = 0;
        ASSERT_TRUE(rig.run());
        const ::Run& run = runs[r];
        for (int k = 0; k < kN / 2; ++k) {
            double expected = 0.0;
            for (std::size_t i = 0; i < run.frequencies.size(); ++i)
                if (run.frequencies[i] >= k) {
                    expected = run.levels[i];
                    break;
                }
            ASSERT_EQ(rig.at(BODE_CURVE_PROBE2, k), expected) << "bin " << k;
        }
    }
}

TEST(BodeAnalysis, FilterResponsesMatchTheirCoefficients)
{
    BodeRig rig;
    rig.probes.push_back(impulse(kN));
    rig.input.update.mode = 2;
    rig.settings.filterType[0] = BODE_FILTER_LOWPASS;
    rig.settings.filterFrequency[0] = 1000.0f;
    rig.settings.filterType[1] = BODE_FILTER_EQ;
    rig.settings.filterFrequency[1] = 250.0f;
    rig.settings.coarseDb[1] = 6.5f;
    rig.settings.filterQ = 0.7f;
    ASSERT_TRUE(rig.run());
    for (int hz : {100, 250, 1000, 5000}) {
        EXPECT_NEAR(rig.at(BODE_CURVE_FILTER1, hz), dbOf(firstOrderResponse(rig.filters[0], hz, kRate)), 0.01) << hz;
        EXPECT_NEAR(rig.at(BODE_CURVE_FILTER2, hz), dbOf(biquadResponse(rig.filters[1], hz, kRate)), 0.01) << hz;
        EXPECT_NEAR(rig.at(BODE_CURVE_FILTER3, hz), 0.0, 0.01) << hz;
    }
    EXPECT_NEAR(rig.at(BODE_CURVE_FILTER2, 250), 6.5, 0.05); // the bell's own gain at its centre
    for (int j = 0; j < kwxBodeFilterSlots; ++j) {
        EXPECT_EQ(rig.result.slots[3 + j].action, BODE_SLOT_SHOW);
        EXPECT_EQ(rig.result.slots[3 + j].curve, BODE_CURVE_FILTER1 + j);
    }

    // Applied to probe 1 instead, filter 1 is no curve of its own: the level is its response.
    rig.input.update.integrate[0] = true;
    ASSERT_TRUE(rig.run());
    EXPECT_EQ(rig.result.slots[3].action, BODE_SLOT_HIDE);
    for (int hz : {100, 250, 1000, 5000})
        EXPECT_NEAR(rig.at(BODE_CURVE_MAGNITUDE, hz), dbOf(firstOrderResponse(rig.filters[0], hz, kRate)), 0.01)
            << hz;

    // Back in mode 0 the graph keeps the filter slots.
    rig.input.update.mode = 0;
    ASSERT_TRUE(rig.run());
    for (int j = 0; j < kwxBodeFilterSlots; ++j)
        EXPECT_EQ(rig.result.slots[3 + j].action, BODE_SLOT_KEEP);
}

// Each slot's curve against its own impulse response stepped sample by sample in the test, transformed and
// read as 8.656 ln |Y| (the impulse's modulus is 1), at every bin; and the slot's state afterwards against the
// stepped copy's. Slots that decay below the filters' flush within the transform, ring through all of it, or
// pass the impulse unchanged, and a transform of 4 points.
TEST(BodeAnalysis, FilterCurvesAndStatesEqualSteppingTheImpulse)
{
    struct Slot {
        int type;
        float hz, db;
    };
    struct Case {
        const char* what;
        int length;
        Slot slots[kwxBodeFilterSlots];
        float q;
    };
    const Case cases[] = {
        {"low pass, bell, high shelf",
         kN,
         {{BODE_FILTER_LOWPASS, 1000, 0}, {BODE_FILTER_EQ, 250, 6.5f}, {BODE_FILTER_HIGHSHELF_M, 3000, 4}},
         0.7f},
        {"high pass, ringing low pass, none",
         kN,
         {{BODE_FILTER_HIGHPASS, 15000, 0}, {BODE_FILTER_LOWPASS_2ND, 60, 0}, {BODE_FILTER_NONE, 1000, 0}},
         12.0f},
        {"low shelf, quickly decaying bell, low pass",
         kN,
         {{BODE_FILTER_LOWSHELF_M, 100, -6}, {BODE_FILTER_EQ, 12000, -9}, {BODE_FILTER_LOWPASS, 14000, 0}},
         0.3f},
        {"four points",
         4,
         {{BODE_FILTER_LOWPASS, 1000, 0}, {BODE_FILTER_EQ, 250, 6.5f}, {BODE_FILTER_HIGHPASS, 300, 0}},
         0.7f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BodeRig rig;
        rig.probes.push_back(impulse(c.length));
        rig.input.length = c.length;
        rig.input.update.mode = 2;
        for (int j = 0; j < kwxBodeFilterSlots; ++j) {
            rig.settings.filterType[j] = static_cast<float>(c.slots[j].type);
            rig.settings.filterFrequency[j] = c.slots[j].hz;
            rig.settings.coarseDb[j] = c.slots[j].db;
        }
        rig.settings.filterQ = c.q;
        ASSERT_TRUE(rig.run());

        kwxBodeFilter stepped[kwxBodeFilterSlots];
        kwxDesignBodeFilters(rig.settings, kRate, stepped);
        FFTReal<double> fft(c.length);
        std::vector<double> y(static_cast<std::size_t>(c.length)), spectrum(y.size());
        const int bins = c.length / 2;
        for (int j = 0; j < kwxBodeFilterSlots; ++j) {
            SCOPED_TRACE(j);
            const bool biquad = j == 1 && c.slots[1].type >= BODE_FILTER_EQ;
            for (int n = 0; n < c.length; ++n) {
                const double x = n == 0 ? 1.0 : 0.0;
                y[n] = biquad ? stepped[j].processBiquad(x, 0) : stepped[j].processFirstOrder(x, 0);
            }
            fft.do_fft(spectrum.data(), y.data());
            for (int k = 0; k < bins; ++k) {
                const double im = k > 0 ? spectrum[bins + k] : 0.0;
                const double modulus = std::hypot(spectrum[k], im);
                const double expected = modulus > 0.0 ? 8.656 * std::log(modulus) : KWX_SILENCE_DB;
                ASSERT_NEAR(rig.at(BODE_CURVE_FILTER1 + j, k), expected, 1e-6) << "bin " << k;
            }
            EXPECT_EQ(rig.filters[j].m_y1[0], stepped[j].m_y1[0]);
            EXPECT_EQ(rig.filters[j].m_y2[0], stepped[j].m_y2[0]);
            EXPECT_EQ(rig.filters[j].m_x1[0], stepped[j].m_x1[0]);
            EXPECT_EQ(rig.filters[j].m_x2[0], stepped[j].m_x2[0]);
        }
    }
}

TEST(BodeAnalysis, RefusedRequestsLeaveTheCurvesAlone)
{
    struct Case {
        const char* what;
        int probes, probeLength, length, reference, probe1;
    };
    const Case cases[] = {
        {"empty list", 0, kN, kN, 0, 0},           {"no selection", 3, kN, kN, -1, 0},
        {"selection outside", 3, kN, kN, 0, 5},     {"probes of 1000 samples", 3, 1000, kN, 0, 1},
        {"length not a power of two", 3, 1000, 1000, 0, 1}, {"length below 4", 3, 2, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BodeRig rig;
        for (int i = 0; i < c.probes; ++i)
            rig.probes.push_back(impulse(c.probeLength));
        rig.input.length = c.length;
        rig.input.update.reference = c.reference;
        rig.input.update.probe1 = c.probe1;
        for (kwxAlignedBuffer& curve : rig.curves) {
            curve.allocate(3);
            curve[1] = 7.0;
        }
        EXPECT_FALSE(rig.run());
        for (const kwxAlignedBuffer& curve : rig.curves) {
            EXPECT_EQ(curve.size(), 3);
            EXPECT_EQ(curve[1], 7.0);
        }
    }
}

TEST(BodeAnalysis, TinyTransformsAndSilentBinsGiveFiniteRanges)
{
    // N = 4 at 96 kHz: bins at 0 and 24 kHz, none in the mean's band.
    BodeRig tiny;
    tiny.probes.push_back(impulse(4));
    tiny.input.length = 4;
    tiny.input.sampleRate = 96000.0f;
    tiny.input.update.mode = 2;
    ASSERT_TRUE(tiny.run());
    EXPECT_EQ(tiny.result.meanError, 0.0);
    for (int c = 0; c < BODE_CURVE_COUNT; ++c)
        for (int k = 0; k < 2; ++k)
            EXPECT_FALSE(std::isnan(tiny.at(c, k))) << c << " " << k;

    // Probe 1 with an exact zero at bin 0: that bin reads silence, the range comes from the other bins.
    BodeRig rig;
    std::vector<double> twoZeros = impulse(kN);
    twoZeros[2] = -1.0;
    rig.probes = {impulse(kN), twoZeros};
    rig.input.update.probe1 = 1;
    ASSERT_TRUE(rig.run());
    EXPECT_EQ(rig.at(BODE_CURVE_MAGNITUDE, 0), -3.4028235e38f);
    // |1 - e^(-2 i w)| peaks at 2: 6.0 dB.
    const double top = 8.656 * std::log(2.0);
    const auto& axis = rig.result.axes[0];
    EXPECT_TRUE(std::isfinite(axis.minY) && std::isfinite(axis.maxY));
    EXPECT_GT(axis.minY, -1000.0f);
    EXPECT_GT(axis.maxY, top);

    // Probe 1 an impulse and its echo half a transform later: every odd bin, inside the drawn band too, is an
    // exact zero and reads silence; the range is the even bins' flat 6 dB, one unit each side.
    BodeRig comb;
    std::vector<double> echo = impulse(kN);
    echo[kN / 2] = 1.0;
    comb.probes = {impulse(kN), echo};
    comb.input.update.probe1 = 1;
    ASSERT_TRUE(comb.run());
    EXPECT_EQ(comb.at(BODE_CURVE_MAGNITUDE, 1001), -3.4028235e38f);
    EXPECT_NEAR(comb.at(BODE_CURVE_MAGNITUDE, 1000), top, 0.01);
    EXPECT_NEAR(comb.result.axes[0].minY, top - 1.0, 0.01);
    EXPECT_NEAR(comb.result.axes[0].maxY, top + 1.0, 0.01);
}

// The presenter keeps its scratch and curves from one update to the next. Over a sequence of requests (modes,
// smoothing, an applied slot, another length, a refusal between) every curve and every part of the result is,
// bit for bit, that of an update made with fresh buffers; a curve the request does not fill reads 0.
TEST(BodeAnalysis, KeptBuffersGiveTheBitsOfAFreshUpdate)
{
    auto probesOf = [](int n) {
        std::vector<std::vector<double>> probes(2, std::vector<double>(static_cast<std::size_t>(n)));
        unsigned state = 12345;
        double y = 0.0;
        for (int i = 0; i < n; ++i) {
            state = state * 1664525u + 1013904223u;
            const double noise = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
            probes[0][static_cast<std::size_t>(i)] = noise;
            y = 0.6 * y + 0.4 * std::tanh(2.0 * noise);
            probes[1][static_cast<std::size_t>(i)] = y;
        }
        return probes;
    };
    std::vector<double> runHz, runDb;
    for (int i = 0; i < 2000; ++i) {
        runHz.push_back(10.0 * std::pow(2000.0, i / 1999.0));
        runDb.push_back(-3.0 * i / 2000.0);
    }
    struct Request {
        const char* what;
        int length, mode, probe2;
        bool smooth, integrate2;
    };
    const Request requests[] = {
        {"filter design, smoothed", kN, 2, 0, true, false},
        {"filter design, slot 2 applied", kN, 2, 0, false, true},
        {"probe 1 with no run", kN, 0, -1, false, false},
        {"another length, error mode", 1024, 1, 0, true, false},
        {"a refusal: no run of that index, probe 1 outside the list", kN, 0, 0, false, false},
        {"back to the first request", kN, 2, 0, true, false},
    };
    BodePresenterSettings settings;
    settings.filterType[0] = BODE_FILTER_LOWPASS;
    settings.filterFrequency[0] = 1000.0f;
    settings.filterType[1] = BODE_FILTER_EQ;
    settings.filterFrequency[1] = 250.0f;
    settings.coarseDb[1] = 6.5f;
    settings.filterType[2] = BODE_FILTER_HIGHSHELF_M;
    kwxBodeFilter keptFilters[kwxBodeFilterSlots] = {{GENFILTER_PEAKING, 44100.0}, {GENFILTER_PEAKING, 44100.0},
                                                     {GENFILTER_PEAKING, 44100.0}};
    kwxBodeFilter freshFilters[kwxBodeFilterSlots] = {{GENFILTER_PEAKING, 44100.0}, {GENFILTER_PEAKING, 44100.0},
                                                      {GENFILTER_PEAKING, 44100.0}};
    kwxAlignedBuffer keptCurves[BODE_CURVE_COUNT];
    kwxBodeAnalysisScratch scratch;
    for (const Request& r : requests) {
        SCOPED_TRACE(r.what);
        const std::vector<std::vector<double>> probes = probesOf(r.length);
        kwxBodeAnalysisInput input;
        for (const std::vector<double>& p : probes)
            input.probes.push_back({p.data(), static_cast<std::int32_t>(p.size())});
        input.runs.push_back({runHz.data(), runDb.data(), 2000});
        input.length = r.length;
        input.sampleRate = 44100.0f;
        input.update = {0, 1, r.probe2, r.smooth, r.mode, {false, r.integrate2, false}};
        input.slot2Type = BODE_FILTER_EQ;
        const bool refused = r.probe2 == 0 && r.mode == 0 && !r.smooth;
        if (refused)
            input.update.probe1 = 5;
        kwxDesignBodeFilters(settings, input.sampleRate, keptFilters);
        kwxDesignBodeFilters(settings, input.sampleRate, freshFilters);
        kwxAlignedBuffer freshCurves[BODE_CURVE_COUNT];
        kwxBodeAnalysisResult kept, fresh;
        const bool keptDone = kwxRunBodeAnalysis(input, keptFilters, keptCurves, kept, scratch);
        ASSERT_EQ(keptDone, kwxRunBodeAnalysis(input, freshFilters, freshCurves, fresh));
        ASSERT_EQ(keptDone, !refused);
        if (refused)
            continue;
        const int bins = r.length / 2;
        ASSERT_EQ(kept.bins, bins);
        EXPECT_EQ(kept.meanError, fresh.meanError);
        for (int a = 0; a < 2; ++a) {
            EXPECT_EQ(kept.axes[a].minY, fresh.axes[a].minY);
            EXPECT_EQ(kept.axes[a].maxY, fresh.axes[a].maxY);
        }
        for (int slot = 0; slot < kwxBodeGraphSlots; ++slot) {
            EXPECT_EQ(kept.slots[slot].action, fresh.slots[slot].action);
            EXPECT_EQ(kept.slots[slot].curve, fresh.slots[slot].curve);
        }
        for (int c = 0; c < BODE_CURVE_COUNT; ++c) {
            ASSERT_EQ(keptCurves[c].size(), bins) << c;
            for (int k = 0; k < bins; ++k)
                ASSERT_EQ(keptCurves[c][k], freshCurves[c][k]) << "curve " << c << ", bin " << k;
        }
        // What the request leaves unfilled reads 0 in the kept curves too.
        if (r.mode != 2) {
            EXPECT_EQ(keptCurves[BODE_CURVE_FILTER1][bins / 2], 0.0);
        }
        if (r.integrate2) {
            EXPECT_EQ(keptCurves[BODE_CURVE_FILTER2][bins / 2], 0.0);
        }
        if (r.mode == 0) {
            EXPECT_EQ(keptCurves[BODE_CURVE_ERROR][bins / 2], 0.0);
        }
        if (r.probe2 < 0) {
            EXPECT_EQ(keptCurves[BODE_CURVE_PROBE2][bins / 2], 0.0);
        }
    }
}

} // namespace
