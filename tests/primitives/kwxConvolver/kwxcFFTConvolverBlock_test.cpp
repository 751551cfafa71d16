// The block engine: latency and accuracy against a direct convolution, any split of the stream, the FIFO
// invariant, channel-count changes, the dry/wet block entry, silence before any impulse, no allocation.
#include "kwxAllocationCounter.h"
#include "kwxcFFTConvolverTestSupport.h"

#include <gtest/gtest.h>

using namespace kwxConvolverTest;

namespace {

// Runs seeded noise through the block engine in float and in double and compares what comes out
// with a reference. The helper below measures the engine against a convolution computed directly,
// within a tolerance; the tests that compare two runs of the engine demand bit-identical samples
// instead. convolve and processBlock overwrite their buffers, so the input is copied wherever it
// is needed again. FIFOs and spectra carry over from call to call, so streams that are compared
// each start from a newly prepared convolver.
template <typename T>
class BlockEngineTest : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BlockEngineTest, Precisions);

// The output is (22050 / rate) times the convolution, N samples late; the first N outputs are exactly 0.
template <typename T, int log2>
void checkAgainstDirectConvolution(int partitions, bool bSparseInput)
{
    // B is half of N, so N = 512 gives blocks of 256 and a latency of two blocks.
    constexpr int kSize = 1 << log2, kBlock = kSize / 2;
    SCOPED_TRACE(::testing::Message() << "N " << kSize << " P " << partitions);
    const float rate = 44100.0f;
    // P partitions: frames from (P - 1) B to P B - 1.
    const std::vector<T> h = quietImpulse<T>((partitions - 1) * kBlock + kBlock / 2, 5);
    auto convolver = preparedConvolver<T, log2>(h, rate);
    ASSERT_TRUE(convolver);
    ASSERT_EQ(convolver->partitionCount(), partitions);
    const int length = int(h.size()) + 3 * kSize;
    std::vector<T> x = noise<T>(length, 9);
    // Keeps samples 3, 1000, 1997 and so on. With N = 512 and P = 345 there are 88192 taps and
    // 89728 input samples, of which only 90 stay nonzero, which keeps the double-precision
    // reference affordable.
    if (bSparseInput)
        for (int i = 0; i < length; ++i)
            if (i % 997 != 3)
                x[i] = T(0);
    std::vector<T> y = x;
    convolver->convolve(y.data(), length, 0, 2);
    for (int m = 0; m < kSize; ++m)
        ASSERT_EQ(y[m], T(0)) << m;
    // 22050 / 44100 = 0.5. The reference takes this gain and the delay N, so it can be compared
    // with y index by index.
    const double gain = 22050.0 / rate;
    const std::vector<double> reference = bSparseInput ? sparseConvolution(h, x, kSize, gain)
                                                        : directConvolution(h, x, kSize, gain);
    const Deviation d = deviation(reference, y);
    // The limit in the next check scales with the peak, so a peak of 0 would let two silent
    // signals pass.
    EXPECT_GT(d.peak, 0.0);
    EXPECT_LE(d.error, tolerance<T>() * d.peak);
}

TYPED_TEST(BlockEngineTest, MatchesDirectConvolutionWithLatencyN)
{
    using T = TypeParam;
    checkAgainstDirectConvolution<T, 7>(1, false);
    checkAgainstDirectConvolution<T, 7>(4, false);
    checkAgainstDirectConvolution<T, 7>(345, true);
    checkAgainstDirectConvolution<T, 9>(1, false);
    checkAgainstDirectConvolution<T, 9>(4, false);
    checkAgainstDirectConvolution<T, 9>(345, true);
    checkAgainstDirectConvolution<T, 14>(1, false);
    checkAgainstDirectConvolution<T, 14>(4, true);
}

// One stream in calls of 1, B - 1, B, B + 1, 3B, 4000 and random lengths: bit-identical output, and after
// every call the two FIFOs hold 3B samples between them.
TYPED_TEST(BlockEngineTest, AnySplitGivesTheSameStream)
{
    using T = TypeParam;
    // Must stay half of 1 << 9, the size the convolvers of this test are built with; the invariant
    // and the split lengths depend on it.
    constexpr int kBlock = 256;
    const std::vector<T> h = quietImpulse<T>(3 * kBlock + 40, 2);
    const std::vector<T> x = noise<T>(40000, 4);
    std::vector<T> whole = x;
    preparedConvolver<T, 9>(h, 48000.0f)->convolve(whole.data(), int(whole.size()), 0, 2);

    std::mt19937 random(8);
    struct Split { const char* name; int length; };
    for (Split split : {Split {"1", 1}, Split {"B-1", kBlock - 1}, Split {"B", kBlock}, Split {"B+1", kBlock + 1},
                        Split {"3B", 3 * kBlock}, Split {"4000", 4000}, Split {"random", 0}}) {
        SCOPED_TRACE(split.name);
        auto convolver = preparedConvolver<T, 9>(h, 48000.0f);
        std::vector<T> y = x;
        for (size_t start = 0; start < y.size();) {
            // Length 0 selects random calls of 0 to 1499 frames, so empty calls occur too; they
            // leave start where it is and the loop draws again. The minimum shortens the last call
            // to what is left, 64 frames for calls of 3B.
            const int n = std::min<int>(split.length ? split.length : int(random() % 1500),
                                        int(y.size() - start));
            convolver->convolve(y.data() + start, n, 0, 2);
            start += n;
            ASSERT_EQ(convolver->inputFifoCount(0) + convolver->outputFifoCount(0), 3 * kBlock);
        }
        EXPECT_EQ(y, whole);
    }
}

