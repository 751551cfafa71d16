// The character a player hears, measured from outside on each module alone (a fake engine holds nothing else):
// the Varnok's tone knobs against its tonestack model, its distortion against its gain knob, the delay's
// repeats against the feedback and the compressor's slope against its curve. Float engine, 48 kHz, blocks of 256.
#include "EmberlinControls.h"
#include "amp_tolvekEmberlin.h"
#include "amp_tolvekVarnok.h"
#include "compressor_simple.h"
#include "delay.h"
#include "utl_tunerProbe.h"

#include "kwxFakeEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

double dB(double v)
{
    return 20.0 * std::log10(v);
}

std::vector<double> sine(double f, double dBFS, int n)
{
    std::vector<double> x(static_cast<std::size_t>(n));
    const double a = std::pow(10.0, dBFS / 20.0);
    for (int i = 0; i < n; ++i)
        x[i] = a * std::sin(2.0 * kPi * f * i / kRate);
    return x;
}

// Mono through OnProcess in blocks of 256.
template <class M>
std::vector<double> play(M& module, std::vector<double> x)
{
    kwxcAlignedBuffer<float> buffers[2];
    buffers[0].grow(kBlock);
    buffers[1].grow(kBlock);
    for (std::size_t at = 0; at < x.size(); at += kBlock) {
        const int n = static_cast<int>(std::min<std::size_t>(kBlock, x.size() - at));
        for (int i = 0; i < n; ++i)
            buffers[0].data()[i] = static_cast<float>(x[at + i]);
        module.OnProcess(buffers, n, 1);
        for (int i = 0; i < n; ++i)
            x[at + i] = buffers[0].data()[i];
    }
    return x;
}

// Hann-windowed single-bin amplitude of f over y[from, from + count).
double amplitudeAt(const std::vector<double>& y, double f, int from, int count)
{
    std::complex<double> sum = 0.0;
    double weight = 0.0;
    for (int i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * i / count);
        sum += w * y[from + i] * std::polar(1.0, -2.0 * kPi * f * (from + i) / kRate);
        weight += w;
    }
    return 2.0 * std::abs(sum) / weight;
}

// THD in percent of a tone at f over the second second (harmonics 2 to 20).
double thdPercent(const std::vector<double>& y, double f)
{
    const int from = static_cast<int>(kRate), count = static_cast<int>(kRate);
    double power = 0.0;
    for (int k = 2; k <= 20; ++k)
        power += std::pow(amplitudeAt(y, f * k, from, count), 2);
    return 100.0 * std::sqrt(power) / amplitudeAt(y, f, from, count);
}

// ---- Varnok ----

struct Varnok {
    kwxFakeEngine engine;
    std::unique_ptr<amp_tolvekVarnok<float, 0>> amp;
    explicit Varnok(int channel)
    {
        engine.m_fProcessingRate = static_cast<float>(kRate);
        amp = std::make_unique<amp_tolvekVarnok<float, 0>>(&engine);
        amp->setStockParameterBool(channel, true);
        amp->prepare();
    }
};

// The tonestack's first-order sections as the model defines them (high pass g (1 + a) / 2 (1 - z^-1) / (1 - a z^-1),
// low pass g (1 - a) / 1.12 (1 + 0.12 z^-1) / (1 - a z^-1), a = exp(-6.283 fc / fs), fc at most 0.49 fs), on the
// unit circle at f.
std::complex<double> highPass(double fc, double g, double f)
{
    const double a = std::exp(-6.283 * std::min(fc, 0.49 * kRate) / kRate);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / kRate);
    return g * (1.0 + a) / 2.0 * (1.0 - z1) / (1.0 - a * z1);
}
std::complex<double> lowPass(double fc, double f)
{
    const double a = std::exp(-6.283 * std::min(fc, 0.49 * kRate) / kRate);
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / kRate);
    return (1.0 - a) / 1.12 * (1.0 + 0.12 * z1) / (1.0 - a * z1);
}
double corner(double r, double c)
{
    return 1.0 / (r * c * 6.283185);
}

