// Tube stage processing, measured on signals: gain at named frequencies, harmonics of single-ended and
// push-pull stages, start-up after a design, supply crossfade, the output reference, grid-current loss,
// flushing, the long-tailed pair, and float against double.
#include "kwxModeling/kwxcTube3.h"
#include "kwxTestEngines.h"
#include "kwxAllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr double kFs = 44100;
constexpr double kPi = 3.14159265358979323846;

// Amplitude of the component at f in a window holding a whole number of its periods (DFT bin, no leakage).
double amplitudeAt(const std::vector<double>& x, double f, double fs)
{
    std::complex<double> sum = 0;
    for (size_t n = 0; n < x.size(); ++n)
        sum += x[n] * std::polar(1.0, -2 * kPi * f * double(n) / fs);
    return 2 * std::abs(sum) / double(x.size());
}

double dB(double ratio)
{
    return 20 * std::log10(ratio);
}

template <class P>
class TubeProcessTest : public ::testing::Test {
protected:
    using T = typename P::T;
    using Stage = kwxcTube3<T, P::N>;
    enum Routine { BASE_RATE, OVERSAMPLED, PUSH_PULL };

    std::unique_ptr<Stage> design(TubeParameters r, float fs = float(kFs))
    {
        auto stage = std::make_unique<Stage>();
        stage->setParameters(fs, &r);
        return stage;
    }
    static TubeParameters defaults(int type)
    {
        TubeParameters r;
        loadTubeTypeDefaults(type, &r);
        return r;
    }
    static T run(Stage& s, Routine routine, T x, T w = 1, int c = 0)
    {
        switch (routine) {
        case BASE_RATE: return s.processSample(x, w, c);
        case OVERSAMPLED: return s.processSampleOversampled(x, w, c);
        default: return s.processPushPull(x, -x, w, c);
        }
    }
    // Steady-state output of a sine: settles for `settle` samples, then records `length`.
    static std::vector<double> sineResponse(Stage& s, Routine routine, double f, double amplitude,
                                            int settle, int length, double fs = kFs)
    {
        std::vector<double> out;
        for (int n = 0; n < settle + length; ++n) {
            const T y = run(s, routine, T(amplitude * std::sin(2 * kPi * f * n / fs)));
            if (n >= settle)
                out.push_back(y);
        }
        return out;
    }
};
TYPED_TEST_SUITE(TubeProcessTest, kwxtest::Engines);

// The plate follower's small-signal gain is A = mu Rp / (Rp + rp) = 61.5 (35.8 dB) at 1 kHz; at 30 Hz the
// cathode capacitor no longer bypasses Rk and the gain falls towards Au.
TYPED_TEST(TubeProcessTest, TriodeGainAtOneKilohertzAndThirtyHertz)
{
    for (auto routine : {TestFixture::BASE_RATE, TestFixture::OVERSAMPLED}) {
        SCOPED_TRACE(routine);
        auto stage = this->design(this->defaults(1));
        // 44100 samples: whole periods of both tones; 1 mV keeps the tube in its linear region.
        const auto hi = TestFixture::sineResponse(*stage, routine, 1000, 0.001, 22050, 44100);
        const double gain1k = dB(amplitudeAt(hi, 1000, kFs) / 0.001);
        // 0.5 dB: Miller corner at 15.4 kHz, coupling at 10 Hz and the shelf's tail at 1 kHz.
        EXPECT_NEAR(gain1k, 20 * std::log10(100.0 * 100 / 162.5), 0.5);

        auto low = this->design(this->defaults(1));
        const auto lo = TestFixture::sineResponse(*low, routine, 30, 0.001, 88200, 44100);
        const double gain30 = dB(amplitudeAt(lo, 30, kFs) / 0.001);
        EXPECT_LT(gain30, gain1k - 2.0);
        EXPECT_GT(gain30, 20 * std::log10(100.0 * 100 / 263.5) - 1.0); // not below the unbypassed gain
    }
}

