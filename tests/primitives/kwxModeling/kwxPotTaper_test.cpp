// Potentiometer tapers and curve tables: the taper values at named positions, interpolation on rising,
// falling, single-point and stepped tables, and the bounded search for positions that are not numbers.
#include "kwxModeling/kwxPotTaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks the potentiometer tapers and the curve-table lookup against values worked out by hand.
// Rows of named cases are walked in a loop under SCOPED_TRACE, so a failure names its row. Taper
// rows hold a double and a float function pointer, and the member types pick the matching overload
// when one name is listed twice. Table tests pass their points and rows to checkRows, or call the
// lookup directly where an exact result is expected.
struct TaperRow {
    const char* name;
    double (*taperDouble)(double);
    float (*taperFloat)(float);
    double x;
    double expected;
};

TEST(PotTaper, AudioTapersAtNamedPositions)
{
    const TaperRow rows[] = {
        // expected values to four decimals; 5e-5 covers the rounding of the stated figure
        {"audioTaper1000(0)", audioTaper1000, audioTaper1000, 0.0, 0.0},
        {"audioTaper1000(0.5)", audioTaper1000, audioTaper1000, 0.5, 0.1002},
        {"audioTaper1000(1)", audioTaper1000, audioTaper1000, 1.0, 1.0},
        {"audioTaper5(0.5)", audioTaper5, audioTaper5, 0.5, 0.3008},
        {"audioTaper5(0.25)", audioTaper5, audioTaper5, 0.25, 0.1304},
        {"audioTaper5(1)", audioTaper5, audioTaper5, 1.0, 1.0},
    };
    for (const TaperRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(row.taperDouble(row.x), row.expected, 5e-5);
        EXPECT_NEAR(row.taperFloat(static_cast<float>(row.x)), row.expected, 5e-5);
    }
}

TEST(PotTaper, ExponentialTapersClampTheirPosition)
{
    EXPECT_NEAR(expTaper03(-0.2f), 0.09f, 1e-7f);
    EXPECT_EQ(expTaper03(-0.2f), expTaper03(0.0f));
    EXPECT_EQ(expTaper03(1.7f), 1.0f);
    EXPECT_EQ(expTaper03(std::numeric_limits<float>::quiet_NaN()), expTaper03(0.0f));
    EXPECT_NEAR(expTaper01(0.0f), 0.01f, 1e-8f);
    // The three checks agree with base^(2 - 2x): for base 0.2, position 0 gives 0.04, 0.5 gives
    // 0.2 and 1 gives exactly 1.
    for (float base : {0.05f, 0.1f, 0.2f, 0.3f, 0.15f}) {
        SCOPED_TRACE(base);
        EXPECT_NEAR(expTaper(0.5f, base), base, 1e-7f);
        EXPECT_NEAR(expTaper(0.0f, base), base * base, 1e-7f);
        EXPECT_EQ(expTaper(1.0f, base), 1.0f);
    }
}

struct LookupRow {
    const char* name;
    float x;
    float expected;
};

void checkRows(const iARRAY* table, int count, const LookupRow* rows, int rowCount)
{
    for (int i = 0; i < rowCount; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_FLOAT_EQ(getInterArrayValue(table, count, rows[i].x), rows[i].expected);
    }
}

TEST(CurveTable, RisingTableInterpolatesAndHoldsEnds)
{
    static const iARRAY rising[] = {{0.0f, 10.0f}, {1.0f, 20.0f}};
    const LookupRow rows[] = {
        {"below", -1.0f, 10.0f}, {"first", 0.0f, 10.0f}, {"quarter", 0.25f, 12.5f},
        {"last", 1.0f, 20.0f},   {"above", 2.0f, 20.0f},
    };
    checkRows(rising, 2, rows, 5);
    // No count is passed in this form; it must agree with the "quarter" row above.
    EXPECT_FLOAT_EQ(getInterArrayValue(rising, 0.25f), 12.5f); // the generated-code form
}

TEST(CurveTable, FallingTableInterpolatesAndHoldsEnds)
{
    static const iARRAY falling[] = {{250.0f, 10.0f}, {200.0f, -0.5f}, {150.0f, -6.1f}};
    // Position 225 lies midway between 250 and 200, so the result is (10 - 0.5) / 2 = 4.75.
    const LookupRow rows[] = {
        {"above first", 300.0f, 10.0f},
        {"between first two", 225.0f, 4.75f},
        {"on a point", 200.0f, -0.5f},
        {"below last", 100.0f, -6.1f},
    };
    checkRows(falling, 3, rows, 4);
}

TEST(CurveTable, SinglePointAndEqualEnds)
{
    static const iARRAY single[] = {{0.3f, 7.0f}};
    for (float x : {-5.0f, 0.3f, 0.31f, 100.0f})
        EXPECT_EQ(getInterArrayValue(single, 1, x), 7.0f) << x;

    // Both points share position 0.5, so the segment has zero width and interpolating over it
    // would divide by zero. The shared position itself yields the first value, anything above it
    // the second.
    static const iARRAY flat[] = {{0.5f, 1.0f}, {0.5f, 2.0f}};
    EXPECT_EQ(getInterArrayValue(flat, 2, 0.4f), 1.0f);
    EXPECT_EQ(getInterArrayValue(flat, 2, 0.5f), 1.0f);
    EXPECT_EQ(getInterArrayValue(flat, 2, 0.6f), 2.0f);
}

TEST(CurveTable, DuplicatePositionMakesAStep)
{
    // At 0.5 the earlier duplicate wins. Just past it the segment starts from the later one: 0.6
    // gives 3 + (0.1 / 0.5) * 1 = 3.2.
    static const iARRAY step[] = {{0.0f, 0.0f}, {0.5f, 1.0f}, {0.5f, 3.0f}, {1.0f, 4.0f}};
    EXPECT_EQ(getInterArrayValue(step, 4, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(getInterArrayValue(step, 4, 0.6f), 3.2f);
    EXPECT_FLOAT_EQ(getInterArrayValue(step, 4, 0.25f), 0.5f);
}

TEST(CurveTable, NotANumberStaysInsideTheTable)
{
    // The search must end at the table's last point; a table placed before a guard shows an overrun.
    static const iARRAY tables[2][3] = {{{0.0f, 1.0f}, {0.5f, 2.0f}, {1.0f, 3.0f}},
                                        {{250.0f, 5.0f}, {100.0f, 6.0f}, {5.0f, 7.0f}}};
    // Comparisons with NaN are false, so a search that stops only on a comparison would run on.
    // The tables are adjacent in memory, so running past the first would reach the second, whose
    // values differ from the expected 3.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(getInterArrayValue(tables[0], 3, nan), 3.0f);
    EXPECT_EQ(getInterArrayValue(tables[1], 3, nan), 7.0f);
}

} // namespace
