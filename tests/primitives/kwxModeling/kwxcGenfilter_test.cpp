// The filter block: unity and silent set-ups, design clamps, measured magnitude of every biquad type against
// the cookbook's closed forms, the first-order companions, the complement gain, the denormal flush and the
// stored-record set-up, in both precisions.
#include "kwxcGenfilter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

template <typename T, int N>
struct Precision {
    using Sample = T;
    using Filter = kwxcGenfilter<T, N>;
    // Tolerance of a measured magnitude: float rounding in the recursion, or double rounding.
    static constexpr double kTolerance = sizeof(T) == 4 ? 1e-5 : 1e-9;
};

template <typename P>
class GenfilterTest : public ::testing::Test {};
using Precisions = ::testing::Types<Precision<float, 0>, Precision<double, 1>>;
TYPED_TEST_SUITE(GenfilterTest, Precisions);

// The design's angular factor: 6.283 in single precision, not 2 pi.
constexpr double kAngular = 6.283f;
constexpr double kFs = 44100.0;
// The decibel factor in single precision, widened.
constexpr double kDbFactor = 8.656f;
// The one-pole low pass: c0 = G (1 - p) / 1.12 and c1 = 0.12 c0, both constants in single precision, so its
// DC gain is G (1 + 0.12) / 1.12 (one part in 1.5e8 below G) and its gain at Nyquist G (1 - p)(1 - 0.12) /
// (1.12 (1 + p)).
constexpr double kZero = 0.12f, kZeroSum = 1.12f;
double onePoleDC(double G)
{
    return G * (1 + kZero) / kZeroSum;
}
double onePoleNyquist(double G, double p)
{
    return G * (1 - p) * (1 - kZero) / (kZeroSum * (1 + p));
}

double designW(double f, double fs = kFs)
{
    return kAngular * f / fs;
}

// Magnitude of the biquad at w (radians per sample), measured by running cos(wn) on channel 0 and sin(wn) on
// channel 1: after the transient, y0 + j y1 = H(e^jw) e^jwn, so its modulus is |H| at any one sample.
template <typename Filter>
double measureBiquad(Filter filter, double w, int samples = 16384)
{
    using T = decltype(filter.m_b0);
    filter.reset();
    double y0 = 0, y1 = 0;
    for (int n = 0; n < samples; ++n) {
        y0 = filter.processBiquad(static_cast<T>(std::cos(w * n)), 0);
        y1 = filter.processBiquad(static_cast<T>(std::sin(w * n)), 1);
    }
    return std::hypot(y0, y1);
}

// The same for the first-order section, or for the complement form.
template <typename Filter>
double measureFirstOrder(Filter filter, double w, bool complement = false, int samples = 65536)
{
    using T = decltype(filter.m_b0);
    filter.reset();
    double y0 = 0, y1 = 0;
    for (int n = 0; n < samples; ++n) {
        const T c = static_cast<T>(std::cos(w * n)), s = static_cast<T>(std::sin(w * n));
        y0 = complement ? filter.processComplement(c, 0) : filter.processFirstOrder(c, 0);
        y1 = complement ? filter.processComplement(s, 1) : filter.processFirstOrder(s, 1);
    }
    return std::hypot(y0, y1);
}

// The bit pattern of a sample (widening a float to double is exact).
template <typename T>
std::uint64_t bits(T x)
{
    return std::bit_cast<std::uint64_t>(static_cast<double>(x));
}

// A Q or slope as the single-precision record holds it.
double stored(double q)
{
    return static_cast<float>(q);
}

void expectClose(double measured, double expected, double tolerance)
{
    EXPECT_NEAR(measured, expected, tolerance * std::max(1.0, std::fabs(expected)));
}

TYPED_TEST(GenfilterTest, DefaultAndNeutralSectionsPassRandomInputBitExactly)
{
    using T = typename TypeParam::Sample;
    using Filter = typename TypeParam::Filter;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<T> input(4096);
    for (T& x : input)
        x = static_cast<T>(uniform(random) * std::pow(10.0, 3 * uniform(random)));

    Filter neutral(GENFILTER_PEAKING, 48000);
    neutral.setupNeutral(false);
    struct Row {
        const char* name;
        Filter filter;
    };
    Row table[] = {{"default (0 dB peaking at 600 Hz)", Filter()}, {"setupNeutral(false)", neutral}};
    for (Row& row : table) {
        SCOPED_TRACE(row.name);
        Filter biquad = row.filter, firstOrder = row.filter;
        int mismatches = 0;
        for (T x : input) {
            mismatches += bits(biquad.processBiquad(x, 0)) != bits(x);
            mismatches += bits(firstOrder.processFirstOrder(x, 1)) != bits(x);
        }
        EXPECT_EQ(mismatches, 0);
    }
    EXPECT_EQ(neutral.m_sampleRate, T(44100));
}