TYPED_TEST(TubeProcessTest, SingleEndedStageDrivenHardIsRichInSecondHarmonic)
{
    TubeParameters r = this->defaults(8);
    r.configuration = TUBE_SINGLE_ENDED;
    r.cathodeResistorKOhm = 0.15f; // self bias near -6 V
    auto stage = this->design(r);
    const auto out = TestFixture::sineResponse(*stage, TestFixture::PUSH_PULL, 441, 8, 4410, 44100);
    const double h1 = amplitudeAt(out, 441, kFs), h2 = amplitudeAt(out, 882, kFs), h3 = amplitudeAt(out, 1323, kFs);
    EXPECT_GT(h2, h3);
    EXPECT_GT(dB(h2 / h1), -20.0);
}

TYPED_TEST(TubeProcessTest, PushPullStageFedOppositeSignalsIsDominatedByOddHarmonics)
{
    auto stage = this->design(this->defaults(8));
    const auto out = TestFixture::sineResponse(*stage, TestFixture::PUSH_PULL, 441, 20, 4410, 44100);
    const double h1 = amplitudeAt(out, 441, kFs), h2 = amplitudeAt(out, 882, kFs), h3 = amplitudeAt(out, 1323, kFs);
    const double h4 = amplitudeAt(out, 1764, kFs), h5 = amplitudeAt(out, 2205, kFs);
    EXPECT_GT(dB(h3 / h1), -40.0); // driven into its limit
    EXPECT_GT(h3, 10 * h2);
    EXPECT_GT(h5, h4);
}

// After a design on silence the plate follower starts settled: no thump from its filters.
TYPED_TEST(TubeProcessTest, NoThumpAfterADesign)
{
    using T = typename TestFixture::T;
    for (auto routine : {TestFixture::BASE_RATE, TestFixture::OVERSAMPLED}) {
        for (int type : {1, 0, 5, 16}) {
            SCOPED_TRACE(testing::Message() << "routine " << routine << " type " << type);
            auto stage = this->design(this->defaults(type));
            double peak = 0;
            for (int n = 0; n < 2000; ++n)
                peak = std::max(peak, std::fabs(double(TestFixture::run(*stage, routine, T(0)))));
            EXPECT_LT(peak, 1e-4); // -80 dB of full scale
        }
    }
}

// Settings at the ends of the editor's ranges can put the bias point outside the table, where the resting point
// of the bias-shift loop is not found: the stage must then start from a cathode voltage inside the grid range
// and stay bounded, not from a runaway value.
TYPED_TEST(TubeProcessTest, BiasOutsideTheTableStartsFromABoundedCathode)
{
    struct Row {
        const char* name;
        float supplyVolts, plateLoadKOhm, cathodeResistorKOhm, biasAdjustVolts, dynamicBiasAmount;
    };
    const Row rows[] = {
        {"50 V, 20 k, Rk 0, bias +5, dynamic 1", 50, 20, 0, 5, 1},
        {"50 V, 20 k, Rk 0, bias +5, dynamic 3", 50, 20, 0, 5, 3},
        {"default circuit, bias +5, dynamic 3", 250, 100, 1, 5, 3},
    };
    for (const Row& row : rows) {
        for (auto routine : {TestFixture::BASE_RATE, TestFixture::OVERSAMPLED}) {
            SCOPED_TRACE(testing::Message() << row.name << ", routine " << routine);
            TubeParameters r = this->defaults(1);
            r.supplyVolts = row.supplyVolts;
            r.plateLoadKOhm = row.plateLoadKOhm;
            r.cathodeResistorKOhm = row.cathodeResistorKOhm;
            r.biasAdjustVolts = row.biasAdjustVolts;
            r.dynamicBiasAmount = row.dynamicBiasAmount;
            auto stage = this->design(r);
            const double span = double(stage->getGridMax() - stage->getGridMin());
            EXPECT_LE(std::fabs(double(stage->getCathodeVoltage(0))), span);
            // A 2 V, 1 kHz sine: the output stays within a few hundred volts of plate swing (bound: 1000).
            const std::vector<double> y = TestFixture::sineResponse(*stage, routine, 1000, 2, 0, 4410);
            double peak = 0;
            for (double v : y)
                peak = std::max(peak, std::isfinite(v) ? std::fabs(v) : 1e300);
            EXPECT_LT(peak, 1000);
        }
    }
}

