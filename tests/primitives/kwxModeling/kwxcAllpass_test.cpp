// The all-pass/comb element and the plain delay line: capacities and delays from the nominal length, the comb's
// echoes, the all-pass against its difference equation run directly, delay limits, flush, and the delay line's
// length, wrap and re-tuning; the block steps of the comb, the all-pass and the delay line against their
// per-sample steps bit for bit.
#include "kwxcAllpass.h"
#include "kwxcDelayline.h"

#include "kwxAllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

namespace {

// Tests the comb/all-pass element and the delay line in float and double, first one sample at a
// time and then in blocks. The per-sample tests compare outputs with closed-form echoes, a
// difference equation or a shifted ramp. The block tests use the per-sample path as reference:
// both start from identical fresh objects, and outputs and final indices must match. Delay
// settings and buffer contents carry over between calls, so tests build a new object or restart
// the line before measuring.
template <typename T, int N>
struct Precision {
    using Sample = T;
    using Allpass = kwxcAllpass<T, N>;
    using Delayline = kwxcDelayline<T, N>;
};
template <typename P>
class DelayElementTest : public ::testing::Test {};
using Precisions = ::testing::Types<Precision<float, 0>, Precision<double, 1>>;
TYPED_TEST_SUITE(DelayElementTest, Precisions);

// Index of the first non-zero output and the outputs themselves for an impulse.
template <typename Element, typename Step>
std::vector<double> impulseResponse(Element& element, int length, Step step)
{
    // The element's state advances with each call, so it must start out silent for the result to
    // be its impulse response.
    std::vector<double> out;
    for (int n = 0; n < length; ++n)
        out.push_back(step(element, n == 0 ? 1.0 : 0.0));
    return out;
}

TYPED_TEST(DelayElementTest, CombEchoesAtTheNominalLengthPlus30)
{
    using T = typename TypeParam::Sample;
    struct Row {
        const char* name;
        double nominal;
        int capacity, delay;
    };
    // Capacity is the truncated nominal length plus 40 and the initial delay is that length plus
    // 30: 99.9 becomes 99, giving 139 and 129.
    const Row table[] = {{"nominal 100", 100.0, 140, 130}, {"nominal 99.9 truncates", 99.9, 139, 129}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        typename TypeParam::Allpass comb(static_cast<T>(row.nominal));
        EXPECT_EQ(comb.capacity(), row.capacity);
        EXPECT_EQ(comb.m_fGain, T(0.5));
        EXPECT_EQ(comb.m_fGainSquared, T(0.25));
        // One sample more than four delays, so that the echo of 0.125 at 4D is included.
        const std::vector<double> y = impulseResponse(
            comb, 4 * row.delay + 1, [](auto& e, double x) { return static_cast<double>(e.processComb(static_cast<T>(x))); });
        for (int n = 0; n < static_cast<int>(y.size()); ++n) {
            // y[n] = x[n-D] + 0.5 y[n-D]: 1 at D, then 0.5 and 0.25 at 2D and 3D.
            const double expected = n > 0 && n % row.delay == 0 ? std::pow(0.5, n / row.delay - 1) : 0.0;
            // Powers of one half are exact in both precisions, so no tolerance is needed.
            ASSERT_EQ(y[n], expected) << n;
        }
    }
}

TYPED_TEST(DelayElementTest, AllpassFollowsItsDifferenceEquation)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Allpass allpass(T(20)); // D = 50
    allpass.setGain(T(0.7));
    EXPECT_EQ(allpass.m_fGainSquared, T(0.7) * T(0.7));
    allpass.setDelay(37);
    const int D = 37;
    // The reference takes the gain as rounded to the element's precision; otherwise the float run
    // would also show the rounding of 0.7.
    const double g = static_cast<T>(0.7);
    std::vector<double> x(400), y(400);
    for (int n = 0; n < 400; ++n)
        x[n] = std::sin(0.21 * n) + (n == 3 ? 1.0 : 0.0);
    for (int n = 0; n < 400; ++n) {
        // Both histories count as zero before the first sample, so until n = 37 the output is just
        // -0.7 x[n].
        const double xd = n >= D ? x[n - D] : 0.0, yd = n >= D ? y[n - D] : 0.0;
        y[n] = -g * x[n] + (1 - g * g) * (xd + g * yd);
        ASSERT_NEAR(allpass.processAllpass(static_cast<T>(x[n])), y[n], sizeof(T) == 4 ? 1e-5 : 1e-12) << n;
    }

