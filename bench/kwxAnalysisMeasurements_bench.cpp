// The harmonic distortion and 5-second transient measurements through the Emberlin amplifier, float at 44.1 kHz
// and double at the 4x engine's 176.4 kHz, beside the plain processing of the same frames in the same calls
// (what the measurement holds the engine lock for), the frame's closing re-prepare alone, and the measurement
// inside one lock hold as the tweak window runs it.
#include "amp_tolvekEmberlin.h"

#include "EmberlinBenchSupport.h"
#include "kwxFakeEngine.h"
#include "kwxScopeMeasurement.h"
#include "kwxThdMeasurement.h"
#include "kwxPairedTiming.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The test engine with the live engine's skip calls: a counter and nothing more. The test engine's own calls
// record each call and probe the lock from a new thread, which would be timed with the measurement.
class BenchEngine : public kwxFakeEngine {
public:
    void doSkipProcessing(bool, bool) override { ++m_iSkipCounter; }
    void dontSkipProcessing() override { --m_iSkipCounter; }
};

// Arg: the processing rate.
template <typename T, int N>
void BM_AnalysisThdEmberlin(benchmark::State& state)
{
    kwxInstallationDir = benchInstallation();
    BenchEngine engine;
    engine.m_fProcessingRate = static_cast<float>(state.range(0));
    amp_tolvekEmberlin<T, N> amp(&engine);
    amp.prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(kwxMeasureThd(&amp, 150.0f, 0.0f, 6).measured);
    state.SetLabel("total per measurement");
}

// The THD's three calls alone: 1024, 8192 and 1024 stereo frames under the lock.
template <typename T, int N>
void BM_AnalysisThdEmberlinPlain(benchmark::State& state)
{
    kwxInstallationDir = benchInstallation();
    BenchEngine engine;
    engine.m_fProcessingRate = static_cast<float>(state.range(0));
    amp_tolvekEmberlin<T, N> amp(&engine);
    amp.prepare();
    std::vector<float> left(8192), right(8192);
    for (auto _ : state) {
        amp.lockEngine();
        for (int frames : {1024, 8192, 1024}) {
            for (int i = 0; i < frames; ++i)
                left[i] = right[i] = frames == 8192 ? 0.5f * static_cast<float>((i % 147) - 73) / 73.0f : 0.0f;
            float* channels[2] = {left.data(), right.data()};
            amp.processFloat(channels, frames, 2);
        }
        amp.unlockEngine();
        benchmark::DoNotOptimize(left.data());
    }
}

template <typename T, int N>
void BM_AnalysisTransientEmberlin(benchmark::State& state)
{
    kwxInstallationDir = benchInstallation();
    BenchEngine engine;
    engine.m_fProcessingRate = static_cast<float>(state.range(0));
    amp_tolvekEmberlin<T, N> amp(&engine);
    amp.prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(kwxMeasureTransient(&amp, 300.0f, 0.0f, 100.0f, 5000.0f).measured);
    state.SetLabel("total per measurement");
}

// The transient's three calls alone: 1024, 2.5 x rate and 1024 mono frames under the lock.
template <typename T, int N>
void BM_AnalysisTransientEmberlinPlain(benchmark::State& state)
{
    kwxInstallationDir = benchInstallation();
    BenchEngine engine;
    engine.m_fProcessingRate = static_cast<float>(state.range(0));
    amp_tolvekEmberlin<T, N> amp(&engine);
    amp.prepare();
    const int n = static_cast<int>(5000.0f * engine.m_fProcessingRate / 2000.0f);
    std::vector<float> signal(static_cast<std::size_t>(n));
    for (auto _ : state) {
        amp.lockEngine();
        for (int frames : {1024, n, 1024}) {
            for (int i = 0; i < frames; ++i)
                signal[i] = frames == n ? 0.5f * static_cast<float>((i % 147) - 73) / 73.0f : 0.0f;
            float* channels[1] = {signal.data()};
            amp.processFloat(channels, frames, 1);
        }
        amp.unlockEngine();
        benchmark::DoNotOptimize(signal.data());
    }
}

// The frame's closing step alone: unprepare and prepare again, as after every measurement.
template <typename T, int N>
void BM_AnalysisEmberlinRePrepare(benchmark::State& state)
{
    kwxInstallationDir = benchInstallation();
    BenchEngine engine;
    engine.m_fProcessingRate = static_cast<float>(state.range(0));
    amp_tolvekEmberlin<T, N> amp(&engine);
    amp.prepare();
    for (auto _ : state) {
        amp.unprepare();
        amp.prepare();
    }
}

