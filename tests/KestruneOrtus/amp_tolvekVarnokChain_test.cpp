// The three-channel amplifier playing: preparation, the fixed voicing, gain structure, distortion by channel,
// the feedback loop, channels, stereo, silence after a burst, precisions and block splits.
#include "amp_tolvekVarnok.h"

#include "../primitives/kwxModeling/kwxTestEngines.h"
#include "../primitives/kwxModeling/kwxTestSignals.h"
#include "kwxAllocationCounter.h"
#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxFakeEngine.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

template <class T, int N>
struct Rig {
    kwxFakeEngine engine;
    std::unique_ptr<amp_tolvekVarnok<T, N>> amp;

    explicit Rig(float fs = 44100.0f, int channel = VARNOK_ID_SELECT_CRUNCH)
    {
        engine.m_fProcessingRate = fs;
        amp = std::make_unique<amp_tolvekVarnok<T, N>>(&engine);
        amp->setStockParameterBool(channel, true);
        amp->prepare();
    }
    // Loads a block image (through the module's own loader), then prepares again.
    void reload(const VarnokParameters& p)
    {
        std::vector<unsigned char> bytes(VarnokParameters::STORED_SIZE);
        kwxByteWriter writer(bytes.data(), bytes.size());
        p.writeTo(writer);
        amp->OnSetPreset(bytes.data(), static_cast<int>(bytes.size()));
        amp->unprepare();
        amp->prepare();
    }
    // Runs channels of input (each the same length) through OnProcess in blocks of the given sizes, cycled.
    std::vector<std::vector<double>> run(const std::vector<std::vector<double>>& in, std::vector<int> blocks = {256})
    {
        const int channels = static_cast<int>(in.size());
        const int n = static_cast<int>(in[0].size());
        std::vector<std::vector<double>> out(channels, std::vector<double>(n));
        kwxcAlignedBuffer<T> buffers[2];
        for (auto& b : buffers)
            b.grow(*std::max_element(blocks.begin(), blocks.end()));
        std::size_t k = 0;
        for (int at = 0; at < n;) {
            const int frames = std::min(blocks[k++ % blocks.size()], n - at);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frames; ++i)
                    buffers[c].data()[i] = static_cast<T>(in[c][at + i]);
            amp->OnProcess(buffers, frames, channels);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frames; ++i)
                    out[c][at + i] = static_cast<double>(buffers[c].data()[i]);
            at += frames;
        }
        return out;
    }
    std::vector<double> run(const std::vector<double>& in, std::vector<int> blocks = {256})
    {
        return run(std::vector<std::vector<double>>{in}, std::move(blocks))[0];
    }
};

std::vector<double> sine(double f, double dBFS, int n, double fs)
{
    std::vector<double> x(n);
    const double a = std::pow(10.0, dBFS / 20.0);
    for (int i = 0; i < n; ++i)
        x[i] = a * std::sin(2.0 * kPi * f * i / fs);
    return x;
}

// Amplitude of the component at f over samples [from, from + count).
double amplitudeAt(const std::vector<double>& y, double f, double fs, int from, int count)
{
    std::complex<double> sum = 0.0;
    for (int i = from; i < from + count; ++i)
        sum += y[i] * std::polar(1.0, -2.0 * kPi * f * i / fs);
    return 2.0 * std::abs(sum) / count;
}

double dB(double v)
{
    return 20.0 * std::log10(v);
}

// H2..H9 against H1 in dB, over a whole number of periods of a 1 kHz tone after a second of settling.
double harmonicsDB(const std::vector<double>& y, double fs)
{
    const int from = static_cast<int>(fs);
    const int count = static_cast<int>(std::lround(fs / 1000.0 * 200)); // 200 periods
    double power = 0;
    for (int k = 2; k <= 9; ++k)
        power += std::pow(amplitudeAt(y, 1000.0 * k, fs, from, count), 2);
    return 10.0 * std::log10(power) - dB(amplitudeAt(y, 1000.0, fs, from, count));
}

