// Plate-current law against the published closed form, operating points of each configuration, Miller
// corner and parallel resistance, in both precisions.
#include "kwxModeling/kwxcTubePlateModel.h"
#include "kwxTestEngines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The Koren forms written out directly in long double, without the model's code.
long double referenceTriode(const TubeParameters& r, long double v, long double x)
{
    const long double s = 1.0L / std::sqrt((long double)r.kvb + v * v);
    const long double e1 = v / r.kp * std::log(1.0L + std::exp(r.kp * (1.0L / r.mu + x * s)));
    return std::pow(e1, (long double)r.ex) / r.kg1;
}

long double referencePentode(const TubeParameters& r, long double v, long double x)
{
    const long double screen = 0.95L * v;
    const long double e1 = screen / r.kp * std::log(1.0L + std::exp(r.kp * (x / screen + 1.0L / r.mu)));
    return std::pow(e1, (long double)r.ex) / r.kg1 * std::atan(v / r.kvb);
}

template <class P>
class PlateModelTest : public ::testing::Test {
protected:
    using T = typename P::T;
    static constexpr int N = P::N;
    kwxcTubePlateModel<T, N> modelOf(int type)
    {
        loadTubeTypeDefaults(type, &m_record);
        kwxcTubePlateModel<T, N> model;
        model.setConstants(m_record, isTriodeType(type));
        return model;
    }
    TubeParameters m_record;
};

TYPED_TEST_SUITE(PlateModelTest, kwxtest::Engines);

// The law at one point of each kind, from the published model constants written out here, so that a wrong
// constant in the type table fails: 12AX7 (mu 100, ex 1.325, kg1 1613.1, kp 774.41, kvb 322.5) at 250 V and
// -2 V gives about 0.000292 A; EL84 (19.21, 1.35, 570, 50.17, 46.6) at 245 V and -10 V about 0.01789 A.
TYPED_TEST(PlateModelTest, PublishedOperatingPoints)
{
    struct Row {
        const char* name;
        int type;
        float mu, ex, kg1, kp, kvb;
        double plateVolts, gridVolts;
    };
    const Row rows[] = {{"12AX7", 1, 100, 1.325f, 1613.1f, 774.41f, 322.5f, 250, -2},
                        {"EL84", 8, 19.21f, 1.35f, 570, 50.17f, 46.6f, 245, -10}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TubeParameters published{};
        published.mu = row.mu;
        published.ex = row.ex;
        published.kg1 = row.kg1;
        published.kp = row.kp;
        published.kvb = row.kvb;
        auto model = this->modelOf(row.type);
        model.setPlateVoltage(row.plateVolts);
        const long double expected = isTriodeType(row.type)
                                         ? referenceTriode(published, row.plateVolts, row.gridVolts)
                                         : referencePentode(published, row.plateVolts, row.gridVolts);
        EXPECT_NEAR(model.transfer(row.gridVolts), double(expected), 1e-5 * double(expected));
    }
}

TYPED_TEST(PlateModelTest, LawMatchesTheClosedFormOverTheGridRange)
{
    using T = typename TestFixture::T;
    struct Row {
        const char* name;
        int type;
        double plateVolts;
    };
    const Row rows[] = {{"12AX7 at 155 V", 1, 155.12}, {"6DJ8 at 90 V", 0, 90},
                        {"EL84 at 245 V", 8, 245}, {"EL34 at 441 V", 15, 441}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto model = this->modelOf(row.type);
        model.setPlateVoltage(T(row.plateVolts));
        const bool triode = isTriodeType(row.type);
        for (double x = -60; x <= 5; x += 0.37) {
            const long double v = T(row.plateVolts);
            const long double expected = triode ? referenceTriode(this->m_record, v, T(x))
                                                : referencePentode(this->m_record, v, T(x));
            // Relative 1e-6 (float rounding of the result and of the plate voltage), absolute 1e-12 A.
            ASSERT_NEAR(model.transfer(T(x)), double(expected), 1e-6 * double(expected) + 1e-12) << x;
        }
    }
}

TYPED_TEST(PlateModelTest, LimitsAtAndBelowZeroPlateVoltage)
{
    auto triode = this->modelOf(1);
    triode.setPlateVoltage(0);
    EXPECT_EQ(triode.transfer(-2), 0);
    EXPECT_EQ(triode.transfer(3), 0);
    // A negative plate voltage: E1 < 0, whose fractional power is not a number (where ln(1 + e^z) does
    // not round to 0, so away from deep cut-off).
    triode.setPlateVoltage(-5);
    EXPECT_EQ(triode.transfer(0), -10);
    EXPECT_EQ(triode.transfer(3), -10);

    auto pentode = this->modelOf(8);
    pentode.setPlateVoltage(-5);
    EXPECT_EQ(pentode.transfer(-2), 0);
    pentode.setPlateVoltage(245);
    for (double x = -300; x < 0; x += 7)
        EXPECT_GE(pentode.transfer(x), 0) << x;
}

