// The multi-tap delays delay and delay2: identity, ids, defaults and block, tap timing against a model
// of the cascade built from cookbook low passes, the swept delay recovered from a sine, feedback decay and its
// limit, delay conversion, mix, tap tempo on an injected clock, channel-mode changes, tweak pages, block splits,
// float against double, subnormals and allocation, the chunked block form against the per-frame form bit for
// bit. Both precisions on the fake engine at 44100 Hz (the block form also at 48 and 96 kHz).
#include "delay.h"

#include "../primitives/kwxModeling/kwxTestEngines.h"
#include "kwxAllocationCounter.h"
#include "kwxAllocationsWhilePlaying.h"
#include "kwxFakeEngine.h"
#include "kwxModuleFixture.h"
#include "kwxModulePanel.h"
#include "kwxPluckedTone.h"
#include "kwxTweakPageRecorder.h"

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr double kFs = 44100.0;

template <class E>
class DelayTest : public kwxtest::ModuleFixture<delay2, E> {
public:
    using Base = kwxtest::ModuleFixture<delay2, E>;
    using typename Base::T;
    static constexpr int N = E::N;
    using Delay2 = delay2<T, N>;
    using Delay4 = delay<T, N>;

    // Runs channel 0 (and channel 1 with the same input in stereo) in blocks; returns channel 0.
    template <class M>
    std::vector<double> run(M& m, const std::vector<double>& in, int blockSize = 256, int channels = 1,
                            std::vector<double>* pRight = nullptr)
    {
        return Base::runBlocks(m, in, nullptr, channels, blockSize, pRight);
    }
    // Neutral filters on every tap, so a tap carries only its delay voice.
    template <class M>
    static void flattenFilters(M& m)
    {
        for (int k = 0; k < KWX_DELAY_TAPS; ++k) {
            m.parameters().tapFilter1[k].type = GENFILTER_NEUTRAL;
            m.parameters().tapFilter2[k].type = GENFILTER_NEUTRAL;
        }
    }
    template <class M>
    static int delayOf(const M& m, int c, int k)
    {
        const auto& line = m.delayLine(c, k);
        const int d = (line.m_iWriteIndex - line.m_iReadIndex + line.m_iLength) % line.m_iLength;
        return d == 0 ? line.m_iLength : d;
    }
};
TYPED_TEST_SUITE(DelayTest, kwxtest::Engines);

// The impulse response of the delay voice at depth 0: two cookbook low passes at 0.375 fs, Q 0.7.
std::vector<double> voiceImpulse(int n)
{
    const double w = double(6.283f) * double(0.375f) * kFs / kFs;
    const double alpha = std::sin(w) / (2 * double(0.7f));
    const double a0 = 1 + alpha;
    const double b[3] = {(1 - std::cos(w)) / 2 / a0, (1 - std::cos(w)) / a0, (1 - std::cos(w)) / 2 / a0};
    const double a[2] = {-2 * std::cos(w) / a0, (1 - alpha) / a0};
    std::vector<double> x(n, 0.0), y(n, 0.0);
    x[0] = 1;
    for (int pass = 0; pass < 2; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (int i = 0; i < n; ++i) {
            const double v = b[0] * x[i] + b[1] * x1 + b[2] * x2 - a[0] * y1 - a[1] * y2;
            x2 = x1;
            x1 = x[i];
            y2 = y1;
            y1 = v;
            y[i] = v;
        }
        x = y;
    }
    return y;
}

double energy(const std::vector<double>& y, std::size_t from, std::size_t to)
{
    double e = 0;
    for (std::size_t i = from; i < to && i < y.size(); ++i)
        e += y[i] * y[i];
    return e;
}

// ---- shell ----