TYPED_TEST(BlockEngineTest, TwoToOneChannelsKeepsTheQueuesAndClearsTheHistory)
{
    using T = TypeParam;
    constexpr int kSize = 512, kBlock = 256;
    const std::vector<T> h = quietImpulse<T>(4 * kBlock, 1);
    auto convolver = preparedConvolver<T, 9>(h, 44100.0f);
    std::vector<T> x = noise<T>(5 * kBlock, 2);
    // The buffer is processed in place, so channel 1 is fed the output of channel 0, not the noise
    // itself.
    for (int c = 0; c < 2; ++c)
        convolver->convolve(x.data(), int(x.size()), c, 2);
    // Read before the channel count changes, as the reference for the queue checks and for where
    // exact silence must begin.
    const int inputQueued = convolver->inputFifoCount(0), outputQueued = convolver->outputFifoCount(0);
    // After the change only blocks pushed from now on contribute: silence in, and once the queued output has
    // drained, exact silence out.
    std::vector<T> silence(8 * kSize, T(0));
    // A call of 0 frames with one channel brings about the change without moving any samples, so
    // the counts can be compared directly.
    convolver->convolve(silence.data(), 0, 0, 1);
    EXPECT_EQ(convolver->inputFifoCount(0), inputQueued);
    EXPECT_EQ(convolver->outputFifoCount(0), outputQueued);
    EXPECT_EQ(convolver->fadeGain(0), T(0));
    for (int k = 0; k < convolver->partitionCount(); ++k)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ(convolver->spectra(c).delayLineEntry(k)[0], T(0));
    convolver->convolve(silence.data(), int(silence.size()), 0, 1);
    // Nonzero although only zeros go in: the output queued before the change is still played and
    // was not cleared with the history.
    EXPECT_NE(silence[0], T(0));
    for (size_t m = outputQueued; m < silence.size(); ++m)
        ASSERT_EQ(silence[m], T(0)) << m;
}

TYPED_TEST(BlockEngineTest, OneToTwoChannelsStartsAgainWithNZeros)
{
    using T = TypeParam;
    constexpr int kSize = 512;
    const std::vector<T> h = quietImpulse<T>(700, 1);
    auto convolver = preparedConvolver<T, 9>(h, 44100.0f, 1);
    std::vector<T> x = noise<T>(3000, 2);
    convolver->convolve(x.data(), int(x.size()), 0, 1);
    std::vector<T> y = noise<T>(2000, 3);
    convolver->convolve(y.data(), int(y.size()), 0, 2);
    for (int m = 0; m < kSize; ++m)
        ASSERT_EQ(y[m], T(0)) << m;
    // Just past the N zeros the new stream must be heard, so an engine that stayed silent would
    // fail here.
    EXPECT_NE(y[kSize + 1], T(0));
}

TYPED_TEST(BlockEngineTest, BlockEntryMixesWetAndDry)
{
    using T = TypeParam;
    const std::vector<T> h = quietImpulse<T>(900, 6);
    const std::vector<T> x = noise<T>(3000, 7);
    {
        SCOPED_TRACE("mix 0 returns the input unchanged");
        auto convolver = preparedConvolver<T, 9>(h, 44100.0f);
        convolver->setMix(0.0f);
        std::vector<T> left = x, right = x;
        T* buffers[2] = {left.data(), right.data()};
        convolver->processBlock(buffers, int(x.size()), 2);
        EXPECT_EQ(left, x);
        EXPECT_EQ(right, x);
    }
    {
        SCOPED_TRACE("mix 3: wet x convolved + dry x input, in T");
        auto convolver = preparedConvolver<T, 9>(h, 44100.0f);
        // The twin gets the same input and yields the wet signal alone. Both run the same
        // arithmetic in T, with the gains cast to T before they multiply, so the mix can be
        // compared exactly.
        auto twin = preparedConvolver<T, 9>(h, 44100.0f);
        convolver->setMix(3.0f);
        std::vector<T> mixed = x, wet = x;
        T* buffers[1] = {mixed.data()};
        convolver->processBlock(buffers, int(x.size()), 1);
        twin->convolve(wet.data(), int(wet.size()), 0, 1);
        for (size_t m = 0; m < x.size(); ++m)
            ASSERT_EQ(mixed[m], wet[m] * T(convolver->wetGain()) + x[m] * T(convolver->dryGain())) << m;
    }
}