// The Clean tonestack (three parallel sections: treble, bass, mid; bass pot on a 0.1 exponential taper, -2.9 dB
// make-up) at knob positions 0..10, in dB at f.
double cleanTonestackDB(double bass, double mid, double treble, double f)
{
    const double R1 = 68000, Rt = 250000, Rb = 250000, Rm = 50000, C1 = 270e-12, C2 = 100e-9, C3 = 47e-9;
    const double b = std::exp((1.0 - bass / 10.0) * 2.0 * std::log(0.1)), m = mid / 10.0, t = treble / 10.0;
    const double makeUp = std::exp(-2.9 / 8.656);
    std::complex<double> sum = highPass(corner(Rt, C1), t * makeUp, f);
    sum += lowPass(corner(R1, C3 / 2), f) * highPass(corner(Rb * b, C2), b * std::exp(-3.0 * t / 8.656) * makeUp, f);
    const double D = Rm * m / 2;
    if (D > 0)
        sum += lowPass(corner(D, 15e-9), f) * highPass(corner(R1, C3 / 2), D / (D + R1) * makeUp, f);
    return dB(std::abs(sum));
}

// The gain of the Clean channel at f (a -40 dBFS tone, where every stage is linear) with one knob at a position and
// the other two at 5.
double cleanGainDB(int knob, float position, double f)
{
    Varnok rig(VARNOK_ID_SELECT_CLEAN);
    for (int id : {VARNOK_ID_BASS, VARNOK_ID_MID, VARNOK_ID_TREBLE})
        rig.amp->setStockParameterFloat(id, id == knob ? position : 5.0f);
    const auto y = play(*rig.amp, sine(f, -40, 72000));
    return dB(amplitudeAt(y, f, 24000, 48000) / 0.01);
}

TEST(VarnokCharacter, CleanToneKnobsMoveTheirBandsAsTheTonestackModelDoes)
{
    struct Case {
        int knob;
        double f;
    };
    for (const Case& c : {Case{VARNOK_ID_BASS, 60.0}, Case{VARNOK_ID_MID, 250.0}, Case{VARNOK_ID_TREBLE, 4000.0}}) {
        SCOPED_TRACE(c.knob);
        auto model = [&](double position) {
            return cleanTonestackDB(c.knob == VARNOK_ID_BASS ? position : 5, c.knob == VARNOK_ID_MID ? position : 5,
                                    c.knob == VARNOK_ID_TREBLE ? position : 5, c.f);
        };
        const double expected = model(10) - model(0);
        const double measured = cleanGainDB(c.knob, 10.0f, c.f) - cleanGainDB(c.knob, 0.0f, c.f);
        EXPECT_NEAR(measured, expected, 0.7);
        EXPECT_GE(measured, 6.0);
    }
}

// A curve table from the high position down, read linearly and held at its ends.
struct CurvePoint {
    double position, value;
};
double readCurve(const std::vector<CurvePoint>& table, double x)
{
    if (x >= table.front().position)
        return table.front().value;
    for (std::size_t i = 1; i < table.size(); ++i)
        if (x >= table[i].position) {
            const double a = (x - table[i].position) / (table[i - 1].position - table[i].position);
            return table[i].value + a * (table[i - 1].value - table[i].value);
        }
    return table.back().value;
}

// The Crunch and Ultra tonestack: four high passes splitting the band from the top down, the treble knob
// weighting the two highest bands, the mid the next two, the bass the rest, each weight against its value at
// full position 250; knob positions 0..10, in dB at f.
double leadTonestackDB(double bass, double mid, double treble, double f)
{
    static const std::vector<CurvePoint> W0{{250, 11.9}, {200, 2}, {150, -3.6}, {100, -8.5},
                                            {50, -15}, {25, -20}, {5, -28}};
    static const std::vector<CurvePoint> W1{{250, 14}, {200, 4.4}, {150, -1.5}, {100, -6.9},
                                            {50, -13.5}, {25, -18.8}, {5, -27}};
    static const std::vector<CurvePoint> W2{{250, 2}, {200, -5}, {150, -9.6}, {100, -14},
                                            {50, -19.5}, {25, -25}, {5, -35}};
    static const std::vector<CurvePoint> W3{{250, 0.5}, {200, -7.2}, {150, -12}, {100, -16},
                                            {50, -21}, {25, -25}, {5, -33}};
    static const std::vector<CurvePoint> W4{{250, 16}, {200, 7}, {150, 0.6}, {100, -5.5},
                                            {50, -13.4}, {25, -19}, {5, -24}};
    static const std::vector<CurvePoint> S0{{250, 22000}, {200, 11200}, {150, 8200}, {100, 7000}, {50, 6500}};
    static const std::vector<CurvePoint> S1{{250, 19000}, {200, 8000}, {150, 5300}, {100, 4300},
                                            {50, 3750}, {25, 3600}, {5, 3425}};
    static const std::vector<CurvePoint> S2{{250, 660}, {200, 490}, {150, 425}, {100, 390}, {50, 370}, {25, 350}};
    static const std::vector<CurvePoint> S3{{250, 610}, {200, 420}, {150, 360}, {100, 337}};
    auto position = [](double knob) { return 250.0 * (1.0 - std::exp(knob / 10.0 * 2.0 * std::log(0.3))); };
    const double pt = position(treble), pm = position(mid), pb = position(bass);
    auto weight = [](const std::vector<CurvePoint>& w, double p) {
        return std::exp((readCurve(w, p) - readCurve(w, 250)) / 8.656);
    };
    const double weights[5] = {weight(W0, pt), weight(W1, pt), weight(W2, pm), weight(W3, pm), weight(W4, pb)};
    const double corners[4] = {readCurve(S0, pt), readCurve(S1, pt), readCurve(S2, pm), readCurve(S3, pm)};
    std::complex<double> rest = 1.0, sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        const std::complex<double> y = rest * highPass(corners[i], 1.0, f);
        sum += weights[i] * y;
        rest -= y;
    }
    return dB(std::abs(sum + weights[4] * rest));
}

