// The diode curve and its smoothed 8192-entry table, in both precisions.
#include "kwxModeling/kwxcDiode.h"

#include "kwxAllocationCounter.h"
#include "kwxTestEngines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Runs each test once per entry of Engines, which supplies the sample type T and the integer N.
// make() loads a type's defaults and calls setup before returning, so tests get a diode whose
// table is already filled.
template <class E>
class DiodeTest : public ::testing::Test {
protected:
    using T = typename E::T;
    static constexpr int N = E::N;
    std::unique_ptr<kwxcDiode<T, N>> make(int type)
    {
        auto d = std::make_unique<kwxcDiode<T, N>>();
        DiodeParameters p;
        kwxcDiode<T, N>::loadDefaults(type, &p);
        d->setup(p);
        return d;
    }
};
TYPED_TEST_SUITE(DiodeTest, kwxtest::Engines);

TYPED_TEST(DiodeTest, DefaultsOfTheTypes)
{
    using D = kwxcDiode<typename TestFixture::T, TestFixture::N>;
    struct Row {
        int type;
        float knee, curvature;
    };
    const Row rows[] = {{1, 0.48f, 25.0f}, {2, 0.07f, 25.0f}, {3, 2.8f, 10.0f}, {6, 0.4f, 0.02f}, {11, 1.6f, 25.0f}};
    for (const Row& r : rows) {
        DiodeParameters p;
        // A nonzero start value, so the check for 0 below shows that loadDefaults writes this
        // word.
        p.reserved8 = 7;
        D::loadDefaults(r.type, &p);
        EXPECT_EQ(p.knee, r.knee) << r.type;
        EXPECT_EQ(p.curvature, r.curvature) << r.type;
        EXPECT_EQ(p.type, r.type);
        EXPECT_EQ(p.reserved8, 0);
    }
    // Another type writes only the type and the reserved word.
    DiodeParameters p;
    // Neither value appears in the rows above, so a stray write by loadDefaults would show.
    p.knee = 9.0f;
    p.curvature = 8.0f;
    D::loadDefaults(12, &p);
    EXPECT_EQ(p.knee, 9.0f);
    EXPECT_EQ(p.curvature, 8.0f);
    EXPECT_EQ(p.type, 12);
}

TYPED_TEST(DiodeTest, CurveIsTheIdentityUpToTheKneeThenLogarithmic)
{
    using T = typename TestFixture::T;
    auto d = this->make(DIODE_SILICON);
    EXPECT_EQ(d->getRange(), T(30));
    EXPECT_EQ(d->transfer(T(0.3)), T(0.3));
    // The knee itself still belongs to the identity part. The float literal matters in double
    // precision, where 0.48 and 0.48f differ.
    EXPECT_EQ(d->transfer(T(0.48f)), T(0.48f));
    const double x = 2.0;
    // The logarithm starts at the knee with slope 1, so the parts join without a corner. At 2 V:
    // 0.48 + ln(39) / 25, about 0.6265.
    EXPECT_NEAR(double(d->transfer(T(x))), 0.48 + std::log(1 + 25 * (x - 0.48)) / 25, 1e-6);
    // Curvature 0 clips hard at the knee.
    DiodeParameters hard;
    hard.knee = 0.5f;
    d->setup(hard);
    EXPECT_EQ(d->getInverseCurvature(), T(1));
    EXPECT_EQ(d->transfer(T(3)), T(0.5));
}

TYPED_TEST(DiodeTest, SmoothedTableKeepsTheIdentityAndEndsOnAStraightLine)
{
    using T = typename TestFixture::T;
    for (int type : {DIODE_SILICON, DIODE_GERMANIUM}) {
        SCOPED_TRACE(type);
        auto d = this->make(type);
        const T* t = d->table().tableData(0);
        const double step = 30.0 / 8192.0;
        EXPECT_EQ(t[0], T(0));
        const double knee = type == DIODE_SILICON ? 0.48 : 0.07;
        // Smoothing reaches 10 entries, about 0.0366 V, to each side. Below knee - 0.037 it meets
        // only the straight part, whose symmetric mean is the centre value; for silicon that holds
        // through entry 120.
        for (int i = 0; i * step < knee - 0.037; ++i)
            ASSERT_NEAR(double(t[i]), i * step, 1e-6) << i;
        // Rounded at the knee: below the raw curve there, never above it.
        const int k = static_cast<int>(knee / step);
        EXPECT_LT(double(t[k + 1]), double(d->transfer(T((k + 1) * step))));
        // Entry 8181 is the last with ten neighbours above it (8181 + 10 = 8191). The entries
        // after it continue its last rise, which is also the slope reported for the high end.
        const double rise = double(t[8181]) - double(t[8180]);
        for (int n = 1; n <= 10; ++n)
            ASSERT_NEAR(double(t[8181 + n]), double(t[8181]) + n * rise, 1e-6) << n;
        EXPECT_NEAR(double(d->table().getSlopeHigh()), rise, 1e-7);
        // Both curves stay below 1 V over the whole range; germanium limits far lower.
        EXPECT_LT(double(t[8191]), 1.0);
        // A smoothed entry is the mean of its 21 neighbours on the raw curve.
        const int i = 4000;
        double sum = 0;
        for (int j = i - 10; j <= i + 10; ++j)
            sum += double(d->transfer(T(j * step)));
        EXPECT_NEAR(double(t[i]), sum / 21, 1e-6);
    }
    auto si = this->make(DIODE_SILICON);
    auto ge = this->make(DIODE_GERMANIUM);
    EXPECT_LT(ge->lookup(T(5)), si->lookup(T(5)) - T(0.2));
}

TYPED_TEST(DiodeTest, LookupContinuesTheTableBeyondItsRange)
{
    using T = typename TestFixture::T;
    auto d = this->make(DIODE_SILICON);
    const T* t = d->table().tableData(0);
    const double slope = double(t[8191]) - double(t[8190]);
    for (double v : {29.99, 30.0, 45.0, 1000.0}) {
        // Position in table steps: 30 V gives 8192, one step past the last entry, and 45 V gives
        // 12288. 29.99 V falls inside the table but on its straight end, so the same line holds.
        // Tolerance grows with v because slope error is multiplied by distance.
        const double a = v * 8192.0 / 30.0;
        EXPECT_NEAR(double(d->lookup(T(v))), double(t[8191]) + (a - 8191) * slope, 1e-4 * std::max(1.0, v / 30)) << v;
    }
}

// The pedal's switch rebuilds the table on the audio thread: after the first set-up nothing is allocated.
TYPED_TEST(DiodeTest, LaterSetUpsRefillTheSameMemory)
{
    // The first set-up happens in here, before the counter exists, so its allocations are not
    // counted.
    auto d = this->make(DIODE_SILICON);
    const auto* store = d->table().tableData(0);
    kwxAllocationCounter counter;
    // Starting with germanium makes every pass a real change of type; ending on it explains the
    // 0.07 knee checked last.
    for (int type : {DIODE_GERMANIUM, DIODE_SILICON, DIODE_GERMANIUM}) {
        DiodeParameters p;
        kwxcDiode<typename TestFixture::T, TestFixture::N>::loadDefaults(type, &p);
        d->setup(p);
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(d->table().tableData(0), store);
    EXPECT_EQ(d->getKnee(), typename TestFixture::T(0.07f));
}

} // namespace
