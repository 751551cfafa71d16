// Cost per sample of the tube stage's routines (base rate, oversampled, push-pull, single ended) and of
// one design, float and double.
#include "kwxModeling/kwxcTube3.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

enum Routine { BASE_RATE, OVERSAMPLED, PUSH_PULL, SINGLE_ENDED };

TubeParameters recordFor(Routine routine)
{
    TubeParameters r;
    loadTubeTypeDefaults(routine == PUSH_PULL || routine == SINGLE_ENDED ? TUBE_EL84 : TUBE_12AX7_A, &r);
    if (routine == SINGLE_ENDED) {
        r.configuration = TUBE_SINGLE_ENDED;
        r.cathodeResistorKOhm = 0.15f;
    }
    return r;
}

template <typename T, int N>
void BM_TubeProcess(benchmark::State& state)
{
    const Routine routine = static_cast<Routine>(state.range(0));
    TubeParameters r = recordFor(routine);
    kwxcTube3<T, N> stage;
    stage.setParameters(44100.0f, &r);
    std::vector<T> block(256);
    const double amplitude = routine == BASE_RATE || routine == OVERSAMPLED ? 1.0 : 10.0;
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<T>(amplitude * std::sin(0.05 * static_cast<double>(i)));
    std::vector<T> out(block.size());
    for (auto _ : state) {
        for (size_t i = 0; i < block.size(); ++i) {
            const T x = block[i];
            switch (routine) {
            case BASE_RATE: out[i] = stage.processSample(x, T(0.9), 0); break;
            case OVERSAMPLED: out[i] = stage.processSampleOversampled(x, T(0.9), 0); break;
            default: out[i] = stage.processPushPull(x, -x, T(0.9), 0); break;
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(block.size()));
}
BENCHMARK(BM_TubeProcess<float, 0>)->DenseRange(BASE_RATE, SINGLE_ENDED);
BENCHMARK(BM_TubeProcess<double, 1>)->DenseRange(BASE_RATE, SINGLE_ENDED);

template <typename T, int N>
void BM_TubeDesign(benchmark::State& state)
{
    TubeParameters r = recordFor(BASE_RATE);
    kwxcTube3<T, N> stage;
    for (auto _ : state)
        stage.setParameters(44100.0f, &r);
}
BENCHMARK(BM_TubeDesign<float, 0>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TubeDesign<double, 1>)->Unit(benchmark::kMicrosecond);

} // namespace