// No buffer moves the stream on by silent samples: later output is what a buffer of zeros would have given, and a
// call of 0 frames changes nothing.
TYPED_TEST(BlockEngineTest, NullBufferActsAsSilence)
{
    using T = TypeParam;
    const std::vector<T> h = quietImpulse<T>(800, 8);
    const std::vector<T> x = noise<T>(3000, 9);
    auto silent = preparedConvolver<T, 9>(h, 44100.0f);
    auto zeros = preparedConvolver<T, 9>(h, 44100.0f);
    // 333 is no multiple of B = 256, so the gap starts and ends inside a block: 1500 is 5 B + 220
    // and 1833 is 7 B + 41. Noise and silence therefore share blocks on both sides.
    std::vector<T> a = x, b = x, gap(333, T(0));
    silent->convolve(a.data(), 1500, 0, 2);
    zeros->convolve(b.data(), 1500, 0, 2);
    silent->convolve(nullptr, 333, 0, 2);
    zeros->convolve(gap.data(), 333, 0, 2);
    EXPECT_EQ(silent->inputFifoCount(0) + silent->outputFifoCount(0), 768);
    // Both streams still hold untouched input from frame 1500 on, so the comparison after this
    // call also shows that the buffer was not written.
    silent->convolve(a.data() + 1500, 0, 0, 2);
    EXPECT_EQ(a, b);
    silent->convolve(a.data() + 1500, 1500, 0, 2);
    zeros->convolve(b.data() + 1500, 1500, 0, 2);
    EXPECT_EQ(a, b);
}

// The block entry in calls of 1, 7, B and 1000 frames and sample by sample gives the stream of one whole call.
TYPED_TEST(BlockEngineTest, BlockEntryGivesTheSameStreamForAnySplit)
{
    using T = TypeParam;
    const std::vector<T> h = quietImpulse<T>(1300, 3);
    const std::vector<T> x[2] = {noise<T>(6000, 4), noise<T>(6000, 5)};
    // Plays both channels through a new convolver in calls of the given length, the last one
    // shortened (112 frames for calls of 256), and returns the right channel, the only one
    // compared.
    auto run = [&](int call) {
        auto convolver = preparedConvolver<T, 9>(h, 44100.0f);
        convolver->setMix(4.0f);
        std::vector<T> y[2] = {x[0], x[1]};
        for (size_t start = 0; start < y[0].size(); start += call) {
            const int n = int(std::min<size_t>(call, y[0].size() - start));
            T* buffers[2] = {y[0].data() + start, y[1].data() + start};
            convolver->processBlock(buffers, n, 2);
        }
        return std::vector<T>(y[1]);
    };
    const std::vector<T> whole = run(6000);
    for (int call : {1, 7, 256, 1000}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(run(call), whole);
    }
}

// No impulse yet: blocks that complete queue zeros, the invariant holds and the output is silence.
TYPED_TEST(BlockEngineTest, NoImpulseGivesSilence)
{
    using T = TypeParam;
    Convolver<T, 9> convolver;
    convolver.setMix(5.0f);
    const std::vector<T> x = noise<T>(5000, 1);
    std::vector<T> left = x, right = x;
    T* buffers[2] = {left.data(), right.data()};
    convolver.processBlock(buffers, 5000, 2);
    // Mix 5 gives a dry gain of 0.5, and the wet part must add exactly 0, so half the input is
    // left.
    for (size_t m = 0; m < x.size(); ++m)
        ASSERT_EQ(left[m], x[m] * T(0.5f)) << m;
    EXPECT_EQ(convolver.inputFifoCount(1) + convolver.outputFifoCount(1), 768);
}

TYPED_TEST(BlockEngineTest, ProcessingAllocatesNothing)
{
    using T = TypeParam;
    const std::vector<T> h = quietImpulse<T>(5000, 3);
    auto convolver = preparedConvolver<T, 9>(h, 44100.0f);
    convolver->active = true;
    std::vector<T> left = noise<T>(4096, 1), right = noise<T>(4096, 2);
    T* buffers[2] = {left.data(), right.data()};
    // Created after the convolver and the buffers, whose own allocations must not be counted.
    kwxAllocationCounter allocations;
    for (int round = 0; round < 4; ++round) {
        convolver->processBlock(buffers, 4096, 2);
        convolver->convolve(left.data(), 1000, 0, 2);
        convolver->convolve(right.data(), 77, 1, 2);
        // Channels alternate, so each gets 300 single samples per round, more than B = 256; the
        // per-sample path therefore completes blocks as well.
        for (int i = 0; i < 600; ++i)
            left[i] = convolver->processSample(right[i], i % 2, 2);
        // Inside the counted stretch, so reset must not allocate either, and the next round starts
        // from the reset state.
        convolver->reset();
    }
    EXPECT_EQ(allocations.count(), 0u);
}

} // namespace