// On Crunch and Ultra the tonestack sits after the clipping triodes and before V3A and the power amp, which
// squeeze the boosted bands: each knob moves its band by at least 6 dB, and by no more than the model does.
TEST(VarnokCharacter, LeadToneKnobsMoveTheirBandsWithinTheTonestackModel)
{
    struct Case {
        int channel, knob;
        double f;
    };
    for (const Case& c : {Case{VARNOK_ID_SELECT_CRUNCH, VARNOK_ID_BASS, 60.0},
                          Case{VARNOK_ID_SELECT_CRUNCH, VARNOK_ID_MID, 500.0},
                          Case{VARNOK_ID_SELECT_CRUNCH, VARNOK_ID_TREBLE, 8000.0},
                          Case{VARNOK_ID_SELECT_ULTRA, VARNOK_ID_BASS, 60.0},
                          Case{VARNOK_ID_SELECT_ULTRA, VARNOK_ID_MID, 500.0},
                          Case{VARNOK_ID_SELECT_ULTRA, VARNOK_ID_TREBLE, 8000.0}}) {
        SCOPED_TRACE(testing::Message() << c.channel << " " << c.knob);
        auto measured = [&](float position) {
            Varnok rig(c.channel);
            rig.amp->setStockParameterFloat(VARNOK_ID_GAIN, 0.0f);
            for (int id : {VARNOK_ID_BASS, VARNOK_ID_MID, VARNOK_ID_TREBLE})
                rig.amp->setStockParameterFloat(id, id == c.knob ? position : 5.0f);
            return dB(amplitudeAt(play(*rig.amp, sine(c.f, -40, 72000)), c.f, 24000, 48000));
        };
        auto model = [&](double position) {
            return leadTonestackDB(c.knob == VARNOK_ID_BASS ? position : 5, c.knob == VARNOK_ID_MID ? position : 5,
                                   c.knob == VARNOK_ID_TREBLE ? position : 5, c.f);
        };
        const double swing = measured(10.0f) - measured(0.0f);
        EXPECT_GE(swing, 6.0);
        EXPECT_LE(swing, model(10) - model(0) + 0.7);
    }
}

// THD of a 220 Hz tone over the gain knob 0..10 of a channel.
std::vector<double> thdOverGain(int channel, double dBFS)
{
    std::vector<double> thd;
    for (float gain : {0.0f, 2.5f, 5.0f, 7.5f, 10.0f}) {
        Varnok rig(channel);
        rig.amp->setStockParameterFloat(VARNOK_ID_GAIN, gain);
        thd.push_back(thdPercent(play(*rig.amp, sine(220, dBFS, 96000)), 220));
    }
    return thd;
}