double rms(const std::vector<double>& y, int from = 0)
{
    double s = 0;
    for (std::size_t i = from; i < y.size(); ++i)
        s += y[i] * y[i];
    return std::sqrt(s / static_cast<double>(y.size() - from));
}

template <class P>
class VarnokChainTest : public ::testing::Test {
protected:
    using T = typename P::T;
    static constexpr int N = P::N;
    using R = Rig<T, N>;
};
TYPED_TEST_SUITE(VarnokChainTest, kwxtest::Engines);

} // namespace

TYPED_TEST(VarnokChainTest, PreparationDerivesItsStateFromTheBlock)
{
    using T = typename TestFixture::T;
    constexpr int N = TestFixture::N;
    for (float fs : {44100.0f, 176400.0f}) {
        SCOPED_TRACE(fs);
        typename TestFixture::R rig(fs);
        const auto& amp = *rig.amp;
        for (int k = 0; k < VARNOK_STAGE_COUNT; ++k) {
            EXPECT_EQ(amp.parameters().tubes[k].sagSupplyRatio, 0.95f) << k; // 1 - 0.5 x influence 0.1
            const TubeParameters& copy =
                k == VARNOK_V1B ? amp.stageV1B().getParameters() : amp.stage(k).getParameters();
            EXPECT_EQ(copy.sagSupplyRatio, 0.95f) << k;
        }
        EXPECT_NEAR(amp.voicingFilter(VARNOK_INPUT_LOW_PASS).m_frequency, fs == 44100.0f ? 21609.0 : 70000.0, 0.01);
    }

    // The loop gain, against stages designed here from the same records.
    struct Row {
        float coefficient;
        double expectedOverP; // m_fFeedbackGain x p
    };
    const Row rows[] = {{1.0f, 4.05},   {0.0f, 0.0},  {-1.0f, -4.05},
                        {std::numeric_limits<float>::quiet_NaN(), 2.025}, {1e30f, 40.5}, {-1e30f, -40.5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.coefficient);
        typename TestFixture::R rig;
        VarnokParameters p = rig.amp->parameters();
        p.feedback.coefficient = r.coefficient;
        rig.reload(p);
        TubeParameters records[3] = {rig.amp->parameters().tubes[VARNOK_OUTPUT],
                                     rig.amp->parameters().tubes[VARNOK_LTP_POSITIVE],
                                     rig.amp->parameters().tubes[VARNOK_LTP_NEGATIVE]};
        kwxcTube3<T, N> out, pos, neg;
        out.setParameters(44100.0f, &records[0]);
        pos.setParameters(44100.0f, &records[1]);
        neg.setParameters(44100.0f, &records[2]);
        const double loop = static_cast<double>(out.getStageGain()) * (pos.getStageGain() + neg.getStageGain());
        ASSERT_NE(loop, 0.0);
        EXPECT_NEAR(rig.amp->feedbackGain() * loop, r.expectedOverP, 1e-5 * std::abs(r.expectedOverP) + 1e-12);
        EXPECT_EQ(rig.amp->feedbackState(0), T(0));
        EXPECT_EQ(rig.amp->feedbackState(1), T(0));
    }
}

TYPED_TEST(VarnokChainTest, OnlyThePairStagesCarryThePairShelf)
{
    using T = typename TestFixture::T;
    constexpr int N = TestFixture::N;
    typename TestFixture::R rig;
    for (int k = 0; k < VARNOK_STAGE_COUNT; ++k) {
        if (k == VARNOK_V1B)
            continue;
        SCOPED_TRACE(k);
        const auto& shelf = rig.amp->stage(k).getFilter(TUBE_FILTER_CATHODE_SHELF);
        if (k == VARNOK_LTP_POSITIVE || k == VARNOK_LTP_NEGATIVE) {
            EXPECT_EQ(shelf.m_type, GENFILTER_LOWSHELF);
            EXPECT_NEAR(shelf.m_frequency, 320.0, 1e-3);
            EXPECT_NEAR(shelf.m_bandGainDB, -2.0, 1e-6);
            EXPECT_NEAR(shelf.m_slope, 0.5, 1e-6);
        } else {
            TubeParameters record = rig.amp->parameters().tubes[k];
            kwxcTube3<T, N> own;
            own.setParameters(44100.0f, &record);
            const auto& expected = own.getFilter(TUBE_FILTER_CATHODE_SHELF);
            EXPECT_EQ(shelf.m_foB0, expected.m_foB0);
            EXPECT_EQ(shelf.m_foB1, expected.m_foB1);
            EXPECT_EQ(shelf.m_foPole, expected.m_foPole);
        }
    }
    EXPECT_EQ(rig.amp->stage(VARNOK_LTP_POSITIVE).getLongTailedPartner(), &rig.amp->stage(VARNOK_LTP_NEGATIVE));
}

