// The circuit blocks together: their per-sample routines and control redesigns allocate nothing once
// prepared, and the float and double engines produce the same signal within single-precision noise.
#include "kwxAllocationCounter.h"
#include "kwxModeling/kwxcDiodeGate.h"
#include "kwxModeling/kwxcPowerSupply.h"
#include "kwxModeling/kwxcPresence.h"
#include "kwxModeling/kwxcSignalIO.h"
#include "kwxModeling/kwxcSignalSplit.h"
#include "kwxModeling/kwxcTonestack.h"
#include "kwxModeling/kwxcTransformer.h"
#include "kwxModeling/kwxcTubeParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kFs = 48000.0;

// One amplifier-like chain of every block, in the order the modules run them.
template <typename T, int N>
struct Chain {
    kwxcSignalIO<T, N> io;
    kwxcPowerSupply<T, N> supply;
    kwxcDiodeGate<T, N> gate;
    kwxcTonestack<T, N> tonestack;
    kwxcSignalSplit<T, N> split;
    kwxcTransformer<T, N> transformer;
    kwxcPresence<T, N> presence;
    T feedback[2] = {};

    void prepare()
    {
        SignalIOParameters iop;
        kwxcSignalIO<T, N>::loadDefaults(&iop);
        iop.iInputBandSwitch[1] = KWX_PRESET_TRUE;
        iop.inputBands[1].bandGainDB = 4.0f;
        iop.iOutputBandSwitch[2] = KWX_PRESET_TRUE;
        iop.outputBands[2].bandGainDB = -3.0f;
        io.setSampleRate(float(kFs));
        io.setParameters(&iop);

        PowerSupplyParameters psp;
        kwxcPowerSupply<T, N>::loadDefaults(POWERSUPPLY_DIODE_SAGGING, &psp);
        supply.prepare(T(kFs), &psp);

        DiodeGateParameters dgp;
        kwxcDiodeGate<T, N>::loadDefaults(&dgp)->potPosition = 5;
        gate.prepare(float(kFs), &dgp);

        TonestackParameters tsp;
        TonestackParameters::loadDefaults(&tsp, 19);
        tonestack.setup(T(kFs), &tsp);

        split.setup(T(kFs), T(1e6), T(270e-12), T(0.4), T(0), SignalSplitTaper::linear(), SIGNALSPLIT_BRIGHT_VOLUME);

        TransformerParameters tp;
        kwxcTransformer<T, N>::loadDefaults(5, &tp);
        transformer.prepare(T(kFs), &tp, false, float(supply.getInfluence()));

        presence.setSampleRate(T(kFs));
        presence.setComponents(T(1350), T(33000), T(10000), T(0.22e-6), T(1e6), T(0.01e-6));
        presence.setPresencePosition(T(6));
        presence.setResonancePosition(T(3));
        presence.update();
    }

    T process(T x, int c)
    {
        const T level = supply.getTap(0, c);
        supply.getTap(1, c);
        supply.getTap(2, c);
        supply.getTap(3, c);
        T y = io.processInput(x, c);
        y = gate.processSample(y, y, c);
        y = tonestack.processSample(y, c);
        y = split.processSample(y, c);
        y = y * T(40) - T(0.1) * presence.processSample(feedback[c], c);
        const T out = transformer.processSample(y, c, level, &feedback[c]);
        supply.drain(T(0.25) * y, c);
        supply.recharge(c);
        return io.processOutput(out, c);
    }

    // What control handlers do between blocks.
    void moveControls(int step)
    {
        tonestack.parameters().fTreble = float(step % 11);
        tonestack.setLoadResistance(T(100000 + 1000 * step));
        tonestack.design();
        split.setPosition(T(0.1 * (step % 10)));
        presence.setPresencePosition(T(step % 11));
        presence.update();
    }
};

double input(int n)
{
    return 0.8 * std::sin(2 * 3.14159265358979 * 220 * n / kFs) * (n % 9600 < 4800 ? 1.0 : 0.05);
}

TEST(CircuitBlocks, ProcessingAndControlMovesAllocateNothing)
{
    Chain<float, 0> f;
    Chain<double, 1> d;
    f.prepare();
    d.prepare();
    kwxAllocationCounter counter;
    for (int block = 0; block < 20; ++block) {
        for (int n = 0; n < 256; ++n)
            for (int c = 0; c < 2; ++c) {
                f.process(float(input(block * 256 + n)), c);
                d.process(input(block * 256 + n), c);
            }
        f.moveControls(block);
        d.moveControls(block);
    }
    EXPECT_EQ(counter.count(), 0u);
}

TEST(CircuitBlocks, FloatAndDoubleEnginesAgree)
{
    Chain<float, 0> f;
    Chain<double, 1> d;
    f.prepare();
    d.prepare();
    double signal = 0, difference = 0;
    for (int n = 0; n < 48000; ++n) {
        const double yf = f.process(float(input(n)), 0);
        const double yd = d.process(input(n), 0);
        ASSERT_TRUE(std::isfinite(yf) && std::isfinite(yd));
        signal += yd * yd;
        difference += (yf - yd) * (yf - yd);
    }
    ASSERT_GT(signal, 0);
    // The null of the two engines: single-precision rounding through recursive filters, well under -60 dB.
    EXPECT_LT(10 * std::log10(difference / signal), -60.0);
    RecordProperty("float_double_null_dB", std::to_string(10 * std::log10(difference / signal)));
}

// One NaN sample (a broken upstream stage) poisons the history of every block it passes; the next prepare
// of the chain must leave none of it: the chain then plays exactly as a freshly prepared one.
TEST(CircuitBlocks, PrepareRecoversFromANaNSample)
{
    Chain<double, 1> chain, fresh;
    chain.prepare();
    fresh.prepare();
    for (int c = 0; c < 2; ++c) {
        chain.process(std::numeric_limits<double>::quiet_NaN(), c);
        chain.process(0.5, c);
    }
    EXPECT_TRUE(std::isnan(chain.process(0.5, 0)));
    chain.feedback[0] = chain.feedback[1] = 0; // the module's own feedback variable
    chain.prepare();
    for (int n = 0; n < 4800; ++n)
        for (int c = 0; c < 2; ++c) {
            const double y = chain.process(input(n), c);
            ASSERT_TRUE(std::isfinite(y)) << "channel " << c << " sample " << n;
            ASSERT_EQ(y, fresh.process(input(n), c)) << "channel " << c << " sample " << n;
        }
}

} // namespace
