// A long impulse played through the head and tail partitions against the uniform form it replaced (every
// partition of B, one multiply-accumulate per block), on the plucked phrase at three drives and three rates;
// the stream stays the same for any split of the calls and through the per-sample path.
#include "kwxAllocationCounter.h"
#include "kwxPluckedTone.h"
#include "kwxcFFTConvolverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace kwxConvolverTest;

namespace {

template <typename T>
class TailPartitionsTest : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(TailPartitionsTest, Precisions);

constexpr int kSize = 512, kBlock = 256;

// A reverb-like impulse of `seconds` at `rate`: quiet noise decaying by 60 dB, used by the preparation as read.
template <typename T>
std::vector<T> decayingImpulse(double seconds, float rate, unsigned seed)
{
    std::vector<T> h = quietImpulse<T>(int(seconds * rate), seed);
    for (size_t i = 0; i < h.size(); ++i)
        h[i] = T(double(h[i]) * std::exp(-6.9 * double(i) / double(h.size())));
    return h;
}

// The uniform form: every partition of B in one spectra set, one push and one multiply-accumulate per block,
// the results overlap-added 2 B samples late (the convolver's latency).
template <typename T>
std::vector<T> uniformForm(const std::vector<T>& h, const std::vector<T>& x, float rate)
{
    constexpr int N = sizeof(T) == 8 ? 1 : 0;
    FFTReal<T> fft(kSize);
    std::vector<T> window(kSize, T(0)), scratch(kSize), result(kSize);
    std::fill(window.begin(), window.begin() + kBlock, T(1));
    kwxcPartitionSpectra<T, N, kSize> spectra;
    const T scale = T((22050.0 / double(rate)) * (1.0 / kSize));
    EXPECT_TRUE(spectra.build(h.data(), int(h.size()), scale, window.data(), fft, scratch.data()));
    std::vector<T> out(x.size() + 2 * kSize, T(0));
    for (size_t start = 0; start + kBlock <= x.size(); start += kBlock) {
        spectra.pushInputBlock(x.data() + start, fft, scratch.data());
        spectra.multiplyAccumulate(result.data(), fft, scratch.data());
        for (int k = 0; k < kSize; ++k)
            out[start + 2 * kBlock + k] += result[k];
    }
    out.resize(x.size());
    return out;
}

template <typename T>
double rmsError(const std::vector<T>& a, const std::vector<T>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - double(b[i])) * (double(a[i]) - double(b[i]));
    return std::sqrt(sum / double(a.size()));
}

TYPED_TEST(TailPartitionsTest, LongImpulseMatchesTheUniformFormOnThePluckedPhrase)
{
    using T = TypeParam;
    const double limit = sizeof(T) == 4 ? 1e-4 : 1e-9; // of full scale, RMS
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        // 70560 taps at 44.1 kHz play in head and tail, 153600 at 96 kHz in head, tail and far tail.
        const std::vector<T> h = decayingImpulse<T>(1.6, rate, 3);
        auto convolver = preparedConvolver<T, 9>(h, rate);
        ASSERT_TRUE(convolver);
        ASSERT_TRUE(convolver->hasTail());
        EXPECT_EQ(convolver->hasFarTail(), h.size() >= 512u * kBlock);
        EXPECT_EQ(convolver->partitionCount(), int(h.size()) / kBlock + 1);
        EXPECT_EQ(convolver->headPartitionCount(), 32);
        for (double drive : {0.05, 0.3, 1.0}) {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, drive " << drive);
            const std::vector<T> x = kwxPluckedTone<T>(drive, rate, int(2.5 * rate) / kBlock * kBlock).samples();
            std::vector<T> y = x;
            convolver->reset();
            convolver->convolve(y.data(), int(y.size()), 0, 2);
            const std::vector<T> reference = uniformForm(h, x, rate);
            double peak = 0;
            for (T v : reference)
                peak = std::max(peak, std::fabs(double(v)));
            EXPECT_GT(peak, 0.05 * drive);
            EXPECT_LE(rmsError(y, reference), limit);
        }
    }
}

// Calls of 1, B - 1, B + 1, 3 B, 4000 and random lengths give the whole call's stream bit for bit, and the
// per-sample path gives it too, one block later, with nothing allocated on the way.
TYPED_TEST(TailPartitionsTest, AnySplitAndThePerSamplePathGiveTheSameStream)
{
    using T = TypeParam;
    const float rate = 48000.0f;
    const std::vector<T> h = decayingImpulse<T>(3.0, rate, 5);
    const std::vector<T> x = kwxPluckedTone<T>(0.5, rate, 80000).samples();
    std::vector<T> whole = x;
    auto first = preparedConvolver<T, 9>(h, rate);
    ASSERT_TRUE(first->hasFarTail());
    first->convolve(whole.data(), int(whole.size()), 0, 2);

    std::mt19937 random(11);
    for (int length : {1, kBlock - 1, kBlock + 1, 3 * kBlock, 4000, 0}) {
        SCOPED_TRACE(length);
        auto convolver = preparedConvolver<T, 9>(h, rate);
        std::vector<T> y = x;
        kwxAllocationCounter allocations;
        for (size_t start = 0; start < y.size();) {
            const int n = std::min<int>(length ? length : int(random() % 1500), int(y.size() - start));
            convolver->convolve(y.data() + start, n, 0, 2);
            start += n;
        }
        EXPECT_EQ(allocations.count(), 0u);
        EXPECT_EQ(y, whole);
    }

    // The per-sample path fades its input in and plays each block one block later.
    auto convolver = preparedConvolver<T, 9>(h, rate);
    convolver->setMix(10.0f);
    convolver->active = true;
    std::vector<T> faded(x.size()), sampled(x.size());
    T gain = T(0);
    for (size_t i = 0; i < x.size(); ++i) {
        gain = gain < T(1) ? T(double(gain) + 0.001) : T(1);
        faded[i] = gain * x[i];
        sampled[i] = convolver->processSample(x[i], 0, 2);
    }
    preparedConvolver<T, 9>(h, rate)->convolve(faded.data(), int(faded.size()), 0, 2);
    for (size_t i = kBlock; i < x.size(); ++i)
        ASSERT_EQ(sampled[i], faded[i - kBlock]) << i;
}

TYPED_TEST(TailPartitionsTest, ResetSilencesTheTailToo)
{
    using T = TypeParam;
    const float rate = 44100.0f;
    auto convolver = preparedConvolver<T, 9>(decayingImpulse<T>(3.5, rate, 7), rate);
    ASSERT_TRUE(convolver->hasFarTail());
    std::vector<T> x = kwxPluckedTone<T>(1.0, rate, 50000).samples();
    convolver->convolve(x.data(), int(x.size()), 0, 2);
    convolver->reset();
    std::vector<T> silence(int(3.6 * rate), T(0));
    convolver->convolve(silence.data(), int(silence.size()), 0, 2);
    // What was queued before the reset was zeroed with it: exact silence from the first sample.
    for (size_t m = 0; m < silence.size(); ++m)
        ASSERT_EQ(silence[m], T(0)) << m;
}

} // namespace