// Tweaks at the ends of the editor's ranges can give the cathode loop a gain above 1 (a strong dynamic bias,
// a bias point near cut-off). The stage may then distort wildly, but it must stay finite: a NaN in a filter
// history would silence the chain until its next design.
TYPED_TEST(TubeProcessTest, ExtremeTweaksStayFinite)
{
    using T = typename TestFixture::T;
    struct Row {
        const char* name;
        int type;
        float supplyVolts, plateLoadKOhm, cathodeResistorKOhm, cathodeCapacitorUF, gridResistorKOhm, couplingHz;
        float dynamicBiasAmount, biasShiftHz, trebleBoost, biasAdjustVolts, headroomDB, attenuationDB;
        float clipLimit, clipSoftness;
        bool unbypassed;
    };
    const Row rows[] = {
        {"12AU7A at 500 V, bias -5 V, dynamic 1.8", 6, 500, 500, 0, 50, 232.8f, 1, 1.78f, 200, 0, -5, -16, -48, 5,
         0.16f, false},
        {"12AX7 at 50 V, unbypassed 7.9 k, dynamic 3", 1, 50, 20, 7.92f, 0.001f, 1, 689, 3, 200, 2, -1.29f, -5.8f, 0,
         5, 0, true},
        {"12AX7 at 205 V, Rk 0, bias -5 V, dynamic 2.9", 1, 205, 20, 0, 23, 1000, 750, 2.87f, 200, 0, -5, -15.3f,
         -26, 4.2f, 1, false},
    };
    for (const Row& row : rows) {
        for (auto routine : {TestFixture::BASE_RATE, TestFixture::OVERSAMPLED}) {
            SCOPED_TRACE(testing::Message() << row.name << ", routine " << routine);
            TubeParameters r = this->defaults(row.type);
            r.supplyVolts = row.supplyVolts;
            r.plateLoadKOhm = row.plateLoadKOhm;
            r.cathodeResistorKOhm = row.cathodeResistorKOhm;
            r.cathodeCapacitorUF = row.cathodeCapacitorUF;
            r.gridResistorKOhm = row.gridResistorKOhm;
            r.couplingFrequencyHz = row.couplingHz;
            r.dynamicBiasAmount = row.dynamicBiasAmount;
            r.biasShiftFrequencyHz = row.biasShiftHz;
            r.trebleBoostAmount = row.trebleBoost;
            r.biasAdjustVolts = row.biasAdjustVolts;
            r.inputHeadroomDB = row.headroomDB;
            r.attenuationDB = row.attenuationDB;
            r.clipLimit = row.clipLimit;
            r.clipSoftness = row.clipSoftness;
            setSwitch(&r.cathodeUnbypassed, row.unbypassed);
            auto stage = this->design(r);
            const T span = stage->getGridMax() - stage->getGridMin();
            int nonFinite = 0;
            for (int n = 0; n < 4410; ++n) {
                const T y = TestFixture::run(*stage, routine, T(2 * std::sin(2 * kPi * 1000 * n / kFs)));
                nonFinite += std::isfinite(y) ? 0 : 1;
            }
            EXPECT_EQ(nonFinite, 0);
            EXPECT_LE(std::fabs(stage->getCathodeVoltage(0)), span);
        }
    }
}

