// Diode gate: the table of network filters against the circuit worked out here from the components and the
// diode curve, the envelope follower's settling and freezing, the gate's measured DC gain, the record.
#include "kwxModeling/kwxcDiodeGate.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxTestEngines.h"
#include "kwxTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace kwxtest;

namespace {

constexpr float kFs = 44100.0f;

template <typename P>
struct DiodeGateTest : public ::testing::Test {
    using T = typename P::T;
    using Gate = kwxcDiodeGate<T, P::N>;

    static DiodeGateParameters defaults()
    {
        DiodeGateParameters p;
        Gate::loadDefaults(&p);
        return p;
    }
    // Corner and DC gain of a table entry, read back from its first-order section.
    static double cornerOf(const DiodeGateSection<T>& s, double fs) { return -std::log(double(s.pole)) * fs / 6.283; }
    static double dcGainOf(const DiodeGateSection<T>& s) { return (double(s.b0) + double(s.b1)) / (1.0 - double(s.pole)); }
};
TYPED_TEST_SUITE(DiodeGateTest, Engines);

double parallel(double a, double b)
{
    return 1.0 / (1.0 / a + 1.0 / b);
}

TYPED_TEST(DiodeGateTest, DefaultsAreNearlyTransparent)
{
    using T = typename TestFixture::T;
    typename TestFixture::Gate gate;
    const DiodeGateParameters p = TestFixture::defaults();
    gate.prepare(kFs, &p);
    const double Rn = parallel(1680000, 1000000 * 0.0025); // the pot at 0 presents 0.05^2 of its track
    EXPECT_NEAR(gate.networkResistance(), Rn, 0.05);
    EXPECT_NEAR(gate.networkResistance(), 2496, 0.5);
    EXPECT_NEAR(TestFixture::dcGainOf(gate.tableEntry(0)), 0.9985, 1e-4);
    // gain R1 / (Ri + R1), Ri the network with the diode across it: 0.9985 .. 0.9988
    struct {
        int entry;
        double diodeOhms;
    } rows[] = {{0, 12e6}, {100, 4.5e6}, {300, 150000}, {499, 10000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry);
        const auto& s = gate.tableEntry(row.entry);
        EXPECT_NEAR(TestFixture::dcGainOf(s), 1680000 / (parallel(Rn, row.diodeOhms) + 1680000), 2e-6);
        // every corner is above 63 kHz and so is limited to 0.49 fs
        EXPECT_NEAR(TestFixture::cornerOf(s, kFs), 0.49 * kFs, 1.0);
    }
    // measured: DC through the gate with a silent control settles at entry 0's gain
    T y = 0;
    for (int n = 0; n < 200; ++n)
        y = gate.processSample(T(1), T(0), 0);
    EXPECT_NEAR(double(y), TestFixture::dcGainOf(gate.tableEntry(0)), 1e-5);
}

// Pot at 5, level -3.5 dB: the network and the diode curve give each entry's corner and gain.
TYPED_TEST(DiodeGateTest, TableFollowsTheDiodeCurve)
{
    typename TestFixture::Gate gate;
    DiodeGateParameters p = TestFixture::defaults();
    p.potPosition = 5;
    p.levelDB = -3.5f;
    gate.prepare(kFs, &p);
    const double Rn = parallel(1680000, 1000000 * 0.05), R1g = 1680000 * std::exp(-3.5 / 8.656);
    struct Row {
        int entry;
        double diodeOhms; // from the curve: linear between its points
        double cornerHz, gain;
    } rows[] = {
        {0, 12000000, 3291, 0.9587},
        {39, 12000000, 3291, 0.9587},
        {200, 1000000, 3437, 0},
        {300, 150000, 4339, 0},
        {450, 10000, 19193, 0.9927},
        {499, 10000, 19193, 0.9927},
        {250, (1000000 + 150000) / 2.0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry);
        const double Ri = parallel(Rn, row.diodeOhms);
        const double corner = 1.0 / (Ri * 6.283185 * 1e-9), gain = R1g / (Ri + R1g);
        const auto& s = gate.tableEntry(row.entry);
        EXPECT_NEAR(TestFixture::cornerOf(s, kFs), corner, corner * 2e-5);
        EXPECT_NEAR(TestFixture::dcGainOf(s), gain, 2e-5);
        if (row.cornerHz > 0) {
            EXPECT_NEAR(TestFixture::cornerOf(s, kFs), row.cornerHz, 1.0);
        }
        if (row.gain > 0) {
            EXPECT_NEAR(TestFixture::dcGainOf(s), row.gain, 1e-4);
        }
    }
}

TYPED_TEST(DiodeGateTest, EnvelopeSettlesAtThousandTimesTheControl)
{
    using T = typename TestFixture::T;
    typename TestFixture::Gate gate;
    const DiodeGateParameters p = TestFixture::defaults();
    gate.prepare(kFs, &p);
    for (double a : {0.1, 0.25, -0.3, 0.7}) {
        SCOPED_TRACE(a);
        for (int n = 0; n < 20000; ++n)
            gate.processSample(T(0), T(a), 1);
        EXPECT_NEAR(double(gate.envelope(1)), 1000 * std::abs(a), 1000 * std::abs(a) * 1e-4);
    }
    EXPECT_EQ(gate.envelope(0), T(0)); // channel 0 untouched
}

TYPED_TEST(DiodeGateTest, ZeroAttackFreezesTheEnvelope)
{
    using T = typename TestFixture::T;
    typename TestFixture::Gate gate;
    DiodeGateParameters p = TestFixture::defaults();
    p.attackFrequency = 0;
    gate.prepare(kFs, &p);
    EXPECT_EQ(gate.attackSection().pole, T(1));
    EXPECT_EQ(gate.attackSection().b0, T(0));
    for (int n = 0; n < 1000; ++n)
        gate.processSample(T(0.5), T(1), 0);
    EXPECT_EQ(gate.envelope(0), T(0));
}

TYPED_TEST(DiodeGateTest, HostileValuesKeepTheGateFinite)
{
    using T = typename TestFixture::T;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    DiodeGateParameters p = TestFixture::defaults();
    p.capacitance = 0;
    p.resistance = nan;
    p.potResistance = -5;
    p.controlGainDB = inf;
    p.levelDB = nan;
    typename TestFixture::Gate gate;
    gate.prepare(kFs, &p);
    for (int n = 0; n < 1000; ++n)
        EXPECT_TRUE(std::isfinite(double(gate.processSample(T(std::sin(0.1 * n)), T(inf), 0))));
    // A silenced control gain: scale 0, entry 0 stays selected.
    p = TestFixture::defaults();
    p.controlGainDB = -3.4028235e38f;
    gate.prepare(kFs, &p);
    EXPECT_EQ(gate.controlScale(), 0.0f);
    p.resistance = 0; // no fixed resistor: every gain 0, the output decays to silence
    gate.prepare(kFs, &p);
    T y = 1;
    for (int n = 0; n < 100000 && y != T(0); ++n)
        y = gate.processSample(T(1), T(0), 0);
    EXPECT_EQ(y, T(0));
}

// A stored level so high that its gain overflows leaves the fixed resistor unbounded: the gate is fully
// open (gain R1g / (Ri + R1g) tends to 1), its corners those of the network, and its output finite.
TYPED_TEST(DiodeGateTest, OverflowingLevelOpensTheGate)
{
    using T = typename TestFixture::T;
    typename TestFixture::Gate reference;
    DiodeGateParameters p = TestFixture::defaults();
    p.potPosition = 5;
    reference.prepare(kFs, &p);
    for (float levelDB : {1000.0f, 1e5f, 3e38f}) {
        SCOPED_TRACE(levelDB);
        p.levelDB = levelDB;
        typename TestFixture::Gate gate;
        gate.prepare(kFs, &p);
        for (int i : {0, 200, 499}) {
            SCOPED_TRACE(i);
            const auto& s = gate.tableEntry(i);
            ASSERT_TRUE(std::isfinite(double(s.b0)) && std::isfinite(double(s.b1)) && std::isfinite(double(s.pole)));
            EXPECT_NEAR(TestFixture::dcGainOf(s), 1.0, 1e-5);
            EXPECT_EQ(s.pole, reference.tableEntry(i).pole);
        }
        for (int n = 0; n < 1000; ++n)
            ASSERT_TRUE(std::isfinite(double(gate.processSample(T(std::sin(0.1 * n)), T(0.3), 0)))) << n;
    }
}

// A control gain whose scale overflows (stored 1000 dB) drives the envelope to NaN or infinity; the next
// prepare with a sound record keeps finite state but must not keep that: the envelope follows again.
TYPED_TEST(DiodeGateTest, PrepareRecoversFromANonFiniteEnvelope)
{
    using T = typename TestFixture::T;
    typename TestFixture::Gate gate;
    DiodeGateParameters p = TestFixture::defaults();
    p.controlGainDB = 1000.0f;
    gate.prepare(kFs, &p);
    for (double control : {0.0, 0.3}) {
        SCOPED_TRACE(control);
        for (int n = 0; n < 10; ++n)
            gate.processSample(T(std::sin(0.1 * n)), T(control), 0);
        EXPECT_FALSE(std::isfinite(double(gate.envelope(0))));
        const DiodeGateParameters sound = TestFixture::defaults();
        gate.prepare(kFs, &sound);
        for (int n = 0; n < 20000; ++n)
            ASSERT_TRUE(std::isfinite(double(gate.processSample(T(std::sin(0.1 * n)), T(0.1), 0)))) << n;
        EXPECT_NEAR(double(gate.envelope(0)), 100.0, 0.01);
        gate.prepare(kFs, &p);
    }
}

TEST(DiodeGateRecord, LoadDefaultsAndImage)
{
    DiodeGateParameters p;
    std::memset(p.reserved, 0x33, sizeof p.reserved);
    EXPECT_EQ((kwxcDiodeGate<float, 0>::loadDefaults(&p)), &p);
    EXPECT_EQ(p.reserved[15], 0x33);
    EXPECT_EQ(p.resistance, 1680000.0f);
    EXPECT_EQ(p.releaseFrequency, 10.0f);
    std::uint8_t bytes[DiodeGateParameters::STORED_SIZE] = {};
    kwxByteWriter writer(bytes, sizeof bytes);
    ASSERT_TRUE(p.writeTo(writer));
    const std::uint8_t attack[4] = {0x00, 0x00, 0x7A, 0x44}; // 1000.0f at offset 20
    EXPECT_EQ(std::memcmp(bytes + 20, attack, 4), 0);
    EXPECT_EQ(bytes[47], 0x33);
    DiodeGateParameters back;
    kwxByteReader reader(bytes, sizeof bytes);
    ASSERT_TRUE(back.readFrom(reader));
    EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);
}

TEST(DiodeGateRecord, ShortRecordFallsBackToDefaults)
{
    kwxTempDir dir;
    const std::string log = dir.file("Session.htm");
    kwxLogStartSession("diode gate", log);
    // The shorter 32-byte slot some amplifier presets hold is not a whole record.
    std::uint8_t bytes[32] = {};
    DiodeGateParameters p;
    kwxByteReader reader(bytes, sizeof bytes);
    EXPECT_FALSE(p.readFrom(reader));
    kwxLogStopSession();
    EXPECT_EQ(p.attackFrequency, 1000.0f);
    EXPECT_NE(kwxReadFileText(log).find("Diode gate record is short (32 of 48 bytes)"), std::string::npos);
}

} // namespace
