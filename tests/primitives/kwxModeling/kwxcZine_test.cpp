// The sine table and the moving maximum: table entries at the quarter points and after refills; window
// preparation and the running maximum against a direct scan.
#include "kwxcMovingMaximum.h"
#include "kwxcZine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Instantiates the table and the moving maximum for float with N = 0 and for double with N = 1,
// and runs the same checks on both through one typed suite. The table is judged entry by entry,
// first as constructed and then after fill rewrites it. The maximum is checked in its unprepared
// state, after prepare, and then sample by sample against a plain search of the last seven values.
template <typename T, int N>
struct Precision {
    using Sample = T;
    using Table = kwxcZine<256, T, N>;
    using Maximum = kwxcMovingMaximum<T, N>;
};
template <typename P>
class WaveTableTest : public ::testing::Test {};
using Precisions = ::testing::Types<Precision<float, 0>, Precision<double, 1>>;
TYPED_TEST_SUITE(WaveTableTest, Precisions);

TYPED_TEST(WaveTableTest, NewTableHoldsOneSineCycle)
{
    typename TypeParam::Table table;
    struct Row {
        int index;
        double expected;
    };
    // With 256 entries to a cycle, index 64 is a quarter turn (sine 1) and index 32 an eighth
    // (about 0.7071).
    for (const Row& row : {Row{0, 0}, Row{64, 1}, Row{128, 0}, Row{192, -1}, Row{32, std::sqrt(0.5)}}) {
        SCOPED_TRACE(row.index);
        EXPECT_NEAR(table.m_afTable[row.index], row.expected, 1e-6);
    }
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(table.m_afTable[i], std::sin(2 * std::numbers::pi * i / 256), 1e-6) << i;
}

TYPED_TEST(WaveTableTest, FillScalesAndOffsets)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Table table;
    table.fill(T(0.5), T(0.5));
    // The first argument scales and the second offsets: 0.5 * 1 + 0.5 = 1 here, and 0.5 * -1 + 0.5
    // = 0 at index 192.
    EXPECT_NEAR(table.m_afTable[64], 1.0, 1e-6);
    EXPECT_NEAR(table.m_afTable[192], 0.0, 1e-6);
    // These two bounds have no tolerance, so rounding must not carry an entry outside 0 to 1.
    EXPECT_GE(*std::min_element(table.m_afTable, table.m_afTable + 256), T(0));
    EXPECT_LE(*std::max_element(table.m_afTable, table.m_afTable + 256), T(1));
    table.fill(T(0), T(3));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table.m_afTable[i], T(3));
}

TYPED_TEST(WaveTableTest, MovingMaximumFollowsADirectScan)
{
    using T = typename TypeParam::Sample;
    typename TypeParam::Maximum maximum;
    EXPECT_EQ(maximum.m_fMaximum, T(0));
    EXPECT_EQ(maximum.m_iMaximumIndex, -1);
    EXPECT_EQ(maximum.m_iPosition, -1);
    ASSERT_TRUE(maximum.prepare(4410));
    EXPECT_EQ(maximum.m_iLength, 4410);
    EXPECT_EQ(maximum.m_iPosition, 0);
    EXPECT_EQ(maximum.m_iMaximumIndex, -1);
    for (int i = 0; i < 4410; ++i)
        ASSERT_EQ(maximum.m_pWindow[i], T(0));

    // A decaying, alternating signal in a window of 7: the maximum over the last 7 samples (zeros before).
    ASSERT_TRUE(maximum.prepare(7));
    // Starting with seven zeros matters: the first sample is -0.2, yet the expected maximum is 0
    // until all the zeros have left.
    std::vector<T> history(7, T(0));
    for (int n = 0; n < 200; ++n) {
        const T x = static_cast<T>(std::sin(0.37 * n) * std::exp(-0.01 * n) - 0.2);
        history.erase(history.begin());
        history.push_back(x);
        ASSERT_EQ(maximum.push(x), *std::max_element(history.begin(), history.end())) << n;
    }
    ASSERT_TRUE(maximum.prepare(0));
    // With length 0 the sample itself comes back, even a negative one, so no leftover zero may
    // take part.
    EXPECT_EQ(maximum.push(T(-2)), T(-2));
}

} // namespace
