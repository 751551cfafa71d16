// The chorus: its ids and stored block, the delay and LFO sweep measured from the output, the stereo phase,
// feedback echoes, the colouring against cookbook filters made here, hostile stored values, tweak pages, and
// the general rules (denormals, block splits, float against double, allocation).
#include "chorus.h"

#include "kwxAllocationCounter.h"
#include "kwxModuleTestRig.h"
#include "kwxTweakPageRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace kwxtest;

namespace {

// The fixture runs each typed test once for float and once for double. Module comes from a base
// that depends on T, so it has to be brought in by name before plain() can use it.
template <class T>
class chorusTest : public RigFixture<chorus, T> {
protected:
    using typename RigFixture<chorus, T>::Module;

    // Depth, feedback and colouring 0 unless set after.
    static void plain(Module& m, float mix = 100.0f)
    {
        // 144 is depth, 142 feedback, 146 colouring and 141 mix; the other parameters stay as they
        // were. With these three at 0 the read point stands still, there are no echoes and no
        // filtering, so the wet signal is a pure delayed copy. Mix 100 becomes a blend factor of
        // 0.5, which readDistance relies on.
        m.setStockParameterFloat(144, 0.0f);
        m.setStockParameterFloat(142, 0.0f);
        m.setStockParameterFloat(146, 0.0f);
        m.setStockParameterFloat(141, mix);
    }
};
using kwxSampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(chorusTest, kwxSampleTypes);

// The read distance in samples of the delayed signal d = 2y - x against x, for a 1 kHz sine, over windows
// of `w` samples hopped by `hop`; the distance lies in [lo, lo + 44.1) and is unwrapped into it.
template <class T>
std::vector<double> readDistance(const std::vector<T>& x, const std::vector<T>& y, double fs, int w, int hop,
                                 double lo)
{
    // The formula d = 2y - x holds only at blend factor 0.5, where y = 0.5x + 0.5d, so callers
    // must run the module at mix 100. x and y must also start at the same sample, since the result
    // comes from their phase difference.
    std::vector<double> out;
    const double f = 1000.0;
    const double period = fs / f;
    for (int at = 0; at + w <= static_cast<int>(x.size()); at += hop) {
        std::complex<double> cx = 0, cd = 0;
        for (int i = at; i < at + w; ++i) {
            // Both sums use the same reference wave, so its own phase cancels in the quotient cx /
            // cd. What remains is 2 pi f lag / fs, the angle by which d trails x.
            const std::complex<double> e = std::polar(1.0, -2.0 * std::numbers::pi * f * i / fs);
            cx += static_cast<double>(x[i]) * e;
            cd += (2.0 * static_cast<double>(y[i]) - static_cast<double>(x[i])) * e;
        }
        double lag = std::arg(cx / cd) / (2.0 * std::numbers::pi) * period; // modulo one period
        // The phase gives the lag only modulo one period, 44.1 samples at 44.1 kHz and 48 at 48
        // kHz. The sweep has to fit inside one period above lo: with lo = 873 a sweep from 883 to
        // 903 lies within 873 to 917.1 and never wraps.
        while (lag < lo)
            lag += period;
        while (lag >= lo + period)
            lag -= period;
        out.push_back(lag);
    }
    return out;
}

// Frequency (per hop) and phase of a slow sinusoid in a sampled sequence, by demodulation at the frequency
// that best fits (a fine search around the guess).
struct Sweep {
    double frequency; // cycles per hop
    double phase;     // radians
    double low, high;
};

// v must not be empty, as the mean divides by its size and the extremes are dereferenced. The
// phase refers to element 0, so two sweeps can be compared only if they were measured from the
// same start and with the same hop.
inline Sweep fitSweep(const std::vector<double>& v, double guess, bool bSearch = true)
{
    // The lags sit near 890 and swing by only about 10 either way. Without taking the mean out,
    // that constant would leak into the sums and pull both the frequency and the phase.
    double mean = 0;
    for (double e : v)
        mean += e;
    mean /= static_cast<double>(v.size());
    double best = guess, bestPower = -1;
    // The search covers 3 % either side of the guess in steps of 0.01 % of it, about 600 trials.
    // With bSearch false the loop does not run at all and best stays exactly the guess.
    for (double f = guess * 0.97; bSearch && f <= guess * 1.03; f += guess * 0.0001) {
        std::complex<double> s = 0;
        for (std::size_t i = 0; i < v.size(); ++i)
            s += (v[i] - mean) * std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(i));
        if (std::abs(s) > bestPower) {
            bestPower = std::abs(s);
            best = f;
        }
    }
    std::complex<double> s = 0;
    for (std::size_t i = 0; i < v.size(); ++i)
        s += (v[i] - mean) * std::polar(1.0, -2.0 * std::numbers::pi * best * static_cast<double>(i));
    return {best, std::arg(s), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

} // namespace

TYPED_TEST(chorusTest, NewModuleAnswersItsDefaultsAndOnlyItsIds)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    EXPECT_STREQ(m.getModuleName(), "chorus");
    EXPECT_EQ(m.getCategory(), 5);
    EXPECT_EQ(m.getDefaultChannelMode(), 1);
    EXPECT_EQ(m.getPresetPayloadSize(), 384);
    // The values belong to ids 140 to 146 in that order, and are compared exactly as floats.
    const float expected[] = {20, 90, 4, 0.1f, 2, 9, 5};
    for (int id = 140; id <= 146; ++id)
        EXPECT_EQ(TestFixture::get(m, id), expected[id - 140]) << id;
    for (int id = 0; id < 512; ++id) {
        if (id >= 140 && id <= 146)
            continue;
        float f = 0;
        int i = 0;
        bool b = false;
        // A return of 0 means the id is not handled. The setter is offered a float, an int and a
        // bool together, so an unknown id has to be refused whichever kind of value comes with it.
        ASSERT_EQ(m.OnGetStockParameter(id, f, i, b), 0) << id;
        ASSERT_EQ(m.OnSetStockParameter(id, 1.0f, 1, true), 0) << id;
    }
}