TYPED_TEST(VarnokChainTest, PreparingTwiceChangesNothing)
{
    typename TestFixture::R once(44100.0f, VARNOK_ID_SELECT_ULTRA);
    typename TestFixture::R twice(44100.0f, VARNOK_ID_SELECT_ULTRA);
    twice.amp->unprepare();
    twice.amp->prepare();
    const auto x = sine(440, -20, 20000, 44100);
    EXPECT_EQ(once.run(x), twice.run(x));
}

// The channel comes from the block's switches alone; the block then holds exactly one.
TYPED_TEST(VarnokChainTest, PreparationSelectsTheStoredChannel)
{
    struct Row {
        std::int32_t clean, crunch, ultra;
        int expected; // 0 Clean, 1 Crunch, 2 Ultra
    };
    const Row rows[] = {{2006, 0, 0, 0}, {0, 2006, 0, 1},    {0, 0, 2006, 2},    {2006, 2006, 0, 1},
                        {2006, 0, 2006, 2}, {2006, 2006, 2006, 2}, {0, 0, 0, 1}, {1, 7, -2006, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.clean << "/" << r.crunch << "/" << r.ultra);
        typename TestFixture::R rig(44100.0f, VARNOK_ID_SELECT_CLEAN);
        VarnokParameters p = rig.amp->parameters();
        p.cleanChannel = r.clean;
        p.crunchChannel = r.crunch;
        p.ultraChannel = r.ultra;
        rig.reload(p);
        const VarnokParameters& b = rig.amp->parameters();
        EXPECT_EQ(b.cleanChannel, r.expected == 0 ? 2006 : 0);
        EXPECT_EQ(b.crunchChannel, r.expected == 1 ? 2006 : 0);
        EXPECT_EQ(b.ultraChannel, r.expected == 2 ? 2006 : 0);
        EXPECT_EQ(rig.amp->isCleanActive(), r.expected == 0);
        EXPECT_EQ(rig.amp->isCrunchActive(), r.expected == 1);
    }

    // A Clean preset followed by one without a switch plays exactly as a Crunch preset.
    typename TestFixture::R crunch;
    typename TestFixture::R cleanThenNone(44100.0f, VARNOK_ID_SELECT_CLEAN);
    VarnokParameters none = crunch.amp->parameters();
    none.crunchChannel = 0;
    cleanThenNone.reload(none);
    const auto x = sine(220, -24, 20000, 44100);
    EXPECT_EQ(cleanThenNone.run(x), crunch.run(x));
}