// Once designed, no per-sample routine allocates: they touch only the stage and its two tables.
TYPED_TEST(TubeProcessTest, PerSampleRoutinesAllocateNothing)
{
    using T = typename TestFixture::T;
    auto triode = this->design(this->defaults(1));
    auto pushPull = this->design(this->defaults(8));
    TubeParameters single = this->defaults(8);
    single.configuration = TUBE_SINGLE_ENDED;
    single.cathodeResistorKOhm = 0.15f;
    auto singleEnded = this->design(single);
    auto partner = this->design(this->defaults(1));
    triode->setupLongTailedPair(partner.get(), T(16000));
    kwxAllocationCounter counter;
    T sum = 0;
    for (int n = 0; n < 4096; ++n) {
        const T x = T(0.5 * std::sin(2 * kPi * 440 * n / kFs));
        const int c = n & 1;
        sum += triode->processSample(x, T(0.8), c);
        sum += triode->processSampleOversampled(x, T(0.8), c);
        sum += pushPull->processPushPull(x, -x, T(0.8), c);
        sum += singleEnded->processPushPull(x, 0, T(0.8), c);
        T positive = 0, negative = 0;
        triode->processLongTailedPair(x, T(0.1) * x, &positive, &negative, 1, c);
        sum += positive + negative + triode->getStageGain();
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_TRUE(std::isfinite(double(sum)));
}

// A design that cannot get the memory for its tables leaves a silent stage, never one that reads through a
// null table.
TYPED_TEST(TubeProcessTest, DesignWithoutMemoryGivesASilentStage)
{
    using T = typename TestFixture::T;
    for (int type : {1, 8}) {
        SCOPED_TRACE(type);
        auto stage = std::make_unique<typename TestFixture::Stage>();
        TubeParameters r = this->defaults(type);
        {
            kwxAllocationFailure noMemory;
            stage->setParameters(float(kFs), &r);
        }
        EXPECT_FALSE(stage->getLut().isBuilt(0));
        double peak = 0;
        for (int n = 0; n < 512; ++n) {
            const T x = T(0.5 * std::sin(2 * kPi * 1000 * n / kFs));
            for (auto routine : {TestFixture::BASE_RATE, TestFixture::OVERSAMPLED, TestFixture::PUSH_PULL}) {
                const T y = TestFixture::run(*stage, routine, x);
                peak = std::max(peak, std::isfinite(y) ? std::fabs(double(y)) : 1e300);
            }
        }
        EXPECT_EQ(peak, 0.0);
    }
}

// A NaN or infinity that reaches a stage (from the host or an upstream block) stays in its filter histories;
// the next design must clear it, or the stage stays silent through every later prepare.
TYPED_TEST(TubeProcessTest, ADesignClearsAHistoryThatIsNotFinite)
{
    using T = typename TestFixture::T;
    for (int type : {1, 8}) {
        for (auto routine : {TestFixture::BASE_RATE, TestFixture::OVERSAMPLED, TestFixture::PUSH_PULL}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " routine " << routine);
            TubeParameters r = this->defaults(type);
            auto stage = this->design(r);
            for (T bad : {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity()})
                for (int c = 0; c < 2; ++c)
                    TestFixture::run(*stage, routine, bad, 1, c);
            stage->setParameters(float(kFs), &r);
            int nonFinite = 0;
            for (int n = 0; n < 256; ++n)
                for (int c = 0; c < 2; ++c)
                    nonFinite += std::isfinite(TestFixture::run(*stage, routine, T(0.1 * std::sin(0.2 * n)), 1, c)) ? 0 : 1;
            EXPECT_EQ(nonFinite, 0);
        }
    }
}

TYPED_TEST(TubeProcessTest, FirstSampleAfterADesignSetsTheReference)
{
    using T = typename TestFixture::T;
    auto stage = this->design(this->defaults(1));
    EXPECT_FALSE(stage->isDcReferenceSet());
    EXPECT_EQ(stage->processSample(T(0.7), 1, 0), T(0)); // the output filter sees exactly 0 first
    EXPECT_TRUE(stage->isDcReferenceSet());

    // One reference for both channels: channel 1 first takes it, channel 0 keeps it.
    auto shared = this->design(this->defaults(1));
    shared->processSample(T(0.3), 1, 1);
    const T reference = shared->getDcReference();
    const T y = shared->processSample(T(0), 1, 0);
    EXPECT_EQ(shared->getDcReference(), reference);
    EXPECT_NE(y, T(0)); // channel 0's resting current differs from channel 1's first one
}