TYPED_TEST(DelayTest, IdentityAndDefaults)
{
    auto m = this->make(false);
    EXPECT_STREQ(m->getModuleName(), "delay2");
    EXPECT_EQ(m->getCategory(), 5);
    EXPECT_EQ(m->getTapCount(), 2);
    EXPECT_EQ(m->getChannelMode(), KWX_CHANNEL_MODE_MONO);
    EXPECT_EQ(m->createGUI(nullptr, wxPoint(0, 0)), nullptr);
    EXPECT_EQ(m->tapCount(), 0);
    const DelayParameters& p = m->parameters();
    EXPECT_EQ(p.delayMs, 300.0f);
    EXPECT_EQ(p.feedback, 3.0f);
    EXPECT_EQ(p.depth, 1.5f);
    EXPECT_EQ(p.mix, 25.0f);
    // All five taps hold their defaults in a new delay2.
    const float lows[] = {16000, 8000, 4000, 2000, 1000};
    const float highs[] = {40, 60, 90, 135, 202.5f};
    for (int k = 0; k < 5; ++k) {
        EXPECT_FLOAT_EQ(p.tapLevel[k], std::pow(0.25f, float(k))) << k;
        EXPECT_FLOAT_EQ(p.tapFilter1[k].frequencyHz, lows[k]);
        EXPECT_EQ(p.tapFilter1[k].type, GENFILTER_LOWPASS);
        EXPECT_FLOAT_EQ(p.tapFilter2[k].frequencyHz, highs[k]);
        EXPECT_EQ(p.tapFilter2[k].type, GENFILTER_HIGHPASS);
        EXPECT_EQ(p.tapFilter2[k].q, 0.7f);
        EXPECT_EQ(p.tapFilter1[k].bandGainDB, 0.0f);
    }
    auto four = this->template make<typename TestFixture::Delay4>(false);
    EXPECT_STREQ(four->getModuleName(), "delay");
    EXPECT_EQ(four->getTapCount(), 4);
}

TYPED_TEST(DelayTest, EachModuleAnswersItsIds)
{
    auto two = this->make(false);
    auto four = this->template make<typename TestFixture::Delay4>(false);
    auto answered = [](Vo_miscCoreAccess& m) {
        std::set<int> ids;
        for (int id = 0; id < 512; ++id) {
            float f = 0;
            int i = 0;
            bool b = false;
            if (m.OnGetStockParameter(id, f, i, b))
                ids.insert(id);
        }
        return ids;
    };
    EXPECT_EQ(answered(*two), (std::set<int>{141, 142, 144, 190, 191, 192, 197}));
    EXPECT_EQ(answered(*four), (std::set<int>{141, 142, 144, 190, 191, 192, 193, 194, 197}));
    for (int id : {193, 194, 195, 196})
        EXPECT_EQ(two->OnSetStockParameter(id, 5.0f, 0, true), 0) << id;
    for (int id : {195, 196})
        EXPECT_EQ(four->OnSetStockParameter(id, 5.0f, 0, true), 0) << id;
    EXPECT_EQ(four->setStockParameterFloat(194, 5.0f), 1);
    EXPECT_EQ(four->parameters().tapLevel[3], 0.5f);
    EXPECT_EQ(TestFixture::getFloat(*four, 194), 5.0f);
    bool b = false;
    EXPECT_EQ(two->getStockParameterBool(197, b), 1);
    EXPECT_TRUE(b);
    // Values are stored as given and read back sanitised.
    two->setStockParameterFloat(141, std::nanf(""));
    EXPECT_TRUE(std::isnan(two->parameters().mix));
    EXPECT_EQ(TestFixture::getFloat(*two, 141), 0.5f);
    EXPECT_NEAR(double(two->wet()), 0.005, 1e-7);
    two->setStockParameterFloat(191, 7.0f);
    EXPECT_NEAR(double(two->tapLevel(0)), 0.7, 1e-6);
    EXPECT_EQ(TestFixture::getFloat(*two, 191), 7.0f);
}

TYPED_TEST(DelayTest, PrepareAppliesTheBlock)
{
    using T = typename TestFixture::T;
    auto m = this->make(false);
    m->parameters().feedback = std::numeric_limits<float>::infinity();
    m->parameters().mix = 40.0f;
    m->parameters().tapLevel[1] = 0.5f;
    m->prepare();
    EXPECT_EQ(m->tapCount(), 2);
    EXPECT_EQ(m->parameters().feedback, 0.5f); // written back sanitised
    EXPECT_NEAR(double(m->feedbackGain()), 0.05, 1e-7);
    EXPECT_NEAR(double(m->wet()), 0.4, 1e-7);
    EXPECT_NEAR(double(m->dry()), 0.6, 1e-7);
    EXPECT_EQ(m->tapLevel(1), T(0.5f));
    EXPECT_EQ(m->delayLine(0, 0).m_iLength, 44100);
    EXPECT_EQ(m->delayLine(1, 1).m_iLength, 44100);
    EXPECT_EQ(m->delayLine(0, 2).m_iLength, 0); // delay2 builds two stages
    EXPECT_EQ(TestFixture::delayOf(*m, 0, 0), 13230);
    EXPECT_EQ(TestFixture::delayOf(*m, 1, 1), 13230);
    EXPECT_EQ(m->delayChannel(0).m_iLength, 1102);
    EXPECT_NEAR(double(m->delayChannel(1).m_fRate), 1.342, 1e-6);
    EXPECT_NEAR(double(m->delayChannel(1).m_fModAmount), 2 * 0.0225 / (0.5 * 1.342 + 1), 1e-6);
    EXPECT_EQ(m->tapFilter1(2).m_type, GENFILTER_LOWPASS);
    EXPECT_NEAR(double(m->tapFilter2(1).m_frequency), 60.0, 1e-4);

    this->m_engine.m_fProcessingRate = 48000.0f;
    m->unprepare();
    m->prepare();
    EXPECT_EQ(TestFixture::delayOf(*m, 0, 1), 14400);
    EXPECT_EQ(m->delayLine(0, 0).m_iLength, 48000);
    auto four = this->template make<typename TestFixture::Delay4>();
    EXPECT_NEAR(double(four->delayChannel(3).m_fRate), 1.484, 1e-6);
    EXPECT_EQ(TestFixture::delayOf(*four, 1, 3), 14400);
}

