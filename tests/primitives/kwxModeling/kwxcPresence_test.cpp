// Presence and resonance shelves: gains and corners at named positions from the network worked out here,
// the measured response against the closed form of the two shelves, clamping, identity before update.
#include "kwxModeling/kwxcPresence.h"

#include "kwxTestEngines.h"
#include "kwxTestSignals.h"

#include <cmath>
#include <limits>

using namespace kwxtest;

namespace {

// Runs a block of two first-order shelves in series through the typed engine suite. Each block
// that shapes sound is set up in one order: rate, components, both positions, then update(),
// before which the block passes its input unchanged. The expected gains and corners come from
// network(), which works the circuit out in double, so the block's getters and its measured
// impulse response are held against separately computed values. The last test covers the two ends
// of a block's life: before update(), and after a long decay into silence.
constexpr double kFs = 44100.0;

template <typename P>
struct PresenceTest : public ::testing::Test {
    using T = typename P::T;
    using Block = kwxcPresence<T, P::N>;

    // The modules' network: 1350, 33000, 10000 ohm, 0.22 uF, 1 MOhm, 0.01 uF.
    static void prepare(Block& block, double presence, double resonance)
    {
        block.setSampleRate(T(kFs));
        block.setComponents(T(1350), T(33000), T(10000), T(0.22e-6), T(1e6), T(0.01e-6));
        block.setPresencePosition(T(presence));
        block.setResonancePosition(T(resonance));
        block.update();
    }
};
TYPED_TEST_SUITE(PresenceTest, Engines);

double parallel(double a, double b)
{
    return 1.0 / (1.0 / a + 1.0 / b);
}

// The network's shelf gains and corners, from its components.
struct Shelves {
    double presenceGain, presenceCorner, resonanceGain, resonanceCorner;
};

Shelves network(double presence, double resonance)
{
    presence = std::clamp(presence, 0.0, 10.0);
    resonance = std::clamp(resonance, 0.0, 10.0);
    // At position 5 the exponent is 1 and Rp is 1500 ohm; at 10 it is 2 and Rp is 225 ohm. The
    // base passes through float, so it is the rounded single-precision value, not the double 0.15.
    const double Rp = 10000 * std::pow(double(0.15f), 2 * presence / 10);
    // Runs the opposite way to Rp: 2500 ohm at position 0, rising to the full 1 MOhm at 10.
    const double Rr = 1e6 * std::pow(double(0.05f), 2 * (1 - resonance / 10));
    // F contains Rp, so the presence pot also shifts the resonance shelf: at resonance 10 its gain
    // is 0.033059 with presence 0, but 0.032126 with presence 10.
    const double F = parallel(1350, Rp) + 33000;
    return {parallel(1350, Rp) / parallel(1350, 10000), 1 / (6.283185 * 0.22e-6 * 1350), F / (F + Rr),
            1 / (6.283185 * 0.01e-6 * parallel(F, Rr))};
}

TYPED_TEST(PresenceTest, GainsAndCornersAtNamedPositions)
{
    // A zero in a gain column means that shelf has no literal to meet in this row; it is still
    // compared with network(). The last two rows lie outside 0 to 10 and must equal the end
    // positions.
    struct Row {
        double presence, resonance;
        double presenceGain, resonanceGain, resonanceCorner; // as measured on the circuit
    } rows[] = {
        {0, 0, 1.0, 0.93186, 6831.7},   {5, 0, 0.5974, 0, 0},           {10, 0, 0.16214, 0, 0},
        {0, 5, 0, 0.40610, 783.8},      {0, 10, 0, 0.033059, 481.4},    {10, 10, 0.16214, 0.032126, 495.4},
        {-3, -3, 1.0, 0.93186, 6831.7}, {14, 14, 0.16214, 0.032126, 495.4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "presence " << row.presence << " resonance " << row.resonance);
        typename TestFixture::Block block;
        TestFixture::prepare(block, row.presence, row.resonance);
        const Shelves s = network(row.presence, row.resonance);
        EXPECT_NEAR(block.presenceGain(), s.presenceGain, 2e-6);
        EXPECT_NEAR(block.resonanceGain(), s.resonanceGain, 2e-6);
        EXPECT_NEAR(block.presenceCorner(), s.presenceCorner, 0.01);
        EXPECT_NEAR(block.resonanceCorner(), s.resonanceCorner, 0.01);
        // Only the 1350 ohm resistor and the 0.22 uF capacitor set this corner, so it stays put in
        // every row.
        EXPECT_NEAR(block.presenceCorner(), 535.88, 0.01);
        if (row.presenceGain > 0) {
            EXPECT_NEAR(block.presenceGain(), row.presenceGain, 1e-4);
        }
        if (row.resonanceGain > 0) {
            EXPECT_NEAR(block.resonanceGain(), row.resonanceGain, 1e-5);
            EXPECT_NEAR(block.resonanceCorner(), row.resonanceCorner, 0.1);
        }
    }
}

TYPED_TEST(PresenceTest, MeasuredResponseIsTheTwoShelves)
{
    using T = typename TestFixture::T;
    for (double pos : {0.0, 3.0, 7.5, 10.0}) {
        SCOPED_TRACE(pos);
        typename TestFixture::Block block;
        TestFixture::prepare(block, pos, 10 - pos);
        const Shelves s = network(pos, 10 - pos);
        const std::vector<double> h =
            impulseResponse(32768, [&](double x) { return block.processSample(T(x), 0); });
        for (double f : {20.0, 100.0, 500.0, 2000.0, 8000.0, 20000.0}) {
            const cplx l = onePoleLowPass(f, kFs, s.presenceCorner, 1.0);
            // The low-passed share keeps unity gain and the rest is scaled, so this shelf runs
            // from 1 at low frequencies to presenceGain at high ones. The resonance shelf below is
            // its mirror: resonanceGain at the bottom, 1 at the top.
            const cplx y1 = l + (1.0 - l) * s.presenceGain;
            const cplx hp = onePoleHighPass(f, kFs, s.resonanceCorner, 1.0);
            const cplx expected = y1 * (hp + (1.0 - hp) * s.resonanceGain);
            EXPECT_NEAR(dB(std::abs(dftAt(h, f, kFs))), dB(std::abs(expected)), 0.005) << f << " Hz";
        }
    }
}

TYPED_TEST(PresenceTest, IdentityBeforeUpdateAndExactSilenceAfter)
{
    using T = typename TestFixture::T;
    typename TestFixture::Block fresh;
    for (T x : {T(1), T(-0.25), T(1e-6)})
        EXPECT_EQ(fresh.processSample(x, 0), x);

    typename TestFixture::Block block;
    TestFixture::prepare(block, 4, 6);
    block.processSample(T(1), 1);
    T y = 1;
    // Stops at the first exact zero. A tail stuck at some tiny nonzero value would use up all
    // 2000000 samples, about 45 s, and fail the check.
    for (int n = 0; n < 2000000 && y != T(0); ++n)
        y = block.processSample(T(0), 1);
    EXPECT_EQ(y, T(0));
}

} // namespace