// Weight 1 reads the full-supply table only, 0 the sagged one: spoiling the other table changes nothing.
TYPED_TEST(TubeProcessTest, SupplyWeightSelectsOneTable)
{
    using T = typename TestFixture::T;
    struct Row {
        const char* name;
        T weight;
        int spoiled;
    };
    const Row rows[] = {{"weight 1 ignores table 1", 1, 1}, {"weight 0 ignores table 0", 0, 0}};
    for (auto routine : {TestFixture::BASE_RATE, TestFixture::OVERSAMPLED, TestFixture::PUSH_PULL}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << row.name << ", routine " << routine);
            const int type = routine == TestFixture::PUSH_PULL ? 8 : 1;
            auto clean = this->design(this->defaults(type));
            auto spoilt = this->design(this->defaults(type));
            T* table = spoilt->getLut().tableData(row.spoiled);
            for (int i = 0; i < 4096; ++i)
                table[i] = table[i] * T(3) + T(1);
            for (int n = 0; n < 500; ++n) {
                const T x = T(2 * std::sin(n * 0.05));
                ASSERT_EQ(TestFixture::run(*clean, routine, x, row.weight),
                          TestFixture::run(*spoilt, routine, x, row.weight)) << n;
            }
        }
    }
}

// A disabled stage is a unity path apart from the grid-current loss: its tables are the identity at a grid
// bias of 0, so the resting output is 0 and the output is the grid signal itself; above the clip grid voltage
// it loses (v - clip) x factor, growing linearly with the excess. The factor comes from the circuit:
// P / (P + rp + Rg) with P the plate load parallel to Rk (mu + 1), for the 12AX7 defaults (plate load
// 100 kOhm, Rk 1 kOhm, mu 100, rp 62.5 kOhm, Rg 68 kOhm) 0.278.
TYPED_TEST(TubeProcessTest, GridCurrentLossIsLinearAboveTheClipGridVoltage)
{
    using T = typename TestFixture::T;
    TubeParameters r = this->defaults(1);
    setSwitch(&r.disabled, true);
    auto stage = this->design(r);
    const double clip = stage->getClipGridVoltage(0);
    const double p = 1.0 / (1.0 / 100e3 + 1.0 / (1e3 * (100 + 1)));
    const double factor = p / (p + 62.5e3 + 68e3);
    EXPECT_NEAR(stage->getGridCurrentFactor(), factor, 1e-6);
    ASSERT_GT(clip, 0);
    ASSERT_LT(clip + 2, stage->getGridMax());
    for (double v : {0.0, -3.0, 0.5, clip - 0.1, clip + 0.2, clip + 0.9, clip + 1.7}) {
        SCOPED_TRACE(v);
        const double loss = v > clip ? (v - clip) * factor : 0;
        EXPECT_NEAR(-stage->processSample(T(v), 1, 0), v - loss, 1e-4);
    }
}

TYPED_TEST(TubeProcessTest, SingleTubeBranchIgnoresTheSecondInput)
{
    using T = typename TestFixture::T;
    TubeParameters r = this->defaults(8);
    r.configuration = TUBE_SINGLE_ENDED;
    r.cathodeResistorKOhm = 0.15f;
    auto a = this->design(r);
    auto b = this->design(r);
    for (int n = 0; n < 400; ++n) {
        const T x = T(5 * std::sin(n * 0.07));
        ASSERT_EQ(a->processPushPull(x, T(0), 1, 0), b->processPushPull(x, T(100 * std::cos(n * 0.3)), 1, 0)) << n;
    }
}

