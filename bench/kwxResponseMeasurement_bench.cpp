// The frequency-response measurement, the impulse-response render and, for comparison, the plain processing of
// the same frames through the same Emberlin amplifier: float at 44.1 kHz and double at the 4x rate. Benchmarks
// only, run by hand.
#include "amp_tolvekEmberlin.h"

#include "EmberlinBenchSupport.h"
#include "kwxFakeEngine.h"
#include "kwxFrequencyResponseMeasurement.h"
#include "kwxImpulseResponseRender.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

template <typename T, int N>
struct EmberlinRig {
    explicit EmberlinRig(float rate)
    {
        kwxInstallationDir = benchInstallation();
        engine.m_fProcessingRate = rate;
        amp = std::make_unique<amp_tolvekEmberlin<T, N>>(&engine);
        amp->prepare();
    }
    kwxFakeEngine engine;
    std::unique_ptr<amp_tolvekEmberlin<T, N>> amp;
};

// blocks x 1024 stereo frames through the module's float entry under the engine lock, as the measurements do.
template <typename T, int N>
void plainBlocks(EmberlinRig<T, N>& rig, kwxcAlignedBuffer<float>& left, kwxcAlignedBuffer<float>& right, int blocks)
{
    rig.amp->lockEngine();
    for (int b = 0; b < blocks; ++b) {
        float* channels[2] = {left.data() + 1024 * (b % 8), right.data() + 1024 * (b % 8)};
        rig.amp->processFloat(channels, 1024, 2);
    }
    rig.amp->unlockEngine();
}

template <typename T, int N>
void BM_ResponseMeasurement(benchmark::State& state)
{
    EmberlinRig<T, N> rig(static_cast<float>(state.range(0)));
    for (auto _ : state) {
        kwxFrequencyResponse response;
        benchmark::DoNotOptimize(kwxMeasureFrequencyResponse(rig.amp.get(), kwxResponseLevelScale::Measured, response));
    }
    state.SetLabel("10 blocks");
}

// The same ten blocks of 1024 frames without the window, the transform and the curves.
template <typename T, int N>
void BM_ResponsePlainProcessing(benchmark::State& state)
{
    EmberlinRig<T, N> rig(static_cast<float>(state.range(0)));
    kwxcAlignedBuffer<float> left(8192), right(8192);
    for (auto _ : state) {
        rig.amp->doSkipProcessing();
        plainBlocks(rig, left, right, 10);
        rig.amp->unprepare();
        rig.amp->prepare();
        rig.amp->dontSkipProcessing();
        benchmark::DoNotOptimize(left.data());
    }
}

template <typename T, int N>
void BM_ImpulseRender(benchmark::State& state)
{
    EmberlinRig<T, N> rig(static_cast<float>(state.range(0)));
    for (auto _ : state) {
        int frames = 0, channels = 0;
        std::unique_ptr<float[]> samples(kwxRenderImpulseResponse(rig.amp.get(), &frames, &channels));
        benchmark::DoNotOptimize(samples.get());
    }
}

// Twice ceil(rate / 1024) blocks, the render's share of the lock.
template <typename T, int N>
void BM_ImpulsePlainProcessing(benchmark::State& state)
{
    EmberlinRig<T, N> rig(static_cast<float>(state.range(0)));
    const int blocks = 2 * ((static_cast<int>(state.range(0)) + 1023) / 1024);
    kwxcAlignedBuffer<float> left(8192), right(8192);
    for (auto _ : state) {
        rig.amp->doSkipProcessing();
        plainBlocks(rig, left, right, blocks);
        rig.amp->unprepare();
        rig.amp->prepare();
        rig.amp->dontSkipProcessing();
        benchmark::DoNotOptimize(left.data());
    }
}

} // namespace

BENCHMARK_TEMPLATE(BM_ResponseMeasurement, float, 0)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ResponsePlainProcessing, float, 0)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ResponseMeasurement, double, 1)->Arg(176400)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ResponsePlainProcessing, double, 1)->Arg(176400)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ImpulseRender, float, 0)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ImpulsePlainProcessing, float, 0)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ImpulseRender, double, 1)->Arg(176400)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ImpulsePlainProcessing, double, 1)->Arg(176400)->Unit(benchmark::kMillisecond);
