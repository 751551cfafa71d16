// Output transformer: the bypass as a written-out 20 Hz high pass, the saturation level from both encodings
// with their log lines, the table, the leak per second, small-signal gain, the volt-second limit of the core
// (the level that costs 1 dB doubles with the frequency), supply influence, repairs of hostile records, and a
// push-pull stage with its sagging supply driving the transformer.
#include "kwxModeling/kwxcTransformer.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxModeling/kwxcPowerSupply.h"
#include "kwxModeling/kwxcTube3.h"
#include "kwxTestEngines.h"
#include "kwxTestSignals.h"
#include "kwxTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

using namespace kwxtest;

namespace {

// Checks the output transformer by its numbers: a test fills a parameter record with defaults,
// changes a field or two, calls prepare and then compares getters or the samples from
// processSample with values worked out in the test. The typed tests run for each sample type and
// size in Engines through one fixture, which also keeps a log session open so that repairs can be
// counted as log lines. Prepare has to come before processing, since it sets the level, the table
// and the decay and clears the flux. The last test chains supply, tube stage and transformer
// sample by sample.
constexpr double kFs = 44100.0;

template <typename P>
struct TransformerTest : public ::testing::Test {
    using T = typename P::T;
    static constexpr int N = P::N;
    using Transformer = kwxcTransformer<T, P::N>;

    // Matching 5 stands behind most expected numbers below: the integer encoding gives 3000 per
    // step, so 5 yields a saturation level of 15000 and 4 yields 12000.
    static TransformerParameters defaults(int matching = 5)
    {
        TransformerParameters p;
        Transformer::loadDefaults(matching, &p);
        return p;
    }
    void SetUp() override
    {
        m_log = m_dir.file("Session.htm");
        kwxLogStartSession("transformer", m_log);
    }
    // Ends the session before the fixture is destroyed, because m_dir, which holds the log file,
    // goes with it.
    void TearDown() override { kwxLogStopSession(); }
    // Callers take this count before and after a prepare and compare the difference, so lines from
    // earlier rows do not disturb the result.
    int logCount(const char* text)
    {
        // The session is stopped before its file is read and started again at the same path, so
        // that the next prepare can log. A caller must not expect a session to run without a break
        // across this call.
        kwxLogStopSession();
        const int count = kwxCountOccurrences(kwxReadFileText(m_log), text);
        kwxLogStartSession("transformer", m_log);
        return count;
    }

