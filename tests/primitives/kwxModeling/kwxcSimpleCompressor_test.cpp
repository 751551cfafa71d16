#include "kwxModeling/kwxcSimpleCompressor.h"

#include "kwxAllocationCounter.h"
#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxTestEngines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>

namespace {

constexpr double kFs = 44100.0;

// The curve in closed form: x up to t, above it t + ln(1 + k (x - t)) / k; the hard limit t for k = 0.
double curve(double x, double thresholdDB, double k)
{
    const double t = std::exp(thresholdDB / static_cast<double>(8.656f));
    if (x <= t)
        return x;
    return k == 0 ? t : t + std::log1p(k * (x - t)) / k;
}

template <class E>
class SimpleCompressorTest : public ::testing::Test {
protected:
    using T = typename E::T;
    static constexpr int N = E::N;
    using Compressor = kwxcSimpleCompressor<T, N>;

    std::unique_ptr<Compressor> make(float thresholdDB, float amount, float attackMs)
    {
        auto c = std::make_unique<Compressor>();
        m_record = {thresholdDB, amount, attackMs};
        c->prepare(T(kFs), &m_record, true);
        return c;
    }
    // Feeds a constant level long enough for a 4 Hz envelope to settle to the last bit.
    static T settle(Compressor& c, T level, int samples = 200000)
    {
        T g = 0;
        for (int i = 0; i < samples; ++i)
            g = c.getGain(level);
        return g;
    }

    SimpleCompressorParameters m_record;
};
TYPED_TEST_SUITE(SimpleCompressorTest, kwxtest::Engines);

TYPED_TEST(SimpleCompressorTest, CurveAndTableFollowTheClosedForm)
{
    using T = typename TestFixture::T;
    auto c = this->make(-48.0f, 15.0f, 250.0f);
    EXPECT_NEAR(double(c->getThreshold()), 0.0039058, 1e-7);
    struct Row {
        double x, transfer, gain;
    };
    // Gains from the table interpolate between entries 20/2048 apart: the curve's own gain within 0.5 %.
    const Row rows[] = {{0.001, 0.001, 1.0},
                        {0.01, 0.0097373, 0.97373},
                        {0.1, 0.063411, 0.63411},
                        {1.0, 0.18850, 0.18850},
                        {20.0, 0.38437, 0.019218}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.x);
        EXPECT_NEAR(double(c->transfer(T(r.x))), r.transfer, 5e-5 * std::max(1.0, r.transfer / 0.01));
        EXPECT_NEAR(double(c->transfer(T(r.x))), curve(r.x, -48.0, 15.0), 1e-6 * std::max(1.0, r.x));
        EXPECT_NEAR(double(c->lookupGain(T(r.x))), r.gain, 5e-3 * r.gain);
    }
    const T* t = c->gainTable().tableData(0);
    EXPECT_EQ(t[0], T(1));
    for (int i : {1, 102, 103, 1000, 2047}) {
        const double x = i * 20.0 / 2048.0;
        EXPECT_NEAR(double(t[i]), curve(x, -48.0, 15.0) / x, 1e-5) << i;
    }
    EXPECT_EQ(c->gainTable().getScale(), T(102.4));
}

TYPED_TEST(SimpleCompressorTest, ConstantInputSettlesOnTheCurvesGain)
{
    using T = typename TestFixture::T;
    auto c = this->make(-48.0f, 15.0f, 250.0f);
    EXPECT_EQ(c->getGain(T(0)), T(1)); // silence: entry 0
    const T g = this->settle(*c, T(1));
    // The float section's DC gain is 1 to within its coefficients' rounding.
    EXPECT_NEAR(double(c->getEnvelope()), 1.0, 1e-4);
    EXPECT_NEAR(double(g), 0.18850, 2e-5);
    // Input of 20 and more is detected as 20: the gain there is the curve's own, 0.019218.
    auto loud = this->make(-48.0f, 15.0f, 250.0f);
    const T gLoud = this->settle(*loud, T(1e6));
    EXPECT_NEAR(double(loud->getEnvelope()), 20.0, 1e-3);
    EXPECT_NEAR(double(gLoud), curve(20.0, -48.0, 15.0) / 20.0, 2e-5);
}