TYPED_TEST(DelayTest, DelayConversionIsLimitedToTheLine)
{
    auto m = this->make();
    struct Row {
        float ms;
        int samples;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Row& r : {Row{0, 1}, Row{0.01f, 1}, Row{-50, 1}, Row{1000, 44100}, Row{5000, 44100},
                         Row{1e30f, 44100}, Row{std::nanf(""), 22}, Row{inf, 22}, Row{250, 11025}}) {
        m->setStockParameterFloat(190, r.ms);
        EXPECT_EQ(TestFixture::delayOf(*m, 0, 0), r.samples) << r.ms;
        EXPECT_EQ(TestFixture::delayOf(*m, 1, 1), r.samples) << r.ms;
    }
    // A stored value does the same at the next prepare.
    m->parameters().delayMs = 1e30f;
    m->unprepare();
    m->prepare();
    EXPECT_EQ(TestFixture::delayOf(*m, 0, 1), 44100);
}

TYPED_TEST(DelayTest, PayloadRoundTripsAndDefaultsRewriteOnlyTheirTaps)
{
    auto m = this->make(false);
    std::vector<unsigned char> bytes(460);
    std::mt19937 rng(3);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(rng());
    EXPECT_EQ(m->OnSetPreset(bytes.data(), 460), 1);
    unsigned char* back = m->OnGetPreset();
    EXPECT_EQ(std::memcmp(back, bytes.data(), 460), 0);
    delete[] back;

    // The defaults of delay2 rewrite taps 0 to 2 and the shared fields only.
    m->OnSetPreset(nullptr, 0);
    back = m->OnGetPreset();
    EXPECT_EQ(std::memcmp(back + 12, bytes.data() + 12, 8), 0);            // tap levels 3 and 4
    EXPECT_EQ(std::memcmp(back + 28 + 3 * 36, bytes.data() + 28 + 3 * 36, 72), 0);
    EXPECT_EQ(std::memcmp(back + 208 + 3 * 36, bytes.data() + 208 + 3 * 36, 72), 0);
    EXPECT_EQ(std::memcmp(back + 396, bytes.data() + 396, 64), 0);         // reserved words
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(std::memcmp(back + 28 + 36 * k + 20, bytes.data() + 28 + 36 * k + 20, 16), 0); // record tails
        EXPECT_FLOAT_EQ(m->parameters().tapFilter1[k].frequencyHz, 16000.0f * std::pow(0.5f, float(k)));
    }
    EXPECT_EQ(m->parameters().delayMs, 300.0f);
    delete[] back;

    // A longer or shorter payload leaves the defaults.
    for (int payload : {459, 461, 600}) {
        std::vector<unsigned char> record(8 + payload, 0x22);
        m->setPreset(record.data(), static_cast<int>(record.size()), KWX_MODULE_PRESET_TYPE_10);
        EXPECT_EQ(m->parameters().delayMs, 300.0f) << payload;
        EXPECT_EQ(m->parameters().mix, 25.0f) << payload;
    }
    // A direct hand-over of more than a block takes 460 bytes only.
    std::vector<unsigned char> longer(600, 0);
    std::memcpy(longer.data(), bytes.data(), 460);
    m->OnSetPreset(longer.data(), 600);
    back = m->OnGetPreset();
    EXPECT_EQ(std::memcmp(back, bytes.data(), 460), 0);
    delete[] back;
}

