// Cost of the analysis dialogs' pass over a private tube stage, per configuration, beside the stage's own block
// routine for the same configuration in the same run (plate follower: processBlock; push-pull and single ended:
// processPushPullBlock), single precision at 44.1 kHz; and one settling call (44100 samples of silence).
#include "kwxPluckedTone.h"
#include "kwxModeling/kwxcTube3.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kBlock = 256;

// The defaults are loaded first and the configuration set afterwards, so the requested one stands
// whatever the tube type brings. Push-pull and single ended share the EL84 record.
TubeParameters recordFor(int configuration)
{
    TubeParameters r;
    loadTubeTypeDefaults(configuration == TUBE_PLATE_FOLLOWER ? TUBE_12AX7_A : TUBE_EL84, &r);
    r.configuration = configuration;
    return r;
}

// Call it after the timing loop, when the iteration count is final. The inverted rate gives time
// divided by samples: 1000 iterations are 256000 samples, and if they took 2.56 ms the counter
// holds 1e-8 s, printed as 10n.
void countSamples(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_sample"] = benchmark::Counter(double(state.iterations()) * kBlock,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TubeTestBlock(benchmark::State& state)
{
    const int configuration = static_cast<int>(state.range(0));
    TubeParameters r = recordFor(configuration);
    kwxcTube3<float, 0> stage;
    stage.setParameters(44100.0f, &r);
    // One second of silence before the timing starts, so the start-up transient stays out of the
    // measured blocks.
    stage.processTestBlock(nullptr, 44100);
    // The same tone argument per configuration as in BM_TubeOwnBlock, so the two results compare
    // like with like.
    kwxPluckedTone<float> tone(configuration == TUBE_PLATE_FOLLOWER ? 1.0 : 10.0);
    std::vector<float> block(kBlock);
    for (auto _ : state) {
        const float* x = tone.next(kBlock);
        // The test pass overwrites its buffer, while the tone hands out read-only samples, hence a
        // copy per block; it is part of the measured time.
        std::copy(x, x + kBlock, block.begin());
        stage.processTestBlock(block.data(), kBlock);
        benchmark::DoNotOptimize(block.data());
    }
    countSamples(state);
}
BENCHMARK(BM_TubeTestBlock)->Arg(TUBE_PLATE_FOLLOWER)->Arg(TUBE_PUSH_PULL)->Arg(TUBE_SINGLE_ENDED);

void BM_TubeOwnBlock(benchmark::State& state)
{
    const int configuration = static_cast<int>(state.range(0));
    TubeParameters r = recordFor(configuration);
    kwxcTube3<float, 0> stage;
    stage.setParameters(44100.0f, &r);
    kwxPluckedTone<float> tone(configuration == TUBE_PLATE_FOLLOWER ? 1.0 : 10.0);
    std::vector<float> out(kBlock), second(kBlock);
    for (auto _ : state) {
        const float* x = tone.next(kBlock);
        if (configuration == TUBE_PLATE_FOLLOWER) {
            stage.processBlock(x, out.data(), kBlock, 1.0f, 0);
        } else {
            // The push-pull routine takes two inputs, and the second is the first inverted.
            // Building it happens inside the timed loop, so its cost is included for these two
            // configurations.
            for (int i = 0; i < kBlock; ++i)
                second[i] = -x[i];
            stage.processPushPullBlock(x, second.data(), out.data(), kBlock, 1.0f, 0);
        }
        benchmark::DoNotOptimize(out.data());
    }
    countSamples(state);
}
BENCHMARK(BM_TubeOwnBlock)->Arg(TUBE_PLATE_FOLLOWER)->Arg(TUBE_PUSH_PULL)->Arg(TUBE_SINGLE_ENDED);

// The single-ended pass's extra step alone: the 30 Hz high pass over the same blocks.
void BM_TubeTestHighPass(benchmark::State& state)
{
    // One filter serves the whole run, so its state carries from block to block as in a continuous
    // signal.
    kwxcGenfilter<float, 0> highPass;
    highPass.setupHP(44100.0f, 30.0f, 0.5f);
    kwxPluckedTone<float> tone(10.0);
    std::vector<float> out(kBlock);
    for (auto _ : state) {
        const float* x = tone.next(kBlock);
        for (int i = 0; i < kBlock; ++i)
            out[i] = highPass.processBiquad(x[i], 0);
        benchmark::DoNotOptimize(out.data());
    }
    countSamples(state);
}
BENCHMARK(BM_TubeTestHighPass);

void BM_TubeTestSettle(benchmark::State& state)
{
    const int configuration = static_cast<int>(state.range(0));
    TubeParameters r = recordFor(configuration);
    kwxcTube3<float, 0> stage;
    stage.setParameters(44100.0f, &r);
    for (auto _ : state) {
        // The stage is kept between iterations, so each call after the first starts from the state
        // the previous one left. A result of 1 ms would mean about 22.7 ns per sample.
        stage.processTestBlock(nullptr, 44100);
        // With no output buffer to hand to DoNotOptimize, this makes the compiler treat memory as
        // observed after each call.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TubeTestSettle)
    ->Arg(TUBE_PLATE_FOLLOWER)
    ->Arg(TUBE_PUSH_PULL)
    ->Arg(TUBE_SINGLE_ENDED)
    ->Unit(benchmark::kMillisecond);

} // namespace