// The fixed voicing sections (first-order), from their impulse responses, against the closed forms of their
// designs: a one-pole low pass with its zero at -0.12, or a shelf's pole and zero placed by its band gain.
TYPED_TEST(VarnokChainTest, FixedVoicingFilters)
{
    using Response = kwxtest::cplx (*)(double f, double fs);
    struct Row {
        VarnokFilter id;
        float fs;
        Response closedForm;
    };
    // The figures in the comments are the rows' values at 100 Hz, 1 kHz and 5 kHz, for the reader.
    const Row rows[] = {
        // low pass at 1700 Hz, -7 dB: -7.039, -8.316, -16.893 dB
        {VARNOK_LEAD_LOW_PASS, 44100,
         [](double f, double fs) { return kwxtest::onePoleLowPass(f, fs, 1700, kwxtest::systemGain(-7)); }},
        // low shelf at 350 Hz, -4 dB, output +0.5 dB: -3.310, -0.165, 0.470 dB
        {VARNOK_V1A_SHELF_1, 44100,
         [](double f, double fs) { return kwxtest::lowShelf(f, fs, 350, -4, kwxtest::systemGain(0.5)); }},
        // high shelf at 8 kHz, -1 dB, output -6.5 dB: -6.523, -6.540, -6.826 dB
        {VARNOK_CLEAN_SHELF_1, 44100,
         [](double f, double fs) { return kwxtest::highShelf(f, fs, 8000, -1, kwxtest::systemGain(-6.5)); }},
        // low pass at 70 kHz, held at 0.49 fs, -0.4 dB: -2.541 dB at 15 kHz for 44.1 kHz, -0.636 dB for 176.4 kHz
        {VARNOK_INPUT_LOW_PASS, 44100,
         [](double f, double fs) { return kwxtest::onePoleLowPass(f, fs, 70000, kwxtest::systemGain(-0.4)); }},
        {VARNOK_INPUT_LOW_PASS, 176400,
         [](double f, double fs) { return kwxtest::onePoleLowPass(f, fs, 70000, kwxtest::systemGain(-0.4)); }},
        // the other shelves of the preamp and the lead channel
        {VARNOK_CLEAN_SHELF_2, 44100, [](double f, double fs) { return kwxtest::lowShelf(f, fs, 80, -2); }},
        {VARNOK_V1A_SHELF_2, 44100, [](double f, double fs) { return kwxtest::lowShelf(f, fs, 60, 6); }},
        {VARNOK_MERGE_SHELF_1, 44100, [](double f, double fs) { return kwxtest::lowShelf(f, fs, 560, 1); }},
        {VARNOK_MASTER_SHELF_1, 44100, [](double f, double fs) { return kwxtest::lowShelf(f, fs, 2500, -2.5); }},
        {VARNOK_V2B_INPUT_HIGH_PASS, 176400,
         [](double f, double fs) { return kwxtest::onePoleHighPass(f, fs, 18, 1.0); }},
        {VARNOK_V2A_OUTPUT_SHELF_1, 44100,
         [](double f, double fs) { return kwxtest::lowShelf(f, fs, 2500, -4.4, kwxtest::systemGain(-4.3)); }},
        {VARNOK_LEAD_TONE_SHELF, 44100,
         [](double f, double fs) { return kwxtest::highShelf(f, fs, 2500, 2, kwxtest::systemGain(-7)); }},
    };
    for (const Row& r : rows) {
        typename TestFixture::R rig(r.fs);
        auto filter = rig.amp->voicingFilter(r.id);
        std::vector<double> h(1 << 16);
        for (std::size_t i = 0; i < h.size(); ++i)
            h[i] = static_cast<double>(filter.processFirstOrder(i == 0 ? 1 : 0, 0));
        for (double f : {30.0, 100.0, 1000.0, 5000.0, 15000.0}) {
            SCOPED_TRACE(::testing::Message() << r.id << " at " << r.fs << " Hz, " << f << " Hz");
            // 0.002 dB: the coefficients' single-precision rounding
            EXPECT_NEAR(kwxtest::dB(std::abs(kwxtest::dftAt(h, f, r.fs))), kwxtest::dB(std::abs(r.closedForm(f, r.fs))),
                        0.002);
        }
    }
}