// The default delay of 20 ms is 882 samples at 44.1 kHz, and the output shows one more, 883.
// Before that sample the line gives silence, so only the dry part is heard.
TYPED_TEST(chorusTest, PlainDelayIsADryWetBlendOf883Samples)
{
    for (float mix : {100.0f, 40.0f, 0.0f}) {
        SCOPED_TRACE(mix);
        auto rig = TestFixture::prepared();
        TestFixture::plain(*rig->module, mix);
        const auto x = sine<TypeParam>(330.0, 44100.0, 0.7, 4000);
        const auto y = rig->runMono(x);
        // The factor is formed in float and then widened, so the double run expects the same
        // rounded value. Mix 100 gives 0.5, 40 gives 0.2 and 0 leaves the dry signal alone.
        const double m = static_cast<double>(static_cast<TypeParam>(mix * 0.005f));
        for (int n = 0; n < 4000; ++n) {
            const double delayed = n >= 883 ? static_cast<double>(x[n - 883]) : 0.0;
            ASSERT_NEAR(y[n], x[n] * (1 - m) + delayed * m, 1e-6) << n;
        }
    }
}

TYPED_TEST(chorusTest, LfoSweepsTheReadDistanceAtItsSpeed)
{
    // The low end is the plain delay: 960 + 1 samples at 48 kHz. The sweep reaches twice the
    // amplitude a above it, 883 + 20 = 903, and a grows with the sample rate: 20 x 48 / 44.1 =
    // 21.8, giving 982.8.
    const struct {
        float rate;
        double lo, hi;
    } rows[] = {{44100.0f, 883.0, 903.0}, {48000.0f, 961.0, 982.8}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        auto rig = TestFixture::prepared(row.rate);
        auto& m = *rig->module;
        TestFixture::plain(m);
        m.setStockParameterFloat(144, 2.0f); // a = 10 samples at 44.1 kHz
        m.setStockParameterFloat(143, 4.0f); // 4 x 0.775195 Hz
        const double fs = row.rate;
        const int n = static_cast<int>(3.0 * fs);
        const auto x = sine<TypeParam>(1000.0, fs, 0.5, n);
        const auto y = rig->runMono(x);
        const int hop = 48;
        // The first 2000 samples are left out of both signals alike, because until the line has
        // filled there is no delayed sine whose phase could be measured.
        std::vector<double> lag = readDistance(std::vector<TypeParam>(x.begin() + 2000, x.end()),
                                               std::vector<TypeParam>(y.begin() + 2000, y.end()), fs, 192, hop,
                                               row.lo - 10.0);
        const Sweep s = fitSweep(lag, 3.1008 * hop / fs);
        // Multiplying by fs / hop turns cycles per hop into Hz. The expected speed keeps 44100 for
        // both rows, so the LFO has to run at the same 3.1008 Hz whatever the sample rate.
        EXPECT_NEAR(s.frequency * fs / hop, 4.0 * 0.0045 * 44100 / 256, 0.005 * 3.1008); // +-0.5 %
        EXPECT_NEAR(s.low, row.lo, 0.3);  // 0.3 samples: the window averages the sweep
        EXPECT_NEAR(s.high, row.hi, 0.3);
    }
}

