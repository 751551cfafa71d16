// Cost per sample of the circuit blocks' per-sample routines, float and double, one channel: tonestack in
// parallel and band-split mode, transformer, supply (taps, drain, recharge), diode gate, presence, signal I/O.
#include "kwxModeling/kwxcDiodeGate.h"
#include "kwxModeling/kwxcPowerSupply.h"
#include "kwxModeling/kwxcPresence.h"
#include "kwxModeling/kwxcSignalIO.h"
#include "kwxModeling/kwxcSignalSplit.h"
#include "kwxModeling/kwxcTonestack.h"
#include "kwxModeling/kwxcTransformer.h"
#include "kwxModeling/kwxcTubeParameters.h"
#include "kwxPluckedTone.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Measures each circuit block by feeding it a plucked tone one sample at a time. Each benchmark
// loads parameters and sets up its block once, outside the timing, then hands runBlocks a lambda
// that advances the block by one sample. The blocks are captured by reference, so their state
// carries on from one iteration to the next, as in a continuous signal. The tonestack design
// benchmark is the exception: it has its own loop, processes no audio and times the recalculation
// after a control change.
constexpr double kFs = 44100.0;

// 256 samples per iteration, each iteration a new stretch of a plucked tone (peak 0.5).
template <typename T, class Step>
void runBlocks(benchmark::State& state, Step step)
{
    constexpr int kBlock = 256;
    kwxPluckedTone<T> tone(0.5);
    std::vector<T> output(kBlock);
    for (auto _ : state) {
        // Fetching the next stretch happens inside the timed loop, so its cost is part of every
        // block's figure.
        const T* input = tone.next(kBlock);
        for (int i = 0; i < kBlock; ++i)
            output[i] = step(input[i]);
        // Storing the results and exposing the buffer here keeps the compiler from dropping the
        // step's work.
        benchmark::DoNotOptimize(output.data());
    }
    // One item is one sample, so items per second turns directly into cost per sample.
    state.SetItemsProcessed(state.iterations() * kBlock);
}

template <typename T, int N>
void BM_Tonestack(benchmark::State& state)
{
    kwxcTonestack<T, N> tonestack;
    TonestackParameters p;
    // The benchmark argument picks the tonestack type whose defaults are loaded; setup must
    // follow, since it takes the filled parameters.
    TonestackParameters::loadDefaults(&p, static_cast<std::int32_t>(state.range(0)));
    tonestack.setup(T(kFs), &p);
    runBlocks<T>(state, [&](T x) { return tonestack.processSample(x, 0); });
}
// 19: three parallel sections; 16: four band-split sections
BENCHMARK(BM_Tonestack<float, 0>)->Arg(19)->Arg(16);
BENCHMARK(BM_Tonestack<double, 1>)->Arg(19)->Arg(16);

template <typename T, int N>
void BM_Transformer(benchmark::State& state)
{
    kwxcTransformer<T, N> transformer;
    TransformerParameters p;
    kwxcTransformer<T, N>::loadDefaults(5, &p);
    transformer.prepare(T(kFs), &p, false, 0.25f);
    // Declared outside the lambda because processSample gets its address on every call, so the
    // value lives through the whole run.
    T feedback = 0;
    // The tone peaks at 0.5, so the factor 1000 drives the transformer with up to 500.
    runBlocks<T>(state, [&](T x) { return transformer.processSample(T(1000) * x, 0, T(0.9), &feedback); });
}
BENCHMARK(BM_Transformer<float, 0>);
BENCHMARK(BM_Transformer<double, 1>);

template <typename T, int N>
void BM_PowerSupply(benchmark::State& state)
{
    kwxcPowerSupply<T, N> supply;
    PowerSupplyParameters p;
    kwxcPowerSupply<T, N>::loadDefaults(POWERSUPPLY_TUBE_SAGGING, &p);
    supply.prepare(T(kFs), &p);
    // One sample is a full supply cycle: read the four taps, drain, then recharge. The taps are
    // read first, so they show the state left by the previous sample's recharge. Returning their
    // sum puts the reads into the output buffer, which keeps them from being optimised away.
    runBlocks<T>(state, [&](T x) {
        T sum = supply.getTap(0, 0) + supply.getTap(1, 0) + supply.getTap(2, 0) + supply.getTap(3, 0);
        supply.drain(T(0.25) * x, 0);
        supply.recharge(0);
        return sum;
    });
}
BENCHMARK(BM_PowerSupply<float, 0>);
BENCHMARK(BM_PowerSupply<double, 1>);