TYPED_TEST(VarnokChainTest, GainStructureOfTheCleanChannel)
{
    using R = typename TestFixture::R;
    const auto x = sine(1000, -60, 88200, 44100);
    auto fundamental = [&](float feedback, float drive, float outputDB) {
        R rig(44100.0f, VARNOK_ID_SELECT_CLEAN);
        VarnokParameters p = rig.amp->parameters();
        p.feedback.coefficient = feedback;
        p.drive = drive;
        p.outputLevelDB = outputDB;
        rig.reload(p);
        return amplitudeAt(rig.run(x), 1000, 44100, 44100, 44100);
    };
    // Without feedback the master factor alone: drive 10 doubles drive 5.
    EXPECT_NEAR(dB(fundamental(0, 10, 0) / fundamental(0, 5, 0)), 6.02, 0.3);
    // The chain is linear this far below clipping: with the loop closed the step stays, the level drops.
    EXPECT_NEAR(dB(fundamental(1, 10, 0) / fundamental(1, 5, 0)), 6.02, 0.3);
    EXPECT_LT(fundamental(1, 5, 0), fundamental(0, 5, 0) * 0.5);
    // The output control is the last factor: +6 dB against 0 dB is exp(6 / 8.656).
    EXPECT_NEAR(fundamental(1, 5, 6) / fundamental(1, 5, 0), 2.000027, 1e-6);
}

TYPED_TEST(VarnokChainTest, DistortionGrowsWithTheChannelsAndTheGain)
{
    using R = typename TestFixture::R;
    auto harmonics = [&](int channel, double level, float gain) {
        R rig(44100.0f, channel);
        if (gain >= 0)
            rig.amp->setStockParameterFloat(VARNOK_ID_GAIN, gain);
        return harmonicsDB(rig.run(sine(1000, level, 88200, 44100)), 44100);
    };
    const double clean = harmonics(VARNOK_ID_SELECT_CLEAN, -30, -1);
    EXPECT_GE(harmonics(VARNOK_ID_SELECT_CRUNCH, -30, -1), clean + 6);
    EXPECT_GE(harmonics(VARNOK_ID_SELECT_ULTRA, -30, -1), clean + 6);

    double previous = -1e9, first = 0, last = 0;
    for (float gain : {0.0f, 2.5f, 5.0f, 7.5f, 10.0f}) {
        SCOPED_TRACE(gain);
        const double h = harmonics(VARNOK_ID_SELECT_ULTRA, -50, gain);
        EXPECT_GE(h, previous - 1.0); // 1 dB: the harmonics saturate at high gain
        previous = h;
        (gain == 0.0f ? first : last) = h;
    }
    EXPECT_GE(last, first + 3.0);
}

namespace {

// Decaying plucks: a few harmonics of a low note with an exponential decay, restarted every 0.25 s.
std::vector<double> plucks(int n, double fs, double dBFS = -12)
{
    std::vector<double> x(n);
    const double a = std::pow(10.0, dBFS / 20.0);
    const int period = static_cast<int>(fs / 4);
    for (int i = 0; i < n; ++i) {
        const double t = (i % period) / fs;
        const double f = 110.0 * (1 + (i / period) % 3);
        x[i] = a * std::exp(-t * 12.0) * (std::sin(2 * kPi * f * t) + 0.5 * std::sin(4 * kPi * f * t));
    }
    return x;
}

template <class A>
struct LeadHistories {
    std::vector<double> values;
    explicit LeadHistories(const A& amp)
    {
        for (int k : {VARNOK_V2B, VARNOK_V2A, VARNOK_V3B})
            for (kwxcTubeFilterId id : {TUBE_FILTER_OUTPUT, TUBE_FILTER_INPUT_CHARACTER, TUBE_FILTER_MILLER_LOWPASS,
                                        TUBE_FILTER_UPSAMPLE_LOWPASS, TUBE_FILTER_DOWNSAMPLE_LOWPASS}) {
                const auto& f = amp.stage(k).getFilter(id);
                for (auto v : {f.m_x1[0], f.m_y1[0], f.m_x2[0], f.m_y2[0]})
                    values.push_back(double(v));
            }
        values.push_back(double(amp.diodeGate().envelope(0)));
        for (const auto* stack : {&amp.crunchTonestack(), &amp.ultraTonestack()})
            for (int i = 0; i < stack->sectionCount(); ++i)
                for (const auto* f : {&stack->pair(i).highPass, &stack->pair(i).lowPass})
                    values.insert(values.end(), {double(f->m_x1[0]), double(f->m_y1[0])});
        for (VarnokFilter id : {VARNOK_LEAD_LOW_PASS, VARNOK_V2B_INPUT_SHELF_1, VARNOK_V2A_OUTPUT_SHELF_3,
                                VARNOK_LEAD_TONE_SHELF})
            values.insert(values.end(), {double(amp.voicingFilter(id).m_x1[0]), double(amp.voicingFilter(id).m_y1[0])});
    }
};

} // namespace

