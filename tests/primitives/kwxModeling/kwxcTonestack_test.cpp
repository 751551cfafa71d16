// Tonestack: the section-to-filter conversion, both combination modes, the measured response of a designed
// network against the closed-form sum of its first-order sections, the models' component choices, the
// stored record, and a sweep of every model over its controls.
#include "kwxModeling/kwxcTonestack.h"
#include "kwxTestEngines.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxModeling/kwxTonestackModels.h"
#include "kwxTestSignals.h"
#include "kwxTestSupport.h"
#include "kwxPluckedTone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

using namespace kwxtest;

namespace {

constexpr double kFs = 44100.0;
constexpr double kTwoPiNet = 6.283185; // the networks' own constant for corners
// Gains follow exp(dB / 8.656), so 6 dB is exp(0.69316), almost exactly 2, and -30 dB almost
// exactly 1/32. Expected values must use this constant: the textbook 20 / ln 10 = 8.686 would give
// slightly different gains and miss the tight tolerances below.
constexpr double kMakeUpLaw = 8.656;   // dB law of the system

double gainOfDB(double dB)
{
    return std::exp(dB / kMakeUpLaw);
}

// Corner of a resistor and capacitor in Hz, worked in double: 1 MOhm with 22 nF gives 1 /
// (6.283185 * 0.022) = 7.2343 Hz. Neither argument may be 0, so callers ask for a corner after
// they know that the section has that filter.
double rcCorner(double r, double c)
{
    return 1.0 / (kTwoPiNet * r * c);
}

// Control positions are on the knob scale of 0 to 10, not fractions. Fields not set here keep the
// record's own defaults.
TonestackParameters record(std::int32_t model, float bass, float mid, float treble)
{
    TonestackParameters p;
    p.fBass = bass;
    p.fMid = mid;
    p.fTreble = treble;
    p.iModel = model;
    return p;
}

template <typename P>
struct TonestackTest : public ::testing::Test {
    using T = typename P::T;
    static constexpr int N = P::N;
    using Stack = kwxcTonestack<T, N>;