TYPED_TEST(chorusTest, StereoChannelsSweepApartByTheWidth)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    TestFixture::plain(m);
    m.setStockParameterFloat(144, 2.0f);
    m.setStockParameterFloat(143, 4.0f);
    const double fs = 44100.0;
    const int n = 3 * 44100;
    std::vector<std::vector<TypeParam>> ch{sine<TypeParam>(1000.0, fs, 0.5, n), sine<TypeParam>(1000.0, fs, 0.5, n)};
    // The run writes its output over ch, so the input is copied first to serve as the reference
    // for both channels.
    const auto x = ch[0];
    rig->run(ch);
    const int hop = 48;
    const auto lag0 = readDistance(x, ch[0], fs, 192, hop, 873.0);
    const auto lag1 = readDistance(x, ch[1], fs, 192, hop, 873.0);
    const Sweep s0 = fitSweep(lag0, 3.1008 * hop / fs);
    // A separate search for channel 1 could spoil the comparison. The recording holds about 9.3
    // LFO cycles, and a frequency that is off by 0.1 % turns the fitted phase by 0.0093 x 180 =
    // 1.7 degrees, nearly the whole tolerance.
    const Sweep s1 = fitSweep(lag1, s0.frequency, false); // both phases at one frequency
    // Channel 1's LFO runs ahead by width x 18 degrees: 162 at width 9.
    double ahead = (s1.phase - s0.phase) * 180.0 / std::numbers::pi;
    while (ahead < 0)
        ahead += 360.0;
    EXPECT_NEAR(ahead, 162.0, 2.0);

    // Width 9 -> 4 moves channel 1 back by 64 table steps at once; a prepare restores both start phases.
    const TypeParam before0 = m.channel(0).lfoPhase(), before1 = m.channel(1).lfoPhase();
    m.setStockParameterFloat(145, 4.0f);
    EXPECT_EQ(m.channel(0).lfoPhase(), before0);
    EXPECT_NEAR(m.channel(1).lfoPhase(), before1 - 64.0, 1e-3);
    m.unprepare();
    m.prepare();
    EXPECT_EQ(m.channel(0).lfoPhase(), TypeParam(0));
    EXPECT_NEAR(m.channel(1).lfoPhase(), 4.0 * 12.8, 1e-4);
}

TYPED_TEST(chorusTest, FeedbackGivesAlternatingEchoes)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    TestFixture::plain(m);
    m.setStockParameterFloat(142, 10.0f);
    EXPECT_NEAR(m.channel(0).feedback(), 0.95, 1e-7);
    // Six echoes at 883-sample spacing end at index 5298, and the two extra samples make room for
    // the check just after the last one.
    std::vector<TypeParam> x(883 * 6 + 2, TypeParam(0));
    x[0] = TypeParam(1);
    const auto y = rig->runMono(x);
    EXPECT_NEAR(y[0], 0.5, 1e-7);
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        // The first echo has not been through the feedback yet and comes at +0.5. Each later trip
        // multiplies by -0.95: -0.475, then +0.45125. The exact zeros on both sides show that a
        // resting read point does not spread an impulse over neighbouring samples.
        EXPECT_NEAR(y[883 * k], 0.5 * std::pow(-0.95, k - 1), 1e-6);
        EXPECT_EQ(y[883 * k - 1], TypeParam(0));
        EXPECT_EQ(y[883 * k + 1], TypeParam(0));
    }
}

