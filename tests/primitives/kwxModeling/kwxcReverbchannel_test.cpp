// The reverb channel: tap delays of both channel indices at 44.1, 88.2 and 192 kHz (all applied, inside their
// histories), feedback limits and retune, the delay voice at depth 0 adding no delay, and the block run against
// the per-sample step bit for bit. Both precisions.
#include "kwxModeling/kwxcReverbchannel.h"

#include "kwxPluckedTone.h"
#include "kwxTestEngines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

template <class E>
class ReverbChannelTest : public ::testing::Test {
public:
    using T = typename E::T;
    static constexpr int N = E::N;
    using Channel = kwxcReverbchannel<T, N>;

    static int appliedDelay(const kwxcAllpass<T, N>& tap)
    {
        const int d = (tap.m_iInputWrite - tap.m_iInputRead + tap.capacity()) % tap.capacity();
        return d == 0 ? tap.capacity() : d;
    }
    static void setupVoice(Channel& ch, double fs, float depth)
    {
        DelayChannelParameters p;
        p.rateHz = 1.2f;
        p.depth = depth;
        ch.m_delayChannel.setup(T(fs), &p);
    }
};
TYPED_TEST_SUITE(ReverbChannelTest, kwxtest::Engines);

// A channel with its delay voice swept (depth 2 at 1.2 Hz), as the reverb sets it up.
template <class Channel, class T>
void setupPlaying(Channel& ch, double fs, double seconds, int index)
{
    ch.setupTaps(T(fs), T(seconds), T(index));
    DelayChannelParameters p;
    p.rateHz = 1.2f;
    p.depth = 2.0f;
    ch.m_delayChannel.setup(T(fs), &p);
}

// The per-sample outputs, retuned to feedback g just before sample `at`.
template <class Channel, class T>
std::vector<T> perSample(Channel& ch, const std::vector<T>& x, std::size_t at, T g)
{
    std::vector<T> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (i == at)
            ch.retune(g);
        y[i] = ch.process(x[i]);
    }
    return y;
}

// The block outputs in blocks of `block`, one block cut at `at` for the same retune; run in place.
template <class Channel, class T>
std::vector<T> inBlocks(Channel& ch, const std::vector<T>& x, int block, std::size_t at, T g)
{
    std::vector<T> y = x;
    for (std::size_t start = 0; start < y.size();) {
        if (start == at)
            ch.retune(g);
        std::size_t end = std::min(y.size(), start + std::size_t(block));
        if (start < at && at < end)
            end = at;
        ch.processBlock(y.data() + start, y.data() + start, int(end - start));
        start = end;
    }
    return y;
}

// First index where the two differ bitwise (values compared as numbers: neither form makes a NaN here), or -1.
template <class T>
long firstDifference(const std::vector<T>& a, const std::vector<T>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]) || std::signbit(a[i]) != std::signbit(b[i]))
            return long(i);
    return -1;
}

TYPED_TEST(ReverbChannelTest, TapDelaysOfBothChannelsAreAppliedExactly)
{
    using T = typename TestFixture::T;
    struct Row {
        double fs;
        int index;
        std::vector<int> combs, allpasses;
    };
    const Row rows[] = {
        {44100, 0, {1116, 1188, 1277, 1356, 1422, 1491}, {556, 441, 341}},
        {44100, 1, {1136, 1168, 1297, 1336, 1442, 1471}, {576, 421, 361}},
        {192000, 1, {4900, 5130, 5601, 5861, 6232, 6449}, {2462, 1878, 1526}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.fs + r.index);
        typename TestFixture::Channel ch;
        EXPECT_FALSE(ch.hasTaps());
        ch.setupTaps(T(r.fs), T(1), T(r.index));
        ASSERT_TRUE(ch.hasTaps());
        for (int i = 0; i < KWX_REVERB_COMBS; ++i) {
            EXPECT_EQ(ch.tapDelay(i, false), r.combs[i]) << i;
            EXPECT_EQ(TestFixture::appliedDelay(*ch.m_apComb[i]), r.combs[i]) << i;
            EXPECT_LE(r.combs[i], ch.m_apComb[i]->capacity());
        }
        for (int i = 0; i < KWX_REVERB_ALLPASSES; ++i) {
            EXPECT_EQ(TestFixture::appliedDelay(*ch.m_apAllpass[i]), r.allpasses[i]) << i;
            EXPECT_LE(r.allpasses[i], ch.m_apAllpass[i]->capacity());
        }
    }
    typename TestFixture::Channel ch;
    ch.setupTaps(T(88200), T(1), T(1));
    EXPECT_EQ(TestFixture::appliedDelay(*ch.m_apComb[0]), 2260);
    ch.setupTaps(T(88200), T(1), T(0));
    EXPECT_EQ(ch.m_apComb[0]->capacity(), 2272); // the usual headroom where the spread fits
    // 192 kHz plays: every read stays inside the histories (checked under the address sanitiser).
    typename TestFixture::Channel fast;
    fast.setupTaps(T(192000), T(2), T(1));
    TestFixture::setupVoice(fast, 192000, 2.0f);
    T sum = 0;
    for (int i = 0; i < 40000; ++i)
        sum += std::fabs(fast.process(i == 0 ? T(1) : T(0)));
    EXPECT_GT(double(sum), 0.0);
    EXPECT_TRUE(std::isfinite(double(sum)));
}