template <typename T, int N>
void BM_DiodeGate(benchmark::State& state)
{
    kwxcDiodeGate<T, N> gate;
    DiodeGateParameters p;
    // The pot position is set through the pointer loadDefaults returns, after the defaults are in,
    // so they cannot overwrite it.
    kwxcDiodeGate<T, N>::loadDefaults(&p)->potPosition = 5;
    gate.prepare(float(kFs), &p);
    // The same sample serves as both signal arguments.
    runBlocks<T>(state, [&](T x) { return gate.processSample(x, x, 0); });
}
BENCHMARK(BM_DiodeGate<float, 0>);
BENCHMARK(BM_DiodeGate<double, 1>);

template <typename T, int N>
void BM_Presence(benchmark::State& state)
{
    kwxcPresence<T, N> presence;
    presence.setSampleRate(T(kFs));
    presence.setComponents(T(1350), T(33000), T(10000), T(0.22e-6), T(1e6), T(0.01e-6));
    presence.setPresencePosition(T(5));
    presence.setResonancePosition(T(5));
    // Called once, after the rate, the components and both positions are set, and before the first
    // sample.
    presence.update();
    runBlocks<T>(state, [&](T x) { return presence.processSample(x, 0); });
}
BENCHMARK(BM_Presence<float, 0>);
BENCHMARK(BM_Presence<double, 1>);

template <typename T, int N>
void BM_SignalIOThreeBands(benchmark::State& state)
{
    kwxcSignalIO<T, N> io;
    SignalIOParameters p;
    kwxcSignalIO<T, N>::loadDefaults(&p);
    // Switches on all three input bands with 3 dB each. This has to come after loadDefaults, which
    // would overwrite it, and before setParameters passes the set on.
    for (int k = 0; k < 3; ++k) {
        p.iInputBandSwitch[k] = KWX_PRESET_TRUE;
        p.inputBands[k].bandGainDB = 3.0f;
    }
    io.setParameters(&p);
    runBlocks<T>(state, [&](T x) { return io.processInput(x, 0); });
}
BENCHMARK(BM_SignalIOThreeBands<float, 0>);
BENCHMARK(BM_SignalIOThreeBands<double, 1>);

template <typename T, int N>
void BM_SignalSplit(benchmark::State& state)
{
    kwxcSignalSplit<T, N> split;
    split.setup(T(kFs), T(1e6), T(270e-12), T(0.5), T(0), SignalSplitTaper::linear(), SIGNALSPLIT_BRIGHT_VOLUME);
    runBlocks<T>(state, [&](T x) { return split.processSample(x, 0); });
}
BENCHMARK(BM_SignalSplit<float, 0>);
BENCHMARK(BM_SignalSplit<double, 1>);

// Times design() alone, with a new treble value for each call. No item count is set, so the figure
// is per redesign, not per sample.
template <typename T, int N>
void BM_TonestackDesign(benchmark::State& state)
{
    kwxcTonestack<T, N> tonestack;
    TonestackParameters p;
    TonestackParameters::loadDefaults(&p, static_cast<std::int32_t>(state.range(0)));
    tonestack.setup(T(kFs), &p);
    float treble = 0;
    for (auto _ : state) {
        // Climbs in steps of 0.1 and returns to 0 once 10 is reached, about a hundred designs per
        // sweep; the first timed design uses 0.1.
        treble = treble >= 10 ? 0 : treble + 0.1f;
        // Written straight into the tonestack's own parameters, so design() picks it up without
        // another setup.
        tonestack.parameters().fTreble = treble;
        tonestack.design();
        benchmark::DoNotOptimize(&tonestack);
    }
}
BENCHMARK(BM_TonestackDesign<float, 0>)->Arg(19)->Arg(16)->Arg(2);

} // namespace