TYPED_TEST(VarnokChainTest, CleanLeavesTheLeadPathAsItWas)
{
    using R = typename TestFixture::R;
    const auto x = plucks(22050, 44100);
    R rig(44100.0f, VARNOK_ID_SELECT_ULTRA);
    rig.run(x);
    const LeadHistories before(*rig.amp);
    ASSERT_NE(before.values, std::vector<double>(before.values.size(), 0.0));
    rig.amp->setStockParameterBool(VARNOK_ID_SELECT_CLEAN, true);
    rig.run(x);
    EXPECT_EQ(LeadHistories(*rig.amp).values, before.values);

    // Clean sounds the same whichever lead channel was designed before it.
    R fromUltra(44100.0f, VARNOK_ID_SELECT_ULTRA), fromCrunch(44100.0f, VARNOK_ID_SELECT_CRUNCH);
    fromUltra.amp->setStockParameterBool(VARNOK_ID_SELECT_CLEAN, true);
    fromCrunch.amp->setStockParameterBool(VARNOK_ID_SELECT_CLEAN, true);
    EXPECT_EQ(fromCrunch.run(x), fromUltra.run(x));

    // A switch between blocks takes effect at the next block: the output up to it is the unswitched one.
    R steady(44100.0f, VARNOK_ID_SELECT_ULTRA), switched(44100.0f, VARNOK_ID_SELECT_ULTRA);
    const std::vector<double> head(x.begin(), x.begin() + 10000);
    EXPECT_EQ(switched.run(head), steady.run(head));
    switched.amp->setStockParameterBool(VARNOK_ID_SELECT_CRUNCH, true);
    EXPECT_NE(switched.run(head), steady.run(head));
}

TYPED_TEST(VarnokChainTest, TheFeedbackLoop)
{
    using T = typename TestFixture::T;
    using R = typename TestFixture::R;
    auto withLoop = [](float coefficient, int matching) {
        auto rig = std::make_unique<R>(44100.0f, VARNOK_ID_SELECT_ULTRA);
        VarnokParameters p = rig->amp->parameters();
        p.feedback.coefficient = coefficient;
        p.transformer.matching = matching;
        rig->reload(p);
        return rig;
    };
    const auto loud = sine(150, 0, 4410, 44100);
    // No feedback, or a bypassed transformer: the state stays 0.
    for (auto [coefficient, matching] : {std::pair{0.0f, 5}, std::pair{1.0f, 0}}) {
        SCOPED_TRACE(::testing::Message() << coefficient << " " << matching);
        auto rig = withLoop(coefficient, matching);
        bool zero = true;
        for (int block = 0; block < 23; ++block) { // 10^5 samples
            rig->run(loud);
            zero = zero && rig->amp->feedbackState(0) == T(0) && rig->amp->feedbackState(1) == T(0);
        }
        EXPECT_TRUE(zero);
    }
    // Extreme coefficients stay finite.
    for (float coefficient : {-10.0f, 10.0f, 1e30f, -1e30f}) {
        SCOPED_TRACE(coefficient);
        auto rig = withLoop(coefficient, 5);
        bool finite = true;
        for (int block = 0; block < 20; ++block) {
            for (double y : rig->run(loud))
                finite = finite && std::isfinite(y);
            finite = finite && std::isfinite(double(rig->amp->feedbackState(0)));
        }
        EXPECT_TRUE(finite);
    }
}