// The measurement as the tweak window runs it: the whole of it inside one hold of the engine lock, so this is
// also the lock-hold time of a dialog's measurement.
template <typename T, int N>
void BM_AnalysisThdEmberlinGuarded(benchmark::State& state)
{
    kwxInstallationDir = benchInstallation();
    BenchEngine engine;
    engine.m_fProcessingRate = static_cast<float>(state.range(0));
    amp_tolvekEmberlin<T, N> amp(&engine);
    amp.prepare();
    for (auto _ : state) {
        amp.lockEngine();
        benchmark::DoNotOptimize(kwxMeasureThd(&amp, 150.0f, 0.0f, 6).measured);
        amp.unlockEngine();
    }
    state.SetLabel("lock held throughout");
}

template <typename T, int N>
void BM_AnalysisTransientEmberlinGuarded(benchmark::State& state)
{
    kwxInstallationDir = benchInstallation();
    BenchEngine engine;
    engine.m_fProcessingRate = static_cast<float>(state.range(0));
    amp_tolvekEmberlin<T, N> amp(&engine);
    amp.prepare();
    for (auto _ : state) {
        amp.lockEngine();
        benchmark::DoNotOptimize(kwxMeasureTransient(&amp, 300.0f, 0.0f, 100.0f, 5000.0f).measured);
        amp.unlockEngine();
    }
    state.SetLabel("lock held throughout");
}

// The goal's ratios, paired: the measurement inside one lock hold (its total and its lock-hold time, as the tweak
// window runs it) against the plain processing of the same frames through a second amplifier, one after the other
// in every iteration. Arg 0: THD, 1: the 5-second transient.
template <typename T, int N>
void BM_AnalysisEmberlinGoalRatio(benchmark::State& state)
{
    kwxInstallationDir = benchInstallation();
    const bool bThd = state.range(0) == 0;
    const float rate = N == 0 ? 44100.0f : 176400.0f;
    BenchEngine engine;
    engine.m_fProcessingRate = rate;
    amp_tolvekEmberlin<T, N> measured(&engine), plain(&engine);
    measured.prepare();
    plain.prepare();
    const int tone = bThd ? 8192 : static_cast<int>(5000.0f * rate / 2000.0f);
    const int channels = bThd ? 2 : 1;
    std::vector<float> left(static_cast<std::size_t>(tone)), right(static_cast<std::size_t>(tone));
    kwxPairedTimes times;
    for (auto _ : state) {
        const double measurement = kwxTimedMilliseconds([&] {
            measured.lockEngine();
            if (bThd)
                benchmark::DoNotOptimize(kwxMeasureThd(&measured, 150.0f, 0.0f, 6).measured);
            else
                benchmark::DoNotOptimize(kwxMeasureTransient(&measured, 300.0f, 0.0f, 100.0f, 5000.0f).measured);
            measured.unlockEngine();
        });
        const double processing = kwxTimedMilliseconds([&] {
            plain.lockEngine();
            for (int frames : {1024, tone, 1024}) {
                for (int i = 0; i < frames; ++i)
                    left[i] = right[i] = frames == tone ? 0.5f * static_cast<float>((i % 147) - 73) / 73.0f : 0.0f;
                float* pointers[2] = {left.data(), right.data()};
                plain.processFloat(pointers, frames, channels);
            }
            plain.unlockEngine();
            benchmark::DoNotOptimize(left.data());
        });
        times.add(measurement, processing);
    }
    times.report(state);
}

} // namespace

BENCHMARK_TEMPLATE(BM_AnalysisThdEmberlin, float, 0)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AnalysisThdEmberlinPlain, float, 0)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AnalysisThdEmberlin, double, 1)->Arg(176400)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AnalysisThdEmberlinPlain, double, 1)->Arg(176400)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AnalysisTransientEmberlin, float, 0)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AnalysisTransientEmberlinPlain, float, 0)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AnalysisTransientEmberlin, double, 1)->Arg(176400)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AnalysisTransientEmberlinPlain, double, 1)->Arg(176400)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AnalysisEmberlinRePrepare, float, 0)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AnalysisEmberlinRePrepare, double, 1)->Arg(176400)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AnalysisThdEmberlinGuarded, float, 0)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AnalysisThdEmberlinGuarded, double, 1)->Arg(176400)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AnalysisTransientEmberlinGuarded, float, 0)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AnalysisTransientEmberlinGuarded, double, 1)->Arg(176400)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AnalysisEmberlinGoalRatio, float, 0)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_AnalysisEmberlinGoalRatio, double, 1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