TYPED_TEST(ReverbChannelTest, FeedbackLimitsAndRetune)
{
    using T = typename TestFixture::T;
    typename TestFixture::Channel ch;
    struct Row {
        double seconds, feedback;
    };
    for (const Row& r : {Row{1.0, 0.3}, Row{0.1, 0.05}, Row{5.0, 0.95}, Row{-1.0, 0.05}}) {
        ch.setupTaps(T(44100), T(r.seconds), T(0));
        EXPECT_NEAR(double(ch.m_fFeedback), r.feedback, 1e-6) << r.seconds;
        EXPECT_EQ(ch.m_apComb[3]->m_fGain, ch.m_fFeedback);
    }
    ch.retune(T(2.0));
    EXPECT_EQ(ch.m_fFeedback, T(0.95f));
    for (int i = 0; i < KWX_REVERB_COMBS; ++i)
        EXPECT_EQ(ch.m_apComb[i]->m_fGainSquared, T(0.95f) * T(0.95f));
    EXPECT_NEAR(double(ch.m_apAllpass[2]->m_fGainSquared), 0.9025, 1e-6);
    ch.retune(T(std::nan("")));
    EXPECT_EQ(ch.m_fFeedback, T(0.05f));

    // Retuning to the current gain changes no output sample.
    typename TestFixture::Channel a, b;
    for (auto* c : {&a, &b}) {
        c->setupTaps(T(44100), T(2), T(1));
        TestFixture::setupVoice(*c, 44100, 4.0f);
    }
    for (int i = 0; i < 20000; ++i) {
        if (i == 5000)
            b.retune(b.m_fFeedback);
        const T x = i < 300 ? T(std::sin(0.1 * i)) : T(0);
        ASSERT_EQ(a.process(x), b.process(x)) << i;
    }
}

// At depth 0 the voice adds no delay: an impulse leaves through the shortest comb exactly 1116 samples later.
TYPED_TEST(ReverbChannelTest, VoiceAtDepthZeroReadsTheSampleJustWritten)
{
    using T = typename TestFixture::T;
    typename TestFixture::Channel ch;
    ch.setupTaps(T(44100), T(1), T(0));
    TestFixture::setupVoice(ch, 44100, 0.0f);
    EXPECT_EQ(ch.m_delayChannel.m_fModAmount, T(0));
    for (int i = 0; i < 1300; ++i) {
        const T y = ch.process(i == 0 ? T(1) : T(0));
        if (i < 1116) {
            ASSERT_EQ(y, T(0)) << i;
        } else if (i == 1116) {
            EXPECT_NE(y, T(0));
        }
    }
}

TYPED_TEST(ReverbChannelTest, ChannelWithoutTapsIsSilent)
{
    using T = typename TestFixture::T;
    typename TestFixture::Channel ch;
    EXPECT_EQ(ch.process(T(1)), T(0));
    T buffer[3] = {T(1), T(-2), T(3)};
    ch.processBlock(buffer, buffer, 3);
    EXPECT_EQ(buffer[0], T(0));
    EXPECT_EQ(buffer[2], T(0));
}

// Both channel indices hold the shortest (341 - 20) and longest (1491 + 20 at 44.1 kHz) tap delays; the lowest
// and highest feedback are the decay's ends. The input runs several times through every line, so the blocks
// cross each line's wrap at many offsets; the retune comes mid-run.
TYPED_TEST(ReverbChannelTest, BlockRunEqualsPerSampleBitForBit)
{
    using T = typename TestFixture::T;
    using Channel = typename TestFixture::Channel;
    struct Row {
        double seconds, retuneTo;
    };
    const Row decays[] = {{0.1, 0.95}, {5.0, 0.05}, {1.0, 0.6}};
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        kwxPluckedTone<T> tone(0.8, fs, 1 << 15);
        const std::vector<T>& x = tone.samples();
        const std::size_t at = x.size() / 2 + 11;
        for (int index : {0, 1})
            for (const Row& d : decays) {
                Channel reference;
                setupPlaying<Channel, T>(reference, fs, d.seconds, index);
                const std::vector<T> want = perSample(reference, x, at, T(d.retuneTo));
                for (int block : {1, 7, 64, 65, 256, 1709}) {
                    SCOPED_TRACE(testing::Message() << fs << " Hz, index " << index << ", " << d.seconds
                                                    << " s, block " << block);
                    Channel ch;
                    setupPlaying<Channel, T>(ch, fs, d.seconds, index);
                    EXPECT_EQ(firstDifference(inBlocks(ch, x, block, at, T(d.retuneTo)), want), -1);
                }
            }
    }
}

// Taps set shorter than a chunk (down to one sample) and to their whole capacity (delay 0): the block run cuts
// its stretches at the delay and still matches the per-sample step.
TYPED_TEST(ReverbChannelTest, BlockRunEqualsPerSampleWithDelaysShorterThanAChunk)
{
    using T = typename TestFixture::T;
    using Channel = typename TestFixture::Channel;
    const std::int32_t combs[KWX_REVERB_COMBS] = {1, 5, 63, 64, 65, 0};
    const std::int32_t allpasses[KWX_REVERB_ALLPASSES] = {2, 40, 1};
    kwxPluckedTone<T> tone(0.8, 44100.0, 20000);
    const std::vector<T>& x = tone.samples();
    const auto shorten = [&](Channel& ch) {
        setupPlaying<Channel, T>(ch, 44100.0, 0.5, 0);
        for (int i = 0; i < KWX_REVERB_COMBS; ++i)
            ch.m_apComb[i]->setDelay(combs[i]);
        for (int i = 0; i < KWX_REVERB_ALLPASSES; ++i)
            ch.m_apAllpass[i]->setDelay(allpasses[i]);
    };
    Channel reference;
    shorten(reference);
    const std::vector<T> want = perSample(reference, x, x.size(), T(0));
    for (int block : {1, 7, 64, 256, 1709}) {
        SCOPED_TRACE(block);
        Channel ch;
        shorten(ch);
        EXPECT_EQ(firstDifference(inBlocks(ch, x, block, x.size(), T(0)), want), -1);
    }
}

} // namespace