// Each channel of a stereo call has its own supply and loop: channel 1 plays as if alone.
TYPED_TEST(VarnokChainTest, StereoChannelsAreIndependent)
{
    using R = typename TestFixture::R;
    const auto quiet = plucks(30000, 44100, -30);
    const auto loud = sine(100, 0, 30000, 44100);
    R stereo(44100.0f, VARNOK_ID_SELECT_ULTRA), mono(44100.0f, VARNOK_ID_SELECT_ULTRA);
    const auto both = stereo.run({loud, quiet});
    EXPECT_EQ(both[1], mono.run(quiet));
    EXPECT_NE(both[0], mono.run(loud));
}

// A full-scale burst, then 10 s of silence: nothing on the output or in the loop and supply becomes NaN,
// infinite or subnormal (the test runs with flush-to-zero off).
TYPED_TEST(VarnokChainTest, SilenceAfterABurstEndsClean)
{
    using T = typename TestFixture::T;
    for (int channel : {VARNOK_ID_SELECT_CLEAN, VARNOK_ID_SELECT_ULTRA}) {
        SCOPED_TRACE(channel);
        typename TestFixture::R rig(44100.0f, channel);
        auto x = sine(200, 0, 441000 + 4410, 44100);
        std::fill(x.begin() + 4410, x.end(), 0.0);
        int bad = 0;
        auto check = [&](T v) { bad += std::isfinite(v) && (v == T(0) || std::isnormal(v)) ? 0 : 1; };
        for (double y : rig.run(x, {512}))
            check(static_cast<T>(y));
        for (int c = 0; c < 2; ++c) {
            check(rig.amp->feedbackState(c));
            check(rig.amp->powerSupply().supplyLevel(c));
        }
        EXPECT_EQ(bad, 0);
    }
}

TYPED_TEST(VarnokChainTest, ANonFiniteInputSampleActsAsSilence)
{
    typename TestFixture::R a(44100.0f, VARNOK_ID_SELECT_ULTRA), b(44100.0f, VARNOK_ID_SELECT_ULTRA);
    auto x = plucks(20000, 44100);
    auto withHoles = x;
    x[1000] = x[5000] = x[9000] = 0.0;
    withHoles[1000] = std::numeric_limits<double>::quiet_NaN();
    withHoles[5000] = std::numeric_limits<double>::infinity();
    withHoles[9000] = -std::numeric_limits<double>::infinity();
    EXPECT_EQ(b.run(withHoles), a.run(x));
}

TEST(VarnokPreparation, IsTracedUnderItsInstantiation)
{
    kwxTempDir dir;
    const std::string path = dir.file("Session.htm");
    kwxLogStartSession("Varnok", path);
    {
        Rig<float, 0> f;
        Rig<double, 1> d;
    }
    kwxZDlog::install(nullptr);
    kwxLogStopSession();
    const std::string log = kwxReadFileText(path);
    // The log is HTML: the angle brackets of the names are escaped.
    for (const char* scope :
         {"amp_tolvekVarnok&lt;float, 0&gt;::OnPrepare", "amp_tolvekVarnok&lt;double, 1&gt;::OnPrepare"}) {
        SCOPED_TRACE(scope);
        EXPECT_NE(log.find(std::string("Entering scope")), std::string::npos);
        EXPECT_NE(log.find(scope), std::string::npos);
    }
}

// The two precisions at one rate, and the two engines (the mix-down one runs its modules at four times the rate).
TEST(VarnokPrecisions, FloatAndDoubleAgree)
{
    for (int channel : {VARNOK_ID_SELECT_CLEAN, VARNOK_ID_SELECT_ULTRA}) {
        SCOPED_TRACE(channel);
        Rig<float, 0> f(44100.0f, channel);
        Rig<double, 1> d(44100.0f, channel);
        const auto x = plucks(44100, 44100);
        const auto yf = f.run(x);
        const auto yd = d.run(x);
        std::vector<double> diff(yf.size());
        for (std::size_t i = 0; i < yf.size(); ++i)
            diff[i] = yf[i] - yd[i];
        EXPECT_LE(dB(rms(diff) / rms(yd)), channel == VARNOK_ID_SELECT_CLEAN ? -60.0 : -40.0);

        Rig<double, 1> mixdown(176400.0f, channel);
        const double single = amplitudeAt(f.run(sine(1000, -30, 88200, 44100)), 1000, 44100, 44100, 44100);
        const double fourfold =
            amplitudeAt(mixdown.run(sine(1000, -30, 352800, 176400)), 1000, 176400, 176400, 176400);
        EXPECT_NEAR(dB(single / fourfold), 0.0, 1.5);
    }
}