    // Filter memories are not cleared here, so the stack must not have run on this channel before,
    // or its old tail adds to the response. The length must cover the decay of the lowest corner:
    // at 7.2 Hz the time constant is about 970 samples.
    static std::vector<double> impulse(Stack& stack, int n = 16384, int channel = 0)
    {
        return impulseResponse(n, [&](double x) { return stack.processSample(T(x), channel); });
    }
};

TYPED_TEST_SUITE(TonestackTest, kwxtest::Engines);

// ---- Sections ------------------------------------------------------------------------------------------

TEST(TonestackSection, CornersBecomeUnitResistorsAndCapacitors)
{
    // A corner shows as a capacitor above 0; a capacitor of 0 marks a filter that the section does
    // not have. The last row gives 0.5 and -1, and both must leave their capacitor at 0.
    struct Row {
        const char* name;
        float hp, lp;
        bool hasHighPass, hasLowPass;
    } rows[] = {
        {"low pass only", 0, 350, false, true},
        {"high pass only", 5000, 0, true, false},
        {"both", 2300, 2300, true, true},
        {"below 1 Hz means none", 0.5f, -1, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TonestackSection s{};
        setSectionCorners(row.hp, row.lp, 0.25f, &s);
        EXPECT_EQ(s.gain, 0.25f);
        EXPECT_EQ(s.c1 > 0, row.hasHighPass);
        EXPECT_EQ(s.c2 > 0, row.hasLowPass);
        if (row.hasHighPass) {
            // The product of resistor and capacitor is checked, not the two values alone, since
            // the product alone sets the corner. The tolerance is relative because the parts are
            // stored as floats.
            EXPECT_NEAR(rcCorner(s.r1, s.c1), row.hp, row.hp * 1e-6);
        }
        if (row.hasLowPass) {
            EXPECT_NEAR(rcCorner(s.r2, s.c2), row.lp, row.lp * 1e-6);
        }
    }
}

TYPED_TEST(TonestackTest, SectionPairsCarryTheGainOnTheHighPass)
{
    using T = typename TestFixture::T;
    // The section's gain must be applied once. With both filters the high pass takes 0.5 and the
    // low pass runs at 1.0, so the pass band is scaled by 0.5 and not by 0.25. A low pass on its
    // own carries the gain itself. The 0 entries belong to inactive filters and are not used.
    struct Row {
        const char* name;
        float hp, lp;
        bool highPassActive, lowPassActive;
        double highPassGain, lowPassGain;
    } rows[] = {
        {"(0, 350, g)", 0, 350, false, true, 0, 0.5},
        {"(5000, 0, g)", 5000, 0, true, false, 0.5, 0},
        {"(2300, 2300, g)", 2300, 2300, true, true, 0.5, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TonestackSection s{};
        setSectionCorners(row.hp, row.lp, 0.5f, &s);
        TonestackFilterPair<T, TestFixture::N> pair;
        TestFixture::Stack::setupSection(pair, T(kFs), &s);
        EXPECT_EQ(pair.highPassActive, row.highPassActive);
        EXPECT_EQ(pair.lowPassActive, row.lowPassActive);
        // measured: the pair's own response against the closed form at three frequencies
        for (double f : {100.0, 2300.0, 12000.0}) {
            cplx expected = 1.0;
            if (row.lowPassActive)
                expected *= onePoleLowPass(f, kFs, row.lp, row.lowPassGain);
            if (row.highPassActive)
                expected *= onePoleHighPass(f, kFs, row.hp, row.highPassGain);
            // The same pair is measured again for the next frequency without a reset. That works
            // because the lowest corner, 350 Hz, has a time constant of about 20 samples, so
            // nothing measurable is left after 8192 samples.
            const std::vector<double> h = impulseResponse(8192, [&](double x) {
                T y = T(x);
                if (pair.lowPassActive)
                    y = pair.lowPass.processFirstOrder(y, 0);
                if (pair.highPassActive)
                    y = pair.highPass.processFirstOrder(y, 0);
                return y;
            });
            EXPECT_NEAR(dB(std::abs(dftAt(h, f, kFs))), dB(std::abs(expected)), 0.01) << f << " Hz";
        }
    }
}

TYPED_TEST(TonestackTest, EmptyAndZeroSectionsInBothModes)
{
    using T = typename TestFixture::T;
    typename TestFixture::Stack fresh;
    EXPECT_EQ(fresh.processSample(T(0.7), 0), T(0)); // parallel, no sections

    // The layout is changed step by step and designed again, so each case inherits what the
    // previous one set: the rest weight of 0.25 still applies when the section is added.
    TonestackLayout<T> layout;
    layout.parallelMode = false;
    layout.bandWeights[TONESTACK_REST_WEIGHT] = T(0.25);
    typename TestFixture::Stack split;
    split.designLayout(layout);
    // Exact equality holds because 0.25 is a power of two: the product 0.8 * 0.25 has the same
    // mantissa as 0.8, and so does the literal 0.2. The same goes for 0.5 and 0.4 below.
    EXPECT_EQ(split.processSample(T(0.8), 0), T(0.2)); // band split, no sections: w4 x

    layout.sectionCount = 1; // one all-zero section: passes its input unchanged
    layout.bandWeights[0] = T(0.5);
    split.designLayout(layout);
    // With no filter in the section its band is the whole input: 0.5 * 0.8 = 0.4, and the rest
    // becomes 0.8 - 0.8 = 0, so the rest weight of 0.25 adds nothing.
    EXPECT_EQ(split.processSample(T(0.8), 0), T(0.4)); // band = rest: w0 x, nothing remains

    layout.parallelMode = true;
    typename TestFixture::Stack parallel;
    // The section's gain field is 0 here and still the input passes at full level. The gain lives
    // in the filters' coefficients, so a section without filters has nothing that could apply it.
    parallel.designLayout(layout);
    for (T x : {T(0.3), T(-1.5), T(1e-3)})
        EXPECT_EQ(parallel.processSample(x, 1), x);
}

// ---- Measured response of a designed network --------------------------------------------------------

// A hand-built stack: a high pass, a band (high and low pass) and a low pass with their own gains and a
// +2 dB make-up, against the sum of the closed-form first-order sections.
TYPED_TEST(TonestackTest, HandBuiltStackResponseIsTheSumOfItsSections)
{
    using T = typename TestFixture::T;
    TonestackLayout<T> layout;
    layout.sectionCount = 3;
    layout.makeUpDB = T(2);
    // Members are in the order r1, c1, r2, c2, gain: the first pair makes the high pass, the
    // second the low pass. The capacitor here is solved from the wanted corner, 500 Hz at 1000
    // ohm.
    layout.sections[0] = TonestackSection{1000.0f, float(1.0 / (kTwoPiNet * 1000 * 500)), 0, 0, 0.7f};
    // Corners of the band: 20 kOhm with 100 nF gives about 79.6 Hz for the high pass, 4.7 kOhm
    // with 47 nF about 720 Hz for the low pass.
    layout.sections[1] = TonestackSection{20000.0f, 1e-7f, 4700.0f, 4.7e-8f, 1.3f};
    layout.sections[2] = TonestackSection{0, 0, 10000.0f, float(1.0 / (kTwoPiNet * 10000 * 3000)), 0.4f};
    const double g = gainOfDB(2);
    // The make-up of 2 dB, a factor of about 1.26, is multiplied into the gain of each section.
    // The terms are summed as complex values, so a wrong phase in one section shows in the
    // magnitude of the sum.
    auto expected = [&](double f) {
        return onePoleHighPass(f, kFs, 500, 0.7 * g)
               + onePoleLowPass(f, kFs, rcCorner(4700, 4.7e-8f), 1.0)
                     * onePoleHighPass(f, kFs, rcCorner(20000, 1e-7f), 1.3 * g)
               + onePoleLowPass(f, kFs, 3000, 0.4 * g);
    };
    typename TestFixture::Stack stack;
    const TonestackParameters p = record(TONESTACK_NONE, 5, 5, 5);
    // The order matters: setup designs the model's own single section for this rate, and
    // designLayout then replaces it with the three above. The other way round the hand-built
    // network would be lost.
    stack.setup(T(kFs), &p); // the rate
    stack.designLayout(layout);
    const std::vector<double> h = TestFixture::impulse(stack);
    for (int k = 0; k < 20; ++k) {
        const double f = 25.0 * std::pow(2.0, k * 0.5); // 25 Hz .. 15.5 kHz
        SCOPED_TRACE(f);
        EXPECT_NEAR(dB(std::abs(dftAt(h, f, kFs))), dB(std::abs(expected(f))), 0.01);
    }
}

// Model 0 at bass 3, mid 6, treble 7, written out from its components: a treble high pass, a bass high pass
// with the slope resistor's low pass, and a mid high pass, summed, all times the -5 dB make-up.
TYPED_TEST(TonestackTest, BritishResponseIsTheSumOfItsSections)
{
    using T = typename TestFixture::T;
    const double B = 0.3, M = 0.6, Tr = 0.7;
    const double makeUp = gainOfDB(-5);
    // Audio taper of the bass pot: 0 at position 0, 1 at full, and at 0.3 it is 1 - ln(701) /
    // ln(1001) = 0.0516.
    const double bassTaper = 1.0 - std::log(1.0 + 1000.0 * (1.0 - B)) / std::log(1001.0);
    // The mid control also works on the bass section: turning mid up takes resistance away and
    // raises the bass corner. Here 25000 - 15000 + 51565 is about 61.6 kOhm, which with 22 nF
    // gives a corner near 117.5 Hz.
    const double bassR = 25000 - 25000 * M + 1000000 * bassTaper;
    // The bass section's low pass and the mid section's high pass use the same 33 kOhm and 22 nF,
    // so both corners lie near 219 Hz. The mid gain is the divider 25000 * 0.6 / (25000 + 33000) =
    // 0.259.
    auto expected = [&](double f) {
        return onePoleHighPass(f, kFs, rcCorner(220000, 470e-12), Tr * makeUp)
               + onePoleLowPass(f, kFs, rcCorner(33000, 22e-9), 1.0)
                     * onePoleHighPass(f, kFs, rcCorner(bassR, 22e-9), makeUp)
               + onePoleHighPass(f, kFs, rcCorner(33000, 22e-9), 25000 * M / 58000 * makeUp);
    };

    typename TestFixture::Stack stack;
    const TonestackParameters p = record(TONESTACK_BRITISH, 3, 6, 7);
    stack.setup(T(kFs), &p);
    ASSERT_EQ(stack.sectionCount(), 3);
    const std::vector<double> h = TestFixture::impulse(stack);
    for (int k = 0; k < 20; ++k) {
        const double f = 30.0 * std::pow(2.0, k * 0.5); // 30 Hz .. 18.5 kHz
        SCOPED_TRACE(f);
        EXPECT_NEAR(dB(std::abs(dftAt(h, f, kFs))), dB(std::abs(expected(f))), 0.01);
    }
}

// Model 16 at full controls: band-split of four high passes, weights read from the fitted curves at 227.5.
TYPED_TEST(TonestackTest, QorrCrunchBandSplitResponse)
{
    using T = typename TestFixture::T;
    // Curve values at 227.5, between the points at 250 and 200 (weight 0.55 on 250).
    auto at = [](double v250, double v200) { return 0.55 * v250 + 0.45 * v200; };
    // The corners come out as 15950, 12775, 576.25 and 526.75 Hz, for example 0.55 * 20000 + 0.45
    // * 11000 = 15950. They fall from band to band, so the split starts with the highest band.
    const double corners[4] = {at(20000, 11000), at(17500, 7000), at(655, 480), at(610, 425)};
    // Every weight is the curve's level less its own value at 250. For the first, 0.55 * 10 - 0.45
    // * 0.5 = 5.275 dB, less 10 gives -4.725 dB, a factor of about 0.58. The fifth weight belongs
    // to what remains after the four bands.
    const double weights[5] = {gainOfDB(at(10, -0.5) - 10), gainOfDB(at(12.5, 1.36) - 12.5),
                               gainOfDB(at(1.1, -7.2) - 1.1), gainOfDB(at(-0.2, -9) + 0.2),
                               gainOfDB(at(16, 7) - 16)};
    auto expected = [&](double f) {
        // Each high pass works on what the bands before it left over, and its output is then
        // subtracted from that rest. Bands and final rest therefore add up to the input: with all
        // five weights at 1 the expected response would be exactly 1.
        cplx rest = 1.0, sum = 0.0;
        for (int i = 0; i < 4; ++i) {
            const cplx band = onePoleHighPass(f, kFs, corners[i], 1.0) * rest;
            sum += weights[i] * band;
            rest -= band;
        }
        return sum + weights[4] * rest;
    };
    typename TestFixture::Stack stack;
    const TonestackParameters p = record(TONESTACK_QORR_CRUNCH, 10, 10, 10);
    stack.setup(T(kFs), &p);
    EXPECT_FALSE(stack.parallelMode());
    // The weight is checked before the response, so an error in reading the curves can be told
    // from one in the band split itself.
    EXPECT_NEAR(stack.bandWeight(0), weights[0], 1e-5);
    const std::vector<double> h = TestFixture::impulse(stack);
    for (double f : {50.0, 200.0, 500.0, 1000.0, 3000.0, 8000.0, 15000.0}) {
        SCOPED_TRACE(f);
        EXPECT_NEAR(dB(std::abs(dftAt(h, f, kFs))), dB(std::abs(expected(f))), 0.01);
    }
}

// ---- Models ----------------------------------------------------------------------------------------------

TYPED_TEST(TonestackTest, NoTonestackIsOneSevenHertzHighPass)
{
    using T = typename TestFixture::T;
    for (float pos : {0.0f, 5.0f, 10.0f}) {
        typename TestFixture::Stack stack;
        const TonestackParameters p = record(TONESTACK_NONE, pos, pos, pos);
        stack.setup(T(kFs), &p);
        ASSERT_EQ(stack.sectionCount(), 1);
        // 1 MOhm and 22 nF: 7.2343 Hz.
        EXPECT_NEAR(rcCorner(stack.section(0).r1, stack.section(0).c1), rcCorner(1e6, 22e-9), 1e-3);
        EXPECT_EQ(stack.section(0).gain, 1.0f);
        // 3 and 7 Hz lie below the corner, where the slow decay makes up the response, so the
        // impulse runs for 65536 samples, about 67 time constants.
        const std::vector<double> h = TestFixture::impulse(stack, 65536);
        for (double f : {3.0, 7.0, 20.0, 1000.0})
            EXPECT_NEAR(dB(std::abs(dftAt(h, f, kFs))), dB(std::abs(onePoleHighPass(f, kFs, rcCorner(1e6, 22e-9), 1))),
                        0.01)
                << f;
    }
}

TYPED_TEST(TonestackTest, UnknownModelIsLoggedAndPlaysAsNoTonestack)
{
    using T = typename TestFixture::T;
    kwxTempDir dir;
    const std::string log = dir.file("Session.htm");
    kwxLogStartSession("tonestack", log);
    // Three ids that have no model, one of them negative. A new stack per id means one setup, and
    // so one log row, for each.
    for (std::int32_t id : {21, 23, -4}) {
        typename TestFixture::Stack stack;
        const TonestackParameters p = record(id, 5, 5, 5);
        stack.setup(T(kFs), &p);
        ASSERT_EQ(stack.sectionCount(), 1) << id;
        EXPECT_NEAR(rcCorner(stack.section(0).r1, stack.section(0).c1), rcCorner(1e6, 22e-9), 1e-3);
        // A control move redesigns from a control handler, which may be the host's audio thread: no log row.
        stack.parameters().fTreble = 7;
        stack.design();
        ASSERT_EQ(stack.sectionCount(), 1) << id;
    }
    kwxLogStopSession();
    // Three rows for three calls of setup. If design() logged as well, there would be six.
    EXPECT_EQ(kwxCountOccurrences(kwxReadFileText(log), "Unknown tonestack model"), 3);
}

TYPED_TEST(TonestackTest, ModelControlsAndLoads)
{
    using T = typename TestFixture::T;
    // The load is set before setup because setup is the call that designs the sections from it.
    // The default load of 0 stands for no load given.
    auto designed = [](std::int32_t model, float b, float m, float t, T load = 0) {
        auto stack = std::make_unique<typename TestFixture::Stack>();
        stack->setLoadResistance(load);
        const TonestackParameters p = record(model, b, m, t);
        stack->setup(T(kFs), &p);
        return stack;
    };
    // Compares the stored floats for exact equality, all five values per section, so two designs
    // count as the same when the controls or loads led to identical parts.
    auto sameSections = [](const auto& a, const auto& b) {
        if (a->sectionCount() != b->sectionCount())
            return false;
        for (int i = 0; i < a->sectionCount(); ++i) {
            const TonestackSection &x = a->section(i), &y = b->section(i);
            if (x.r1 != y.r1 || x.c1 != y.c1 || x.r2 != y.r2 || x.c2 != y.c2 || x.gain != y.gain)
                return false;
        }
        return true;
    };

    // Model 7 has no mid control.
    EXPECT_TRUE(sameSections(designed(7, 4, 0, 6), designed(7, 4, 10, 6)));
    EXPECT_TRUE(sameSections(designed(7, 4, 3, 6), designed(7, 4, 7, 6)));

    // Model 0 with treble and mid at 0 keeps only the bass section.
    auto british = designed(0, 6, 0, 0);
    // The sections come in the order treble, bass, mid. A control at 0 does not remove its
    // section: the count stays and the gain becomes 0, so indices keep their meaning.
    EXPECT_EQ(british->section(0).gain, 0.0f);
    EXPECT_GT(british->section(1).gain, 0.0f);
    EXPECT_EQ(british->section(2).gain, 0.0f);

    // Model 19: no load reads as 500 kOhm; 150 kOhm cuts bass and mid by 4 dB and loads the treble pot.
    EXPECT_TRUE(sameSections(designed(19, 5, 5, 5, 0), designed(19, 5, 5, 5, 500000)));
    // Dividing the two designs cancels the taper, divider and make-up they share and leaves the
    // load cut alone: -4 dB is a factor of about 0.63.
    auto loaded = designed(19, 5, 5, 5, 150000), open = designed(19, 5, 5, 5, 500000);
    EXPECT_NEAR(loaded->section(1).gain / open->section(1).gain, gainOfDB(-4), 1e-6);
    EXPECT_NEAR(loaded->section(2).gain / open->section(2).gain, gainOfDB(-4), 1e-6);
    // The load lies parallel to the 250 kOhm treble pot: 1 / (1 / 150000 + 1 / 250000) = 93750
    // ohm. The tolerance is absolute, in ohms.
    EXPECT_NEAR(loaded->section(0).r1, 1.0 / (1.0 / 150000 + 1.0 / 250000), 0.05);

    // Models 11 (load 500k) and 18 (750k) get no load cut: the mid gain is the plain divider.
    const double m18 = std::pow(0.3, 2.0 * (1.0 - 0.4)); // expTaper of 0.4 with base 0.3
    // For model 11 the divider is 10000 / 57000 = 0.175, times the -2.6 dB make-up of 0.741, about
    // 0.130. A load cut would show here as a further factor.
    EXPECT_NEAR(designed(11, 5, 4, 5)->section(2).gain, 25000 * 0.4 / (25000 * 0.4 + 47000) * gainOfDB(-2.6), 1e-6);
    EXPECT_NEAR(designed(18, 5, 4, 5)->section(2).gain, 20000 * m18 / (20000 * m18 + 100000), 1e-6);

    // Model 2: the fixed 2300 Hz section sits 30 dB down, raised by the +6 dB make-up.
    for (float pos : {0.0f, 5.0f, 10.0f})
        EXPECT_NEAR(designed(2, pos, pos, pos)->section(3).gain, gainOfDB(-30) * gainOfDB(6), 1e-7);
}

// The sections of the other model kinds, written out from each circuit's components and tapers: the Fox
// network, the potentiometer network with and without a load cut, the second network with its mid low pass,
// and two more fixed networks. Gains include the make-up.
TYPED_TEST(TonestackTest, ModelSectionsFromTheirComponents)
{
    using T = typename TestFixture::T;
    auto par = [](double a, double b) { return 1.0 / (1.0 / a + 1.0 / b); };
    // Both audio curves run from 0 at position 0 to 1 at full and differ in how far they sag: at
    // half way this one gives about 0.30, the one with 1000 about 0.10.
    auto audio5 = [](double x) { return 1.0 - std::log(1.0 + 5.0 * (1.0 - x)) / std::log(6.0); };
    auto audio1000 = [](double x) { return 1.0 - std::log(1.0 + 1000.0 * (1.0 - x)) / std::log(1001.0); };
    // Gives the base itself at half way and 1 at full, but the square of the base at 0: with base
    // 0.3 the lowest value is 0.09. Unlike the audio curves it never reaches 0.
    auto taper = [](double x, double base) { return std::pow(base, 2.0 * (1.0 - x)); };
    struct Expected {
        double r1, c1, r2, c2, gain;
    };
    // The controls are fractions from 0 to 1, as the formulas use them; they are multiplied by 10
    // when the record is made.
    struct Case {
        const char* name;
        std::int32_t model;
        double B, M, Tr;
        std::vector<Expected> sections;
    };
    std::vector<Case> cases;
    {
        // The position of mid is in none of these formulas. G is the unused part of the bass pot
        // parallel to 10 kOhm: with bass at 0.3, Bp is about 160.6 kOhm and G about 9.88 kOhm. It
        // enters the corners and the gain of the third section, so the bass control moves all of
        // these.
        const double B = 0.3, Tr = 0.7, Tp = 1e6 * audio5(Tr), Bp = 1e6 * audio5(B), G = par(1e6 - Bp, 10000);
        cases.push_back({"Fox", TONESTACK_FOX, B, 0.5, Tr,
                         {{(1e6 - Tp) + par(Tp, 600000), 47e-12, 0, 0, audio5(Tr) / 1.56},
                          {156000, 44e-9, 0, 0, 600000 / (Tp + 600000) / 16.6},
                          {G + 156000, 22e-9, par(1e6 - G, 1.0 / 8.076923e-6), 22e-9,
                           Bp / (Bp + 156000) * 600000 / (Tp + 600000 + G)}}});
    }
    {
        // The treble control pulls the bass down by up to 3 dB: at 0.9 the bass gain is b *
        // gainOfDB(-2.7) * g, about 0.146 * 0.732 * 0.707 = 0.075. The 1 MOhm load still lies
        // parallel to the 220 kOhm treble pot, although it brings no level cut.
        const double B = 0.2, M = 0.5, Tr = 0.9, b = taper(B, 0.3), g = gainOfDB(-3), D = 22000 * M;
        cases.push_back({"BluesMaker '62 (load 1 MOhm: no cut)", TONESTACK_BLUESMAKER_62, B, M, Tr,
                         {{par(1e6, 220000), 220e-12, 0, 0, Tr * g},
                          {1e6 * b, 22e-9, 56000, 22e-9, b * gainOfDB(-3 * Tr) * g},
                          {56000, 22e-9, 0, 0, D / (D + 56000) * g}}});
    }
    {
        // Here treble and mid are tapered too, and the bass loss follows the tapered treble: t is
        // 0.2 at half way, so the bass drops by 0.6 dB and not by 1.5 dB.
        const double B = 0.6, M = 0.3, Tr = 0.5, b = taper(B, 0.3), m = taper(M, 0.3), t = taper(Tr, 0.2);
        const double g = gainOfDB(-3.7), D = 10000 * m;
        cases.push_back({"Qorr (Clean), tapered mid and treble", TONESTACK_QORR_CLEAN, B, M, Tr,
                         {{par(1.5e6, 250000), 270e-12, 0, 0, t * g},
                          {250000 * b, 100e-9, 100000, 22e-9, b * gainOfDB(-3 * t) * g},
                          {100000, 22e-9, 0, 0, D / (D + 100000) * g}}});
    }
    {
        // Unlike the networks above, the mid section has a low pass as well, and its resistor is
        // the mid pot itself. D = 50000 * 0.6 / 2 = 15 kOhm with 15 nF gives about 707 Hz, so
        // turning mid up raises the gain and lowers this corner.
        const double B = 0.4, M = 0.6, Tr = 0.8, b = taper(B, 0.1), g = gainOfDB(-2.9), D = 50000 * M / 2;
        cases.push_back({"Varnok (Clean): the second network", TONESTACK_VARNOK_CLEAN, B, M, Tr,
                         {{250000, 270e-12, 0, 0, Tr * g},
                          {250000 * b, 100e-9, 68000, 47e-9 / 2, b * gainOfDB(-3 * Tr) * g},
                          {68000, 47e-9 / 2, D, 15e-9, D / (D + 68000) * g}}});
    }
    {
        // Built like the British network with other parts: mid again takes resistance from the
        // bass section, 25000 - 10000 + 100184 = about 115.2 kOhm, and 72000 is 25000 + 47000.
        const double B = 0.5, M = 0.4, Tr = 0.6, g = gainOfDB(-5);
        cases.push_back({"Flathill \"Red\"", TONESTACK_FLATHILL_RED, B, M, Tr,
                         {{220000, 680e-12, 0, 0, Tr * g},
                          {25000 - 25000 * M + 1e6 * audio1000(B), 20e-9, 47000, 20e-9, g},
                          {47000, 20e-9, 0, 0, 25000 * M / 72000 * g}}});
    }
    {
        // The bass resistor is the tapered pot alone, without a share of the mid pot. Treble goes
        // through the milder audio curve: 0.4 gives about 0.226.
        const double B = 0.7, M = 0.2, Tr = 0.4, g = gainOfDB(-2);
        cases.push_back({"Driver", TONESTACK_DRIVER, B, M, Tr,
                         {{250000, 150e-12, 0, 0, audio5(Tr) * g},
                          {250000 * audio1000(B), 100e-9, 75000, 47e-9, g},
                          {75000, 47e-9, 0, 0, 30000 * M / (75000 + 30000 * M) * g}}});
    }
    // The tolerance is relative, since the values run from picofarads to megohms. The 1e-30
    // matters where 0 is expected: there a part that is absent must be 0 in effect, as even the
    // smallest capacitor here is far larger.
    auto near = [](double actual, double expected) {
        return std::abs(actual - expected) <= 2e-5 * std::abs(expected) + 1e-30;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        typename TestFixture::Stack stack;
        const TonestackParameters p =
            record(c.model, float(10 * c.B), float(10 * c.M), float(10 * c.Tr));
        stack.setup(T(kFs), &p);
        EXPECT_TRUE(stack.parallelMode());
        // This must stop the test on a mismatch, since the loop below indexes the expected
        // sections by the stack's own count.
        ASSERT_EQ(stack.sectionCount(), int(c.sections.size()));
        for (int i = 0; i < stack.sectionCount(); ++i) {
            SCOPED_TRACE(i);
            const TonestackSection& s = stack.section(i);
            const Expected& e = c.sections[i];
            EXPECT_PRED2(near, s.r1, e.r1);
            EXPECT_PRED2(near, s.c1, e.c1);
            EXPECT_PRED2(near, s.r2, e.r2);
            EXPECT_PRED2(near, s.c2, e.c2);
            EXPECT_PRED2(near, s.gain, e.gain);
        }
    }
}

// A high-pass section whose resistance is 0 is floored at 1e-12 ohm: its corner lies far above 0.49 fs and
// the filter design holds it there, so the section passes as a high pass at 0.49 fs.
TYPED_TEST(TonestackTest, ZeroResistanceCornerIsLimited)
{
    using T = typename TestFixture::T;
    // A capacitor above 0 marks the high pass as present even though its resistor is 0. With the
    // floor of 1e-12 ohm the corner would be about 7e18 Hz; the limit at 44100 Hz is 21609 Hz.
    TonestackSection s{0.0f, 22e-9f, 0.0f, 0.0f, 0.8f};
    TonestackFilterPair<T, TestFixture::N> pair;
    TestFixture::Stack::setupSection(pair, T(kFs), &s);
    ASSERT_TRUE(pair.highPassActive);
    EXPECT_FALSE(pair.lowPassActive);
    EXPECT_NEAR(double(pair.highPass.m_frequency), double(0.49f) * kFs, 0.01);
    // 64 samples are enough: with the corner this close to half the rate the response dies away
    // within a few samples.
    const std::vector<double> h =
        impulseResponse(64, [&](double x) { return pair.highPass.processFirstOrder(T(x), 0); });
    for (double f : {1000.0, 15000.0})
        EXPECT_NEAR(dB(std::abs(dftAt(h, f, kFs))), dB(std::abs(onePoleHighPass(f, kFs, 1e30, 0.8))), 0.01) << f;
}

TYPED_TEST(TonestackTest, PositionsOutsideTheKnobRangeAreClamped)
{
    using T = typename TestFixture::T;
    for (std::int32_t model : {1, 2, 3, 7, 8}) { // the audio-taper models
        SCOPED_TRACE(model);
        typename TestFixture::Stack high, full;
        // Without the clamp the audio tapers would take the logarithm of a negative number:
        // position 14 is 1.4, and 1 + 5 * (1 - 1.4) = -1, which gives NaN. After it all three
        // controls must read as 10.
        const TonestackParameters p = record(model, 14, 13, 40), q = record(model, 10, 10, 10);
        high.setup(T(kFs), &p);
        full.setup(T(kFs), &q);
        for (int i = 0; i < high.sectionCount(); ++i) {
            EXPECT_TRUE(std::isfinite(high.section(i).gain));
            EXPECT_EQ(high.section(i).gain, full.section(i).gain);
        }
    }
}

TYPED_TEST(TonestackTest, BandWeightsSurviveAParallelDesign)
{
    using T = typename TestFixture::T;
    typename TestFixture::Stack stack;
    TonestackParameters p = record(TONESTACK_QORR_CRUNCH, 10, 10, 10);
    stack.setup(T(kFs), &p);
    // The weight is kept in the stack, not worked out on request, and a parallel design leaves it
    // as it was. Whoever reads a band weight must therefore look at parallelMode() first, as the
    // value may come from an earlier model.
    const T w0 = stack.bandWeight(0);
    stack.parameters().iModel = TONESTACK_BRITISH;
    stack.design();
    EXPECT_TRUE(stack.parallelMode());
    EXPECT_EQ(stack.bandWeight(0), w0);
}

// ---- State ---------------------------------------------------------------------------------------------

TYPED_TEST(TonestackTest, RedesignKeepsStateAndChannelsAreIndependent)
{
    using T = typename TestFixture::T;
    typename TestFixture::Stack stack, reference;
    const TonestackParameters p = record(TONESTACK_BRITISH, 5, 5, 5);
    stack.setup(T(kFs), &p);
    reference.setup(T(kFs), &p);
    for (int i = 0; i < 64; ++i)
        stack.processSample(T(std::sin(0.1 * i)), 0);
    // The last input and output of channel 0 are what carries the sound across a control move.
    // Clearing them in design() would make the output jump in the middle of a signal.
    const T x1 = stack.pair(0).highPass.m_x1[0], y1 = stack.pair(0).highPass.m_y1[0];
    stack.parameters().fTreble = 9;
    stack.design();
    EXPECT_EQ(stack.pair(0).highPass.m_x1[0], x1);
    EXPECT_EQ(stack.pair(0).highPass.m_y1[0], y1);

    // Channel 1 never ran: its impulse response equals that of a fresh tonestack.
    stack.parameters().fTreble = 5;
    stack.design();
    const std::vector<double> h1 = TestFixture::impulse(stack, 256, 1);
    const std::vector<double> ref = TestFixture::impulse(reference, 256, 1);
    // Compared bit for bit: any trace of channel 0's memories in channel 1 would change the
    // response.
    EXPECT_EQ(h1, ref);
}

TYPED_TEST(TonestackTest, SilenceDecaysToExactZero)
{
    using T = typename TestFixture::T;
    typename TestFixture::Stack stack;
    const TonestackParameters p = record(TONESTACK_NONE, 5, 5, 5);
    stack.setup(T(kFs), &p);
    stack.processSample(T(1), 0);
    T y = 1;
    // The 7.2 Hz pole is about 0.999, so a double needs some 700000 samples to fall to the
    // subnormal range; two million leave room. Reaching 0 is not a matter of waiting alone: a
    // small enough subnormal times 0.999 rounds back to itself, so without a flush to zero the
    // tail would stay there.
    for (int i = 0; i < 2000000 && y != T(0); ++i)
        y = stack.processSample(T(0), 0);
    EXPECT_EQ(y, T(0));
    EXPECT_EQ(stack.pair(0).highPass.m_y1[0], T(0));
}

// ---- Sweep over every model ---------------------------------------------------------------------------

TYPED_TEST(TonestackTest, EveryModelStaysFiniteOverItsControls)
{
    using T = typename TestFixture::T;
    // Counts levels outside -60 to 20 dB for the report. They do not fail the test; coefficients
    // that are not finite and levels that are NaN do.
    int outside = 0;
    for (int row = 0; row < getTonestackModelCount(); ++row) {
        for (float b : {0.0f, 5.0f, 10.0f})
            for (float m : {0.0f, 5.0f, 10.0f})
                for (float t : {0.0f, 5.0f, 10.0f}) {
                    typename TestFixture::Stack stack;
                    // The loop runs over rows of the model table, while the record wants the row's
                    // id; the two need not be the same number.
                    const TonestackParameters p = record(tonestackModels[row].id, b, m, t);
                    stack.setup(T(kFs), &p);
                    for (int i = 0; i < stack.sectionCount(); ++i) {
                        const auto& pair = stack.pair(i);
                        // Both filters are checked whether active or not, so an inactive one must
                        // hold finite coefficients as well.
                        for (const auto* f : {&pair.highPass, &pair.lowPass})
                            ASSERT_TRUE(std::isfinite(f->m_foB0) && std::isfinite(f->m_foB1)
                                        && std::isfinite(f->m_foPole));
                    }
                    const std::vector<double> h = TestFixture::impulse(stack, 8192);
                    for (double f : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0}) {
                        const double level = dB(std::abs(dftAt(h, f, kFs)));
                        ASSERT_FALSE(std::isnan(level));
                        if (level < -60 || level > 20) {
                            ++outside;
                            if (std::getenv("KWX_TONESTACK_REPORT"))
                                std::printf("model %d (%s) B%g M%g T%g: %.1f dB at %g Hz\n",
                                            tonestackModels[row].id, tonestackModels[row].name, b, m, t, level, f);
                        }
                    }
                }
    }
    this->RecordProperty("responses_outside_-60_20_dB", outside);
}

// The run form (memories in locals over a block) against processSample on a twin stack: every model, parallel
// and band split, at three control settings and three rates, the plucked phrase on both channels in blocks of
// changing sizes, each block's memories stored back and taken up by the next run. The same bits.
TYPED_TEST(TonestackTest, RunFormGivesTheStacksOwnBits)
{
    using T = typename TestFixture::T;
    constexpr int N = TestFixture::N;
    // These prove that the table still holds models of both kinds. Without them a change to the
    // models could leave one combination mode untested while the comparison still passes.
    bool sawParallel = false, sawBandSplit = false;
    for (int row = 0; row < getTonestackModelCount(); ++row) {
        for (float knob : {0.0f, 4.0f, 10.0f}) {
            for (double rate : {44100.0, 48000.0, 96000.0}) {
                SCOPED_TRACE(testing::Message() << tonestackModels[row].name << ", controls " << knob << ", " << rate);
                const TonestackParameters p = record(tonestackModels[row].id, knob, 10.0f - knob, knob);
                typename TestFixture::Stack run, sample;
                run.setup(T(rate), &p);
                sample.setup(T(rate), &p);
                (run.parallelMode() ? sawParallel : sawBandSplit) = true;
                const std::vector<T> x = kwxPluckedTone<T>(0.5, rate, 3000).samples();
                for (int c = 0; c < 2; ++c) {
                    std::vector<T> y = x;
                    // The block length goes 1, 4, 13, 40, 121, 110, 77 and so on: the remainder is
                    // at most 126, so the length stays within 1 to 127 and never becomes 0, which
                    // would hang the loop. The position must advance before the length changes, or
                    // samples would be skipped or run twice.
                    for (int at = 0, step = 1; at < int(x.size()); at += step, step = step * 3 % 127 + 1) {
                        // Takes over the stack's memories for this channel as they stand. Until
                        // store() the running values live in the block alone, so the stack must
                        // not process this channel in between.
                        kwxcTonestackRun<T, N> block(run, c);
                        for (int i = at; i < std::min(at + step, int(x.size())); ++i)
                            y[std::size_t(i)] = block.step(y[std::size_t(i)]);
                        // Without this the next block would start from the memories before this
                        // one, and the first sample after the seam would differ.
                        block.store(run, c);
                    }
                    // The twin runs the whole phrase sample by sample from one stack, so equality
                    // over all samples also covers the seams between blocks.
                    for (std::size_t i = 0; i < x.size(); ++i)
                        ASSERT_EQ(y[i], sample.processSample(x[i], c)) << "channel " << c << ", sample " << i;
                }
            }
        }
    }
    EXPECT_TRUE(sawParallel);
    EXPECT_TRUE(sawBandSplit);
}

// ---- Stored record ---------------------------------------------------------------------------------------

TEST(TonestackParametersRecord, ImageIsFieldByFieldLittleEndian)
{
    TonestackParameters p = record(TONESTACK_EMBERLIN_LEAD, 1.5f, 2.0f, -3.0f);
    // The last reserved word fills bytes 144 to 147, the end of the image. A value with four
    // different bytes shows both its place and its byte order: the top byte, 0xA1, must come last.
    p.uReserved[29] = 0xA1B2C3D4u;
    std::uint8_t bytes[TonestackParameters::STORED_SIZE] = {};
    kwxByteWriter writer(bytes, sizeof bytes);
    ASSERT_TRUE(p.writeTo(writer));
    EXPECT_EQ(writer.remaining(), 0u);
    // 1.5 is 0x3FC00000, stored as 00 00 C0 3F; 2.0 and -3.0 follow the same way. Bytes 12 to 15
    // hold a field left at 0, and the model number 19 starts at byte 16.
    const std::uint8_t head[20] = {0, 0, 0xC0, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0xC0, 0, 0, 0, 0, 19, 0, 0, 0};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(bytes[i], head[i]) << i;
    EXPECT_EQ(bytes[147], 0xA1);

    TonestackParameters back;
    kwxByteReader reader(bytes, sizeof bytes);
    ASSERT_TRUE(back.readFrom(reader));
    // The value is outside the knob range and comes back unchanged: the record stores what it is
    // given, and limiting positions is left to the design.
    EXPECT_EQ(back.fTreble, -3.0f);
    EXPECT_EQ(back.iModel, TONESTACK_EMBERLIN_LEAD);
    EXPECT_EQ(back.uReserved[29], 0xA1B2C3D4u);
}

TEST(TonestackParametersRecord, ShortRecordFallsBackToDefaults)
{
    kwxTempDir dir;
    const std::string log = dir.file("Session.htm");
    kwxLogStartSession("tonestack", log);
    // One byte short of the 148 that a record takes, so every field but the last word could be
    // read in full.
    std::uint8_t bytes[147] = {};
    // This is the low byte of the model number. A reader that kept the fields it had managed to
    // read would end with model 3, not with the default.
    bytes[16] = 3;
    // Starts from values that are not the defaults, so the checks below show that a failed read
    // resets the record. The compressor's record differs here: it keeps its old values when the
    // input is short.
    TonestackParameters p = record(TONESTACK_FOX, 1, 1, 1);
    kwxByteReader reader(bytes, sizeof bytes);
    EXPECT_FALSE(p.readFrom(reader));
    kwxLogStopSession();
    EXPECT_EQ(p.iModel, TONESTACK_NONE);
    EXPECT_EQ(p.fBass, 5.0f);
    EXPECT_NE(kwxReadFileText(log).find("Tonestack record is short (147 of 148 bytes)"), std::string::npos);
}

} // namespace
