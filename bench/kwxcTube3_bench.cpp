// Cost per sample of the tube stage's routines (base rate, oversampled, push-pull, single ended), float and
// double, per sample and in block form, beside the plain reference form of the same routines on the same
// design; and the cost of one design.
// Driven by a plucked tone, re-plucked, so that the tables are read at positions that do not repeat.
#include "kwxPluckedTone.h"
#include "kwxModeling/kwxcTube3.h"
#include "kwxTube3Reference.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Each benchmark takes a routine number from its first argument, builds a matching parameter
// record and runs 256-sample blocks of a plucked tone through a stage designed at 44.1 kHz before
// timing starts. The per-sample stage and its reference form go through one shared loop, so their
// figures differ only in the routine called. The block benchmark repeats that loop with the block
// calls, and the last benchmark times the design alone. The enumerators travel as benchmark
// arguments, so their order sets the numbers shown in the reports.
enum Routine { BASE_RATE, OVERSAMPLED, PUSH_PULL, SINGLE_ENDED };

TubeParameters recordFor(Routine routine)
{
    TubeParameters r;
    loadTubeTypeDefaults(routine == PUSH_PULL || routine == SINGLE_ENDED ? TUBE_EL84 : TUBE_12AX7_A, &r);
    // Single ended has no call of its own in the loops below: it shares the push-pull call, and
    // this record alone sets the two apart.
    if (routine == SINGLE_ENDED) {
        r.configuration = TUBE_SINGLE_ENDED;
        r.cathodeResistorKOhm = 0.15f;
    }
    return r;
}

// Second argument: the supply weight in hundredths. At 100 (full supply, as every preamp stage runs) the
// single-tube routines read one table.
template <typename T>
T weightOf(const benchmark::State& state)
{
    // Benchmark arguments are integers, hence hundredths: 90 becomes 0.9 and 100 becomes 1.
    return T(state.range(1)) / T(100);
}

// Runner is the stage or its reference form; it must offer the three per-sample calls with the
// same arguments.
template <typename T, class Runner>
void runRoutine(benchmark::State& state, Routine routine, Runner& runner)
{
    constexpr int kBlock = 256;
    const T w = weightOf<T>(state);
    // The block benchmark picks its tone by the same rule, which keeps the two forms comparable.
    kwxPluckedTone<T> tone(routine == BASE_RATE || routine == OVERSAMPLED ? 1.0 : 10.0);
    std::vector<T> out(kBlock);
    for (auto _ : state) {
        // Fetching the input is inside the timed loop, so each form's figure includes it.
        const T* x = tone.next(kBlock);
        switch (routine) {
        case BASE_RATE:
            for (int i = 0; i < kBlock; ++i)
                out[i] = runner.processSample(x[i], w, 0);
            break;
        case OVERSAMPLED:
            for (int i = 0; i < kBlock; ++i)
                out[i] = runner.processSampleOversampled(x[i], w, 0);
            break;
        // PUSH_PULL and SINGLE_ENDED both land here, with the second input the inverse of the
        // first.
        default:
            for (int i = 0; i < kBlock; ++i)
                out[i] = runner.processPushPull(x[i], -x[i], w, 0);
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    // kIsRate divides the samples by the elapsed time and kInvert takes the reciprocal: 1000
    // iterations are 256000 samples, and 1.28 ms for them gives 5e-9 s, or 5 ns each.
    state.counters["ns_per_sample"] =
        benchmark::Counter(double(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename T, int N>
void BM_TubeProcess(benchmark::State& state)
{
    const Routine routine = static_cast<Routine>(state.range(0));
    TubeParameters r = recordFor(routine);
    kwxcTube3<T, N> stage;
    stage.setParameters(44100.0f, &r);
    runRoutine<T>(state, routine, stage);
}
// The first list feeds range(0) and the second range(1), giving eight runs.
BENCHMARK(BM_TubeProcess<float, 0>)->ArgsProduct({{BASE_RATE, OVERSAMPLED, PUSH_PULL, SINGLE_ENDED}, {90, 100}});
BENCHMARK(BM_TubeProcess<double, 1>)->ArgsProduct({{BASE_RATE, OVERSAMPLED, PUSH_PULL, SINGLE_ENDED}, {90, 100}});

// The block forms over the same 256-sample blocks.
template <typename T, int N>
void BM_TubeProcessBlock(benchmark::State& state)
{
    constexpr int kBlock = 256;
    const Routine routine = static_cast<Routine>(state.range(0));
    TubeParameters r = recordFor(routine);
    kwxcTube3<T, N> stage;
    stage.setParameters(44100.0f, &r);
    kwxPluckedTone<T> tone(routine == BASE_RATE || routine == OVERSAMPLED ? 1.0 : 10.0);
    std::vector<T> out(kBlock), second(kBlock);
    const T w = weightOf<T>(state);
    for (auto _ : state) {
        const T* x = tone.next(kBlock);
        switch (routine) {
        case BASE_RATE: stage.processBlock(x, out.data(), kBlock, w, 0); break;
        case OVERSAMPLED: stage.processBlockOversampled(x, out.data(), kBlock, w, 0); break;
        default:
            // The block call wants the inverted input as an array, so filling it is timed here;
            // the per-sample loop negates in place.
            for (int i = 0; i < kBlock; ++i)
                second[i] = -x[i];
            stage.processPushPullBlock(x, second.data(), out.data(), kBlock, w, 0);
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_sample"] =
        benchmark::Counter(double(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TubeProcessBlock<float, 0>)->ArgsProduct({{BASE_RATE, OVERSAMPLED, PUSH_PULL, SINGLE_ENDED}, {90, 100}});
BENCHMARK(BM_TubeProcessBlock<double, 1>)->ArgsProduct({{BASE_RATE, OVERSAMPLED, PUSH_PULL, SINGLE_ENDED}, {90, 100}});

template <typename T, int N>
void BM_TubeProcessReference(benchmark::State& state)
{
    const Routine routine = static_cast<Routine>(state.range(0));
    TubeParameters r = recordFor(routine);
    kwxcTube3<T, N> stage;
    stage.setParameters(44100.0f, &r);
    // Built from the stage after its design, so that both forms work on the same one.
    kwxTube3Reference<T, N> reference(stage);
    runRoutine<T>(state, routine, reference);
}
BENCHMARK(BM_TubeProcessReference<float, 0>)->ArgsProduct({{BASE_RATE, OVERSAMPLED, PUSH_PULL, SINGLE_ENDED}, {90, 100}});
BENCHMARK(BM_TubeProcessReference<double, 1>)->ArgsProduct({{BASE_RATE, OVERSAMPLED, PUSH_PULL, SINGLE_ENDED}, {90, 100}});

template <typename T, int N>
void BM_TubeDesign(benchmark::State& state)
{
    // BASE_RATE selects the 12AX7 record, so no EL84 design is timed.
    TubeParameters r = recordFor(BASE_RATE);
    kwxcTube3<T, N> stage;
    for (auto _ : state)
        stage.setParameters(44100.0f, &r);
}
BENCHMARK(BM_TubeDesign<float, 0>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TubeDesign<double, 1>)->Unit(benchmark::kMicrosecond);

} // namespace