TYPED_TEST(chorusTest, ColouringFollowsTheCookbookFilters)
{
    // Impulse through mix 100: 0.5 of the dry impulse at 0, 0.5 of the wet response from 883 on.
    auto wetResponse = [](float coloring) {
        auto rig = TestFixture::prepared();
        TestFixture::plain(*rig->module);
        rig->module->setStockParameterFloat(146, coloring);
        // 16384 samples after the delay give the filters time to ring out. Feedback must be 0
        // here, or echoes 883 samples apart would fall into the same stretch.
        std::vector<TypeParam> x(883 + 16384, TypeParam(0));
        x[0] = TypeParam(1);
        const auto y = rig->runMono(x);
        return std::vector<TypeParam>(y.begin() + 883, y.end());
    };
    const auto coloured = wetResponse(10.0f);
    const auto plainWet = wetResponse(0.0f);
    const double fs = 44100.0;
    for (double f : {200.0, 1000.0, 4000.0}) {
        SCOPED_TRACE(f);
        auto dft = [&](const std::vector<TypeParam>& h) {
            std::complex<double> s = 0;
            for (std::size_t i = 0; i < h.size(); ++i)
                s += static_cast<double>(h[i]) * std::polar(1.0, -2.0 * std::numbers::pi * f * i / fs);
            return std::abs(s);
        };
        // The filters run one after the other, so their responses multiply. Dividing by the
        // response at colouring 0 cancels the blend factor of 0.5, leaving the filters alone to
        // compare.
        const std::complex<double> ref = cookbook(Cookbook::LowShelf, 278, fs, 0.5, 6).response(f, fs) *
                                         cookbook(Cookbook::HighShelf, 1678, fs, 0.5, 16).response(f, fs) *
                                         cookbook(Cookbook::LowPass, 5678, fs, 0.7).response(f, fs);
        EXPECT_NEAR(dB(dft(coloured) / dft(plainWet)), dB(std::abs(ref)), 0.05);
    }
}

TYPED_TEST(chorusTest, HostileStoredValuesKeepTheLineSafe)
{
    // The expected lengths show the stored maximum held between 1 and 2000 ms: 2000 x 44.1 =
    // 88200, and 1 x 44.1 cut to 44. NaN ends at the lower limit. A delay beyond the line does not
    // lengthen it, as 10 ms stays 441.
    const struct {
        const char* name;
        float maxDelayMs, delayMs, depth, feedback;
        int expectedLength;
    } rows[] = {{"huge line", 1e9f, 20.0f, 2.0f, 4.0f, 88200},
                {"no line", 0.0f, 20.0f, 2.0f, 4.0f, 44},
                {"NaN line", std::nanf(""), 20.0f, 2.0f, 4.0f, 44},
                {"negative delay and depth", 200.0f, -50.0f, -3.0f, 4.0f, 8820},
                {"delay beyond the line", 10.0f, 100.0f, 10.0f, 4.0f, 441},
                {"infinite delay", 200.0f, std::numeric_limits<float>::infinity(), 1e30f, 4.0f, 8820},
                {"runaway feedback", 200.0f, 20.0f, 2.0f, 20.0f, 8820},
                {"negative feedback", 200.0f, 20.0f, 2.0f, -20.0f, 8820}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto rig = std::make_unique<typename TestFixture::Rig>();
        auto& m = *rig->module;
        // The caller owns the array from OnGetPreset and frees it with delete[]. Starting from the
        // module's own block keeps the remaining fields at valid values, so each row tests just
        // the four it overwrites. They go in before prepare, which sizes the line from them.
        unsigned char* p = m.OnGetPreset();
        ASSERT_NE(p, nullptr);
        std::vector<unsigned char> block(p, p + 384);
        delete[] p;
        auto put = [&](int offset, float v) { std::memcpy(block.data() + offset, &v, 4); };
        put(16, row.maxDelayMs);
        put(12, row.delayMs);
        put(4, row.depth);
        put(8, row.feedback);
        m.OnSetPreset(block.data(), 384);
        m.prepare();
        EXPECT_EQ(m.channel(0).lineLength(), row.expectedLength);
        EXPECT_LE(std::fabs(m.channel(0).feedback()), 0.95f);
        // The sine stops after 2000 samples and the rest lets the loop ring. At 883 samples a trip
        // that is about 31 trips, so even a loop gain of 1.2 would grow some 285 times and break
        // the bound.
        std::vector<TypeParam> x(30000, TypeParam(0));
        for (int i = 0; i < 2000; ++i)
            x[i] = TypeParam(0.8 * std::sin(0.03 * i));
        const auto y = rig->runMono(x, 512);
        for (TypeParam v : y)
            ASSERT_TRUE(std::isfinite(static_cast<double>(v)) && std::fabs(static_cast<double>(v)) < 10.0);
    }
}