    // With g = 0 both forms are a pure delay of D samples.
    typename TypeParam::Allpass pure(T(0));
    // At zero gain the equation above reduces to x[n - D]. Input n + 1 delayed by 5 is n - 4,
    // which is what the loop expects.
    pure.setGain(T(0));
    pure.setDelay(5);
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(pure.processAllpass(T(n + 1)), n >= 5 ? T(n - 4) : T(0)) << n;
}

TYPED_TEST(DelayElementTest, DelayLimitsGiveTheFullCapacity)
{
    using T = typename TypeParam::Sample;
    for (int delay : {0, 40, 41, 1000, -3}) {
        SCOPED_TRACE(delay);
        typename TypeParam::Allpass comb(T(0)); // capacity 40
        ASSERT_EQ(comb.capacity(), 40);
        comb.setGain(T(0));
        comb.setDelay(delay);
        // Stays -1 if the impulse does not appear within 100 samples, which fails the check below
        // instead of looping on.
        int first = -1;
        for (int n = 0; n < 100 && first < 0; ++n)
            if (comb.processComb(n == 0 ? T(1) : T(0)) != T(0))
                first = n;
        EXPECT_EQ(first, 40); // 0, the capacity and anything outside [0, capacity] delay by the capacity
    }
}

TYPED_TEST(DelayElementTest, SubnormalCombResultIsExactlyZero)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Allpass comb(T(0));
    comb.setDelay(1);
    // For float, 2^-130 is below the smallest normal number, 2^-126. For double, 2^-1022 is the
    // smallest normal number itself, and it is expected to come out as zero too.
    const T tiny = sizeof(T) == 4 ? static_cast<T>(std::ldexp(1.0, -130)) : static_cast<T>(std::ldexp(1.0, -1022));
    comb.processComb(tiny);
    const T y = comb.processComb(T(0)); // reads the tiny input back
    // Comparing bits also rejects a negative zero, which == would accept. Widening to double lets
    // one 64-bit comparison serve both types.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(static_cast<double>(y)), 0u);
}

TYPED_TEST(DelayElementTest, DelayLineDelaysByItsLength)
{
    using T = typename TypeParam::Sample;
    struct Row {
        const char* name;
        int argument, delay;
    };
    const Row table[] = {{"5", 5, 5}, {"-5 counts as 5", -5, 5}, {"2 wraps at 2", 2, 2}, {"0 passes", 0, 0},
                         {"1", 1, 1}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        typename TypeParam::Delayline line(row.argument);
        EXPECT_EQ(line.m_iLength, row.delay);
        // The ramp gives each input its own value, so an output tells exactly which sample it came
        // from: with delay 5, the output at n = 5 is 1.
        for (int n = 0; n < 30; ++n)
            ASSERT_EQ(line.processSample(T(n + 1)), n >= row.delay ? T(n + 1 - row.delay) : T(0)) << n;
    }
    // A line built without a length has no buffer and hands its input straight back.
    typename TypeParam::Delayline empty;
    EXPECT_EQ(empty.process(T(0.5)), T(0.5));
    EXPECT_EQ(empty.m_pBuffer, nullptr);
}