TYPED_TEST(SimpleCompressorTest, AttackTimeSetsTheEnvelopeCorner)
{
    struct Row {
        float attackMs;
        double cornerHz;
    };
    const Row rows[] = {{250.0f, 4.0}, {0.0f, 100.0}, {-1.0f, 100.0}, {1000.0f, 1.0},
                        {std::numeric_limits<float>::infinity(), 2000.0}, {0.001f, 0.49 * kFs}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.attackMs);
        auto c = this->make(-48.0f, 15.0f, r.attackMs);
        EXPECT_NEAR(double(c->attackFilter().m_frequency), r.cornerHz, 1e-3 * r.cornerHz);
        const double p = std::exp(-6.283 * r.cornerHz / kFs);
        EXPECT_NEAR(double(c->attackFilter().m_foPole), p, 1e-6);
    }
}

// A repeated time leaves the filter alone: a coefficient marked by hand survives the second call.
TYPED_TEST(SimpleCompressorTest, TheSameAttackTimeTwiceDesignsOnce)
{
    using T = typename TestFixture::T;
    for (float ms : {250.0f, 0.001f}) {
        SCOPED_TRACE(ms);
        auto c = this->make(-48.0f, 15.0f, 250.0f);
        c->setAttackTime(T(ms));
        c->attackFilter().m_foPole = T(0.5);
        c->setAttackTime(T(ms));
        EXPECT_EQ(c->attackFilter().m_foPole, T(0.5));
        c->setAttackTime(T(100));
        EXPECT_NE(c->attackFilter().m_foPole, T(0.5));
    }
}

TYPED_TEST(SimpleCompressorTest, EnvelopeOfAStepReachesOneMinusOneOverEAtTheTimeConstant)
{
    using T = typename TestFixture::T;
    auto c = this->make(-48.0f, 15.0f, 250.0f);
    const double target = 1.0 - std::exp(-1.0);
    int n = 0;
    while (n < 100000 && double(c->getEnvelope()) < target) {
        c->getGain(T(1));
        ++n;
    }
    EXPECT_NEAR(n / kFs * 1000.0, 39.8, 0.5);
}

TYPED_TEST(SimpleCompressorTest, AmountZeroOrBelowIsAHardLimitAtTheThreshold)
{
    using T = typename TestFixture::T;
    for (float amount : {0.0f, -5.0f}) {
        SCOPED_TRACE(amount);
        auto c = this->make(-48.0f, amount, 250.0f);
        EXPECT_EQ(c->getAmount(), T(0));
        EXPECT_EQ(c->getInverseAmount(), T(1));
        const double t = double(c->getThreshold());
        for (double x : {0.01, 0.5, 1.0, 19.0}) {
            EXPECT_NEAR(double(c->transfer(T(x))), t, 1e-9);
            // t / x is curved: linear interpolation between entries is close only away from 0.
            if (x >= 0.5) {
                EXPECT_NEAR(double(c->lookupGain(T(x))), t / x, 0.01 * t / x) << x;
            }
        }
        const T* table = c->gainTable().tableData(0);
        for (int i = 1; i < 2048; ++i)
            ASSERT_NEAR(double(table[i]), t / (i * 20.0 / 2048.0), 1e-6 * t / (i * 20.0 / 2048.0)) << i;
    }
}