TYPED_TEST(GenfilterTest, MutedNeutralSectionOutputsSilence)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Filter filter;
    filter.setupNeutral(true);
    for (T x : {T(1), T(-0.5), T(1000), T(3e-3)}) {
        EXPECT_EQ(filter.processBiquad(x, 0), T(0));
        EXPECT_EQ(filter.processFirstOrder(x, 1), T(0));
    }
}

TYPED_TEST(GenfilterTest, DesignClampsFrequencyQAndSlope)
{
    using T = typename TypeParam::Sample;
    using Filter = typename TypeParam::Filter;

    Filter capped(GENFILTER_LOWPASS, T(44100));
    capped.setFrequency(T(30000));
    EXPECT_NEAR(capped.m_frequency, 21609.0, 1e-3); // 0.49 x 44100
    Filter lowPass;
    lowPass.setupLP(T(44100), T(30000), T(0.7));
    EXPECT_NEAR(lowPass.m_frequency, 21609.0, 1e-3);

    Filter eq;
    eq.setupEQ(T(44100), T(1000), T(6), T(0.01));
    EXPECT_EQ(eq.m_q, T(0.05f));

    Filter shelf;
    shelf.setupLS(T(44100), T(300), T(6), T(0.2));
    EXPECT_EQ(shelf.m_slope, T(0.5f));
    EXPECT_EQ(shelf.m_q, T(0.2)); // Q keeps its stored value
    shelf.setupHS(T(44100), T(300), T(6), T(4));
    EXPECT_EQ(shelf.m_slope, T(1.9f));

    // A band gain outside +-1000 dB counts as 0 dB: the section passes at the output gain.
    Filter huge;
    huge.setupEQ(T(44100), T(1000), T(2000), T(1));
    huge.setGain(T(0.5));
    expectClose(measureBiquad(huge, designW(1000)), 0.5, TypeParam::kTolerance);
    expectClose(measureBiquad(huge, designW(100)), 0.5, TypeParam::kTolerance);

    // Type 4 keeps a Q of 5; type 10 designs with 1.9 (the magnitude at the corner is Q).
    Filter lp, lpGain;
    lp.setupLP(T(44100), T(1000), T(5));
    lpGain.setupLPGain(T(44100), T(1000), T(0), T(5));
    expectClose(measureBiquad(lp, designW(1000)), 5.0, TypeParam::kTolerance);
    expectClose(measureBiquad(lpGain, designW(1000)), 1.9f, TypeParam::kTolerance);
    EXPECT_EQ(lpGain.m_q, T(5));
}

TYPED_TEST(GenfilterTest, SettersDesignOnlyOnAChange)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Filter filter;
    filter.setupLS(T(44100), T(200), T(6), T(1));
    filter.m_slope = T(1.5); // differs from m_q, which stays 1
    const T b0 = filter.m_b0;
    filter.setQ(T(1)); // equal to m_q: nothing happens, even though the slope differs
    EXPECT_EQ(filter.m_slope, T(1.5));
    EXPECT_EQ(filter.m_b0, b0);
    filter.setQ(T(0.7));
    EXPECT_EQ(filter.m_slope, T(0.7));
    EXPECT_NE(filter.m_b0, b0);

    filter.setGainDB(T(6));
    EXPECT_NEAR(filter.m_gain, 2.00003, 1e-5);
    EXPECT_NEAR(filter.m_foB0 + filter.m_foB1, 2.00003 * std::exp(6 / kDbFactor) * (1 - filter.m_foPole),
                1e-5);

    // A design never touches the sample state.
    filter.processBiquad(T(0.25), 0);
    filter.setFrequency(T(400));
    EXPECT_EQ(filter.m_x1[0], T(0.25));
    EXPECT_NE(filter.m_y1[0], T(0));
}

// One row per type and probe: the cookbook's closed-form magnitude at DC, at the design frequency (where the
// analog prototype is evaluated at s = j) and at Nyquist, with A = 10^(g/40) and the output gain G.
struct MagnitudeRow {
    const char* name;
    int type;
    double f, gainDB, q, outputGain;
    double dc, centre, nyquist; // expected magnitudes
};

