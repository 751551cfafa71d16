// Signal split network: the volume pot with its bright capacitor and the wiper low pass, measured as
// responses against the divider and first-order corner computed here from the components.
#include "kwxModeling/kwxcSignalSplit.h"

#include "kwxTestEngines.h"
#include "kwxTestSignals.h"
#include "kwxPluckedTone.h"

#include <algorithm>

#include <cmath>

using namespace kwxtest;

namespace {

constexpr double kFs = 44100.0;

template <typename P>
struct SignalSplitTest : public ::testing::Test {
    using T = typename P::T;
    using Split = kwxcSignalSplit<T, P::N>;

    static std::vector<double> impulse(Split& split, int n = 16384)
    {
        return impulseResponse(n, [&](double x) { return split.processSample(T(x), 0); });
    }
};
TYPED_TEST_SUITE(SignalSplitTest, Engines);

double parallel(double a, double b)
{
    return 1.0 / (1.0 / a + 1.0 / b);
}

// Bright volume: mix x + (1 - mix) HP(x), with the high pass at 1/(6.283 Rp C), Rp = Ra || Rb.
TYPED_TEST(SignalSplitTest, BrightVolumeAtNamedPositions)
{
    using T = typename TestFixture::T;
    const double R = 1e6, C = 270e-12;
    struct Row {
        const char* name;
        double position;
        double mix;
        double cornerHz; // 0: far above 0.45 fs
        double filterGain;
    } rows[] = {
        {"full volume passes the input", 1.0, 1.0, 0, 0},
        {"half: 250k, about 2358 Hz", 0.5, 0.5, 1.0 / (6.283 * parallel(5e5, 5e5) * C), 1.0},
        {"quarter", 0.25, 0.25, 1.0 / (6.283 * parallel(2.5e5, 7.5e5) * C), 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        typename TestFixture::Split split;
        split.setup(T(kFs), T(R), T(C), T(row.position), T(0), SignalSplitTaper::linear(), SIGNALSPLIT_BRIGHT_VOLUME);
        EXPECT_NEAR(split.mix(), row.mix, 1e-6);
        const std::vector<double> h = TestFixture::impulse(split);
        for (double f : {100.0, 1000.0, 2358.0, 8000.0, 16000.0}) {
            const cplx expected = row.cornerHz > 0
                                      ? row.mix + (1 - row.mix) * onePoleHighPass(f, kFs, row.cornerHz, row.filterGain)
                                      : cplx(1.0);
            EXPECT_NEAR(dB(std::abs(dftAt(h, f, kFs))), dB(std::abs(expected)), 0.005) << f << " Hz";
        }
    }
    EXPECT_NEAR(1.0 / (6.283 * 250000 * C), 2358.0, 0.5);
}

TYPED_TEST(SignalSplitTest, ZeroVolumeIsNearlySilent)
{
    using T = typename TestFixture::T;
    typename TestFixture::Split split;
    split.setup(T(kFs), T(1e6), T(270e-12), T(0), T(0), SignalSplitTaper::linear(), SIGNALSPLIT_BRIGHT_VOLUME);
    EXPECT_EQ(split.mix(), T(0));
    // Rp falls to 1 ohm: a corner near 590 MHz, so the filtered share is scaled by 0.45 fs / fc.
    const double fc = 1.0 / (6.283 * 1.0 * 270e-12);
    EXPECT_NEAR(split.filter().m_gain, 0.45 * kFs / fc, 1e-9);
    const std::vector<double> h = TestFixture::impulse(split, 4096);
    for (double f : {1000.0, 10000.0})
        EXPECT_LT(dB(std::abs(dftAt(h, f, kFs))), -80.0) << f;
}

TYPED_TEST(SignalSplitTest, SeriesResistorLoadsTheUpperPart)
{
    using T = typename TestFixture::T;
    const double R = 1.47e6, C = 180e-12, Rs = 470000;
    typename TestFixture::Split split;
    split.setup(T(kFs), T(R), T(C), T(0.6), T(Rs), SignalSplitTaper::linear(), SIGNALSPLIT_BRIGHT_VOLUME);
    const double Ra = 0.6 * R, Rb = parallel(Rs, 0.4 * R);
    EXPECT_NEAR(split.mix(), Ra / (Ra + Rb), 1e-6);
    const double corner = 1.0 / (6.283 * parallel(Ra, Rb) * C);
    const std::vector<double> h = TestFixture::impulse(split);
    const double mix = Ra / (Ra + Rb);
    for (double f : {300.0, 3000.0, 12000.0})
        EXPECT_NEAR(dB(std::abs(dftAt(h, f, kFs))), dB(std::abs(mix + (1 - mix) * onePoleHighPass(f, kFs, corner, 1))),
                    0.005);
}

TYPED_TEST(SignalSplitTest, WiperLowPassCornerNear111Hz)
{
    using T = typename TestFixture::T;
    typename TestFixture::Split split;
    split.setup(T(kFs), T(39000), T(133e-9), T(0.5), T(4700), SignalSplitTaper::linear(), SIGNALSPLIT_LOW_PASS_WIPER);
    const double Rp = parallel(19500.0, 19500.0 + 4700.0);
    const double corner = 1.0 / (6.283 * Rp * 133e-9);
    EXPECT_NEAR(split.mix(), 0.5, 1e-7); // the position given to setup
    const std::vector<double> h = TestFixture::impulse(split);
    // The split's own corner is 111 Hz (Rp 10.8 k) within half a hertz: at 111 Hz the filtered half is 3 dB
    // down and 45 degrees late, |0.5 + 0.5 / (1 + j)| = 0.7906, as a corner of 111 +- 0.5 Hz gives it.
    auto analog = [](double f, double fc) { return std::abs(0.5 + 0.5 / std::complex<double>(1.0, f / fc)); };
    EXPECT_NEAR(std::abs(dftAt(h, 111.0, kFs)), 0.7906, std::abs(analog(111.0, 110.5) - analog(111.0, 111.0)));
    for (double f : {20.0, 111.0, 500.0, 4000.0})
        EXPECT_NEAR(dB(std::abs(dftAt(h, f, kFs))), dB(std::abs(0.5 + 0.5 * onePoleLowPass(f, kFs, corner, 1))), 0.005)
            << f;
}

// The remaining filtered types keep the position given to setup as their mix: types 3 and 4 a fixed 1000 Hz
// high pass, type 5 a low pass over the whole track, 1/(6.283 R C), wherever the pot stands.
TYPED_TEST(SignalSplitTest, FixedHighPassAndWholeTrackLowPass)
{
    using T = typename TestFixture::T;
    const double R = 100000, C = 10e-9, trackCorner = 1.0 / (6.283 * R * C);
    struct Row {
        int type;
        double position, moveTo;
        bool highPass;
        double cornerHz;
    } rows[] = {
        {SIGNALSPLIT_HIGH_PASS_3, 0.3, 0.9, true, 1000},
        {SIGNALSPLIT_HIGH_PASS_4, 0.6, 0.1, true, 1000},
        {SIGNALSPLIT_LOW_PASS_TRACK, 0.25, 0.75, false, trackCorner},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        typename TestFixture::Split split;
        split.setup(T(kFs), T(R), T(C), T(row.position), T(0), SignalSplitTaper::linear(), row.type);
        split.setPosition(T(row.moveTo)); // moves nothing of these networks
        EXPECT_NEAR(double(split.mix()), row.position, 1e-7);
        const std::vector<double> h = TestFixture::impulse(split);
        for (double f : {50.0, 159.0, 1000.0, 6000.0}) {
            const cplx filtered = row.highPass ? onePoleHighPass(f, kFs, row.cornerHz, 1)
                                               : onePoleLowPass(f, kFs, row.cornerHz, 1);
            EXPECT_NEAR(dB(std::abs(dftAt(h, f, kFs))), dB(std::abs(filtered + (1.0 - filtered) * row.position)), 0.005)
                << f << " Hz";
        }
    }
}

TYPED_TEST(SignalSplitTest, UnfilteredTypeIsAnIdentity)
{
    using T = typename TestFixture::T;
    typename TestFixture::Split split;
    split.setup(T(kFs), T(1e6), T(1e-9), T(0.3), T(0), SignalSplitTaper::linear(), SIGNALSPLIT_NONE);
    for (T x : {T(0.25), T(-1), T(3e-3)})
        EXPECT_EQ(split.processSample(x, 0), x);
}

TYPED_TEST(SignalSplitTest, TaperChoiceIsExplicitAndClamps)
{
    using T = typename TestFixture::T;
    auto mixAt = [](SignalSplitTaper taper, double position) {
        typename TestFixture::Split split;
        split.setup(T(kFs), T(1e6), T(270e-12), T(position), T(0), taper, SIGNALSPLIT_BRIGHT_VOLUME);
        return double(split.mix());
    };
    // With base 0.1 a position of 0.5 acts as D = 0.1; outside [0, 1] it is clamped.
    EXPECT_NEAR(mixAt(SignalSplitTaper::logarithmic(), 0.5), 0.1, 1e-6);
    EXPECT_NEAR(mixAt(SignalSplitTaper::logarithmic(), 1.5), 1.0, 1e-6);
    EXPECT_NEAR(mixAt(SignalSplitTaper::logarithmic(), -1.0), 0.01, 1e-6);
    EXPECT_NEAR(mixAt(SignalSplitTaper::exponential(0.2f), 0.5), 0.2, 1e-6);
    // A linear pot is not clamped, but the divider still ends within [0, 1].
    EXPECT_EQ(mixAt(SignalSplitTaper::linear(), 1.5), 1.0);
    EXPECT_EQ(mixAt(SignalSplitTaper::linear(), -0.5), 0.0);
}

TYPED_TEST(SignalSplitTest, MovingThePotKeepsTheHistory)
{
    using T = typename TestFixture::T;
    typename TestFixture::Split split;
    split.setup(T(kFs), T(1e6), T(270e-12), T(0.5), T(0), SignalSplitTaper::linear(), SIGNALSPLIT_BRIGHT_VOLUME);
    for (int i = 0; i < 10; ++i)
        split.processSample(T(std::sin(0.3 * i)), 0);
    const T x1 = split.filter().m_x1[0], y1 = split.filter().m_y1[0];
    split.setPosition(T(0.8));
    EXPECT_EQ(split.filter().m_x1[0], x1);
    EXPECT_EQ(split.filter().m_y1[0], y1);
    EXPECT_NEAR(split.mix(), 0.8, 1e-6);
}

} // namespace

// The run form against processSample on a twin network: every network type at three pot positions and three
// rates, the plucked phrase on both channels in blocks of changing sizes, memories stored back between blocks.
// The same bits.
TYPED_TEST(SignalSplitTest, RunFormGivesTheNetworksOwnBits)
{
    using T = typename TestFixture::T;
    constexpr int N = TypeParam::N;
    for (int type = SIGNALSPLIT_BRIGHT_VOLUME; type <= SIGNALSPLIT_LOW_PASS_TRACK; ++type) {
        for (double position : {0.1, 0.5, 0.9}) {
            for (double rate : {44100.0, 48000.0, 96000.0}) {
                SCOPED_TRACE(testing::Message() << "type " << type << ", position " << position << ", " << rate);
                typename TestFixture::Split run, sample;
                for (auto* split : {&run, &sample}) {
                    split->setup(T(rate), T(1000000), T(2.7e-10f), T(1), T(10000), SignalSplitTaper::linear(), type);
                    split->setPosition(T(position));
                }
                const std::vector<T> x = kwxPluckedTone<T>(0.5, rate, 3000).samples();
                for (int c = 0; c < 2; ++c) {
                    std::vector<T> y = x;
                    for (int at = 0, step = 1; at < int(x.size()); at += step, step = step * 3 % 127 + 1) {
                        kwxcSignalSplitRun<T, N> block(run, c);
                        for (int i = at; i < std::min(at + step, int(x.size())); ++i)
                            y[std::size_t(i)] = block.step(y[std::size_t(i)]);
                        block.store(run, c);
                    }
                    for (std::size_t i = 0; i < x.size(); ++i)
                        ASSERT_EQ(y[i], sample.processSample(x[i], c)) << "channel " << c << ", sample " << i;
                }
            }
        }
    }
}