TYPED_TEST(DelayTest, TweakPages)
{
    auto two = this->make(false);
    auto four = this->template make<typename TestFixture::Delay4>(false);
    const std::string adder = TestFixture::N == 0 ? "genfilter" : "genfilter_double";
    kwxTweakPageRecorder r2, r4;
    EXPECT_EQ(two->buildTweakStages(&r2), 1);
    EXPECT_EQ(four->buildTweakStages(&r4), 1);
    ASSERT_EQ(r2.pages.size(), 4u);
    ASSERT_EQ(r4.pages.size(), 8u);
    const char* captions[] = {"Direct tap filter (1st)", "Direct tap filter (2nd)", "Tap 1 filter (1st)",
                              "Tap 1 filter (2nd)", "Tap 2 filter (1st)", "Tap 2 filter (2nd)",
                              "Tap 3 filter (1st)", "Tap 3 filter (2nd)"};
    for (int i = 0; i < 8; ++i) {
        const auto& p = r4.pages[i];
        EXPECT_EQ(p.caption, captions[i]);
        EXPECT_EQ(p.adder, adder);
        EXPECT_EQ(p.column, i / 2);
        EXPECT_EQ(p.a, 1);
        EXPECT_EQ(p.b, 0);
        const int k = i / 2;
        EXPECT_EQ(p.record, i % 2 ? &four->parameters().tapFilter2[k] : &four->parameters().tapFilter1[k]);
        EXPECT_EQ(p.part, i % 2 ? static_cast<const void*>(&four->tapFilter2(k))
                                : static_cast<const void*>(&four->tapFilter1(k)));
        if (i < 4) {
            EXPECT_EQ(r2.pages[i].caption, captions[i]);
            EXPECT_EQ(r2.pages[i].column, i / 2);
        }
    }
    EXPECT_EQ(r2.m_iCurrentStage, 2);
    EXPECT_EQ(r4.m_iCurrentStage, 4);
}

// ---- processing ----

// delay2 with its defaults at depth 0 and neutral filters: the direct tap at 0, tap 1 at 13230, tap 2 (x 0.3
// x 1/16) at 26460, and the repeat through the direct tap at 26461, each shaped by the delay voice.
TYPED_TEST(DelayTest, TapTimingOfAnImpulse)
{
    auto m = this->make(false);
    TestFixture::flattenFilters(*m);
    m->parameters().depth = 0.0f;
    m->parameters().mix = 100.0f;
    m->prepare();
    std::vector<double> in(60000, 0.0);
    in[0] = 1.0;
    const std::vector<double> y = this->run(*m, in);
    const std::vector<double> h = voiceImpulse(40000);
    const double tol = TestFixture::N == 0 ? 2e-6 : 1e-9;
    const double g = double(3.0f * 0.1f); // the feedback gain, formed in single precision
    EXPECT_EQ(y[0], 1.0);
    for (int i = 1; i < 13230; ++i)
        ASSERT_EQ(y[i], 0.0) << i;
    for (int i = 13230; i < 26460; ++i)
        ASSERT_NEAR(y[i], 0.25 * h[i - 13230], tol) << i;
    for (int i = 26460; i < 26461 + 13230; ++i) {
        const double expected = 0.25 * h[i - 13230] + g / 16 * h[i - 26460] + g * (i > 26460 ? h[i - 26461] : 0);
        ASSERT_NEAR(y[i], expected, tol) << i;
    }
    // The second repeat reaches the direct tap 2 x 26461 samples after the impulse (g h0 x g h0), with tap 2
    // of the first repeat one sample into its second voice pass (g / 16 x g (h * h)[1]).
    EXPECT_LT(std::fabs(y[2 * 26461 - 1]), 1e-3);
    EXPECT_NEAR(y[2 * 26461], g * g * (h[0] * h[0] + 2 * h[0] * h[1] / 16), 1e-5);
}