TYPED_TEST(TubeProcessTest, PushPullBranchLeavesTheCathodeAndNeverCancelsEqualInputsFully)
{
    using T = typename TestFixture::T;
    auto stage = this->design(this->defaults(8));
    const T cathode = stage->getCathodeVoltage(0);
    double peak = 0;
    for (int n = 0; n < 2000; ++n) {
        const T x = T(10 * std::sin(n * 0.05));
        peak = std::max(peak, std::fabs(double(stage->processPushPull(x, x, 1, 0))));
        ASSERT_EQ(stage->getCathodeVoltage(0), cathode);
    }
    // Both inputs share one upsampling history, so equal changing inputs reach the tables differently.
    EXPECT_GT(peak, 1e-3);
}

TYPED_TEST(TubeProcessTest, LinkingAPairTwiceEqualsLinkingOnce)
{
    using T = typename TestFixture::T;
    auto makePair = [&](int links) {
        auto positive = this->design(this->defaults(1));
        auto negative = this->design(this->defaults(1));
        for (int i = 0; i < links; ++i)
            positive->setupLongTailedPair(negative.get(), T(16000));
        return std::make_pair(std::move(positive), std::move(negative));
    };
    auto once = makePair(1);
    auto twice = makePair(2);
    EXPECT_EQ(once.first->getLongTailedPartner(), once.second.get());
    for (auto* stage : {once.first.get(), once.second.get()}) {
        const auto& shelf = stage->getFilter(TUBE_FILTER_CATHODE_SHELF);
        EXPECT_EQ(shelf.m_type, GENFILTER_LOWSHELF);
        EXPECT_NEAR(shelf.m_frequency, 320, 1e-4);
        EXPECT_NEAR(shelf.m_bandGainDB, -2, 1e-6);
    }
    for (int n = 0; n < 1000; ++n) {
        const T a = T(0.5 * std::sin(n * 0.03)), b = T(0.1 * std::sin(n * 0.011));
        T p1, n1, p2, n2;
        once.first->processLongTailedPair(a, b, &p1, &n1, 1, n & 1);
        twice.first->processLongTailedPair(a, b, &p2, &n2, 1, n & 1);
        ASSERT_EQ(p1, p2) << n;
        ASSERT_EQ(n1, n2) << n;
    }
}

// The pair is the two oversampled stages fed (a - 2b) 0.157 (output x 6.35) and b - a.
TYPED_TEST(TubeProcessTest, LongTailedPairDrivesBothHalves)
{
    using T = typename TestFixture::T;
    auto positive = this->design(this->defaults(1));
    auto negative = this->design(this->defaults(1));
    positive->setupLongTailedPair(negative.get(), T(16000));
    auto refPositive = this->design(this->defaults(1));
    auto refNegative = this->design(this->defaults(1));
    refPositive->setupLongTailedPair(refNegative.get(), T(16000));
    for (int n = 0; n < 500; ++n) {
        const T a = T(0.4 * std::sin(n * 0.02)), b = T(0.05 * std::cos(n * 0.013));
        T p, q;
        positive->processLongTailedPair(a, b, &p, &q, 1, 0);
        const T expectedP = refPositive->processSampleOversampled((a - b - b) * T(0.157f), 1, 0) * T(6.35f);
        const T expectedQ = refNegative->processSampleOversampled(b - a, 1, 0);
        ASSERT_EQ(p, expectedP) << n;
        ASSERT_EQ(q, expectedQ) << n;
    }
}

TYPED_TEST(TubeProcessTest, InputFlushOfTheOversampledRoutines)
{
    using T = typename TestFixture::T;
    auto stage = this->design(this->defaults(1));
    const T denormal = std::numeric_limits<T>::denorm_min() * T(8);
    stage->processSampleOversampled(denormal, 1, 0);
    const T stored = stage->getFilter(TUBE_FILTER_INPUT_CHARACTER).m_x1[0];
    if constexpr (std::is_same_v<T, float>)
        EXPECT_EQ(stored, 0.0f); // the float routine flushes its input itself
    else
        EXPECT_EQ(stored, denormal); // the double routine takes its input as it comes
}