std::vector<MagnitudeRow> magnitudeTable()
{
    const double A = std::pow(10.0, 9.0 / 40.0); // +9 dB band gain
    const double Ac = std::pow(10.0, -12.0 / 40.0);
    return {
        {"peaking +9 dB", GENFILTER_PEAKING, 1000, 9, 2, 1, 1, A * A, 1},
        {"peaking -12 dB, G 0.5", GENFILTER_PEAKING, 2500, -12, 0.7, 0.5, 0.5, 0.5 * Ac * Ac, 0.5},
        {"low shelf +9 dB", GENFILTER_LOWSHELF, 1000, 9, 1, 1, A * A, A, 1},
        {"low shelf -12 dB, G 0.5", GENFILTER_LOWSHELF, 1500, -12, 0.6, 0.5, 0.5 * Ac * Ac, 0.5 * Ac, 0.5},
        {"high shelf +9 dB", GENFILTER_HIGHSHELF, 1000, 9, 1, 1, 1, A, A * A},
        {"high shelf -12 dB", GENFILTER_HIGHSHELF, 3000, -12, 1.8, 1, 1, Ac, Ac * Ac},
        {"low shelf (m) +9 dB", GENFILTER_LOWSHELF_M, 1000, 9, 1, 1, A * A, A, 1},
        {"high shelf (m) +9 dB", GENFILTER_HIGHSHELF_M, 1000, 9, 1, 1, 1, A, A * A},
        {"low pass Q 0.707", GENFILTER_LOWPASS, 1000, 0, 0.707, 1, 1, stored(0.707), 0},
        {"low pass Q 3, G 0.5", GENFILTER_LOWPASS, 4000, 0, 3, 0.5, 0.5, 1.5, 0},
        {"high pass Q 0.707", GENFILTER_HIGHPASS, 1000, 0, 0.707, 1, 0, stored(0.707), 1},
        {"high pass Q 2", GENFILTER_HIGHPASS, 2000, 0, 2, 1, 0, 2, 1},
        {"notch", GENFILTER_NOTCH, 1000, 0, 1, 1, 1, 0, 1},
        {"band pass 0 dB peak", GENFILTER_BANDPASS, 1000, 0, 1.5, 1, 0, 1, 0},
        {"low pass with gain, Q 0.8", GENFILTER_LOWPASS_GAIN, 1000, 6, 0.8, 1, 1, stored(0.8), 0},
        {"high pass with gain, Q 1.2", GENFILTER_HIGHPASS_GAIN, 1000, -6, 1.2, 1, 0, stored(1.2), 1},
    };
}

TYPED_TEST(GenfilterTest, BiquadMagnitudeMatchesTheCookbookAtDCCentreAndNyquist)
{
    using T = typename TypeParam::Sample;
    for (const MagnitudeRow& row : magnitudeTable()) {
        SCOPED_TRACE(row.name);
        GenfilterParameters record;
        record.frequencyHz = static_cast<float>(row.f);
        record.bandGainDB = static_cast<float>(row.gainDB);
        record.q = static_cast<float>(row.q);
        record.outputGainDB = static_cast<float>(kDbFactor * std::log(row.outputGain));
        record.type = row.type;
        typename TypeParam::Filter filter;
        filter.setupFromParameters(record);
        filter.setGain(static_cast<T>(row.outputGain)); // exactly the row's G
        expectClose(measureBiquad(filter, 0.0), row.dc, TypeParam::kTolerance);
        expectClose(measureBiquad(filter, designW(row.f)), row.centre, TypeParam::kTolerance);
        expectClose(measureBiquad(filter, std::numbers::pi), row.nyquist, TypeParam::kTolerance);
    }
}

// Away from DC, the design frequency and Nyquist the peaking and shelf magnitudes depend on Q and on the slope S.
// The cookbook sections are bilinear transforms of analog prototypes prewarped at w0, so at a probe w the
// magnitude is that of the prototype at s = j tan(w/2) / tan(w0/2).
struct PrototypeRow {
    const char* name;
    int type;
    double gainDB, qOrSlope; // as given to the set-up
    double designQ;          // the Q or slope the design uses: a limit (single precision), or 0 for the value given
    double probeRatio;       // probe w / w0
};