// Only tap 1 sounding, a 1 kHz sine: its phase gives the delay, which sweeps by 2 x L x 0.45 x amount above the
// stage delay at the LFO rate.
TYPED_TEST(DelayTest, ModulationRecoveredFromTheOutput)
{
    struct Row {
        bool bFour;
        double swing, rateHz;
    };
    for (const Row& r : {Row{false, 2 * 1102 * 0.45 * 0.02693, 1.342}, Row{true, 25.62, 1.484}}) {
        SCOPED_TRACE(r.bFour);
        std::unique_ptr<typename TestFixture::Delay4> m;
        if (r.bFour)
            m = this->template make<typename TestFixture::Delay4>(false);
        else
            m.reset(this->make(false).release());
        TestFixture::flattenFilters(*m);
        m->parameters().tapLevel[0] = 0.0f;
        m->parameters().feedback = 0.0f;
        m->parameters().mix = 100.0f;
        for (int k = 2; k < 5; ++k)
            m->parameters().tapLevel[k] = 0.0f;
        m->prepare();
        const double w = 2 * std::numbers::pi * 1000 / kFs;
        const int n = int(kFs * 4) + 13230;
        std::vector<double> in(n);
        for (int i = 0; i < n; ++i)
            in[i] = std::sin(w * i);
        const std::vector<double> y = this->run(*m, in);
        // Quadrature demodulation over windows of ten periods (441 samples), the phase unwrapped.
        std::vector<double> delays, times;
        double last = 0;
        bool first = true;
        for (int s = 13230 + 2000; s + 441 < n; s += 49) {
            std::complex<double> z = 0;
            for (int i = s; i < s + 441; ++i)
                z += y[i] * std::polar(1.0, -w * i);
            double phase = std::arg(z * std::complex<double>(0, 1)); // sin -> phase 0
            if (!first) {
                while (phase - last > std::numbers::pi)
                    phase -= 2 * std::numbers::pi;
                while (phase - last < -std::numbers::pi)
                    phase += 2 * std::numbers::pi;
            }
            first = false;
            last = phase;
            delays.push_back(-phase / w);
            times.push_back((s + 220) / kFs);
        }
        // The group delay of the voice's low passes at 1 kHz, from their cookbook response.
        const std::vector<double> h = voiceImpulse(4000);
        std::complex<double> H = 0;
        for (int i = 0; i < 4000; ++i)
            H += h[i] * std::polar(1.0, -w * i);
        const double filterDelay = -std::arg(H) / w;
        // delays are known modulo one period (44.1 samples): place the smallest at the stage delay.
        const double lo = *std::min_element(delays.begin(), delays.end());
        const double hi = *std::max_element(delays.begin(), delays.end());
        EXPECT_NEAR(hi - lo, r.swing, 0.01 * r.swing);
        EXPECT_NEAR(std::remainder(lo - filterDelay - 13230, 44.1), 0.0, 0.5);
        // Period from the upward crossings of the mean.
        const double mid = 0.5 * (lo + hi);
        std::vector<double> crossings;
        for (std::size_t i = 1; i < delays.size(); ++i)
            if (delays[i - 1] < mid && delays[i] >= mid)
                crossings.push_back(times[i - 1] + (mid - delays[i - 1]) / (delays[i] - delays[i - 1]) *
                                                       (times[i] - times[i - 1]));
        ASSERT_GE(crossings.size(), 2u);
        const double period = (crossings.back() - crossings.front()) / double(crossings.size() - 1);
        EXPECT_NEAR(period, 1.0 / r.rateHz, 0.01 / r.rateHz);
    }
}

// Only the direct tap sounding: each repeat of a burst is 0.3 times the last (-10.46 dB).
TYPED_TEST(DelayTest, FeedbackRepeatsFallByTheFeedbackGain)
{
    auto m = this->make(false);
    m->parameters().tapLevel[2] = 0.0f;
    m->parameters().mix = 100.0f;
    m->prepare();
    m->setStockParameterFloat(192, 0.0f);
    const int burst = 2205;
    std::vector<double> in(26461 * 4, 0.0);
    for (int i = 0; i < burst; ++i)
        in[i] = 0.5 * std::sin(2 * std::numbers::pi * 200 * i / kFs) *
                std::pow(std::sin(std::numbers::pi * i / burst), 2);
    const std::vector<double> y = this->run(*m, in);
    double previous = energy(y, 0, 6000);
    for (int r = 1; r < 4; ++r) {
        const double e = energy(y, 26461 * r - 500, 26461 * r + 6000);
        EXPECT_NEAR(10 * std::log10(e / previous), 20 * std::log10(0.3), 0.1) << r;
        previous = e;
    }
    // Feedback 0: nothing returns.
    m->unprepare();
    m->prepare();
    m->setStockParameterFloat(142, 0.0f);
    const std::vector<double> z = this->run(*m, in);
    EXPECT_GT(energy(z, 0, 6000), 1.0);
    EXPECT_LT(energy(z, 26000, z.size()), 1e-20);
}

TYPED_TEST(DelayTest, FullFeedbackOnDcStaysBounded)
{
    for (float feedback : {10.0f, 1000.0f, 1e30f}) {
        auto m = this->make(false);
        m->parameters().feedback = feedback;
        m->parameters().mix = 100.0f;
        m->parameters().delayMs = 20.0f;
        m->prepare();
        const std::vector<double> y = this->run(*m, std::vector<double>(int(kFs * 5), 1.0));
        double peak = 0;
        for (double v : y) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
        // (input + the fed-back limit 4) through the taps' levels and filters.
        EXPECT_LT(peak, 5 * 1.5) << feedback;
    }
}