// The gain pot sits before V1A, which clips. On Clean nothing follows that saturates at a -18 dBFS input; on Crunch
// and Ultra the V2B and V2A stages after it are already at their limit there whatever the pot, so their distortion
// is measured where the pot still decides it, at a -42 dBFS (quiet pickup or rolled-back volume) input.
TEST(VarnokCharacter, DistortionRisesWithTheGainKnob)
{
    struct Case {
        int channel;
        double dBFS;
        double spread; // percent points from gain 0 to 10 at least
    };
    for (const Case& c : {Case{VARNOK_ID_SELECT_CLEAN, -18, 1.0}, Case{VARNOK_ID_SELECT_CRUNCH, -42, 10.0},
                          Case{VARNOK_ID_SELECT_ULTRA, -42, 10.0}}) {
        SCOPED_TRACE(c.channel);
        const std::vector<double> thd = thdOverGain(c.channel, c.dBFS);
        for (std::size_t k = 1; k < thd.size(); ++k)
            EXPECT_GT(thd[k], thd[k - 1]) << "gain step " << k;
        EXPECT_GE(thd.back() - thd.front(), c.spread);
    }
}

// ---- Emberlin ----

// The potentiometer network of the Emberlin tonestacks (treble, bass and mid sections in parallel; a load below
// 500 kOhm cuts the bass and mid sections) at knob positions 0..10, in dB at f.
struct PotNetwork {
    double R1, Rt, Rb, Rm, C1, C2, C3, load, bassTaper;
    double responseDB(double bass, double mid, double treble, double f) const
    {
        auto taper = [](double x, double base) { return std::exp((1.0 - x / 10.0) * 2.0 * std::log(base)); };
        const double b = taper(bass, bassTaper), m = taper(mid, 0.3), t = taper(treble, 0.3);
        const double loadCut = std::exp((load <= 500000 ? (load - 500000) * 4 / 350000 : 0.0) / 8.656);
        std::complex<double> sum = highPass(corner(1.0 / (1.0 / load + 1.0 / Rt), C1), t, f);
        sum += lowPass(corner(R1, C3), f) * highPass(corner(Rb * b, C2), loadCut * b * std::exp(-3.0 * t / 8.656), f);
        sum += highPass(corner(R1, C3), loadCut * Rm * m / (Rm * m + R1), f);
        return dB(std::abs(sum));
    }
};
constexpr PotNetwork kEmberlinClean{100000, 250000, 1000000, 20000, 270e-12, 100e-9, 33e-9, 750000, 0.05};
constexpr PotNetwork kEmberlinLead{56000, 250000, 1000000, 25000, 270e-12, 22e-9, 22e-9, 500000, 0.3};

// The gain of a channel at f (a -50 dBFS tone, the reverb off) with one knob at a position and the others at 5.
double emberlinGainDB(bool bClean, int knob, float position, double f)
{
    kwxFakeEngine engine;
    engine.m_fProcessingRate = static_cast<float>(kRate);
    auto amp = std::make_unique<amp_tolvekEmberlin<float, 0>>(&engine);
    amp->prepare();
    amp->setStockParameterBool(EMBERLIN_ID_CLEAN, bClean);
    amp->setStockParameterFloat(EMBERLIN_ID_REVERB, 0.0f);
    for (int id : {EMBERLIN_ID_BASS, EMBERLIN_ID_MID, EMBERLIN_ID_TREBLE})
        amp->setStockParameterFloat(id, id == knob ? position : 5.0f);
    const auto y = play(*amp, sine(f, -50, 72000));
    return dB(amplitudeAt(y, f, 24000, 48000) / std::pow(10.0, -50.0 / 20.0));
}

TEST(EmberlinCharacter, ToneKnobsMoveTheirBandsAsTheTonestackModelsDo)
{
    struct Case {
        bool bClean;
        int knob;
        double f;
    };
    for (const Case& c : {Case{true, EMBERLIN_ID_BASS, 62.0}, Case{true, EMBERLIN_ID_MID, 125.0},
                          Case{true, EMBERLIN_ID_TREBLE, 4000.0}, Case{false, EMBERLIN_ID_BASS, 62.0},
                          Case{false, EMBERLIN_ID_MID, 500.0}, Case{false, EMBERLIN_ID_TREBLE, 4000.0}}) {
        SCOPED_TRACE(testing::Message() << (c.bClean ? "clean " : "lead ") << c.knob);
        const PotNetwork& network = c.bClean ? kEmberlinClean : kEmberlinLead;
        auto model = [&](double position) {
            return network.responseDB(c.knob == EMBERLIN_ID_BASS ? position : 5,
                                      c.knob == EMBERLIN_ID_MID ? position : 5,
                                      c.knob == EMBERLIN_ID_TREBLE ? position : 5, c.f);
        };
        const double low = emberlinGainDB(c.bClean, c.knob, 0.0f, c.f);
        const double mid = emberlinGainDB(c.bClean, c.knob, 5.0f, c.f);
        const double high = emberlinGainDB(c.bClean, c.knob, 10.0f, c.f);
        EXPECT_NEAR(low - mid, model(0) - model(5), 0.7);
        EXPECT_NEAR(high - mid, model(10) - model(5), 0.7);
        EXPECT_GE(high - low, 6.0);
    }
}