double prototypeMagnitude(const PrototypeRow& row, double w0, double w)
{
    using C = std::complex<double>;
    const double A = std::pow(10.0, row.gainDB / 40.0);
    const C s(0.0, std::tan(w / 2) / std::tan(w0 / 2));
    if (row.type == GENFILTER_PEAKING) {
        const double Q = row.designQ;
        return std::abs((s * s + s * (A / Q) + 1.0) / (s * s + s / (A * Q) + 1.0));
    }
    const double S = row.designQ;
    const double k = std::sqrt(A) * std::sqrt((A + 1 / A) * (1 / S - 1) + 2); // sqrt(A) / Q of the shelf
    if (row.type == GENFILTER_LOWSHELF)
        return std::abs(A * (s * s + k * s + A) / (A * s * s + k * s + 1.0));
    return std::abs(A * (A * s * s + k * s + 1.0) / (s * s + k * s + A));
}

TYPED_TEST(GenfilterTest, OffCentreMagnitudeFollowsTheAnalogPrototype)
{
    using T = typename TypeParam::Sample;
    const PrototypeRow table[] = {
        {"peaking +9 dB, Q 2, above", GENFILTER_PEAKING, 9, 2, 0, 1.3},
        {"peaking -12 dB, Q 0.7, below", GENFILTER_PEAKING, -12, 0.7, 0, 0.5},
        {"peaking Q 0.01 designs with the floor 0.05", GENFILTER_PEAKING, 6, 0.01, stored(0.05), 3},
        {"low shelf +9 dB, S 1", GENFILTER_LOWSHELF, 9, 1, 0, 0.4},
        {"low shelf -6 dB, S 0.2 designs with 0.5", GENFILTER_LOWSHELF, -6, 0.2, 0.5, 2.2},
        {"high shelf +12 dB, S 1.7", GENFILTER_HIGHSHELF, 12, 1.7, 0, 0.7},
        {"high shelf -9 dB, S 4 designs with 1.9", GENFILTER_HIGHSHELF, -9, 4, stored(1.9), 1.6},
    };
    const double f0 = 1000, w0 = designW(f0);
    for (const PrototypeRow& row : table) {
        SCOPED_TRACE(row.name);
        typename TypeParam::Filter filter;
        if (row.type == GENFILTER_PEAKING)
            filter.setupEQ(T(kFs), T(f0), static_cast<T>(row.gainDB), static_cast<T>(row.qOrSlope));
        else if (row.type == GENFILTER_LOWSHELF)
            filter.setupLS(T(kFs), T(f0), static_cast<T>(row.gainDB), static_cast<T>(row.qOrSlope));
        else
            filter.setupHS(T(kFs), T(f0), static_cast<T>(row.gainDB), static_cast<T>(row.qOrSlope));
        PrototypeRow design = row;
        if (design.designQ == 0)
            design.designQ = static_cast<T>(row.qOrSlope);
        const double w = w0 * row.probeRatio;
        expectClose(measureBiquad(filter, w), prototypeMagnitude(design, w0, w), TypeParam::kTolerance);
    }
}

TYPED_TEST(GenfilterTest, ShelfCompanionsPlacePoleAndZeroAtTheCorners)
{
    using T = typename TypeParam::Sample;
    const double up = 100 * std::exp(6 / kDbFactor); // 100 x dBToGain(6)
    struct Row {
        const char* name;
        int type;
        double gainDB;
        double poleHz, zeroHz;
        double dcGain;
    };
    const double m8 = std::exp(3 / kDbFactor); // dBToGain(g/2) for g = 6
    const Row table[] = {
        {"low shelf +6 dB", GENFILTER_LOWSHELF, 6, 100, up, std::exp(6 / kDbFactor)},
        {"low shelf -6 dB", GENFILTER_LOWSHELF, -6, up, 100, std::exp(-6 / kDbFactor)},
        {"high shelf +6 dB", GENFILTER_HIGHSHELF, 6, 100, 100 / std::exp(6 / kDbFactor), 1},
        {"high shelf -6 dB", GENFILTER_HIGHSHELF, -6, 100 * std::exp(-6 / kDbFactor), 100, 1},
        {"low shelf (m) +6 dB", GENFILTER_LOWSHELF_M, 6, 100 / m8, 100 * m8, std::exp(6 / kDbFactor)},
        {"high shelf (m) +6 dB", GENFILTER_HIGHSHELF_M, 6, 100 * m8, 100 / m8, 1},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        typename TypeParam::Filter filter;
        filter.setType(row.type);
        filter.setSampleRate(T(kFs));
        filter.setFrequency(T(100));
        filter.setBandGainDB(static_cast<T>(row.gainDB));
        const double tolerance = sizeof(T) == 4 ? 2e-6 : 1e-12;
        EXPECT_NEAR(filter.m_foPole, std::exp(-designW(row.poleHz)), tolerance);
        EXPECT_NEAR(-filter.m_foB1 / filter.m_foB0, std::exp(-designW(row.zeroHz)), tolerance);
        expectClose(measureFirstOrder(filter, 0.0), row.dcGain, sizeof(T) == 4 ? 1e-4 : 1e-9);
    }
}