TYPED_TEST(DelayTest, MixZeroIsTheInputAndMixHundredTheTaps)
{
    auto m = this->make(false);
    m->parameters().mix = 0.0f;
    m->prepare();
    std::vector<double> in(30000);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = double(typename TestFixture::T(0.3 * std::sin(0.01 * double(i)) + 0.1));
    const std::vector<double> y = this->run(*m, in);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(y[i], in[i]) << i;
    // Mix 100 with the direct tap off: the output is silent until tap 1 arrives.
    auto w = this->make();
    w->setStockParameterFloat(141, 100.0f);
    w->setStockParameterFloat(191, 0.0f);
    EXPECT_EQ(w->dry(), typename TestFixture::T(0));
    const std::vector<double> z = this->run(*w, in);
    for (int i = 0; i < 13230; ++i)
        ASSERT_EQ(z[i], 0.0) << i;
    EXPECT_GT(energy(z, 13230, 30000), 1.0);
}

struct RecordingPanel : kwxModulePanel {
    RecordingPanel() : kwxModulePanel(nullptr, nullptr, nullptr, wxPoint(0, 0)) {}
    std::vector<bool> calls;
    void reflectGUI(bool bNow) override { calls.push_back(bNow); }
    void doEnableDisableAllControls() override {}
    void destroyFromModule() override {}
};

template <class M>
struct PanelHook : M {
    using M::M;
    void attach(kwxModulePanel* p) { this->m_pGUI = p; }
};

TYPED_TEST(DelayTest, TapTempoOnAnInjectedClockFromTheGuiAndOtherThreads)
{
    using Hooked = PanelHook<typename TestFixture::Delay2>;
    Hooked m(&this->m_engine);
    m.applyDefaultChannelMode();
    m.prepare();
    RecordingPanel panel;
    m.attach(&panel);
    std::int64_t now = 300;
    m.setTapClock([&now] { return now; });
    m.setStockParameterBool(197, true); // first press: records only
    EXPECT_EQ(m.parameters().delayMs, 300.0f);
    now += 500;
    m.setStockParameterBool(197, true);
    EXPECT_EQ(m.parameters().delayMs, 400.0f);
    EXPECT_EQ(TestFixture::delayOf(m, 0, 0), 17640);
    ASSERT_EQ(panel.calls.size(), 1u);
    EXPECT_TRUE(panel.calls[0]); // the GUI thread refreshes at once
    now += 1000;
    m.setStockParameterBool(197, true);
    EXPECT_EQ(m.parameters().delayMs, 400.0f);
    now += 999;
    m.setStockParameterBool(197, true);
    EXPECT_EQ(m.parameters().delayMs, 699.5f);
    // From another thread the refresh is posted.
    std::thread other([&] {
        now += 100;
        m.setStockParameterBool(197, true);
    });
    other.join();
    EXPECT_EQ(m.parameters().delayMs, 399.75f);
    ASSERT_EQ(panel.calls.size(), 3u);
    EXPECT_FALSE(panel.calls[2]);
    // A prepare forgets the last press.
    m.unprepare();
    m.prepare();
    now += 100;
    m.setStockParameterBool(197, true);
    EXPECT_EQ(m.parameters().delayMs, 399.75f);
    m.attach(nullptr);
}

TYPED_TEST(DelayTest, ChannelModeChangeClearsOnlyTheDelayVoices)
{
    auto m = this->make();
    std::vector<double> in(20000, 0.0);
    for (int i = 0; i < 2000; ++i)
        in[i] = std::sin(0.05 * i);
    this->run(*m, in);
    // Mono uses only the first line set and the first filter state.
    for (int k = 0; k < 2; ++k) {
        bool any = false;
        for (int i = 0; i < 44100; ++i) {
            any = any || m->delayLine(0, k).m_pBuffer[i] != 0;
            ASSERT_EQ(m->delayLine(1, k).m_pBuffer[i], 0) << k;
        }
        EXPECT_TRUE(any) << k;
        EXPECT_EQ(m->tapFilter1(k).m_y1[1], 0);
        EXPECT_EQ(m->delayChannel(k).m_aBuffer[1][5], 0);
    }
    EXPECT_EQ(m->delayChannel(0).m_iChannelStamp, 1);
    // One stereo frame: the voices restart from silence, the stages keep their contents.
    std::vector<double> right;
    this->run(*m, std::vector<double>(1, 0.0), 1, 2, &right);
    EXPECT_EQ(m->delayChannel(0).m_iChannelStamp, 2);
    EXPECT_NEAR(double(m->delayChannel(0).m_afLfoPhase[1]), 128 * 0.75 + 256 * 1.342 / kFs, 1e-3);
    int nonZero = 0;
    for (int i = 0; i < 1102; ++i)
        nonZero += m->delayChannel(1).m_aBuffer[0][i] != 0;
    EXPECT_LE(nonZero, 1);
    bool kept = false;
    for (int i = 0; i < 44100; ++i)
        kept = kept || m->delayLine(0, 0).m_pBuffer[i] != 0;
    EXPECT_TRUE(kept);
    // The repeats go on in stereo.
    const std::vector<double> later = this->run(*m, std::vector<double>(40000, 0.0), 256, 2, &right);
    EXPECT_GT(energy(later, 0, later.size()), 1e-3);
}