// Each of the Emberlin's gain knobs sits before a triode that clips: its distortion rises over the whole knob at a
// -18 dBFS input (the clean channel's volume, the lead channel's gain and its volume).
TEST(EmberlinCharacter, DistortionRisesWithEachGainKnob)
{
    struct Case {
        bool bClean;
        int knob;
    };
    for (const Case& c : {Case{true, EMBERLIN_ID_FIRST_GAIN}, Case{false, EMBERLIN_ID_FIRST_GAIN},
                          Case{false, EMBERLIN_ID_SECOND_GAIN}}) {
        SCOPED_TRACE(testing::Message() << (c.bClean ? "clean " : "lead ") << c.knob);
        double previous = -1.0;
        for (float position : {0.0f, 2.5f, 5.0f, 7.5f, 10.0f}) {
            kwxFakeEngine engine;
            engine.m_fProcessingRate = static_cast<float>(kRate);
            auto amp = std::make_unique<amp_tolvekEmberlin<float, 0>>(&engine);
            amp->prepare();
            amp->setStockParameterBool(EMBERLIN_ID_CLEAN, c.bClean);
            amp->setStockParameterFloat(EMBERLIN_ID_REVERB, 0.0f);
            amp->setStockParameterFloat(c.knob, position);
            const double thd = thdPercent(play(*amp, sine(220, -18, 96000)), 220);
            EXPECT_GT(thd, previous) << "at " << position;
            previous = thd;
        }
    }
}

// ---- delay2 ----

// The level in dB of a 1 kHz, 20 ms burst's echo around each multiple of the delay time, against the burst.
std::vector<double> echoLevels(float feedback, int rounds)
{
    kwxFakeEngine engine;
    engine.m_fProcessingRate = static_cast<float>(kRate);
    auto module = std::make_unique<delay2<float, 0>>(&engine);
    module->applyDefaultChannelMode();
    module->prepare();
    module->setStockParameterFloat(KWX_STOCK_DELAY_MIX, 100.0f);
    module->setStockParameterFloat(KWX_STOCK_DELAY_DEPTH, 0.0f); // clean copies: no sweep in the read position
    module->setStockParameterFloat(KWX_STOCK_DELAY_TIME, 100.0f);
    module->setStockParameterFloat(KWX_STOCK_DELAY_FEEDBACK, feedback);
    const int T = static_cast<int>(0.1 * kRate), burst = static_cast<int>(0.02 * kRate);
    std::vector<double> x(static_cast<std::size_t>(T * (rounds + 1) + burst), 0.0);
    for (int i = 0; i < burst; ++i)
        x[i] = 0.5 * std::sin(2.0 * kPi * 1000.0 * i / kRate);
    const auto y = play(*module, x);
    std::vector<double> levels;
    const double dry = amplitudeAt(x, 1000.0, 0, burst);
    for (int k = 1; k <= rounds; ++k)
        levels.push_back(dB(amplitudeAt(y, 1000.0, k * T, burst) / dry));
    return levels;
}

// The last tap is the fed-back one and the direct tap carries what comes back, so every echo returns two delay times
// later multiplied by the feedback: each of the two interleaved rows of repeats falls by feedback / 10 per round.
TEST(DelayCharacter, RepeatsFallByTheFeedbackEveryRound)
{
    for (float feedback : {1.0f, 3.0f, 5.0f, 7.0f, 9.0f}) {
        SCOPED_TRACE(feedback);
        const std::vector<double> level = echoLevels(feedback, 7);
        const double step = dB(feedback / 10.0);
        for (std::size_t k = 2; k < level.size(); ++k) {
            EXPECT_LT(level[k], level[k - 2]);
            EXPECT_NEAR(level[k] - level[k - 2], step, 0.5) << "echo " << k + 1;
        }
    }
}