TYPED_TEST(GenfilterTest, LowAndHighPassCompanions)
{
    using T = typename TypeParam::Sample;
    const double tolerance = sizeof(T) == 4 ? 1e-5 : 1e-9;
    typename TypeParam::Filter lowPass, highPass;
    lowPass.setupLP(T(kFs), T(2000), T(0.7));
    lowPass.setGain(T(0.8));
    EXPECT_NEAR(lowPass.m_foB1, 0.12f * lowPass.m_foB0, tolerance * lowPass.m_foB0);
    expectClose(measureFirstOrder(lowPass, 0.0), onePoleDC(0.8), tolerance);
    // At Nyquist the one-pole low pass with its zero at -0.12 gives G (1 - p) 0.88 / (1.12 (1 + p)).
    const double p = std::exp(-designW(2000));
    expectClose(measureFirstOrder(lowPass, std::numbers::pi), onePoleNyquist(0.8, p), tolerance);

    highPass.setupHP(T(kFs), T(2000), T(0.7));
    highPass.setGain(T(0.8));
    EXPECT_EQ(highPass.m_foB1, -highPass.m_foB0);
    expectClose(measureFirstOrder(highPass, 0.0), 0.0, tolerance);
    expectClose(measureFirstOrder(highPass, std::numbers::pi), 0.8, tolerance);
}

TYPED_TEST(GenfilterTest, ComplementGainMakesAShelfFromThePass)
{
    using T = typename TypeParam::Sample;
    const double tolerance = sizeof(T) == 4 ? 1e-5 : 1e-9;
    const double K = std::exp(6 / kDbFactor);
    const double p = std::exp(-designW(100));
    const double lowPassAtDC = onePoleDC(1), lowPassAtNyquist = onePoleNyquist(1, p);

    typename TypeParam::Filter lowShelfUp;
    lowShelfUp.setupLPGain(T(kFs), T(100), T(6), T(0.7));
    EXPECT_NEAR(lowShelfUp.m_complementGain, K, tolerance * K);
    expectClose(measureFirstOrder(lowShelfUp, 0.0, true), lowPassAtDC + K * (1 - lowPassAtDC), tolerance);
    expectClose(measureFirstOrder(lowShelfUp, std::numbers::pi, true), lowPassAtNyquist + K * (1 - lowPassAtNyquist),
                tolerance);

    typename TypeParam::Filter highPassGain;
    highPassGain.setupHPGain(T(kFs), T(100), T(6), T(0.7));
    expectClose(measureFirstOrder(highPassGain, 0.0, true), K, tolerance);
    expectClose(measureFirstOrder(highPassGain, std::numbers::pi, true), 1.0, tolerance);
}

TYPED_TEST(GenfilterTest, FirstOrderOfPeakingNotchAndBandPassIsTheIdentity)
{
    using T = typename TypeParam::Sample;
    for (int type : {GENFILTER_PEAKING, GENFILTER_NOTCH, GENFILTER_BANDPASS}) {
        SCOPED_TRACE(type);
        typename TypeParam::Filter filter(type, T(48000));
        filter.setBandGainDB(T(9));
        filter.setGainDB(T(-12));
        for (T x : {T(0.3), T(-1), T(7)})
            EXPECT_EQ(filter.processFirstOrder(x, 0), x);
    }
}