TYPED_TEST(SimpleCompressorTest, PrepareWithResetClearsTheEnvelopeButNotTheFilterMemory)
{
    using T = typename TestFixture::T;
    auto c = this->make(-48.0f, 15.0f, 250.0f);
    this->settle(*c, T(0.5), 20000);
    const T memory = c->attackFilter().m_y1[0];
    ASSERT_GT(memory, T(0.4));
    c->prepare(T(kFs), &this->m_record, false);
    EXPECT_EQ(c->getEnvelope(), memory);
    c->prepare(T(kFs), &this->m_record, true);
    EXPECT_EQ(c->getEnvelope(), T(0));
    EXPECT_EQ(c->attackFilter().m_y1[0], memory);
    EXPECT_EQ(c->attackFilter().m_x1[0], T(0.5));
    // The first envelope after the reset comes from the filter's memory, not from 0.
    c->getGain(T(0));
    EXPECT_GT(c->getEnvelope(), T(0.4));
}

// Owners re-prepare while audio runs (a pedal's amount control): only the first prepare may allocate.
TYPED_TEST(SimpleCompressorTest, LaterPreparesAllocateNothing)
{
    using T = typename TestFixture::T;
    auto c = this->make(-48.0f, 15.0f, 250.0f);
    const T* table = c->gainTable().tableData(0);
    kwxAllocationCounter counter;
    for (float amount : {1.0f, 500.0f, 15.0f}) {
        SimpleCompressorParameters r{-24.0f, amount, 100.0f};
        c->prepare(T(kFs), &r, false);
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(c->gainTable().tableData(0), table);
    EXPECT_NEAR(double(c->lookupGain(T(1))), curve(1.0, -24.0, 15.0), 1e-3);
}

// A NaN input must not reach the envelope memory, which every later prepare would keep.
TYPED_TEST(SimpleCompressorTest, InputThatIsNotANumberCountsAsSilence)
{
    using T = typename TestFixture::T;
    auto c = this->make(-48.0f, 15.0f, 250.0f);
    this->settle(*c, T(0.5), 1000);
    const T before = c->getEnvelope();
    for (T x : {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                -std::numeric_limits<T>::infinity()}) {
        const T g = c->getGain(x);
        EXPECT_TRUE(std::isfinite(double(g)));
    }
    EXPECT_TRUE(std::isfinite(double(c->getEnvelope())));
    EXPECT_LT(c->getEnvelope(), before);
    // A memory that was broken from outside is cleared by the next prepare.
    c->attackFilter().m_y1[0] = std::numeric_limits<T>::quiet_NaN();
    c->prepare(T(kFs), &this->m_record, false);
    EXPECT_EQ(c->attackFilter().m_y1[0], T(0));
    EXPECT_TRUE(std::isfinite(double(c->getGain(T(0.1)))));
}

TYPED_TEST(SimpleCompressorTest, SilenceDecaysToExactZeroWithoutSubnormals)
{
    using T = typename TestFixture::T;
    auto c = this->make(-48.0f, 15.0f, 0.001f); // the fastest corner
    this->settle(*c, T(1), 100);
    for (int i = 0; i < 200000; ++i)
        c->getGain(T(0));
    EXPECT_EQ(c->getEnvelope(), T(0));
    EXPECT_EQ(c->attackFilter().m_y1[0], T(0));
}

TEST(SimpleCompressorRecord, StoredFieldByField)
{
    const SimpleCompressorParameters r{-48.0f, 15.0f, 250.0f};
    unsigned char bytes[12] = {};
    kwxByteWriter w(bytes, sizeof bytes);
    ASSERT_TRUE(r.writeTo(w));
    float f = 0;
    std::memcpy(&f, bytes + 4, 4);
    EXPECT_EQ(f, 15.0f);
    SimpleCompressorParameters back;
    kwxByteReader rd(bytes, sizeof bytes);
    ASSERT_TRUE(back.readFrom(rd));
    EXPECT_EQ(back.fThresholdDB, -48.0f);
    EXPECT_EQ(back.fAttackMs, 250.0f);
    SimpleCompressorParameters shortRead{1.0f, 2.0f, 3.0f};
    kwxByteReader rs(bytes, 8);
    EXPECT_FALSE(shortRead.readFrom(rs));
    EXPECT_EQ(shortRead.fThresholdDB, 1.0f);
}

} // namespace