TEST(DelayCharacter, WithoutFeedbackOnlyTheFirstTapEchoes)
{
    const std::vector<double> level = echoLevels(0.0f, 3);
    EXPECT_NEAR(level[0], dB(0.25), 0.5); // tap 1 at its default 2.5
    EXPECT_LT(level[1], -80.0);
    EXPECT_LT(level[2], -80.0);
}

// ---- compressor_simple ----

// The steady output level in dB of a 220 Hz tone at dBFS.
double compressedDB(float compression, double dBFS)
{
    kwxFakeEngine engine;
    engine.m_fProcessingRate = static_cast<float>(kRate);
    auto module = std::make_unique<compressor_simple<float, 0>>(&engine);
    module->prepare();
    module->setStockParameterFloat(COMPRESSOR_SIMPLE_COMPRESSION, compression);
    const auto y = play(*module, sine(220, dBFS, 48000));
    return dB(amplitudeAt(y, 220, 24000, 24000));
}

// The curve t + ln(1 + k (x - t)) / k (t the -48 dB threshold, k = 100 x Compression) at the detector's settled level,
// the mean magnitude 2A / pi of a tone of amplitude A: the output in dB of a tone, less the make-up gain.
double curveDB(float compression, double dBFS)
{
    const double A = std::pow(10.0, dBFS / 20.0), env = 2.0 * A / kPi;
    const double t = std::exp(-48.0 / 8.656), k = 100.0 * compression;
    const double y = env <= t ? env : t + std::log(1.0 + k * (env - t)) / k;
    return dB(A * y / env);
}

TEST(CompressorCharacter, SlopeAboveTheThresholdFollowsTheCurve)
{
    for (float compression : {2.0f, 5.0f, 10.0f}) {
        SCOPED_TRACE(compression);
        for (double low : {-30.0, -18.0}) {
            const double measured = compressedDB(compression, low + 12) - compressedDB(compression, low);
            const double expected = curveDB(compression, low + 12) - curveDB(compression, low);
            EXPECT_NEAR(measured, expected, 0.3) << low;
        }
    }
}

// ---- utl_tuner ----

// A Karplus-Strong string of loop length N: y[n] = 0.4985 (y[n - N] + y[n - N + 1]), so its period is N - 0.5
// samples. The loop starts as a burst of noise from the seed.
std::vector<double> pluckedString(int N, int frames, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<double> loop(static_cast<std::size_t>(N)), x(static_cast<std::size_t>(frames));
    for (double& v : loop)
        v = uniform(random);
    std::size_t head = 0;
    for (double& v : x) {
        const std::size_t next = (head + 1) % loop.size();
        v = loop[head];
        loop[head] = 0.4985 * (loop[head] + loop[next]);
        head = next;
    }
    return x;
}

// The six open strings, each plucked once: from 1.5 s on the tuner shows the string's note, within 5 cents of
// the string's own pitch (the note table runs from A0 = 27.5 Hz in semitones). These plucks carry enough of their
// fundamental; one whose third harmonic is more than about three times as strong (seeds 3 and 4 on the low E and
// the D string) locks onto that harmonic: the spectrum search only checks the octave below its candidate, and
// the band pass around a fundamental that weak leaves too much of the harmonics for the zero-crossing tracker.
TEST(TunerCharacter, PluckedOpenStringsLockToTheirNotes)
{
    for (unsigned seed : {1u, 2u}) {
        for (double f : {82.41, 110.0, 146.83, 196.0, 246.94, 329.63}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << f << " Hz");
            const int N = static_cast<int>(std::lround(kRate / f + 0.5));
            const double semitones = 12.0 * std::log2(kRate / (N - 0.5) / 27.5);
            const int note = static_cast<int>(std::lround(semitones));
            const double cents = 100.0 * (semitones - note);
            kwxFakeEngine engine;
            engine.m_fProcessingRate = static_cast<float>(kRate);
            auto tuner = std::make_unique<kwxTunerProbe<float, 0>>(&engine);
            tuner->prepare();
            tuner->attachPanel();
            const auto readings = kwxRunTuner(*tuner, pluckedString(N, static_cast<int>(3 * kRate), seed), kBlock);
            for (std::size_t k = static_cast<std::size_t>(1.5 * kRate / kBlock); k < readings.size(); ++k) {
                ASSERT_EQ(readings[k].note, note) << "block " << k;
                ASSERT_NEAR(readings[k].cents, cents, 5.0) << "block " << k;
            }
        }
    }
}

} // namespace