TYPED_TEST(GenfilterTest, OutputsBelowTheSmallestNormalAreFlushedInputsAreKept)
{
    using T = typename TypeParam::Sample;
    // Tiny inputs through a unity section: the output is the input, flushed; the state keeps the input.
    struct Row {
        const char* name;
        T input;
        bool flushed;
    };
    const bool isFloat = sizeof(T) == 4;
    const Row table[] = {
        {"below the smallest float normal", static_cast<T>(std::ldexp(1.0, -127)), isFloat},
        {"smallest float normal", static_cast<T>(std::ldexp(1.0, -126)), false},
        {"smallest double normal", isFloat ? T(0) : static_cast<T>(std::ldexp(1.0, -1022)), true},
        {"negative, just below 2^-1021", isFloat ? T(0) : static_cast<T>(-std::ldexp(1.99, -1022)), true},
        {"2^-1021", isFloat ? T(1) : static_cast<T>(std::ldexp(1.0, -1021)), false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        typename TypeParam::Filter biquad, firstOrder;
        const T y = biquad.processBiquad(row.input, 0);
        const T f = firstOrder.processFirstOrder(row.input, 0);
        if (row.flushed) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(y)), 0u); // +0
            EXPECT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(f)), 0u);
        } else {
            EXPECT_EQ(y, row.input);
            EXPECT_EQ(f, row.input);
        }
        EXPECT_EQ(biquad.m_y1[0], y);
        EXPECT_EQ(biquad.m_x1[0], row.input);
        EXPECT_EQ(firstOrder.m_x1[0], row.input);
    }
}

TYPED_TEST(GenfilterTest, RecordSetUpSanitisesAndKeepsTheSampleRate)
{
    using T = typename TypeParam::Sample;
    using Filter = typename TypeParam::Filter;

    GenfilterParameters neutral;
    neutral.frequencyHz = 5000;
    neutral.bandGainDB = 12;
    neutral.outputGainDB = -20;
    Filter unity(GENFILTER_LOWPASS, T(96000));
    unity.setupFromParameters(neutral);
    EXPECT_EQ(unity.m_sampleRate, T(44100));
    EXPECT_EQ(unity.processBiquad(T(0.75), 0), T(0.75));
    EXPECT_EQ(unity.processFirstOrder(T(0.75), 1), T(0.75));

    GenfilterParameters hostile;
    hostile.frequencyHz = std::numeric_limits<float>::quiet_NaN();
    hostile.bandGainDB = std::numeric_limits<float>::infinity();
    hostile.q = 1e-41f;
    hostile.outputGainDB = 6;
    hostile.type = GENFILTER_PEAKING;
    Filter filter(GENFILTER_PEAKING, T(48000));
    filter.setupFromParameters(&hostile);
    EXPECT_EQ(filter.m_sampleRate, T(48000));
    EXPECT_EQ(filter.m_frequency, T(0.5));  // NaN frequency designs at 0.5 Hz
    EXPECT_EQ(filter.m_bandGainDB, T(0.5)); // infinite band gain counts as 0.5 dB
    EXPECT_EQ(filter.m_q, T(0.05f));        // denormal Q is 0, floored
    EXPECT_NEAR(filter.m_gain, 2.00003, 1e-5);
    filter.setupFromParameters(nullptr); // ignored
    EXPECT_EQ(filter.m_frequency, T(0.5));
}

// A level whose linear gain leaves the single-precision range (beyond about 768 dB) counts as 0 dB: a
// record's output gain, and the band gain of the shelf companions and the complement gain; up to that
// limit the designs are untouched, and a level far below it still silences.
TYPED_TEST(GenfilterTest, LevelsBeyondSinglePrecisionCountAsZeroDecibels)
{
    using T = typename TypeParam::Sample;
    using Filter = typename TypeParam::Filter;
    const struct {
        float storedDB;
        T gain;
    } outputs[] = {{1e30f, T(1)}, {800.0f, T(1)}, {760.0f, kwxDBToGain<T>(T(760))}, {-1e30f, T(0)}};
    for (const auto& row : outputs) {
        SCOPED_TRACE(row.storedDB);
        GenfilterParameters record;
        record.frequencyHz = 1000;
        record.q = 0.7f;
        record.outputGainDB = row.storedDB;
        record.type = GENFILTER_LOWPASS;
        Filter filter;
        filter.setupFromParameters(record);
        EXPECT_NEAR(double(filter.m_gain), double(row.gain), 1e-12 * double(row.gain));
    }

    for (int type : {GENFILTER_LOWSHELF, GENFILTER_HIGHSHELF, GENFILTER_LOWSHELF_M, GENFILTER_HIGHSHELF_M,
                     GENFILTER_LOWPASS_GAIN}) {
        SCOPED_TRACE(type);
        Filter flat, limit;
        flat.setType(type);
        flat.setBandGainDB(T(0));
        for (double dB : {800.0, -800.0, 1e30}) {
            Filter hostile = flat;
            hostile.setBandGainDB(static_cast<T>(dB));
            EXPECT_EQ(hostile.m_foPole, flat.m_foPole);
            EXPECT_EQ(hostile.m_foB0, flat.m_foB0);
            EXPECT_EQ(hostile.m_foB1, flat.m_foB1);
            EXPECT_EQ(hostile.m_complementGain, flat.m_complementGain);
        }
        limit = flat;
        limit.setBandGainDB(T(760));
        for (T v : {limit.m_foPole, limit.m_foB0, limit.m_foB1, limit.m_complementGain})
            EXPECT_TRUE(std::isfinite(double(v)));
        EXPECT_NE(limit.m_foB0 + limit.m_complementGain, flat.m_foB0 + flat.m_complementGain);
    }
}