TYPED_TEST(chorusTest, NotANumberMixIsStoredAndUsedAsHalfAPercent)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    m.setStockParameterFloat(141, std::nanf(""));
    // The record keeps the NaN as given, while reading the parameter back and passing it to the
    // channels both replace it by 0.5. Code that reads the record directly must expect the raw
    // value.
    EXPECT_TRUE(std::isnan(m.parameters().mix));
    EXPECT_EQ(TestFixture::get(m, 141), 0.5f);
    EXPECT_EQ(m.channel(0).mix(), 0.5f * 0.005f);
    EXPECT_EQ(m.channel(1).mix(), 0.5f * 0.005f);
}

TYPED_TEST(chorusTest, TweakPagesAreChannelZerosColouringFilters)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    kwxTweakPageRecorder dialog;
    EXPECT_EQ(m.buildTweakStages(&dialog), 1);
    ASSERT_EQ(dialog.pages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& page = dialog.pages[i];
        EXPECT_EQ(page.adder, TestFixture::N == 0 ? "genfilter" : "genfilter_double");
        EXPECT_EQ(page.caption, "Filter coloring " + std::to_string(i + 1));
        // Comparing addresses shows that the page refers to the module's live record and to
        // channel 0's own filter, not to copies. Captions count from 1, the records from 0.
        EXPECT_EQ(page.record, &m.parameters().filters[i]);
        EXPECT_EQ(page.part, m.channel(0).getColoringFilter(i));
        EXPECT_EQ(page.a, 1);
        EXPECT_EQ(page.b, 0);
    }
}

TYPED_TEST(chorusTest, StoredBlockRoundTripsAndDefaultsKeepTailsAndReservedBytes)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    // Random bytes can form any float, NaN included, so the block is compared as bytes and has to
    // come back without being corrected on the way.
    const std::vector<unsigned char> payload = randomBytes(384, 13);
    m.OnSetPreset(payload.data(), 384);
    unsigned char* p = m.OnGetPreset();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(p, p + 384), payload);
    delete[] p;
    // A null block of size 0 asks for the defaults. The three filter records take 36 bytes each
    // from offset 32; the reset leaves the last 16 bytes of each as loaded, and also everything
    // from 140, where the records end, up to 384.
    m.OnSetPreset(nullptr, 0);
    p = m.OnGetPreset();
    ASSERT_NE(p, nullptr);
    for (int r = 0; r < 3; ++r)
        EXPECT_TRUE(std::equal(p + 32 + 36 * r + 20, p + 32 + 36 * r + 36, payload.begin() + 32 + 36 * r + 20));
    EXPECT_TRUE(std::equal(p + 140, p + 384, payload.begin() + 140));
    delete[] p;
    EXPECT_EQ(m.parameters().filters[1].frequencyHz, 1678.0f);
    EXPECT_EQ(m.parameters().maxDelayMs, 200.0f);
}

