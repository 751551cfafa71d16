// Decibel conversion with the factor 8.656, the number sanitiser and its logging form, the denormal flush.
#include "kwxCrackers.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

// Pins the scalar number helpers to exact results: gain and decibel conversion, replacement of
// unusable values, and the flush of tiny ones. Most tests walk a table of inputs and expected
// results, and SCOPED_TRACE names the failing row. Where the sign of a zero matters, raw bits are
// compared, since == takes -0 and +0 as equal. The logging form also runs inside a fixture that
// opens a log session, so its rows can be counted in the written file.
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(DecibelConversion, GainToDBUsesFactor8656AndTheSilenceValue)
{
    struct Row {
        const char* name;
        float gain;
        float expected;
        float tolerance;
    };
    // The factor multiplies the natural logarithm: ln 2 = 0.693147, times 8.656, gives 5.99988.
    // The exact factor 20 / ln 10 = 8.68589 would give 6.0206.
    const Row table[] = {
        {"unity", 1.0f, 0.0f, 0.0f},
        {"zero is silence", 0.0f, -3.4028235e38f, 0.0f},
        {"negative is silence", -1.0f, -3.4028235e38f, 0.0f},
        {"NaN is silence", kNaN, -3.4028235e38f, 0.0f},
        {"double is 5.99988 dB, not 6.0206", 2.0f, 5.99988f, 1e-5f},
        {"ten", 10.0f, static_cast<float>(std::log(10.0) * 8.656), 1e-5f},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // A tolerance of 0 demands the exact value, so the silence rows accept no neighbouring
        // float.
        EXPECT_NEAR(gainToDB(row.gain), row.expected, row.tolerance);
    }
    // These are the bits of the lowest finite float; the next pattern, 0xFF800000, would already
    // be minus infinity.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(gainToDB(0.0f)), 0xFF7FFFFFu);
}

TEST(DecibelConversion, DBToGainUsesFactor8656AndTheSilenceValue)
{
    struct Row {
        const char* name;
        float dB;
        float expected;
        float tolerance;
    };
    // The inverse divides by the factor before the exponential: 6 / 8.656 = 0.693161, and exp of
    // that is 2.00003.
    const Row table[] = {
        {"silence value gives exactly 0", -3.4028235e38f, 0.0f, 0.0f},
        {"not the exact silence value underflows to 0", -3.4e38f, 0.0f, 0.0f},
        {"NaN gives 0", kNaN, 0.0f, 0.0f},
        {"0 dB is unity", 0.0f, 1.0f, 0.0f},
        {"6 dB is 2.00003", 6.0f, 2.00003f, 1e-5f},
        {"20 dB is 10.08, not 10", 20.0f, 10.0798f, 1e-4f},
        {"-6 dB", -6.0f, 0.4999925f, 1e-6f},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(dBToGain(row.dB), row.expected, row.tolerance);
    }
    // There and back returns the start value to about eight digits.
    for (float dB : {-40.0f, -3.0f, 0.5f, 12.0f})
        EXPECT_NEAR(gainToDB(dBToGain(dB)), dB, 1e-5f * std::fabs(dB) + 1e-6f);
}

TEST(DecibelConversion, DoublePrecisionFormsUseTheSameConstants)
{
    // 8.656000137329102 is 8.656 rounded to float and widened. At this tolerance the plain double
    // 8.656 would fail, being off by about 2e-8, whereas the opposite direction below is held to
    // the plain double.
    EXPECT_NEAR(kwxDBToGain<double>(6.0), std::exp(6.0 / 8.656000137329102), 1e-15);
    EXPECT_EQ(kwxDBToGain<double>(-3.4028234663852886e38), 0.0);
    EXPECT_NEAR(kwxGainToDB<double>(2.0), std::log(2.0) * 8.656, 1e-14);
    // The double form keeps the float silence value, widened, rather than the lowest double.
    EXPECT_EQ(kwxGainToDB<double>(0.0), static_cast<double>(-3.4028235e38f));
}