TYPED_TEST(VarnokChainTest, AnySplitIntoBlocksGivesTheSameOutput)
{
    using R = typename TestFixture::R;
    const auto x = plucks(12000, 44100);
    std::mt19937 random(7);
    std::vector<int> sizes(64);
    for (int& s : sizes)
        s = 1 + static_cast<int>(random() % 700);
    for (int channel : {VARNOK_ID_SELECT_CLEAN, VARNOK_ID_SELECT_CRUNCH, VARNOK_ID_SELECT_ULTRA}) {
        SCOPED_TRACE(channel);
        R whole(44100.0f, channel);
        const auto reference = whole.run(x, {12000});
        for (const std::vector<int>& split : std::vector<std::vector<int>>{{1}, {7}, {64}, {256}, {1000}, sizes}) {
            R rig(44100.0f, channel);
            EXPECT_EQ(rig.run(x, split), reference) << split[0];
        }
    }
}

TYPED_TEST(VarnokChainTest, PlayingAndTurningKnobsAllocatesNothing)
{
    using T = typename TestFixture::T;
    typename TestFixture::R rig;
    kwxcAlignedBuffer<T> buffers[2];
    for (auto& b : buffers) {
        b.grow(64);
        std::fill(b.data(), b.data() + 64, T(0));
    }
    const int channels[] = {VARNOK_ID_SELECT_ULTRA, VARNOK_ID_SELECT_CRUNCH, VARNOK_ID_SELECT_CLEAN};
    kwxAllocationCounter counter;
    for (int block = 0; block < 1000; ++block) {
        for (int i = 0; i < 64; ++i)
            buffers[0].data()[i] = buffers[1].data()[i] = static_cast<T>(0.3 * std::sin(0.07 * (block * 64 + i)));
        rig.amp->OnProcess(buffers, 64, 2);
        rig.amp->setStockParameterBool(channels[block % 3], true);
        rig.amp->setStockParameterFloat(VARNOK_ID_TREBLE, static_cast<float>(block % 11));
        rig.amp->setStockParameterFloat(VARNOK_ID_DRIVE, static_cast<float>(block % 7));
        rig.amp->setStockParameterFloat(VARNOK_ID_AMP_OUTPUT_LEVEL, static_cast<float>(block % 20) - 10.0f);
    }
    EXPECT_EQ(counter.count(), 0u);
}

// A hostile block (random words) is designed and played without a crash, and its output stays finite. The
// transformer's direct contribution keeps its default: the transformer passes a huge or NaN value on as stored.
TYPED_TEST(VarnokChainTest, HostileBlocksPlayFinite)
{
    std::mt19937 random(2006);
    const auto x = plucks(4410, 44100);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        typename TestFixture::R rig;
        std::vector<unsigned char> bytes(VarnokParameters::STORED_SIZE);
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            std::uint32_t word = static_cast<std::uint32_t>(random());
            if (trial % 2 == 0) // half of the trials: small floats and ints, closer to a real block
                word = (random() % 2) ? std::bit_cast<std::uint32_t>(static_cast<float>(random() % 2000) / 100 - 5)
                                      : static_cast<std::uint32_t>(random() % 30);
            std::memcpy(bytes.data() + i, &word, 4);
        }
        const float direct = 0.05f;
        std::memcpy(bytes.data() + 2188 + 12, &direct, 4);
        rig.amp->OnSetPreset(bytes.data(), static_cast<int>(bytes.size()));
        rig.amp->unprepare();
        rig.amp->prepare();
        int bad = 0;
        for (double y : rig.run(x))
            bad += std::isfinite(y) ? 0 : 1;
        EXPECT_EQ(bad, 0);
    }
}