TYPED_TEST(DelayElementTest, DelayLineResizeAndSetDelay)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Delayline line(3);
    // Fills the line with nines so that anything surviving the resize would show up where zeros
    // are expected.
    for (int n = 0; n < 3; ++n)
        line.process(T(9));
    ASSERT_TRUE(line.resize(8)); // a fresh, zeroed line
    struct Row {
        int requested, delay;
    };
    // Requests are clamped to 1 and the line's length: 0 and -4 give 1, and 20 gives 8. A request
    // of 0 therefore does not make the line pass its input through, unlike a length of 0.
    for (const Row& row : {Row{3, 3}, Row{0, 1}, Row{-4, 1}, Row{8, 8}, Row{20, 8}}) {
        SCOPED_TRACE(row.requested);
        line.resize(8);
        line.setDelay(row.requested);
        for (int n = 0; n < 24; ++n)
            ASSERT_EQ(line.process(T(n + 1)), n >= row.delay ? T(n + 1 - row.delay) : T(0)) << n;
    }
    typename TypeParam::Delayline none;
    none.setDelay(3); // no buffer: nothing happens
    EXPECT_EQ(none.process(T(2)), T(2));
}

// Restarting inside a reserved buffer acts as a resize (empty line, |n| samples, 0 passing) without memory.
TYPED_TEST(DelayElementTest, DelayLineRestartsInsideItsReserve)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Delayline line;
    ASSERT_TRUE(line.reserve(50));
    // Kept to tell whether a restart reuses the reserved buffer or replaces it.
    const T* reserved = line.m_pBuffer.get();
    struct Row {
        int argument, delay;
        bool bFits;
    };
    // The row of 80 must stay last: it exceeds the reserve of 50 and gets a new buffer, after
    // which no later row could match the saved pointer.
    for (const Row& row : {Row{5, 5, true}, Row{-7, 7, true}, Row{0, 0, true}, Row{50, 50, true}, Row{80, 80, false}}) {
        SCOPED_TRACE(row.argument);
        for (int n = 0; n < 60; ++n)
            line.process(T(9)); // what the line held before must not come out again
        std::size_t allocations = 0;
        {
            // The counter lives only around restart, and its count is copied out before the scope
            // ends, so allocations made by the checks below are not included.
            kwxThreadAllocationCounter counter;
            ASSERT_TRUE(line.restart(row.argument));
            allocations = counter.count();
        }
        EXPECT_EQ(allocations == 0, row.bFits);
        EXPECT_EQ(line.m_pBuffer.get() == reserved, row.bFits);
        EXPECT_EQ(line.m_iLength, row.delay);
        // Running past twice the delay takes the line through its wrap as well as the initial
        // silence.
        for (int n = 0; n < 2 * row.delay + 3; ++n)
            ASSERT_EQ(line.process(T(n + 1)), n >= row.delay ? T(n + 1 - row.delay) : T(0)) << n;
    }
}