TYPED_TEST(GenfilterTest, UnknownTypeKeepsTheBiquadAndMakesTheFirstOrderTheIdentity)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Filter filter;
    filter.setupLP(T(kFs), T(1000), T(0.7));
    const T b0 = filter.m_b0, a1 = filter.m_a1;
    filter.setType(12);
    EXPECT_EQ(filter.m_type, 12);
    EXPECT_EQ(filter.m_b0, b0);
    EXPECT_EQ(filter.m_a1, a1);
    EXPECT_EQ(filter.m_foB0, T(1));
    EXPECT_EQ(filter.m_foB1, T(0));
    EXPECT_EQ(filter.m_foPole, T(0));
}

TYPED_TEST(GenfilterTest, UnusableSampleRateDesignsNothing)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Filter filter;
    filter.setupLP(T(kFs), T(1000), T(0.7));
    const T b0 = filter.m_b0, a2 = filter.m_a2;
    for (T rate : {T(0), T(-48000), std::numeric_limits<T>::quiet_NaN()}) {
        filter.setSampleRate(rate);
        filter.setFrequency(T(2000)); // stored, not capped against the bad rate
        EXPECT_EQ(filter.m_b0, b0);
        EXPECT_EQ(filter.m_a2, a2);
        EXPECT_EQ(filter.m_frequency, T(2000));
        filter.setFrequency(T(1000));
    }
    filter.setSampleRate(T(kFs));
    EXPECT_EQ(filter.m_b0, b0); // the same settings at a valid rate give the same design
}

// A stored record may hold a frequency below 0 (the sanitiser keeps it); designed as given it puts the poles
// outside the unit circle. It designs at 0 Hz, where a low pass or band pass holds its (here zero) state.
TYPED_TEST(GenfilterTest, NegativeFrequencyDesignsAtZeroHertz)
{
    using T = typename TypeParam::Sample;
    struct Row {
        const char* name;
        int type;
        float frequencyHz;
        bool firstOrder;
    };
    const Row table[] = {
        {"low pass at -1000 Hz", GENFILTER_LOWPASS, -1000, false},
        {"band pass at -200 Hz", GENFILTER_BANDPASS, -200, false},
        {"low pass companion at -50 Hz", GENFILTER_LOWPASS, -50, true},
        {"high pass companion at -50 Hz", GENFILTER_HIGHPASS, -50, true},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        GenfilterParameters record;
        record.frequencyHz = row.frequencyHz;
        record.q = 0.7f;
        record.type = row.type;
        typename TypeParam::Filter filter;
        filter.setupFromParameters(record);
        EXPECT_EQ(filter.m_frequency, T(0));
        EXPECT_LE(std::fabs(filter.m_foPole), T(1));
        double largest = 0;
        for (int n = 0; n < 20000; ++n) {
            const T x = static_cast<T>(std::sin(0.05 * n));
            const double y = row.firstOrder ? filter.processFirstOrder(x, 1) : filter.processBiquad(x, 0);
            largest = std::isfinite(y) ? std::max(largest, std::fabs(y)) : HUGE_VAL;
        }
        EXPECT_LE(largest, 1.0);
    }
    typename TypeParam::Filter filter;
    filter.setupHP(T(kFs), T(100), T(0.7));
    filter.setFrequency(T(-3)); // a setter is treated alike
    EXPECT_EQ(filter.m_frequency, T(0));
}