TYPED_TEST(chorusTest, SilenceAfterABurstEndsInExactZeros)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    m.setChannelMode(2);
    m.setStockParameterFloat(142, 10.0f);
    m.setStockParameterFloat(141, 100.0f);
    // 0.95 per 883-sample echo: float reaches its smallest normal after about 1.5 M samples, double 12 M.
    const int n = TestFixture::N == 0 ? 2000000 : 13000000;
    std::vector<std::vector<TypeParam>> ch(2, std::vector<TypeParam>(n, TypeParam(0)));
    noiseBurst(ch[0], 2000, 4);
    ch[1] = ch[0];
    rig->run(ch, 4096);
    for (int c = 0; c < 2; ++c) {
        // The decay has to drop from normal numbers to exact zero without passing through
        // subnormal ones, which are slow to compute with on many processors.
        for (std::size_t i = 0; i < ch[c].size(); ++i)
            ASSERT_FALSE(isSubnormal(ch[c][i])) << i;
        for (int i = n - 2000; i < n; ++i)
            ASSERT_EQ(ch[c][i], TypeParam(0)) << i;
        // The whole line is checked as well as the output, since a tiny remainder could stay in
        // the stored samples without showing in the last 2000 outputs.
        const TypeParam* line = m.channel(c).line();
        for (int i = 0; i < m.channel(c).lineLength(); ++i)
            ASSERT_EQ(line[i], TypeParam(0)) << i;
    }
}

TYPED_TEST(chorusTest, AnyBlockSplitGivesTheSameOutputWithoutAllocation)
{
    std::vector<std::vector<TypeParam>> outputs;
    for (int block : {0, 1, 7, 256}) {
        auto rig = TestFixture::prepared();
        rig->module->setChannelMode(2);
        rig->module->setStockParameterFloat(143, 6.0f);
        std::vector<std::vector<TypeParam>> ch{sine<TypeParam>(220.0, 44100.0, 0.6, 6000),
                                               sine<TypeParam>(660.0, 44100.0, 0.3, 6000)};
        rig->run(ch, block);
        outputs.push_back(ch[0]);
        outputs.push_back(ch[1]);
        if (block == 256) {
            // The counter starts after the run, so what the rig allocates for itself is not
            // counted. It covers one process call and a change of each parameter while the module
            // is prepared.
            kwxAllocationCounter counter;
            rig->module->OnProcess(rig->buffers, 256, 2);
            for (int id = 140; id <= 146; ++id)
                rig->module->setStockParameterFloat(id, 3.0f);
            EXPECT_EQ(counter.count(), 0u);
        }
    }
    // Entries 0 and 1 are the two channels of the first run, and i % 2 pairs each later entry with
    // the same channel. Equality is exact, so no state may advance per block instead of per
    // sample.
    for (std::size_t i = 2; i < outputs.size(); ++i)
        EXPECT_EQ(outputs[i], outputs[i % 2]) << i;
}

TEST(chorusPrecision, FloatAndDoubleAgree)
{
    // At depth 0 the read point rests and the bound is tight. With the LFO moving it, a small
    // difference in position counts too: 0.01 samples on a 440 Hz sine is an error of about 0.0006
    // of its amplitude, or -64 dB.
    const struct {
        float depth;
        double boundDb;
    } rows[] = {{0.0f, -80.0}, {2.0f, -50.0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.depth);
        ModuleRig<chorus<float, 0>, float> f;
        ModuleRig<chorus<double, 1>, double> d;
        f.module->prepare();
        d.module->prepare();
        f.module->setStockParameterFloat(144, row.depth);
        d.module->setStockParameterFloat(144, row.depth);
        f.module->setStockParameterFloat(143, 3.0f);
        d.module->setStockParameterFloat(143, 3.0f);
        const auto xf = sine<float>(440.0, 44100.0, 0.5, 44100);
        const auto xd = sine<double>(440.0, 44100.0, 0.5, 44100);
        EXPECT_LT(differenceDb(f.runMono(xf), d.runMono(xd)), row.boundDb);
    }
}