// Noise, then silence long enough for the echoes to decay through the subnormal range (the flush), through
// delays from one sample to the whole capacity (0) in blocks that cross the wrap at many offsets.
TYPED_TEST(DelayElementTest, BlockStepsEqualThePerSampleStepsBitForBit)
{
    using T = typename TypeParam::Sample;
    using Allpass = typename TypeParam::Allpass;
    // A fixed seed gives the same noise on every run, so a reported index can be reproduced.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    // The 9000 zeros after the noise let the echoes die away. At delay 1 the comb loses a factor
    // of 0.7 per sample, so it falls below the normal range after roughly 250 samples in float and
    // 2000 in double.
    std::vector<T> x(12000, T(0));
    for (std::size_t i = 0; i < 3000; ++i)
        x[i] = T(uniform(random));
    for (bool bAllpass : {false, true})
        for (std::int32_t delay : {1, 2, 13, 64, 129, 0}) {
            // Reference and block runs get separate elements with the same settings, because
            // processing changes the state and a shared one would start the second run with old
            // echoes.
            const auto make = [&] {
                auto a = std::make_unique<Allpass>(T(100));
                a->setDelay(delay);
                a->setGain(T(0.7));
                return a;
            };
            auto reference = make();
            std::vector<T> want(x.size());
            for (std::size_t i = 0; i < x.size(); ++i)
                want[i] = bAllpass ? reference->processAllpass(x[i]) : reference->processComb(x[i]);
            // The capacity is 140, so a block of 139 is one short of it and one of 1709 wraps many
            // times in a single call. Blocks longer than the delay must also read back values
            // written earlier in the same call; at delay 1 each output depends on the one before
            // it.
            for (int block : {1, 7, 64, 139, 1709}) {
                SCOPED_TRACE(testing::Message() << (bAllpass ? "all-pass" : "comb") << ", delay " << delay
                                                << ", block " << block);
                auto a = make();
                std::vector<T> got(x.size());
                for (std::size_t start = 0; start < x.size(); start += std::size_t(block)) {
                    // The last block is cut to what remains: with 1709 it holds only 37 samples.
                    const int n = int(std::min(x.size() - start, std::size_t(block)));
                    if (bAllpass)
                        a->processAllpassBlock(x.data() + start, got.data() + start, n);
                    else
                        a->processCombBlock(x.data() + start, got.data() + start, n);
                }
                // Finds the first index whose bit patterns differ, so a failure reports where the
                // runs part; -1 means none do. Integer comparison also separates +0 from -0.
                long first = -1;
                for (std::size_t i = 0; i < x.size() && first < 0; ++i)
                    if (std::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(got[i]) !=
                        std::bit_cast<std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>(want[i]))
                        first = long(i);
                EXPECT_EQ(first, -1);
                // Equal indices show that the block run left the element where the per-sample run
                // did, so later calls would carry on from the same position.
                EXPECT_EQ(a->m_iInputWrite, reference->m_iInputWrite);
                EXPECT_EQ(a->m_iOutputRead, reference->m_iOutputRead);
            }
        }
}

// Delays from one sample to the whole length, set by restart or setDelay, in blocks crossing the wrap.
TYPED_TEST(DelayElementTest, DelayLineBlockEqualsItsPerSampleStep)
{
    using T = typename TypeParam::Sample;
    using Delayline = typename TypeParam::Delayline;
    std::vector<T> x(5000);
    // The slow rise on top of the sine keeps the signal from repeating, so a wrong delay cannot
    // pass by landing on a similar stretch.
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = T(std::sin(0.37 * double(i)) + 0.001 * double(i));
    struct Row {
        std::int32_t length, delay; // delay 0: as restart leaves it
    };
    for (const Row& r : {Row{1, 0}, Row{5, 0}, Row{64, 0}, Row{300, 0}, Row{300, 1}, Row{300, 17}, Row{0, 0}}) {
        const auto make = [&](Delayline& line) {
            line.reserve(400);
            line.restart(r.length);
            // Zero has to be skipped, not passed on, because setDelay would turn it into a delay
            // of one sample and override what restart set.
            if (r.delay > 0)
                line.setDelay(r.delay);
        };
        Delayline reference;
        make(reference);
        std::vector<T> want(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            want[i] = reference.process(x[i]);
        // Against a length of 1 or 5, all but the smallest blocks wrap several times per call;
        // against 300, small blocks cross the wrap only now and then.
        for (int block : {1, 7, 64, 256, 1709}) {
            SCOPED_TRACE(testing::Message() << "length " << r.length << ", delay " << r.delay << ", block " << block);
            Delayline line;
            make(line);
            std::vector<T> got(x.size());
            for (std::size_t start = 0; start < x.size(); start += std::size_t(block)) {
                const int n = int(std::min(x.size() - start, std::size_t(block)));
                line.processBlock(x.data() + start, got.data() + start, n);
            }
            EXPECT_TRUE(got == want);
            EXPECT_EQ(line.m_iReadIndex, reference.m_iReadIndex);
        }
    }
}

} // namespace