    kwxTempDir m_dir;
    std::string m_log;
};
TYPED_TEST_SUITE(TransformerTest, Engines);

TYPED_TEST(TransformerTest, MatchingZeroIsAPlainTwentyHertzHighPass)
{
    using T = typename TestFixture::T;
    TransformerParameters p = TestFixture::defaults(0);
    p.matchingCoefficient = 0.5f; // ignored: matching 0 bypasses
    typename TestFixture::Transformer transformer;
    // Full supply influence is asked for and the loop passes a supply of 0.2. The reference filter
    // knows nothing of either, so a bypass that still scaled its drive would fail.
    transformer.prepare(T(kFs), &p, false, 1.0f);
    // The pole is exp(-0.00285), about 0.99716, and k about 0.99858, which makes the gain exactly
    // 1 at half the sample rate. The short 6.283 matters: a fuller 2 pi moves the pole by about
    // 8e-8, and the recursion amplifies that beyond the 1e-9 allowed in double.
    const double pole = std::exp(-6.283 * 20 / kFs), k = (1 + pole) / 2;
    double x1 = 0, y1 = 0;
    // Starts at a value that is neither zero nor plausible, so the check for 0 shows that
    // processSample writes the feedback from the first sample on.
    T feedback = T(123);
    for (int n = 0; n < 2000; ++n) {
        const double x = std::sin(0.01 * n) + 0.3 * std::sin(0.7 * n);
        const double y = k * x - k * x1 + pole * y1;
        x1 = x;
        y1 = y;
        // float: the rounding of a pole near 1 accumulates in the recursion
        EXPECT_NEAR(double(transformer.processSample(T(x), 0, T(0.2), &feedback)), y,
                    (std::is_same_v<T, float> ? 3e-5 : 1e-9))
            << n;
        EXPECT_EQ(feedback, T(0)); // no stale feedback while bypassed
    }
}

TYPED_TEST(TransformerTest, SaturationLevelFromBothEncodings)
{
    using T = typename TestFixture::T;
    // The table always spans 8 times the level, so 15000 gives an xmax of 120000. Single ended
    // raises the level 20 times, to 300000. Both positive coefficients fit 9000 * exp(6 * (c -
    // 0.5)): 0.31 gives 9000 * exp(-1.14), about 2878.4.
    struct Row {
        const char* name;
        float coefficient;
        bool singleEnded;
        double level, xmax;
        const char* message;
    } rows[] = {
        {"defaults: the old integer", -1.0f, false, 15000, 120000, "Using old matching integer"},
        {"coefficient 0 takes the integer", 0.0f, false, 15000, 120000, "Using old matching integer"},
        {"negative coefficient", -0.3f, false, 15000, 120000, "Using old matching integer"},
        {"coefficient 0.5", 0.5f, false, 9000, 72000, "Using new matching coefficient"},
        {"coefficient 0.31", 0.31f, false, 2878.4, 23027, "Using new matching coefficient"},
        {"single ended", -1.0f, true, 300000, 2400000, "Using old matching integer"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TransformerParameters p = TestFixture::defaults();
        p.matchingCoefficient = row.coefficient;
        typename TestFixture::Transformer transformer;
        const int before = this->logCount(row.message);
        transformer.prepare(T(kFs), &p, row.singleEnded, 0.0f);
        // One line per prepare, no more: the message tells which encoding was used, also where two
        // rows reach the same level.
        EXPECT_EQ(this->logCount(row.message), before + 1);
        EXPECT_NEAR(double(transformer.saturationLevel()), row.level, row.level * 2e-5);
        EXPECT_NEAR(double(transformer.table().getXmax()), row.xmax, row.xmax * 2e-5);
        EXPECT_EQ(transformer.table().getXmin(), T(0));
    }
}

TYPED_TEST(TransformerTest, TableIsTheCoreCurveAndTurnsLinearAboveItsLimit)
{
    using T = typename TestFixture::T;
    TransformerParameters p = TestFixture::defaults();
    typename TestFixture::Transformer transformer;
    transformer.prepare(T(kFs), &p, false, 0.0f);
    // Entry i stands for a flux of i * xmax / 2048. As xmax is 8 levels, the argument of the
    // arctangent is 8 * i / 2048 whatever the level, and the last entry is 15000 * atan(7.996),
    // about 21696.
    const T* t = transformer.table().lookupTable(0);
    EXPECT_NEAR(double(t[2047]), 15000 * std::atan(8.0 * 2047 / 2048), 0.05);
    EXPECT_NEAR(double(t[2047]), 21696, 1);

    // L = 300000 crosses the 190000 limit of the table at entry 188: from there on a straight line.
    transformer.prepare(T(kFs), &p, true, 0.0f);
    // Fetched again, since a pointer taken before the second prepare need not lead to the new
    // table.
    t = transformer.table().lookupTable(0);
    EXPECT_NEAR(double(t[187]), 300000 * std::atan(8.0 * 187 / 2048), 0.5);
    // The last step below the limit, about 765, is the slope that the straight part carries on
    // with.
    const double step = double(t[187]) - double(t[186]);
    // The tolerance is relative because a rounding error in step is multiplied by the distance, up
    // to 1860 times at entry 2047.
    for (int i : {188, 500, 2047})
        EXPECT_NEAR(double(t[i]), double(t[187]) + (i - 187) * step, 1e-3 * std::abs(double(t[i]))) << i;
    // Guards the choice of 188 itself: the arctangent gives about 189270 at entry 187 and about
    // 190030 at 188, so the limit lies between them.
    EXPECT_GT(300000 * std::atan(8.0 * 188 / 2048), 190000.0);
}

TYPED_TEST(TransformerTest, LeakIsTheSamePerSecondAtEveryRate)
{
    using T = typename TestFixture::T;
    // Leakage is stated per sample at 44.1 kHz. At 48 kHz a sample is shorter and must keep more:
    // 0.9997 to the power 44100 / 48000 is 0.999724. A decay of 0 marks a row without a
    // written-out value, checked by the formula alone.
    struct Row {
        double fs;
        float leakage;
        double decay;
    } rows[] = {{44100, 0.0003f, 0.9997}, {48000, 0.0003f, 0.999724}, {44100, 0.0f, 0.9997}, {96000, 0.001f, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fs);
        TransformerParameters p = TestFixture::defaults();
        p.fluxLeakage = row.leakage;
        typename TestFixture::Transformer transformer;
        transformer.prepare(T(row.fs), &p, false, 0.0f);
        // A stored leakage of 0 does not mean a lossless core; it takes the default of 0.0003.
        const float keep = 1.0f - (row.leakage == 0 ? 0.0003f : row.leakage);
        EXPECT_NEAR(double(transformer.decay()), std::pow(double(keep), 44100.0 / row.fs), 1e-7);
        if (row.decay > 0) {
            EXPECT_NEAR(double(transformer.decay()), row.decay, 1e-6);
        }
    }
}

TYPED_TEST(TransformerTest, SmallSineInThePassBand)
{
    using T = typename TestFixture::T;
    TransformerParameters p = TestFixture::defaults();
    typename TestFixture::Transformer transformer;
    transformer.prepare(T(kFs), &p, false, 0.0f);
    T feedback = 0;
    // An amplitude of 0.1 is tiny against the level of 15000, so the core stays on the straight
    // part of its curve and the result is a small-signal gain.
    const double gain = sineGain(1000.0, kFs, 0.1, 20000, 100,
                                 [&](double x) { return transformer.processSample(T(x), 0, T(1), &feedback); });
    EXPECT_NEAR(gain, 1.05, 0.015); // 1 + the direct contribution, the 12 kHz resonance adds a little
}

// A core saturates on volt-seconds: the flux of a sine is its amplitude over its frequency, so the input
// that costs 1 dB doubles when the frequency doubles.
TYPED_TEST(TransformerTest, OneDecibelCompressionDoublesWithFrequency)
{
    using T = typename TestFixture::T;
    TransformerParameters p = TestFixture::defaults();
    // A new transformer for each measurement keeps the flux and filter history of a loud trial out
    // of the next one.
    auto gainAt = [&](double f, double amplitude) {
        typename TestFixture::Transformer transformer;
        transformer.prepare(T(kFs), &p, false, 0.0f);
        T feedback = 0;
        return sineGain(f, kFs, amplitude, 44100, 20,
                        [&](double x) { return transformer.processSample(T(x), 0, T(1), &feedback); });
    };
    auto oneDecibelInput = [&](double f) {
        const double small = gainAt(f, 1.0);
        double lo = 1.0, hi = 1e6;
        // Bisection on a logarithmic scale: the first trial is sqrt(1 * 1e6) = 1000, and 40
        // halvings shrink the six decades to far below the tolerance. It relies on the gain
        // falling as the input rises, and on the 1 dB point lying between 1 and 1e6.
        for (int i = 0; i < 40; ++i) {
            const double mid = std::sqrt(lo * hi);
            (dB(gainAt(f, mid)) < dB(small) - 1.0 ? hi : lo) = mid;
        }
        return std::sqrt(lo * hi);
    };
    const double a50 = oneDecibelInput(50), a100 = oneDecibelInput(100), a200 = oneDecibelInput(200);
    this->RecordProperty("one_dB_inputs_50_100_200_Hz",
                         std::to_string(a50) + " " + std::to_string(a100) + " " + std::to_string(a200));
    EXPECT_NEAR(a100 / a50, 2.0, 0.3);
    EXPECT_NEAR(a200 / a100, 2.0, 0.3);
}

TYPED_TEST(TransformerTest, SupplyInfluenceScalesTheDrive)
{
    using T = typename TestFixture::T;
    TransformerParameters p = TestFixture::defaults();
    // The drive follows 1 - influence * (1 - supply). Influence 0.5 at supply 0.4 gives 1 - 0.5 *
    // 0.6 = 0.7; influence 0 ignores the supply, and influence 1 at supply 0 silences the output
    // exactly.
    auto gain = [&](float influence, double supply) {
        typename TestFixture::Transformer transformer;
        transformer.prepare(T(kFs), &p, false, influence);
        T feedback = 0;
        return sineGain(1000.0, kFs, 0.1, 20000, 100,
                        [&](double x) { return transformer.processSample(T(x), 1, T(supply), &feedback); });
    };
    const double full = gain(0.0f, 1.0);
    EXPECT_NEAR(gain(0.0f, 0.0), full, 1e-6);
    EXPECT_NEAR(gain(0.5f, 0.4), full * 0.7, 1e-4);
    EXPECT_EQ(gain(1.0f, 0.0), 0.0);
}

TYPED_TEST(TransformerTest, FeedbackIsTheSignalBeforeTheSecondaryLowPass)
{
    using T = typename TestFixture::T;
    TransformerParameters p = TestFixture::defaults();
    p.secondaryLowPassHz = 1000;
    typename TestFixture::Transformer transformer;
    transformer.prepare(T(kFs), &p, false, 0.0f);
    T feedback = 0;
    // At 8 kHz the secondary low pass has cut the output, not the feedback signal.
    const double out = sineGain(8000.0, kFs, 0.1, 20000, 400,
                                [&](double x) { return transformer.processSample(T(x), 0, T(1), &feedback); });
    // Measures the feedback instead of the output: the lambda drops the return value and hands
    // back what processSample wrote.
    const double fb = sineGain(8000.0, kFs, 0.1, 20000, 400, [&](double x) {
        transformer.processSample(T(x), 0, T(1), &feedback);
        return feedback;
    });
    EXPECT_NEAR(fb, 1.05, 0.01);
    // A first-order low pass at 1 kHz would leave about an eighth at 8 kHz, so this bound asks for
    // a steeper cut.
    EXPECT_LT(out, 0.05);
}

TYPED_TEST(TransformerTest, SilenceAndRepreparationClearTheFlux)
{
    using T = typename TestFixture::T;
    TransformerParameters p = TestFixture::defaults();
    typename TestFixture::Transformer transformer;
    transformer.prepare(T(kFs), &p, false, 0.0f);
    T feedback = 0, y = 0;
    for (int n = 0; n < 1000; ++n)
        transformer.processSample(T(std::sin(0.05 * n)), 0, T(1), &feedback);
    EXPECT_NE(transformer.flux(0), T(0));
    // Exact zeros are demanded. Decay by 0.9997 alone would stick at the smallest subnormals,
    // which round back to themselves, so tiny values have to be cut off. The cap of 3000000
    // samples leaves room for double, which needs about 2.4 million to fall from 1 to 1e-308.
    for (int n = 0; n < 3000000 && (transformer.flux(0) != T(0) || y != T(0)); ++n)
        y = transformer.processSample(T(0), 0, T(1), &feedback);
    EXPECT_EQ(transformer.flux(0), T(0));
    EXPECT_EQ(y, T(0));

    // Uses the other channel and another rate, so clearing only channel 0 would not do.
    for (int n = 0; n < 100; ++n)
        transformer.processSample(T(1), 1, T(1), &feedback);
    transformer.prepare(T(48000), &p, false, 0.0f);
    EXPECT_EQ(transformer.flux(1), T(0));
}

TYPED_TEST(TransformerTest, HostileRecordsAreRepaired)
{
    using T = typename TestFixture::T;
    // Level and decay are what remains after the repair. An unusable coefficient falls back to the
    // matching integer: 13.5 still gives a level that float can hold, about 6.8e37, but 8 times
    // that exceeds 3.4e38, so matching 4 decides and the level is 12000.
    struct Row {
        const char* name;
        float leakage, coefficient;
        std::int32_t matching;
        double level, decay;
        const char* message;
    } rows[] = {
        {"negative leakage", -0.01f, -1.0f, 5, 15000, 0.9997, "Flux leakage -0.01 is unusable"},
        {"leakage above 1", 1.5f, -1.0f, 5, 15000, 0.9997, "Flux leakage 1.5 is unusable"},
        {"overflowing coefficient", 0.0003f, 14.0f, 5, 15000, 0.9997, "Matching coefficient 14 is too large"},
        {"coefficient whose table span overflows", 0.0003f, 13.5f, 4, 12000, 0.9997, "is too large"},
        {"negative matching", 0.0003f, -1.0f, -7, 15000, 0.9997, "Matching -7 is unusable"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TransformerParameters p = TestFixture::defaults(row.matching);
        p.fluxLeakage = row.leakage;
        p.matchingCoefficient = row.coefficient;
        typename TestFixture::Transformer transformer;
        const int before = this->logCount(row.message);
        transformer.prepare(T(kFs), &p, false, 0.0f);
        EXPECT_EQ(this->logCount(row.message), before + 1);
        EXPECT_NEAR(double(transformer.saturationLevel()), row.level, 1e-3);
        EXPECT_NEAR(double(transformer.decay()), row.decay, 1e-6);
        T feedback = 0;
        for (int n = 0; n < 20000; ++n) {
            // A loud sine near 70 Hz, because flux grows as the frequency falls and the repaired
            // core should be loaded, not just idle.
            const T y = transformer.processSample(T(300 * std::sin(0.01 * n)), 0, T(1), &feedback);
            ASSERT_TRUE(std::isfinite(double(y)) && std::isfinite(double(feedback))) << n;
        }
    }
}

// A stored direct contribution is held to the editor's range, so that a hostile share cannot carry the
// primary signal, and with it the feedback loop, to infinity; a share inside the range is used as stored.
TYPED_TEST(TransformerTest, DirectContributionIsHeldToTheEditorsRange)
{
    using T = typename TestFixture::T;
    constexpr const char* kMessage = "Direct contribution";
    // Zero is raised to the lower end here, unlike a leakage of 0, which takes its default. NaN
    // must land on 0.25, an outcome that depends on how the range comparison is written, since
    // every ordered comparison with NaN is false.
    const struct {
        float stored, used;
        bool logged;
    } rows[] = {{0.05f, 0.05f, false}, {0.001f, 0.001f, false}, {0.25f, 0.25f, false}, {1e30f, 0.25f, true},
                {-1e30f, 0.001f, true}, {0.0f, 0.001f, true}, {std::numeric_limits<float>::quiet_NaN(), 0.25f, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored);
        TransformerParameters p = TestFixture::defaults();
        p.directContribution = row.stored;
        typename TestFixture::Transformer transformer;
        const int before = this->logCount(kMessage);
        transformer.prepare(T(kFs), &p, false, 0.0f);
        EXPECT_EQ(this->logCount(kMessage), before + (row.logged ? 1 : 0));
        EXPECT_EQ(transformer.directContribution(), T(row.used));
    }
}

// A NaN sample (a broken upstream stage) poisons the filters' history; the next prepare clears the flux as
// always and must not leave that history behind: the small-sine gain is back at 1.05.
TYPED_TEST(TransformerTest, PrepareRecoversFromANonFiniteHistory)
{
    using T = typename TestFixture::T;
    // Const on purpose for the reader: prepare accepts such a record, so its repairs stay inside
    // the transformer and the caller's values remain as stored.
    const TransformerParameters p = TestFixture::defaults();
    typename TestFixture::Transformer transformer;
    transformer.prepare(T(kFs), &p, false, 0.0f);
    T feedback = 0;
    for (int channel : {0, 1})
        transformer.processSample(T(std::numeric_limits<float>::quiet_NaN()), channel, T(1), &feedback);
    // Proves that the poison lasts: a clean zero still comes out as NaN. Without this the recovery
    // below could pass with nothing to recover from.
    EXPECT_TRUE(std::isnan(double(transformer.processSample(T(0), 0, T(1), &feedback))));
    transformer.prepare(T(kFs), &p, false, 0.0f);
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        const double gain = sineGain(1000.0, kFs, 0.1, 20000, 100, [&](double x) {
            return transformer.processSample(T(x), channel, T(1), &feedback);
        });
        EXPECT_NEAR(gain, 1.05, 0.015);
    }
}

TEST(TransformerRecord, DefaultsImageAndShortRecord)
{
    TransformerParameters p;
    kwxcTransformer<float, 0>::loadDefaults(5, &p);
    std::uint8_t bytes[TransformerParameters::STORED_SIZE] = {};
    kwxByteWriter writer(bytes, sizeof bytes);
    ASSERT_TRUE(p.writeTo(writer));
    // The stored layout, byte for byte. A changed default, field order or field width fails here,
    // and would also misread records already saved.
    const std::uint8_t expected[24] = {5, 0, 0, 0, 0x00, 0x00, 0x20, 0x41, 0x00, 0x80, 0x3B, 0x46,
                                       0xCD, 0xCC, 0x4C, 0x3D, 0x00, 0x00, 0x80, 0xBF, 0x52, 0x49, 0x9D, 0x39};
    EXPECT_EQ(std::memcmp(bytes, expected, 24), 0);

    kwxTempDir dir;
    const std::string log = dir.file("Session.htm");
    kwxLogStartSession("transformer", log);
    TransformerParameters back;
    // Offers 20 of the 24 bytes. The read reports failure, yet the record must still hold matching
    // 5 and leakage 0.0003, so that a caller can go on with it.
    kwxByteReader reader(bytes, 20);
    EXPECT_FALSE(back.readFrom(reader));
    kwxLogStopSession();
    EXPECT_EQ(back.matching, 5);
    EXPECT_EQ(back.fluxLeakage, 0.0003f);
    EXPECT_NE(kwxReadFileText(log).find("Transformer record is short (20 of 24 bytes)"), std::string::npos);

    EXPECT_STREQ(getTransformerMatchingName(0.1f), "Dropout");
    EXPECT_STREQ(getTransformerMatchingName(0.5f), "Matched");
    EXPECT_STREQ(getTransformerMatchingName(0.85f), "Transparent");
}

// A designed push-pull EL84 stage drains its supply and feeds the transformer: a 100 Hz burst makes the
// supply dip, it recovers after the burst, and everything stays finite.
TYPED_TEST(TransformerTest, PushPullStageWithSaggingSupply)
{
    using T = typename TestFixture::T;
    constexpr int N = TestFixture::N;
    kwxcPowerSupply<T, N> supply;
    PowerSupplyParameters sp;
    kwxcPowerSupply<T, N>::loadDefaults(POWERSUPPLY_TUBE_SAGGING, &sp);
    supply.prepare(T(kFs), &sp);

    TubeParameters tp;
    loadTubeTypeDefaults(8, &tp);
    ASSERT_EQ(tp.configuration, TUBE_PUSH_PULL);
    // Order matters: the supply has to be prepared before its direct factor is read, and the ratio
    // has to be in the record before setParameters designs the stage from it.
    tp.sagSupplyRatio = float(supply.getDirectFactor());
    kwxcTube3<T, N> stage;
    stage.setParameters(float(kFs), &tp);

    TransformerParameters xp = TestFixture::defaults();
    typename TestFixture::Transformer transformer;
    // With the supply's influence passed in, a sag acts twice: on the tube stage through its level
    // argument and on the transformer's drive.
    transformer.prepare(T(kFs), &xp, false, float(supply.getInfluence()));

    auto run = [&](int samples, double amplitude, double& minLevel) {
        T feedback = 0;
        for (int n = 0; n < samples; ++n) {
            // The level is read before this sample's drain and recharge, so the load a sample
            // causes is felt by the next sample at the earliest. The same level feeds both stage
            // and transformer.
            const T level = supply.getTap(0, 0);
            supply.getTap(1, 0);
            supply.getTap(2, 0);
            supply.getTap(3, 0);
            minLevel = std::min(minLevel, double(level));
            const T x = T(amplitude * std::sin(2 * std::numbers::pi * 100 * n / kFs));
            const T y = stage.processPushPull(x, -x, level, 0);
            const T out = transformer.processSample(y, 0, level, &feedback);
            ASSERT_TRUE(std::isfinite(double(y)) && std::isfinite(double(out)) && std::isfinite(double(feedback)));
            supply.drain(T(0.25) * y, 0);
            supply.recharge(0);
        }
    };
    double ignored = 1;
    run(44100, 0.0, ignored); // charge up
    const double charged = double(supply.getTap(0, 0));
    EXPECT_GT(charged, 0.99);
    // Starts at 1 because run only ever lowers it; the lowest tap level of the burst remains.
    double dip = 1;
    run(22050, 20.0, dip); // half a second of a loud burst
    EXPECT_LT(dip, charged - 0.01);
    double after = 1;
    run(88200, 0.0, after);
    // After two seconds of silence the supply must be within 0.005 of its charged level, half the
    // smallest dip accepted above, so a supply that stayed down would fail.
    EXPECT_GT(double(supply.getTap(0, 0)), charged - 0.005);
    this->RecordProperty("supply_dip", std::to_string(dip));
}

} // namespace
