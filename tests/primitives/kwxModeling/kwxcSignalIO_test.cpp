// Signal input/output stage: the stored record's layout, the default pass-through, band switches, level
// sanitising, band histories across switching, and a designed band measured against its cookbook biquad.
#include "kwxModeling/kwxcSignalIO.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxModeling/kwxcTubeParameters.h"
#include "kwxTestEngines.h"
#include "kwxTestSignals.h"
#include "kwxTestSupport.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

using namespace kwxtest;

namespace {

// Exercises a stage that scales its input by a nominal level and runs switchable filter bands on
// the input and output sides. The record tests write the settings to bytes and read them back,
// checking offsets, the short-record fallback and which bytes the defaults touch. The typed tests
// start from defaults(), change a few fields and hand the record to setParameters(), then compare
// samples or a measured response. Each band keeps a history per channel, and that history has to
// survive later setParameters() calls.
template <typename P>
struct SignalIOTest : public ::testing::Test {
    using T = typename P::T;
    using Block = kwxcSignalIO<T, P::N>;

    static SignalIOParameters defaults()
    {
        SignalIOParameters p;
        Block::loadDefaults(&p);
        return p;
    }
};
TYPED_TEST_SUITE(SignalIOTest, Engines);

TEST(SignalIORecord, LayoutOfTheStoredImage)
{
    SignalIOParameters p;
    kwxcSignalIO<float, 0>::loadDefaults(&p);
    p.outputBands[2].bandGainDB = -6.0f;
    p.iOutputBandSwitch[2] = KWX_PRESET_TRUE;
    std::uint8_t bytes[SignalIOParameters::STORED_SIZE] = {};
    kwxByteWriter writer(bytes, sizeof bytes);
    ASSERT_TRUE(p.writeTo(writer));
    EXPECT_EQ(writer.remaining(), 0u);

    // Assembles the float from its bytes, lowest first, so the check does not depend on the host's
    // byte order. The top byte is cast before its shift because shifting a promoted int by 24
    // could reach the sign bit.
    auto floatAt = [&](int offset) {
        std::uint32_t raw = bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | std::uint32_t(bytes[offset + 3]) << 24;
        float f;
        std::memcpy(&f, &raw, 4);
        return f;
    };
    // The level takes the first 4 bytes, then six bands of 36 bytes each start at 4, 40, 76, 112,
    // 148 and 184. Within a band the frequency is at 0, the gain at 4, the Q at 8 and the type at
    // 16.
    EXPECT_NEAR(floatAt(0), 0.099208f, 1e-6f);
    EXPECT_EQ(floatAt(4), 160.0f);          // input band 1 frequency
    EXPECT_EQ(floatAt(4 + 8), 0.5f);        // its Q
    EXPECT_EQ(bytes[4 + 16], GENFILTER_LOWSHELF);
    EXPECT_EQ(floatAt(40), 550.0f);         // input band 2
    EXPECT_EQ(floatAt(76), 4250.0f);        // input band 3
    EXPECT_EQ(floatAt(112), 50.0f);         // output band 1
    EXPECT_EQ(floatAt(148), 750.0f);        // output band 2
    EXPECT_EQ(floatAt(184 + 4), -6.0f);     // output band 3 band gain
    // The bands end at 184 + 36 = 220, and the last four of the 244 bytes hold the switch of
    // output band 3, low byte first.
    EXPECT_EQ(bytes[240], 0xD6);            // 2006 = 0x07D6
    EXPECT_EQ(bytes[241], 0x07);

    SignalIOParameters back;
    kwxByteReader reader(bytes, sizeof bytes);
    ASSERT_TRUE(back.readFrom(reader));
    // Compares the whole object, so the bands' reserved bytes count too, not just the named
    // settings.
    EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);
}

TEST(SignalIORecord, ShortRecordFallsBackToDefaults)
{
    kwxTempDir dir;
    const std::string log = dir.file("Session.htm");
    kwxLogStartSession("signal io", log);
    std::uint8_t bytes[100] = {};
    SignalIOParameters p;
    kwxByteReader reader(bytes, sizeof bytes);
    EXPECT_FALSE(p.readFrom(reader));
    kwxLogStopSession();
    // The level sits at offset 0, inside the 100 zero bytes supplied, yet must read as the
    // default: a short record may not leave part of its data behind. The 750 Hz band at offset 148
    // lies beyond those bytes.
    EXPECT_NEAR(p.fNominalInputLevel, 0.099208f, 1e-6f);
    EXPECT_EQ(p.outputBands[1].frequencyHz, 750.0f);
    EXPECT_NE(kwxReadFileText(log).find("Signal input/output record is short (100 of 244 bytes)"), std::string::npos);
}

TEST(SignalIORecord, DefaultsLeaveTheUnusedBandBytes)
{
    SignalIOParameters p;
    // A marker pattern shows whether loadDefaults() assigns field by field; clearing the whole
    // record would wipe it.
    for (GenfilterParameters& band : p.inputBands)
        std::memset(band.reserved, 0x5A, sizeof band.reserved);
    kwxcSignalIO<double, 1>::loadDefaults(&p);
    for (const GenfilterParameters& band : p.inputBands)
        for (std::uint8_t b : band.reserved)
            EXPECT_EQ(b, 0x5A);
}