TYPED_TEST(PlateModelTest, OperatingPointOfEachConfiguration)
{
    using T = typename TestFixture::T;
    struct Row {
        const char* name;
        int type;
        int configuration;
        bool forceBias;
        int table;
        double current;
        double plateVolts;
        double tolerance;
    };
    // The type defaults: 12AX7 plate load 100 kOhm, rp 62.5 kOhm, Rk 1 kOhm, mu 100, supply 250 V; EL84 rp 3 kOhm,
    // mu 19.21 (Rk set to 1 kOhm here), sag ratio 0.85.
    // Plate follower: 250 / (1000 (100 + 62.5 + 1 x 101)) and 250 - 100k x Ip.
    // Push-pull: marker 1001 and 0.98 of the supply, sagged to 0.85 x 250 for table 1.
    // Single ended, self bias: 250 / (1000 (3 + 1 x (19.21 + 1))) and 0.98 x 250.
    const Row rows[] = {
        {"plate follower", 1, 0, false, 0, 250.0 / 263500.0, 250.0 * 163.5 / 263.5, 1e-4},
        {"push-pull", 8, 2, false, 0, 1001, 0.98 * 250, 1e-4},
        {"push-pull sagged table", 8, 2, false, 1, 1001, 0.98 * 212.5, 1e-4},
        {"single ended, forced bias", 8, 3, true, 0, 1001, 0.98 * 250, 1e-4},
        {"single ended, self bias", 8, 3, false, 0, 250.0 / (1000.0 * (3.0 + 1.0 * (19.21 + 1))), 0.98 * 250, 1e-4},
        {"unused code 1", 1, 1, false, 0, 1000, 1000, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        loadTubeTypeDefaults(row.type, &this->m_record);
        this->m_record.configuration = row.configuration;
        setSwitch(&this->m_record.forceBias, row.forceBias);
        if (row.configuration == 3)
            this->m_record.cathodeResistorKOhm = 1;
        kwxcTubePlateModel<T, TestFixture::N> model;
        model.setConstants(this->m_record, isTriodeType(row.type));
        model.setCurrentTable(row.table);
        model.computeQuiescentCurrent();
        model.computePlateVoltage();
        EXPECT_NEAR(model.getPlateCurrent(), row.current, row.current * 1e-6);
        EXPECT_NEAR(model.getPlateVoltage(), row.plateVolts, row.plateVolts * 1e-6);
    }
}

TYPED_TEST(PlateModelTest, ClipLevelOfTriodeAndPentode)
{
    auto triode = this->modelOf(1);
    triode.computeQuiescentCurrent();
    EXPECT_NEAR(triode.getClipLevel(), 250, 1e-4);

    loadTubeTypeDefaults(8, &this->m_record);
    this->m_record.clipLimit = 0.5f;
    kwxcTubePlateModel<typename TestFixture::T, TestFixture::N> pentode;
    pentode.setConstants(this->m_record, false);
    pentode.setCurrentTable(1);
    pentode.computeQuiescentCurrent();
    // 0.5 x 2 x 212.5 V / (1000 Ohm plate load + 0 cathode + 100 Ohm).
    EXPECT_NEAR(pentode.getClipLevel(), 212.5 / 1100.0, 1e-6);
}

TYPED_TEST(PlateModelTest, MillerCorner)
{
    auto model = this->modelOf(1); // Rg 68 k, Cgk 2.3 pF, Cgp 2.4 pF
    const double expected = 1.0 / (2 * M_PI * 68000.0 * (2.3e-12 + 2.4e-12 * 51));
    EXPECT_NEAR(model.getMillerCorner(50), expected, 0.5);
    EXPECT_NEAR(model.getMillerCorner(50), 18770, 5);

    this->m_record.gridResistorKOhm = 0;
    this->m_record.gridCathodeCapacitanceF = 0;
    this->m_record.gridPlateCapacitanceF = 0;
    model.setConstants(this->m_record, true);
    EXPECT_TRUE(std::isfinite(model.getMillerCorner(50)));
}

TYPED_TEST(PlateModelTest, MaxSlopeIsTheSteepestStepPerUnit)
{
    using T = typename TestFixture::T;
    const std::vector<T> table = {0, 1, 4, 5, 5.5};
    EXPECT_EQ((kwxcTubePlateModel<T, TestFixture::N>::getMaxSlope(table.data(), 5, 2)), T(6));
    const std::vector<T> falling = {10, 5, 0};
    EXPECT_EQ((kwxcTubePlateModel<T, TestFixture::N>::getMaxSlope(falling.data(), 3, 2)), T(-2));
}

TEST(ParallelResistance, PositiveValuesAndTheFallback)
{
    EXPECT_FLOAT_EQ(parallelResistance(100, 100), 50);
    EXPECT_FLOAT_EQ(parallelResistance(3, 6), 2);
    EXPECT_EQ(parallelResistance(0, 5), 1.0f);
    EXPECT_EQ(parallelResistance(5, -1), 1.0f);
}

} // namespace