TEST(TubeProcessFlushed, FlushesBelowTwoToTheMinus1021)
{
    TubeParameters r;
    loadTubeTypeDefaults(1, &r);
    kwxcTube3<double, 1> flushed, reference;
    flushed.setParameters(44100, &r);
    reference.setParameters(44100, &r);
    const double tiny[] = {std::ldexp(1.5, -1022), std::numeric_limits<double>::denorm_min(), -std::ldexp(1.0, -1022)};
    for (double x : tiny) {
        SCOPED_TRACE(x);
        EXPECT_EQ(flushed.processFlushed(x, 1, 0), reference.processSampleOversampled(0.0, 1, 0));
        EXPECT_EQ(flushed.getFilter(TUBE_FILTER_INPUT_CHARACTER).m_x1[0], 0.0);
    }
    const double normal = std::ldexp(1.0, -1020);
    flushed.processFlushed(normal, 1, 0);
    EXPECT_EQ(flushed.getFilter(TUBE_FILTER_INPUT_CHARACTER).m_x1[0], normal);
}

// After a loud burst and 10 s of silence no filter history holds a subnormal number.
TYPED_TEST(TubeProcessTest, NoDenormalsAfterSilence)
{
    using T = typename TestFixture::T;
    for (auto routine : {TestFixture::BASE_RATE, TestFixture::OVERSAMPLED, TestFixture::PUSH_PULL}) {
        SCOPED_TRACE(routine);
        auto stage = this->design(this->defaults(routine == TestFixture::PUSH_PULL ? 8 : 1));
        for (int n = 0; n < 4410; ++n)
            for (int c = 0; c < 2; ++c)
                TestFixture::run(*stage, routine, T(30 * std::sin(n * 0.1)), 1, c);
        for (int n = 0; n < 441000; ++n)
            for (int c = 0; c < 2; ++c)
                TestFixture::run(*stage, routine, T(0), 1, c);
        for (int id = 0; id < TUBE_FILTER_COUNT; ++id) {
            const auto& f = stage->getFilter(kwxcTubeFilterId(id));
            for (int c = 0; c < 2; ++c)
                for (T v : {f.m_x1[c], f.m_x2[c], f.m_y1[c], f.m_y2[c]})
                    ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL) << "filter " << id << " channel " << c;
        }
        for (int c = 0; c < 2; ++c)
            ASSERT_NE(std::fpclassify(stage->getCathodeVoltage(c)), FP_SUBNORMAL);
    }
}

TEST(TubeProcessPrecision, FloatAndDoubleStagesAgree)
{
    struct Row {
        const char* name;
        int type;
        int routine; // 0 base rate, 1 oversampled, 2 push-pull
        double amplitude;
    };
    const Row rows[] = {{"12AX7 base rate", 1, 0, 0.5}, {"12AX7 oversampled", 1, 1, 2},
                        {"EL84 push-pull", 8, 2, 15}, {"EL34 push-pull", 15, 2, 30}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TubeParameters r;
        loadTubeTypeDefaults(row.type, &r);
        kwxcTube3<float, 0> f;
        kwxcTube3<double, 1> d;
        f.setParameters(44100, &r);
        d.setParameters(44100, &r);
        double peak = 0, worst = 0;
        for (int n = 0; n < 8820; ++n) {
            const double x = row.amplitude * std::sin(2 * kPi * 220 * n / 44100.0);
            double yf, yd;
            if (row.routine == 0) {
                yf = f.processSample(float(x), 1, 0);
                yd = d.processSample(x, 1, 0);
            } else if (row.routine == 1) {
                yf = f.processSampleOversampled(float(x), 1, 0);
                yd = d.processSampleOversampled(x, 1, 0);
            } else {
                yf = f.processPushPull(float(x), float(-x), 1, 0);
                yd = d.processPushPull(x, -x, 1, 0);
            }
            peak = std::max(peak, std::fabs(yd));
            worst = std::max(worst, std::fabs(yf - yd));
        }
        ASSERT_GT(peak, 0);
        EXPECT_LT(worst / peak, 1e-3); // -60 dB: single-precision tables and filter states
    }
}

} // namespace