// With both corners at 0 Hz the shelf companion's (1 - p) / |z - 1| is 0/0; the section is then the gain the
// shelf has above its corners: G for the low shelves, G x dBToGain(g) for the high shelves.
TYPED_TEST(GenfilterTest, ShelfCompanionAtZeroHertzIsItsHighFrequencyGain)
{
    using T = typename TypeParam::Sample;
    const double boost = std::exp(6 / kDbFactor);
    struct Row {
        const char* name;
        int type;
        double gainDB, expected;
    };
    const Row table[] = {
        {"low shelf +6 dB", GENFILTER_LOWSHELF, 6, 0.5},       {"low shelf -6 dB", GENFILTER_LOWSHELF, -6, 0.5},
        {"high shelf +6 dB", GENFILTER_HIGHSHELF, 6, 0.5 * boost}, {"low shelf (m) +6 dB", GENFILTER_LOWSHELF_M, 6, 0.5},
        {"high shelf (m) +6 dB", GENFILTER_HIGHSHELF_M, 6, 0.5 * boost},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        typename TypeParam::Filter filter(row.type, T(kFs));
        filter.setBandGainDB(static_cast<T>(row.gainDB));
        filter.setGain(T(0.5));
        filter.setFrequency(T(0));
        const double tolerance = sizeof(T) == 4 ? 1e-6 : 1e-12;
        for (T x : {T(1), T(-0.25), T(0.75)})
            EXPECT_NEAR(filter.processFirstOrder(x, 0), row.expected * x, tolerance);
    }
}

TYPED_TEST(GenfilterTest, CopyCarriesSettingsCoefficientsAndState)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Filter original;
    original.setupHS(T(kFs), T(3000), T(-4), T(0.9));
    for (int n = 0; n < 10; ++n)
        original.processBiquad(static_cast<T>(std::sin(0.3 * n)), 1);
    typename TypeParam::Filter copy = original;
    for (int n = 10; n < 50; ++n) {
        const T x = static_cast<T>(std::sin(0.3 * n));
        EXPECT_EQ(copy.processBiquad(x, 1), original.processBiquad(x, 1));
    }
}

TYPED_TEST(GenfilterTest, ChannelsKeepSeparateState)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Filter a, b;
    a.setupLP(T(kFs), T(500), T(0.7));
    b = a;
    for (int n = 0; n < 100; ++n) {
        const T x = static_cast<T>(std::cos(0.1 * n));
        a.processBiquad(T(n % 7) - T(3), 1); // unrelated signal on channel 1 of a only
        EXPECT_EQ(a.processBiquad(x, 0), b.processBiquad(x, 0));
    }
}

TEST(GenfilterRecord, IsThirtySixZeroBytesWhenNew)
{
    GenfilterParameters record;
    EXPECT_EQ(sizeof record, 36u);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (size_t i = 0; i < sizeof record; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(offsetof(GenfilterParameters, type), 16u);
    EXPECT_EQ(offsetof(GenfilterParameters, reserved), 20u);
}

} // namespace

namespace {

TEST(GenfilterRecord, ReadsAndWritesFieldByFieldLittleEndian)
{
    GenfilterParameters record;
    record.frequencyHz = 1000.0f;
    record.bandGainDB = -3.5f;
    record.q = 0.7f;
    record.outputGainDB = 2.0f;
    record.type = GENFILTER_HIGHSHELF;
    record.reserved[15] = 0xAB;
    std::uint8_t bytes[40] = {};
    kwxByteWriter writer(bytes, sizeof bytes);
    ASSERT_TRUE(writeGenfilterParameters(writer, record));
    EXPECT_EQ(writer.position(), 36u);
    const std::uint8_t head[] = {0x00, 0x00, 0x7A, 0x44}; // 1000.0f
    EXPECT_EQ(std::memcmp(bytes, head, 4), 0);
    EXPECT_EQ(bytes[16], 3);
    EXPECT_EQ(bytes[35], 0xAB);

    GenfilterParameters back;
    kwxByteReader reader(bytes, 36);
    ASSERT_TRUE(readGenfilterParameters(reader, back));
    EXPECT_EQ(std::memcmp(&back, &record, sizeof record), 0);

    // A record cut short leaves the target as it was and fails the cursor.
    GenfilterParameters untouched;
    kwxByteReader shortReader(bytes, 35);
    EXPECT_FALSE(readGenfilterParameters(shortReader, untouched));
    EXPECT_TRUE(shortReader.failed());
    EXPECT_EQ(untouched.frequencyHz, 0.0f);
    kwxByteWriter shortWriter(bytes, 20);
    EXPECT_FALSE(writeGenfilterParameters(shortWriter, record));
}

} // namespace
