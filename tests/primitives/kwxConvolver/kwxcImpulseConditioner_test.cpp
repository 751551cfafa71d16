// Impulse conditioning: head and tail trim, channel timing, normalisation, resampling counts, flushing and the
// replacement of non-finite samples, each row with its expectation worked out by hand.
#include "kwxcImpulseConditioner.h"

#include "kwxLog/kwxZDlog.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

template <typename T>
using Conditioner = kwxcImpulseConditioner<T, sizeof(T) == 8 ? 1 : 0>;

class SessionLog {
public:
    SessionLog() { kwxLogStartSession("Conditioning", m_dir.file("Session.htm")); }
    ~SessionLog()
    {
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
    }
    int count(const std::string& text) const
    {
        return kwxCountOccurrences(kwxReadFileText(m_dir.file("Session.htm")), text);
    }

private:
    kwxTempDir m_dir;
};

template <typename T>
double rms(const T* x, int n)
{
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / n);
}

// Interleaved stereo from two channels.
template <typename T>
std::vector<T> interleave(const std::vector<T>& left, const std::vector<T>& right)
{
    std::vector<T> out;
    for (size_t i = 0; i < left.size(); ++i) {
        out.push_back(left[i]);
        out.push_back(right[i]);
    }
    return out;
}

// The system's level law: linear = exp(dB / 8.656).
double systemLevel(double dB)
{
    return std::exp(dB / 8.656);
}

template <typename T>
class ImpulseConditionerTest : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ImpulseConditionerTest, Precisions);

TYPED_TEST(ImpulseConditionerTest, ThresholdsAreTheSystemsDecibelLevels)
{
    using T = TypeParam;
    // -32, -96 and -55 dB in the system's level law exp(dB / 8.656): 0.0248013, 1.5255e-5 and 1.73982e-3.
    EXPECT_NEAR(Conditioner<T>::kHeadThreshold, systemLevel(-32), 1e-7);
    EXPECT_NEAR(Conditioner<T>::kTailThreshold, systemLevel(-96), 1e-10);
    EXPECT_NEAR(Conditioner<T>::kTargetRms, systemLevel(-55), 1e-9);
}

