// Curve tables: sampling, interpolation and extrapolation, saturation, normalising, inverse, scaling,
// in both precisions.
#include "kwxModeling/kwxcAutoLut.h"
#include "kwxTestEngines.h"
#include "kwxAllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

namespace {

// Each test wraps a lambda in a curve that counts its evaluations, has a table object sample it
// through build or rebuild, and then checks the entries, lookups, end slopes or inverse against
// values worked out by hand. The typed suite repeats each test for the sample type T and the
// number N of each listed engine. Table objects are local to a test, but the tables inside one
// object are not independent: they share one pair of end slopes, and a table that is not built
// reads table 0. The order of build and scale calls therefore affects what a lookup outside the
// range returns.
template <class T, int N>
class Curve : public kwxcLutTransferFunction<T, N> {
public:
    explicit Curve(std::function<T(T)> f) : m_f(std::move(f)) {}
    virtual ~Curve() = default;
    T transfer(T x) override
    {
        ++m_iCalls;
        return m_f(x);
    }
    int m_iCalls = 0;

private:
    std::function<T(T)> m_f;
};

template <class P>
class AutoLutTest : public ::testing::Test {};

TYPED_TEST_SUITE(AutoLutTest, kwxtest::Engines);

TYPED_TEST(AutoLutTest, IdentityTableInterpolatesAndExtrapolates)
{
    using T = typename TypeParam::T;
    constexpr int N = TypeParam::N;
    Curve<T, N> identity([](T x) { return x; });
    kwxcAutoLut<4096, 2, T, N> lut;
    ASSERT_TRUE(lut.build(0, 4096, &identity, false, 0));
    // The range is divided by the entry count, so the step is 4096 / 4096 = 1, entry i holds i,
    // and the curve is evaluated once per entry.
    EXPECT_EQ(identity.m_iCalls, 4096);
    for (int i : {0, 1, 2047, 4095})
        EXPECT_EQ(lut.tableData(0)[i], T(i));

    // 10.25 interpolates between entries 10 and 11. 4095.5 is inside the built range but past the
    // last entry, so like 5000 it continues the end slope.
    struct Row {
        T x, expected;
    };
    // Exact in both precisions: every value is a small binary fraction.
    const Row rows[] = {{10.25, 10.25}, {-3, -3}, {4095.5, 4095.5}, {5000, 5000}, {0, 0}, {4095, 4095}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        EXPECT_EQ(lut.lookup(row.x, 0), row.expected);
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(lut.tableData(0)) % 32, 0u);
}

TYPED_TEST(AutoLutTest, LookupAtTheEndsOfTheRangeHitsTheEndEntries)
{
    using T = typename TypeParam::T;
    constexpr int N = TypeParam::N;
    Curve<T, N> square([](T x) { return x * x; });
    kwxcAutoLut<128, 1, T, N> lut;
    lut.build(-1, 1, &square, false, 0);
    const T* t = lut.tableData(0);
    EXPECT_EQ(lut.lookup(-1, 0), t[0]);
    // The step is 2 / 128 = 1/64, so the last entry sits at x = 0.984375 and not at the upper
    // bound 1.
    EXPECT_EQ(lut.lookup(-1 + 127 * lut.getStep(), 0), t[127]);
    // Continuous across the last entry: slope of the last segment.
    const T beyond = lut.lookup(-1 + 129 * lut.getStep(), 0);
    // Index 129 is two steps past the last entry: 0.968994 + 2 * 0.030518 = 1.030029, where the
    // square itself would give about 1.0315.
    EXPECT_NEAR(beyond, t[127] + 2 * (t[127] - t[126]), 1e-5);
}

TYPED_TEST(AutoLutTest, SaturatedCurveContinuesTheLastDifference)
{
    using T = typename TypeParam::T;
    constexpr int N = TypeParam::N;
    struct Row {
        int k; // first entry whose value exceeds the saturation level
    };
    for (Row row : {Row{0}, Row{1}, Row{2}, Row{5}, Row{100}}) {
        SCOPED_TRACE(row.k);
        // Entries below k: 3 i + 7; from k on the curve jumps above 190000.
        Curve<T, N> curve([k = row.k](T x) { return int(x) >= k ? T(250000) : T(3) * x + T(7); });
        kwxcAutoLut<128, 1, T, N> lut;
        lut.build(0, 128, &curve, false, 0);
        const T* t = lut.tableData(0);
        // Sampling stops at the first value above the saturation level: k calls for the kept
        // entries plus the one that exceeded it.
        EXPECT_EQ(curve.m_iCalls, row.k + 1);
        for (int i = 0; i < 128; ++i) {
            T expected;
            // Continuing needs two kept entries to form a difference. With k = 0 there are none
            // and the table is all zero; with k = 1 the single value 7 is held. With k = 2 the
            // entries 7 and 10 give the difference 3, so 13, 16 and so on follow.
            if (row.k == 0)
                expected = 0;
            else if (row.k == 1)
                expected = 7;
            else
                expected = T(3) * T(i) + T(7);
            ASSERT_EQ(t[i], expected) << i;
        }
    }
}

TYPED_TEST(AutoLutTest, NormalisingScalesTheLastEntryToTen)
{
    using T = typename TypeParam::T;
    constexpr int N = TypeParam::N;
    struct Row {
        const char* name;
        T last;
        T factor;
    };
    // The factor is 10 / last, hence 10 / 5 = 2. A last entry of 0 would divide by zero, so that
    // table keeps its values.
    const Row rows[] = {{"last entry 5 doubles", 5, 2}, {"last entry 10 stays", 10, 1}, {"last entry 0 stays", 0, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A straight line from 1 to row.last over 128 entries.
        Curve<T, N> line([&](T x) { return T(1) + (row.last - T(1)) * x / T(127); });
        kwxcAutoLut<128, 1, T, N> plain;
        kwxcAutoLut<128, 1, T, N> normalised;
        plain.build(0, 128, &line, false, 0);
        normalised.build(0, 128, &line, true, 0);
        for (int i = 0; i < 128; i += 9)
            EXPECT_NEAR(normalised.tableData(0)[i], plain.tableData(0)[i] * row.factor, 1e-5) << i;
    }
}

TYPED_TEST(AutoLutTest, InverseFindsTheFirstEntryReachingTheValue)
{
    using T = typename TypeParam::T;
    constexpr int N = TypeParam::N;
    Curve<T, N> rising([](T x) { return T(2) * x; }); // entries 0, 2, 4, ... over [0, 128)
    Curve<T, N> falling([](T x) { return -x; });
    Curve<T, N> flat([](T) { return T(3); });
    kwxcAutoLut<128, 3, T, N> lut;
    lut.build(0, 128, &rising, false, 0);
    lut.build(0, 128, &falling, false, 1);
    lut.build(0, 128, &flat, false, 2);

    // For y = 41 the first entry reaching it is t[21] = 42, giving 21 - (42 - 41) = 20; the
    // difference is not divided by the table's slope of 2. For y = -5 the search starts at t[1] =
    // 2, giving 1 - (2 + 5) = -6. In the falling and flat tables t[1] already reaches y, yet
    // nothing is found: a result needs a rising table.
    struct Row {
        const char* name;
        int table;
        T y;
        T expected;
        bool found;
    };
    // Position i - (t[i] - y), counted in entries: the value difference taken as an entry fraction.
    const Row rows[] = {
        {"on an entry", 0, 40, 20, true},
        {"between entries", 0, 41, 21 - 1, true},
        {"below t[1] uses i = 1", 0, -5, 1 - 7, true},
        {"above the last entry", 0, 1000, 0, false},
        {"falling table", 1, -5, 0, false},
        {"flat table", 2, 3, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starting from the opposite value proves that inverse writes the flag in both outcomes.
        bool found = !row.found;
        EXPECT_EQ(lut.inverse(row.y, row.table, &found), row.expected);
        EXPECT_EQ(found, row.found);
        EXPECT_EQ(lut.inverse(row.y, row.table, nullptr), row.expected);
    }
}

TYPED_TEST(AutoLutTest, LaterTablesReadTableZeroUntilBuilt)
{
    using T = typename TypeParam::T;
    constexpr int N = TypeParam::N;
    Curve<T, N> first([](T x) { return x; });
    Curve<T, N> second([](T x) { return T(100) - x; });
    kwxcAutoLut<4096, 2, T, N> lut;
    lut.build(0, 4096, &first, false, 0);
    EXPECT_FALSE(lut.isBuilt(1));
    // The inputs cover both extrapolated sides, the interior, and the gap between the last entry
    // and the end of the range.
    for (T x : {T(-5), T(12.5), T(4095.5), T(6000)})
        EXPECT_EQ(lut.lookup(x, 1), lut.lookup(x, 0));
    lut.build(0, 4096, &second, false, 1);
    EXPECT_EQ(lut.lookup(12.5, 1), T(87.5));
    EXPECT_EQ(lut.lookup(12.5, 0), T(12.5));
}

TYPED_TEST(AutoLutTest, ScaleByOneRecomputesBothEndSlopes)
{
    using T = typename TypeParam::T;
    constexpr int N = TypeParam::N;
    Curve<T, N> first([](T x) { return x; });
    Curve<T, N> second([](T x) { return T(3) * x; });
    kwxcAutoLut<128, 2, T, N> lut;
    lut.build(0, 128, &first, false, 0);
    lut.build(0, 128, &second, false, 1);
    // The high slope now belongs to table 1, the table built last.
    EXPECT_EQ(lut.getSlopeHigh(), T(3));
    // A factor of 1 keeps the entries but takes both slopes from table 0 again. Table 1 then reads
    // 0 + 1 * -2 = -2 at x = -2, where its own slope of 3 would give -6.
    lut.scale(0, 1);
    EXPECT_EQ(lut.tableData(0)[50], T(50));
    EXPECT_EQ(lut.getSlopeHigh(), T(1));
    EXPECT_EQ(lut.getSlopeLow(), T(1));
    // Table 1 now extrapolates with table 0's slopes.
    EXPECT_EQ(lut.lookup(-2, 1), T(-2));
    lut.scale(1, 2);
    EXPECT_EQ(lut.tableData(1)[10], T(60));
    EXPECT_EQ(lut.getSlopeLow(), T(6));
}

TYPED_TEST(AutoLutTest, FreeTablesReleasesEveryStore)
{
    using T = typename TypeParam::T;
    constexpr int N = TypeParam::N;
    Curve<T, N> first([](T x) { return x; });
    kwxcAutoLut<4096, 2, T, N> lut;
    lut.build(0, 1, &first, false, 0);
    lut.build(0, 1, &first, false, 1);
    lut.freeTables();
    EXPECT_FALSE(lut.isBuilt(0));
    EXPECT_FALSE(lut.isBuilt(1));
    EXPECT_EQ(lut.lookupTable(0), nullptr);
    EXPECT_EQ(lut.lookupTable(1), nullptr);
    // Set to true so that the check below shows inverse clearing it when there is no store to
    // search.
    bool found = true;
    EXPECT_EQ(lut.inverse(0.5, 0, &found), T(0));
    EXPECT_FALSE(found);
}

// A table whose memory cannot be had is reported and reads as silence, so an owner that looks it up stays
// defined; a later build with memory works as usual.
TYPED_TEST(AutoLutTest, TableWithoutMemoryReadsSilence)
{
    using T = typename TypeParam::T;
    constexpr int N = TypeParam::N;
    Curve<T, N> line([](T x) { return T(2) * x + T(1); });
    kwxcAutoLut<128, 2, T, N> lut;
    ASSERT_TRUE(lut.build(0, 128, &line, false, 0));
    {
        kwxAllocationFailure noMemory;
        // Table 0 already had a store here. The failed build does not leave the old values
        // readable: the table counts as not built afterwards.
        EXPECT_FALSE(lut.build(0, 128, &line, false, 0));
        EXPECT_FALSE(lut.build(0, 128, &line, false, 1));
    }
    EXPECT_FALSE(lut.isBuilt(0));
    EXPECT_FALSE(lut.isBuilt(1));
    for (int r : {0, 1}) {
        // -10 and 500 lie outside the entries, so the end slopes must add nothing either; the
        // earlier slope of 2 would show up here.
        for (T x : {T(-10), T(0), T(12.5), T(127), T(500)}) {
            SCOPED_TRACE(testing::Message() << "table " << r << " x " << x);
            EXPECT_EQ(lut.lookup(x, r), T(0));
        }
    }
    ASSERT_TRUE(lut.build(0, 128, &line, false, 0));
    EXPECT_EQ(lut.lookup(12.5, 0), T(26));
    // Table 1 is still not built, so it reads table 0 again: halfway between 25 and 27.
    EXPECT_EQ(lut.lookup(12.5, 1), T(26));
}

// A rebuild of a table that has its store refills it in place: the same memory, no allocation, the values of a
// fresh build. Without a store it builds as usual.
TYPED_TEST(AutoLutTest, RebuildRefillsTheTableInPlace)
{
    using T = typename TypeParam::T;
    constexpr int N = TypeParam::N;
    Curve<T, N> line([](T x) { return T(2) * x + T(1); });
    Curve<T, N> square([](T x) { return x * x; });
    kwxcAutoLut<128, 1, T, N> lut;
    // With no store yet, rebuild has to allocate one, so this call stays outside the counted
    // scope.
    ASSERT_TRUE(lut.rebuild(0, 128, &line, false, 0));
    const T* store = lut.tableData(0);
    ASSERT_NE(store, nullptr);
    {
        kwxAllocationCounter counter;
        // Both the curve and the range change. The step becomes 64 / 128 = 0.5 and entry i holds
        // (i / 2) squared, so no value of the line may survive.
        ASSERT_TRUE(lut.rebuild(0, 64, &square, false, 0));
        EXPECT_EQ(counter.count(), 0u);
    }
    EXPECT_EQ(lut.tableData(0), store);
    kwxcAutoLut<128, 1, T, N> fresh;
    ASSERT_TRUE(fresh.build(0, 64, &square, false, 0));
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(lut.tableData(0)[i], fresh.tableData(0)[i]) << i;
    // The slopes must be refreshed with the entries: the last difference is now 4032.25 - 3969 =
    // 63.25, where the line had 2.
    EXPECT_EQ(lut.getSlopeHigh(), fresh.getSlopeHigh());
    EXPECT_EQ(lut.getSlopeLow(), fresh.getSlopeLow());
    // 12.25 falls halfway between entries 24 and 25, so both tables interpolate 144 and 156.25 to
    // 150.125.
    EXPECT_EQ(lut.lookup(T(12.25), 0), fresh.lookup(T(12.25), 0));
}

} // namespace