// ---- general ----

TYPED_TEST(DelayTest, SilenceAfterTheTapsIsExactZeroAndNothingIsSubnormal)
{
    using T = typename TestFixture::T;
    auto m = this->make(false);
    m->parameters().feedback = 0.0f;
    m->prepare();
    std::vector<double> in(int(kFs * 12), 0.0);
    for (int i = 0; i < 4410; ++i)
        in[i] = 0.5 * std::sin(0.03 * i);
    const std::vector<double> y = this->run(*m, in);
    const std::size_t tail = TestFixture::N == 0 ? std::size_t(kFs * 3) : std::size_t(kFs * 11);
    for (std::size_t i = tail; i < y.size(); ++i)
        ASSERT_EQ(y[i], 0.0) << i;

    auto f = this->make(false);
    f->parameters().delayMs = 30.0f;
    f->prepare();
    std::vector<double> in2(int(kFs * 20), 0.0);
    for (int i = 0; i < 4410; ++i)
        in2[i] = 0.5 * std::sin(0.03 * i);
    const std::vector<double> z = this->run(*f, in2);
    for (double v : z)
        ASSERT_NE(std::fpclassify(T(v)), FP_SUBNORMAL);
}

TYPED_TEST(DelayTest, AnyBlockSplitGivesTheSameOutput)
{
    std::vector<double> in(40000);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    for (double& v : in)
        v = u(rng);
    std::vector<std::vector<double>> outs;
    for (int block : {1, 7, 256, 4096}) {
        auto m = this->template make<typename TestFixture::Delay4>(false);
        m->parameters().delayMs = 100.0f;
        m->parameters().depth = 8.0f;
        m->prepare();
        outs.push_back(this->run(*m, in, block));
    }
    for (std::size_t j = 1; j < outs.size(); ++j)
        EXPECT_EQ(outs[j], outs[0]) << j;
}

TYPED_TEST(DelayTest, NoAllocationWhileProcessingAndTurningTheControls)
{
    auto m = this->make();
    std::int64_t now = 0;
    m->setTapClock([&now] { return now; });
    const auto turn = [&](int b) {
        m->setStockParameterFloat(190, float(b % 900));
        m->setStockParameterFloat(144, float(b % 11));
        m->setStockParameterFloat(142, float(b % 10));
        now += 300;
        m->setStockParameterBool(197, true);
        return 1 + (b / 50) % 2;
    };
    EXPECT_EQ(kwxAllocationsWhilePlaying<typename TestFixture::T>(*m, 400, 0.5, 0.05, turn), 0u);
}

// ---- block form ----

// One run of the chunked form (OnProcess) against the per-frame form (processByFrame) on twin modules.
struct ChunkRow {
    bool bFourStages;
    float fs;
    float delayMs;
    float changeMs; // set between blocks at 60 % of the run, the row's delay again at 90 %
    float feedback;
    float depth;
    int block;
    double seconds;
};

// Stereo plucks (the right channel the left played backwards) in blocks of row.block through both modules, with
// a delay time change and a tap tempo pair (which moves the delay) between blocks; every output sample of
// both channels must have the same bits. Returns the first differing frame, or -1.
template <class M, class T>
long firstChunkDifference(const ChunkRow& row)
{
    kwxFakeEngine engine;
    engine.m_fProcessingRate = row.fs;
    M chunked(&engine);
    M framed(&engine);
    std::int64_t now = 0;
    for (M* m : {&chunked, &framed}) {
        m->applyDefaultChannelMode();
        m->parameters().delayMs = row.delayMs;
        m->parameters().feedback = row.feedback;
        m->parameters().depth = row.depth;
        m->parameters().mix = 50.0f;
        m->setTapClock([&now] { return now; });
        m->prepare();
    }
    const int frames = static_cast<int>(row.seconds * row.fs);
    kwxPluckedTone<T> tone(0.9, row.fs, frames);
    const std::vector<T>& x = tone.samples();
    const long events[] = {long(0.6 * frames), long(0.7 * frames), long(0.75 * frames), long(0.9 * frames)};
    int nextEvent = 0;
    kwxcAlignedBuffer<T> a[2], b[2];
    for (auto* buffers : {a, b}) {
        buffers[0].grow(row.block);
        buffers[1].grow(row.block);
    }
    for (long start = 0; start < frames; start += row.block) {
        for (; nextEvent < 4 && start >= events[nextEvent]; ++nextEvent) {
            now += 350; // the second press moves the delay halfway to 350 ms
            for (M* m : {&chunked, &framed}) {
                if (nextEvent == 0 || nextEvent == 3)
                    m->setStockParameterFloat(KWX_STOCK_DELAY_TIME, nextEvent == 0 ? row.changeMs : row.delayMs);
                else
                    m->setStockParameterBool(KWX_STOCK_DELAY_TAP_TEMPO, true);
            }
        }
        const int n = static_cast<int>(std::min<long>(row.block, frames - start));
        for (int i = 0; i < n; ++i) {
            a[0][i] = b[0][i] = x[start + i];
            a[1][i] = b[1][i] = x[frames - 1 - (start + i)];
        }
        chunked.OnProcess(a, n, 2);
        framed.processByFrame(b, n, 2);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                if (std::memcmp(&a[c][i], &b[c][i], sizeof(T)) != 0)
                    return start + i;
    }
    return -1;
}