TYPED_TEST(ImpulseConditionerTest, NothingAboveTheHeadThresholdIsUsedAsRead)
{
    using T = TypeParam;
    SessionLog log;
    std::vector<T> x(1000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = T(0.0248 * std::sin(0.1 * i));
    Conditioner<T> conditioner;
    ASSERT_EQ(conditioner.condition(x.data(), 1000, 1, 48000.0f, 44100.0f, 1000000),
              Conditioner<T>::Result::conditioned);
    EXPECT_EQ(conditioner.frames(), 1000);
    EXPECT_FALSE(conditioner.wasTrimmed());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(conditioner.channel(1)[i], x[i]) << i;
    EXPECT_EQ(log.count("Triming impulse file"), 0);
}

TYPED_TEST(ImpulseConditionerTest, TrimsAtHeadAndTailAndLogsTheTrimmedCount)
{
    using T = TypeParam;
    SessionLog log;
    std::vector<T> x(48000, T(0));
    // Values exactly at a threshold do not count (strict comparison); 0.0248013 and 1.52555e-5 round to just
    // below the single-precision levels, so the levels themselves are used.
    x[999] = T(Conditioner<T>::kHeadThreshold);
    x[1000] = T(0.5);
    for (int i = 1001; i < 40999; ++i)
        x[i] = T(0.001);
    x[40999] = T(2e-5); // just above the tail threshold
    x[41000] = T(Conditioner<T>::kTailThreshold);
    x[47999] = -T(Conditioner<T>::kTailThreshold);
    Conditioner<T> conditioner;
    conditioner.condition(x.data(), 48000, 1, 44100.0f, 44100.0f, 1000000);
    EXPECT_EQ(conditioner.frames(), 40000);
    EXPECT_EQ(log.count("Triming impulse file to 40000 samples"), 1);
    EXPECT_GT(conditioner.channel(0)[0], T(0.1)); // the 0.5 leads, scaled
}

TYPED_TEST(ImpulseConditionerTest, StereoChannelsKeepTheirRelativeTiming)
{
    using T = TypeParam;
    std::vector<T> left(400, T(0)), right(400, T(0));
    left[100] = T(0.5);
    right[50] = T(0.25);
    right[300] = T(0.1);
    const std::vector<T> x = interleave(left, right);
    Conditioner<T> conditioner;
    conditioner.condition(x.data(), 400, 2, 44100.0f, 44100.0f, 1000000);
    ASSERT_EQ(conditioner.frames(), 251);
    EXPECT_NE(conditioner.channel(1)[0], T(0));
    EXPECT_NE(conditioner.channel(0)[50], T(0));
    EXPECT_EQ(conditioner.channel(0)[0], T(0));
}

TYPED_TEST(ImpulseConditionerTest, SilentChannelStaysSilentAndTheOtherReachesTheTargetRms)
{
    using T = TypeParam;
    std::vector<T> left(2000), right(2000, T(0));
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = T(0.8 * std::exp(-0.002 * i) * std::cos(0.3 * i));
    const std::vector<T> x = interleave(left, right);
    Conditioner<T> conditioner;
    conditioner.condition(x.data(), 2000, 2, 44100.0f, 44100.0f, 1000000);
    const int n = conditioner.frames();
    EXPECT_NEAR(rms(conditioner.channel(0), n), systemLevel(-55), systemLevel(-55) * 1e-5);
    EXPECT_EQ(rms(conditioner.channel(1), n), 0.0);
}

// Float files may hold any finite value: a channel whose squares overflow the sample type still reaches the target
// (an unscaled impulse of 1e30 would turn every input into a full-scale blast), and a single kept sample becomes
// the target level with its own sign.
TYPED_TEST(ImpulseConditionerTest, LoudAndShortChannelsReachTheTargetRms)
{
    using T = TypeParam;
    struct Row { const char* name; std::vector<T> left; std::vector<T> right; };
    std::vector<T> loud(3000);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = T(3e37 * std::exp(-0.001 * i) * std::cos(0.7 * i));
    const Row rows[] = {
        {"squares beyond the float range", loud, std::vector<T>(3000, T(1e25))},
        {"one kept sample of each sign", {T(0.5)}, {T(-0.03)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<T> x = interleave(row.left, row.right);
        Conditioner<T> conditioner;
        conditioner.condition(x.data(), int(row.left.size()), 2, 44100.0f, 44100.0f, 1000000);
        const int n = conditioner.frames();
        ASSERT_EQ(n, int(row.left.size()));
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(rms(conditioner.channel(c), n), systemLevel(-55), systemLevel(-55) * 1e-5) << c;
        EXPECT_EQ(std::signbit(conditioner.channel(0)[0]), std::signbit(row.left[0]));
        EXPECT_EQ(std::signbit(conditioner.channel(1)[0]), std::signbit(row.right[0]));
    }
}

TYPED_TEST(ImpulseConditionerTest, ResamplingCounts)
{
    using T = TypeParam;
    struct Row { const char* name; int frames; float fileRate; float rate; int expected; };
    const Row rows[] = {
        {"1000 frames 44100 -> 22050", 1000, 44100.0f, 22050.0f, 500},
        {"44100 frames 44100 -> 48000", 44100, 44100.0f, 48000.0f, 48000},
        {"3 frames are not resampled", 3, 44100.0f, 22050.0f, 3},
        {"4 frames are", 4, 44100.0f, 22050.0f, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<T> x(row.frames, T(0.3)); // all above both thresholds: no trim
        Conditioner<T> conditioner;
        conditioner.condition(x.data(), row.frames, 1, row.fileRate, row.rate, 1000000);
        EXPECT_EQ(conditioner.frames(), row.expected);
    }
}

TYPED_TEST(ImpulseConditionerTest, UnusableRatesAreRefused)
{
    using T = TypeParam;
    std::vector<T> x(100, T(0.3));
    for (float fileRate : {0.0f, 999.0f, 768001.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(fileRate);
        Conditioner<T> conditioner;
        EXPECT_EQ(conditioner.condition(x.data(), 100, 1, fileRate, 44100.0f, 1000000),
                  Conditioner<T>::Result::refused);
    }
    Conditioner<T> conditioner;
    EXPECT_EQ(conditioner.condition(x.data(), 100, 1, 44100.0f, 0.0f, 1000000), Conditioner<T>::Result::refused);
}

// The conditioned impulse carries no subnormal value and no -0.
TYPED_TEST(ImpulseConditionerTest, TinyValuesAndNegativeZeroBecomePositiveZero)
{
    using T = TypeParam;
    std::vector<T> x(64, T(0.01));
    x[0] = T(0.5);
    x[1] = T(-0.0);
    x[2] = std::numeric_limits<T>::denorm_min() * T(1e6); // still far below the normal range after scaling
    x[3] = std::numeric_limits<T>::min() / T(4);
    Conditioner<T> conditioner;
    conditioner.condition(x.data(), 64, 1, 44100.0f, 44100.0f, 1000000);
    ASSERT_EQ(conditioner.frames(), 64);
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(conditioner.channel(0)[i], T(0));
        EXPECT_FALSE(std::signbit(conditioner.channel(0)[i]));
    }
}

TYPED_TEST(ImpulseConditionerTest, NonFiniteSamplesBecomeZeroWithOneLogLine)
{
    using T = TypeParam;
    SessionLog log;
    std::vector<T> x(300, T(0.05));
    x[10] = std::numeric_limits<T>::quiet_NaN();
    x[20] = std::numeric_limits<T>::infinity();
    Conditioner<T> conditioner;
    conditioner.condition(x.data(), 300, 1, 44100.0f, 44100.0f, 1000000);
    for (int i = 0; i < conditioner.frames(); ++i)
        ASSERT_TRUE(std::isfinite(conditioner.channel(0)[i])) << i;
    EXPECT_EQ(conditioner.channel(0)[10], T(0));
    EXPECT_EQ(log.count("not finite numbers"), 1);
}

TYPED_TEST(ImpulseConditionerTest, MonoFillsBothChannels)
{
    using T = TypeParam;
    std::vector<T> x(500);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = T(std::sin(0.05 * i) * std::exp(-0.01 * i));
    Conditioner<T> conditioner;
    conditioner.condition(x.data(), 500, 1, 48000.0f, 44100.0f, 1000000);
    for (int i = 0; i < conditioner.frames(); ++i)
        ASSERT_EQ(conditioner.channel(0)[i], conditioner.channel(1)[i]) << i;
}

} // namespace

// A short file stating a low rate would resample to tens of millions of frames: the tail beyond 2^21 frames is
// cut before the resampler is asked for the block, and what is kept is still normalised.
TYPED_TEST(ImpulseConditionerTest, ConditionedLengthIsCappedAtTwoToTheTwentyOne)
{
    using T = TypeParam;
    constexpr int kCap = 1 << 21;
    struct Row {
        const char* name;
        int frames;
        float fileRate, rate;
        int maxFrames;
        int expected;
        double cutFrom; // 0: nothing cut
    };
    const Row rows[] = {
        {"50000 frames 1000 -> 44100 (2205000)", 50000, 1000.0f, 44100.0f, 1000000, kCap, 2205000.0},
        {"1000000 frames 1000 -> 192000", 1000000, 1000.0f, 192000.0f, 1000000, kCap, 192.0e6},
        {"47000 frames 1000 -> 44100 (2072700) fit", 47000, 1000.0f, 44100.0f, 1000000, 2072700, 0.0},
        {"2^21 + 100 frames at the processing rate", kCap + 100, 44100.0f, 44100.0f, kCap + 100, kCap, kCap + 100.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SessionLog log;
        std::vector<T> x(row.frames, T(0.3)); // all above both thresholds: no trim at either end
        Conditioner<T> conditioner;
        ASSERT_EQ(conditioner.condition(x.data(), row.frames, 1, row.fileRate, row.rate, row.maxFrames),
                  Conditioner<T>::Result::conditioned);
        EXPECT_NEAR(conditioner.frames(), row.expected, 1);
        EXPECT_LE(conditioner.frames(), kCap);
        EXPECT_NEAR(double(conditioner.cutFrom()), row.cutFrom, 1.0);
        EXPECT_EQ(log.count("refused"), 0);
        for (int c = 0; c < 2; ++c)
            EXPECT_NEAR(rms(conditioner.channel(c), conditioner.frames()), Conditioner<T>::kTargetRms, 1e-6);
    }
}
