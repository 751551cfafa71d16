// Power supply sag: charging from empty, settled charged, the ideal supply, the drain/recharge balance, capacitor repair, tap
// corners measured from their step response, the direct factor and influence, and the stored record.
#include "kwxModeling/kwxcPowerSupply.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxModeling/kwxcTubeParameters.h"
#include "kwxTestEngines.h"
#include "kwxTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace kwxtest;

namespace {

template <typename P>
struct PowerSupplyTest : public ::testing::Test {
    using T = typename P::T;
    using Supply = kwxcPowerSupply<T, P::N>;

    static PowerSupplyParameters templateRecord(int templateId)
    {
        PowerSupplyParameters p;
        Supply::loadDefaults(templateId, &p);
        return p;
    }
};
TYPED_TEST_SUITE(PowerSupplyTest, Engines);

TYPED_TEST(PowerSupplyTest, ChargesFromEmptyAtTheSameSpeedInSeconds)
{
    using T = typename TestFixture::T;
    for (double fs : {44100.0, 88200.0}) {
        SCOPED_TRACE(fs);
        typename TestFixture::Supply supply;
        PowerSupplyParameters p = TestFixture::templateRecord(POWERSUPPLY_TUBE_SAGGING);
        supply.prepare(T(fs), &p);
        EXPECT_EQ(supply.getTap(0, 0), T(0));
        EXPECT_EQ(supply.getTap(0, 1), T(0));
        const double k = 0.0002 * 44100 / fs;
        const int n = static_cast<int>(5000 * fs / 44100);
        for (int i = 0; i < n; ++i)
            supply.recharge(0);
        EXPECT_NEAR(double(supply.getTap(0, 0)), 1.0 - std::pow(1.0 - k, n), 1e-4);
        EXPECT_NEAR(double(supply.getTap(0, 0)), 1.0 - std::exp(-1.0), 1e-3);
        EXPECT_EQ(supply.getTap(0, 1), T(0)); // the other channel did not charge
    }
}

// Settled charged after a burst of current, silence keeps the level and every tap at 1: no drain is left in the
// filters and the taps need no time to follow.
TYPED_TEST(PowerSupplyTest, SettledChargedStaysFullOnSilence)
{
    using T = typename TestFixture::T;
    typename TestFixture::Supply supply;
    PowerSupplyParameters p = TestFixture::templateRecord(POWERSUPPLY_TUBE_SAGGING);
    supply.prepare(T(44100), &p);
    for (int i = 0; i < 2000; ++i) {
        supply.drain(T(0.8), i & 1);
        supply.recharge(i & 1);
    }
    supply.prepare(T(44100), &p);
    supply.settleCharged();
    double lowest = 1.0;
    for (int i = 0; i < 20000; ++i) {
        const int c = i & 1;
        for (int tap = 0; tap < TestFixture::Supply::TAP_COUNT; ++tap)
            lowest = std::min(lowest, double(supply.getTap(tap, c)));
        supply.drain(T(0), c);
        supply.recharge(c);
    }
    // The taps' 1 Hz low passes hold 1 to the rounding of their recursion, which single precision magnifies by
    // 1 / (1 - pole), about 7000.
    EXPECT_NEAR(lowest, 1.0, 1e-4);
}

TYPED_TEST(PowerSupplyTest, IdealSupplyIsFullAfterOneRecharge)
{
    using T = typename TestFixture::T;
    typename TestFixture::Supply supply;
    PowerSupplyParameters p = TestFixture::templateRecord(POWERSUPPLY_IDEAL);
    supply.prepare(T(48000), &p);
    EXPECT_EQ(supply.getDirectFactor(), T(1));
    EXPECT_EQ(supply.getInfluence(), T(0));
    supply.recharge(1);
    EXPECT_EQ(supply.getTap(0, 1), T(1));
    for (int i = 0; i < 1000; ++i) {
        supply.drain(T(50), 1);
        supply.recharge(1);
    }
    EXPECT_EQ(supply.getTap(0, 1), T(1));
}

// A steady current e settles where drain and recharge balance: L = k / (k + e D (1 - k)).
TYPED_TEST(PowerSupplyTest, SteadyCurrentSettlesAtTheBalance)
{
    using T = typename TestFixture::T;
    struct Row {
        int templateId;
        double current;
    } rows[] = {{POWERSUPPLY_TUBE_SAGGING, 4.0}, {POWERSUPPLY_DIODE_SAGGING, 10.0}, {POWERSUPPLY_TUBE_STIFF, -8.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.templateId);
        typename TestFixture::Supply supply;
        PowerSupplyParameters p = TestFixture::templateRecord(row.templateId);
        supply.prepare(T(44100), &p);
        for (int i = 0; i < 400000; ++i) {
            supply.drain(T(row.current), 0);
            supply.recharge(0);
        }
        const double k = p.chargeSpeed, D = k * p.drainAmount, e = std::abs(row.current);
        // the level is read after the recharge: the balance of L (1 - eD) (1 - k) + k
        // float: each recharge step rounds an increment of about 2e-5 against a level near 1
        EXPECT_NEAR(double(supply.getTap(0, 0)), k / (k + e * D * (1 - k)), (std::is_same_v<T, float> ? 5e-4 : 1e-7));
    }
}

TYPED_TEST(PowerSupplyTest, HugeCurrentEmptiesButNeverBelowZero)
{
    using T = typename TestFixture::T;
    typename TestFixture::Supply supply;
    PowerSupplyParameters p = TestFixture::templateRecord(POWERSUPPLY_DIODE_SAGGING);
    supply.prepare(T(44100), &p);
    for (int i = 0; i < 20000; ++i)
        supply.recharge(0);
    for (int i = 0; i < 20000; ++i)
        supply.drain(T(1e9), 0);
    EXPECT_EQ(supply.getTap(0, 0), T(0));
    supply.recharge(0);
    EXPECT_NEAR(double(supply.getTap(0, 0)), 0.0008, 1e-7);
}

// Any charge speed of a whole missing charge per sample or more fills the supply at once; a stored speed so
// large that the per-sample rate overflows must do the same, not alternate between full and empty.
TYPED_TEST(PowerSupplyTest, OverflowingChargeSpeedFillsAtOnce)
{
    using T = typename TestFixture::T;
    for (float speed : {5.0f, 1e30f, 3e38f}) {
        SCOPED_TRACE(speed);
        typename TestFixture::Supply supply;
        PowerSupplyParameters p = TestFixture::templateRecord(POWERSUPPLY_TUBE_SAGGING);
        p.chargeSpeed = speed;
        supply.prepare(T(44100), &p);
        for (int n = 0; n < 4; ++n) {
            supply.recharge(0);
            EXPECT_EQ(supply.getTap(0, 0), T(1)) << n;
        }
    }
}

TYPED_TEST(PowerSupplyTest, CapacitorIsRepairedInTheCallersRecord)
{
    using T = typename TestFixture::T;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float stored, expected;
    } rows[] = {{0.5f, 15.0f}, {0.0f, 15.0f}, {-3.0f, 15.0f}, {inf, 15.0f}, {nan, 15.0f}, {1e-40f, 15.0f},
                {1.0f, 1.0f},  {22.0f, 22.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        typename TestFixture::Supply supply;
        PowerSupplyParameters p = TestFixture::templateRecord(POWERSUPPLY_TUBE_SAGGING);
        p.capacitorSize = row.stored;
        supply.prepare(T(44100), &p);
        EXPECT_EQ(p.capacitorSize, row.expected);
        const double expectedCorner = 1.0 / (row.expected * 1e-6 * 62831.85);
        EXPECT_NEAR(double(supply.tapFilter(1).m_frequency), expectedCorner, expectedCorner * 1e-5);
    }
}

// The taps follow the level through 1/(2 pi 10k C): measured as the time a tap needs to reach 1 - 1/e of a
// step of the level, about fs / (6.283 fc) samples.
TYPED_TEST(PowerSupplyTest, TapCornersFromTheirStepResponse)
{
    using T = typename TestFixture::T;
    for (float uF : {15.0f, 5.0f}) {
        SCOPED_TRACE(uF);
        const double fc = 1.0 / (2 * 3.14159265 * 10000 * uF * 1e-6);
        typename TestFixture::Supply supply;
        PowerSupplyParameters p = TestFixture::templateRecord(POWERSUPPLY_IDEAL);
        p.capacitorSize = uF;
        supply.prepare(T(44100), &p);
        EXPECT_NEAR(double(supply.tapFilter(1).m_frequency), uF == 15.0f ? 1.061 : 3.183, 1e-3);
        int reached = -1;
        for (int n = 0; n < 200000 && reached < 0; ++n) {
            supply.recharge(0); // the ideal supply: the level steps to 1
            supply.getTap(0, 0);
            if (supply.getTap(1, 0) >= T(1.0 - std::exp(-1.0)))
                reached = n;
        }
        EXPECT_NEAR(reached, 44100 / (6.283 * fc), 44100 / (6.283 * fc) * 0.01);
        // tap 2 lags tap 1, tap 3 lags tap 2
        EXPECT_LT(supply.getTap(2, 0), supply.getTap(1, 0));
        EXPECT_LT(supply.getTap(3, 0), supply.getTap(2, 0));
    }
}

// Each tap filters what the tap before it stored: read twice without tap 1 in between, tap 2 takes two steps
// of its low pass (p = e^(-6.283 fc / fs), b0 = (1 - p)/1.12, b1 = 0.12 b0) on the same input.
TYPED_TEST(PowerSupplyTest, TapReadTwiceStepsTwiceOnTheSameInput)
{
    using T = typename TestFixture::T;
    typename TestFixture::Supply supply;
    PowerSupplyParameters p = TestFixture::templateRecord(POWERSUPPLY_IDEAL);
    p.capacitorSize = 5.0f;
    supply.prepare(T(44100), &p);
    supply.recharge(0);
    EXPECT_EQ(supply.getTap(0, 0), T(1));
    const double u = double(supply.getTap(1, 0));
    const double fc = 1.0 / (double(5e-6f) * 62831.85), pole = std::exp(-6.283 * fc / 44100);
    const double b0 = (1 - pole) / 1.12, b1 = 0.12 * b0;
    EXPECT_NEAR(u, b0, 1e-7); // tap 1 from rest on the level 1
    EXPECT_NEAR(double(supply.tapFilter(1).m_frequency), fc, fc * 1e-5);
    const double first = b0 * u, second = b0 * u + b1 * u + pole * first;
    EXPECT_NEAR(double(supply.getTap(2, 0)), first, 1e-9);
    EXPECT_NEAR(double(supply.getTap(2, 0)), second, 1e-9);
    EXPECT_EQ(supply.getTap(3, 1), T(0)); // the other channel stood still
}

TYPED_TEST(PowerSupplyTest, DirectFactorAndInfluence)
{
    using T = typename TestFixture::T;
    struct Row {
        const char* name;
        std::int32_t flag;
        float influence;
        double directFactor, influenceOut;
    } rows[] = {
        {"flag absent", 0, 0.9f, 0.75, 0.25},
        {"flag set, 0.1", KWX_PRESET_TRUE, 0.1f, 0.95, 0.1},
        {"flag set, NaN", KWX_PRESET_TRUE, std::numeric_limits<float>::quiet_NaN(), 0.75, 0.5},
        {"flag set, 1", KWX_PRESET_TRUE, 1.0f, 0.5, 1.0},
        {"flag set, -100: held to 0", KWX_PRESET_TRUE, -100.0f, 1.0, 0.0},
        {"flag set, 1e30: held to 1", KWX_PRESET_TRUE, 1e30f, 0.5, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        typename TestFixture::Supply supply;
        PowerSupplyParameters p = TestFixture::templateRecord(POWERSUPPLY_DIODE_STIFF);
        p.influenceSet = row.flag;
        p.influence = row.influence;
        supply.prepare(T(44100), &p);
        EXPECT_NEAR(double(supply.getDirectFactor()), row.directFactor, 1e-7);
        EXPECT_NEAR(double(supply.getInfluence()), row.influenceOut, 1e-7);
    }
}

// A NaN current (a broken output stage) poisons the drain filters and a NaN level the taps; the level is
// held at 0 then. The next prepare must start from a clean supply: it charges and sags as a fresh one does.
TYPED_TEST(PowerSupplyTest, PrepareRecoversFromANonFiniteCurrent)
{
    using T = typename TestFixture::T;
    PowerSupplyParameters p = TestFixture::templateRecord(POWERSUPPLY_TUBE_SAGGING);
    typename TestFixture::Supply supply, fresh;
    supply.prepare(T(44100), &p);
    fresh.prepare(T(44100), &p);
    for (int tap = 0; tap < 4; ++tap)
        supply.getTap(tap, 1);
    supply.drain(T(std::numeric_limits<float>::quiet_NaN()), 1);
    supply.recharge(1);
    supply.setSupplyLevel(1, T(std::numeric_limits<float>::quiet_NaN())); // a chain that recharges itself
    for (int tap = 0; tap < 4; ++tap)
        supply.getTap(tap, 1);
    supply.prepare(T(44100), &p);
    for (int n = 0; n < 20000; ++n) {
        T taps[4], reference[4];
        for (int tap = 0; tap < 4; ++tap) {
            taps[tap] = supply.getTap(tap, 1);
            reference[tap] = fresh.getTap(tap, 1);
        }
        for (int tap = 0; tap < 4; ++tap)
            ASSERT_EQ(taps[tap], reference[tap]) << "tap " << tap << " sample " << n;
        supply.drain(T(3), 1);
        fresh.drain(T(3), 1);
        supply.recharge(1);
        fresh.recharge(1);
    }
    EXPECT_GT(double(supply.getTap(0, 1)), 0.9);
}

TEST(PowerSupplyRecord, DefaultsAndImage)
{
    PowerSupplyParameters p;
    p.drainAmount = 7.0f;
    p.chargeSpeed = 8.0f;
    std::memset(p.reserved, 0x44, sizeof p.reserved);
    kwxcPowerSupply<float, 0>::loadDefaults(7, &p); // no such template: drain and speed stay
    EXPECT_EQ(p.templateId, 7);
    EXPECT_EQ(p.drainAmount, 7.0f);
    EXPECT_EQ(p.chargeSpeed, 8.0f);
    EXPECT_EQ(p.capacitorSize, 15.0f);
    EXPECT_EQ(p.influenceSet, KWX_PRESET_TRUE);
    kwxcPowerSupply<double, 1>::loadDefaults(POWERSUPPLY_DIODE_SAGGING, &p);
    EXPECT_EQ(p.drainAmount, 0.04f);
    EXPECT_EQ(p.chargeSpeed, 0.0008f);
    EXPECT_EQ(p.reserved[51], 0x44);
    EXPECT_STREQ(getPowerSupplyTemplateName(1), "Tube sagging");
    EXPECT_EQ(getPowerSupplyTemplateName(6), nullptr);

    std::uint8_t bytes[PowerSupplyParameters::STORED_SIZE] = {};
    kwxByteWriter writer(bytes, sizeof bytes);
    ASSERT_TRUE(p.writeTo(writer));
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[20], 0xD6);
    EXPECT_EQ(bytes[21], 0x07);
    const std::uint8_t fifteen[4] = {0x00, 0x00, 0x70, 0x41};
    EXPECT_EQ(std::memcmp(bytes + 16, fifteen, 4), 0);
    PowerSupplyParameters back;
    kwxByteReader reader(bytes, sizeof bytes);
    ASSERT_TRUE(back.readFrom(reader));
    EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);
}

TEST(PowerSupplyRecord, ShortRecordFallsBackToDefaults)
{
    kwxTempDir dir;
    const std::string log = dir.file("Session.htm");
    kwxLogStartSession("supply", log);
    std::uint8_t bytes[79] = {};
    PowerSupplyParameters p;
    kwxByteReader reader(bytes, sizeof bytes);
    EXPECT_FALSE(p.readFrom(reader));
    kwxLogStopSession();
    EXPECT_EQ(p.templateId, POWERSUPPLY_TUBE_SAGGING);
    EXPECT_EQ(p.chargeSpeed, 0.0002f);
    EXPECT_NE(kwxReadFileText(log).find("Power supply record is short (79 of 80 bytes)"), std::string::npos);
}

} // namespace