TEST(NumberSanitiser, ReplacesDenormalsAndNonFiniteValues)
{
    struct Row {
        const char* name;
        float value;
        std::uint32_t expectedBits;
    };
    const Row table[] = {
        {"+0 kept", 0.0f, 0x00000000u},
        {"-0 kept", -0.0f, 0x80000000u},
        {"smallest denormal gives 0", 1.4e-45f, 0x00000000u},
        {"negative denormal gives +0", -1e-40f, 0x00000000u},
        {"smallest normal kept", 1.1754944e-38f, 0x00800000u},
        {"ordinary value kept", -3.0f, std::bit_cast<std::uint32_t>(-3.0f)},
        {"largest finite kept", 3.4028235e38f, 0x7F7FFFFFu},
        {"+inf gives 0.5", kInf, std::bit_cast<std::uint32_t>(0.5f)},
        {"-inf gives 0.5", -kInf, std::bit_cast<std::uint32_t>(0.5f)},
        {"NaN gives 0.5", kNaN, std::bit_cast<std::uint32_t>(0.5f)},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // Both forms must agree bit for bit; NaN inputs can be checked this way because the
        // replacement 0.5 is an ordinary number.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(sanitizeNumber(row.value)), row.expectedBits);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(checkFloat(row.value)), row.expectedBits);
    }
}

// Opens a log session on a file in a temporary directory for each test. TearDown runs before the
// members are destroyed, so the session ends while m_dir still exists.
class CheckFloatLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.file("Session.htm");
        kwxLogStartSession("Crackers", m_path);
    }
    void TearDown() override { kwxLogStopSession(); }
    int count(const std::string& text) const
    {
        const std::string all = kwxReadFileText(m_path);
        int n = 0;
        // The search resumes one character after each hit, so overlapping matches count too.
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++n;
        return n;
    }

    kwxTempDir m_dir;
    std::string m_path;
};

TEST_F(CheckFloatLog, EachReplacementWritesOneBugRow)
{
    EXPECT_EQ(checkFloat(1e-40f), 0.0f);
    EXPECT_EQ(checkFloat(3.0f), 3.0f);
    EXPECT_EQ(checkFloat(kNaN), 0.5f);
    EXPECT_EQ(sanitizeNumber(1e-40f), 0.0f); // the silent form logs nothing
    // The counts read the file from disk, so the session is ended first. TearDown then stops it a
    // second time, which must be harmless.
    kwxLogStopSession();
    EXPECT_EQ(count("Number was denormal"), 1);
    EXPECT_EQ(count("Number was not finite"), 1);
    // One row for the denormal and one for the NaN; 3.0f and the silent form add none. The session
    // title "Crackers" lacks the prefix and does not match.
    EXPECT_EQ(count("kwxCrackers"), 2);
}

TEST(DenormalFlush, ClearsBelowTheSmallestNormalOfEachPrecision)
{
    struct FloatRow {
        std::uint32_t in, out;
    };
    // Unlike the sanitiser, the flush turns -0 into +0 and lets infinity through.
    const FloatRow floats[] = {
        {0x00000001u, 0u}, {0x807FFFFFu, 0u}, {0x80000000u, 0u}, {0x00800000u, 0x00800000u},
        {0x3F800000u, 0x3F800000u}, {0x7F800000u, 0x7F800000u},
    };
    for (const FloatRow& row : floats)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(kwxFlushDenormal(std::bit_cast<float>(row.in))), row.out) << row.in;

    struct DoubleRow {
        double in, out;
    };
    // The double threshold lies one binade above the smallest normal: 2^-1021 is the first power
    // of two kept, while the float form keeps its own smallest normal, 0x00800000.
    const DoubleRow doubles[] = {
        {std::ldexp(1.0, -1022), 0.0},            // smallest normal: flushed as well
        {-std::ldexp(1.9, -1022), 0.0},           // top of the smallest normal binade
        {std::ldexp(1.0, -1021), std::ldexp(1.0, -1021)},
        {std::ldexp(1.0, -1070), 0.0},            // denormal
        {1e-300, 1e-300},
    };
    for (const DoubleRow& row : doubles)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kwxFlushDenormal(row.in)), std::bit_cast<std::uint64_t>(row.out))
            << row.in;
}

} // namespace