// Short delays (one sample: frame by frame; two and 28 samples: chunks of that length), the longest (the
// line's whole length, stages run at their full chunk), and everyday times, high feedback and the deepest
// modulation (a voice then reads the sample it has just written), block sizes 1 to 1709, 44.1 to 96 kHz.
TYPED_TEST(DelayTest, ChunkedBlocksEqualTheFrameFormBitForBit)
{
    using T = typename TestFixture::T;
    constexpr int N = TestFixture::N;
    const ChunkRow rows[] = {
        {true, 44100, 0.0f, 0.05f, 10, 10, 7, 1.0},      // 1 sample, then 2
        {true, 48000, 0.05f, 300.0f, 10, 10, 1709, 2.0}, // 2 samples, then everyday
        {true, 96000, 0.3f, 1.0f, 9, 10, 64, 1.0},       // 28 samples, then 96
        {true, 44100, 5000.0f, 0.0f, 10, 10, 256, 7.0},  // the whole line (fed back after 4 s), then 1 sample
        {false, 96000, 1000.0f, 0.3f, 10, 10, 1709, 4.0},
        {true, 48000, 300.0f, 1000.0f, 10, 10, 1, 1.5},
        {false, 44100, 1.0f, 700.0f, 10, 10, 7, 1.5},
        {true, 96000, 100.0f, 0.02f, 8, 0, 256, 1.5},
        {false, 48000, 20.0f, 5000.0f, 10, 10, 64, 1.5},
    };
    for (const ChunkRow& row : rows) {
        const long at = row.bFourStages ? firstChunkDifference<delay<T, N>, T>(row)
                                        : firstChunkDifference<delay2<T, N>, T>(row);
        EXPECT_EQ(at, -1) << (row.bFourStages ? "delay" : "delay2") << " at " << row.fs << " Hz, " << row.delayMs
                          << " ms, blocks of " << row.block;
    }
}

double differenceDb(bool bDepth)
{
    kwxFakeEngine engine;
    delay2<float, 0> single(&engine);
    delay2<double, 1> twin(&engine);
    for (auto* p : {&single.parameters(), &twin.parameters()}) {
        p->depth = bDepth ? 5.0f : 0.0f;
        p->mix = 60.0f;
        p->delayMs = 40.0f;
    }
    single.applyDefaultChannelMode();
    twin.applyDefaultChannelMode();
    single.prepare();
    twin.prepare();
    kwxcAlignedBuffer<float> fb[2];
    kwxcAlignedBuffer<double> db[2];
    fb[0].grow(256);
    db[0].grow(256);
    double signal = 0, error = 0;
    // Plucked notes: a few harmonics of 110 Hz under a decay, restruck every half second.
    for (int b = 0; b < 700; ++b) {
        for (int i = 0; i < 256; ++i) {
            const int n = b * 256 + i;
            const double t = double(n % 22050) / kFs;
            double v = 0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin(2 * std::numbers::pi * 110 * h * double(n) / kFs) / h;
            const float x = float(0.2 * v * std::exp(-4 * t));
            fb[0][i] = x;
            db[0][i] = x;
        }
        single.OnProcess(fb, 256, 1);
        twin.OnProcess(db, 256, 1);
        for (int i = 0; i < 256; ++i) {
            signal += db[0][i] * db[0][i];
            error += (fb[0][i] - db[0][i]) * (fb[0][i] - db[0][i]);
        }
    }
    return 10 * std::log10(error / signal);
}

TEST(DelayPrecision, FloatAndDoubleAgree)
{
    EXPECT_LT(differenceDb(false), -80.0);
    EXPECT_LT(differenceDb(true), -50.0);
}

} // namespace