TYPED_TEST(SignalIOTest, DefaultsScaleInAndPassOut)
{
    using T = typename TestFixture::T;
    typename TestFixture::Block io;
    const SignalIOParameters p = TestFixture::defaults();
    io.setSampleRate(48000.0f);
    io.setParameters(&p);
    for (T x : {T(1), T(-0.5), T(0.001)}) {
        EXPECT_NEAR(io.processInput(x, 0), x * T(0.099208), std::abs(x) * 1e-6);
        // Exact equality: with the default switches the output side neither filters nor applies
        // the nominal level.
        EXPECT_EQ(io.processOutput(x, 1), x);
    }
}

TYPED_TEST(SignalIOTest, LevelIsSanitised)
{
    using T = typename TestFixture::T;
    struct Row {
        const char* name;
        float level;
        double expectedGain;
    } rows[] = {
        {"zero silences", 0.0f, 0.0},
        {"infinity reads 0.5", std::numeric_limits<float>::infinity(), 0.5},
        {"NaN reads 0.5", std::numeric_limits<float>::quiet_NaN(), 0.5},
        {"denormal silences", 1e-40f, 0.0},
        {"2 V", 2.0f, 2.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        typename TestFixture::Block io;
        SignalIOParameters p = TestFixture::defaults();
        p.fNominalInputLevel = row.level;
        io.setParameters(&p);
        EXPECT_EQ(io.processInput(T(0.5), 0), T(0.5 * row.expectedGain));
    }
}

// A peaking band of +6 dB at 1 kHz, measured by a sine against the cookbook magnitude written out here.
TYPED_TEST(SignalIOTest, SwitchedOnBandShapesAsItsBiquad)
{
    using T = typename TestFixture::T;
    const double fs = 44100, f0 = 1000, gainDB = 6, Q = 0.7;
    auto cookbookPeak = [&](double f) {
        // A is the square root of the linear gain, about 1.4125 for 6 dB. At the centre frequency
        // the ratio below comes to A * A, about 1.995, which is the full 6 dB.
        const double A = std::sqrt(std::pow(10.0, gainDB / 20.0)), w0 = 6.283 * f0 / fs;
        const double alpha = std::sin(w0) / (2 * Q), c = std::cos(w0);
        const cplx z1 = unitDelay(f, fs), z2 = z1 * z1;
        return std::abs((1 + alpha * A - 2 * c * z1 + (1 - alpha * A) * z2)
                        / (1 + alpha / A - 2 * c * z1 + (1 - alpha / A) * z2));
    };
    // Only KWX_PRESET_TRUE turns a band on. A plain 1 counts as off, so the same settings must
    // then measure flat at 0 dB.
    for (int flagValue : {KWX_PRESET_TRUE, 1}) {
        SCOPED_TRACE(flagValue);
        SignalIOParameters p = TestFixture::defaults();
        p.inputBands[1] = GenfilterParameters{};
        p.inputBands[1].frequencyHz = float(f0);
        p.inputBands[1].bandGainDB = float(gainDB);
        p.inputBands[1].q = float(Q);
        p.inputBands[1].type = GENFILTER_PEAKING;
        p.iInputBandSwitch[1] = flagValue;
        // Unity level leaves the band as the only thing that shapes the response.
        p.fNominalInputLevel = 1.0f;
        typename TestFixture::Block io;
        io.setSampleRate(float(fs));
        io.setParameters(&p);
        const std::vector<double> h = impulseResponse(8192, [&](double x) { return io.processInput(T(x), 0); });
        for (double f : {200.0, 1000.0, 5000.0}) {
            const double expected = flagValue == KWX_PRESET_TRUE ? cookbookPeak(f) : 1.0;
            EXPECT_NEAR(dB(std::abs(dftAt(h, f, fs))), dB(expected), 0.001) << f << " Hz";
        }
    }
}

TYPED_TEST(SignalIOTest, BandResumesItsHistoryAndChannelsAreSeparate)
{
    using T = typename TestFixture::T;
    SignalIOParameters p = TestFixture::defaults();
    p.iOutputBandSwitch[0] = KWX_PRESET_TRUE;
    p.outputBands[0].bandGainDB = 9.0f;
    typename TestFixture::Block a, b;
    a.setParameters(&p);
    b.setParameters(&p);
    // Both run the same first half; a then switches the band off (its input passes) and on again.
    for (int i = 0; i < 100; ++i) {
        const T x = T(std::sin(0.05 * i));
        a.processOutput(x, 0);
        b.processOutput(x, 0);
    }
    p.iOutputBandSwitch[0] = 0;
    a.setParameters(&p);
    // With the band off the constant must come out exactly, and these 50 samples must not enter
    // the band's history.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(a.processOutput(T(0.3), 0), T(0.3));
    a.processOutput(T(0.7), 1); // a disabled band does not run for either channel
    p.iOutputBandSwitch[0] = KWX_PRESET_TRUE;
    a.setParameters(&p);
    // b stood still while a was bypassed, so exact equality from sample 100 on means a's history
    // was neither cleared nor advanced by the two setParameters() calls or the samples between
    // them.
    for (int i = 100; i < 200; ++i) {
        const T x = T(std::sin(0.05 * i));
        EXPECT_EQ(a.processOutput(x, 0), b.processOutput(x, 0));
    }
    // Channel 1 of a never ran the band: it matches a fresh block.
    typename TestFixture::Block fresh;
    fresh.setParameters(&p);
    // A unit impulse on channel 1. Any trace of the earlier 0.7, or of channel 0's sine, in that
    // channel's history would separate a from the fresh block.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(a.processOutput(T(i == 0), 1), fresh.processOutput(T(i == 0), 1));
}

} // namespace
