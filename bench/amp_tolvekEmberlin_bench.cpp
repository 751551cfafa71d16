// The Emberlin amplifier: its control hooks as MIDI controllers reach them on the audio thread (a lead tone control
// with four tonestack and three voicing designs, the output level, the reverb amount), the chain per sample and
// the preparation, float and double.
#include "amp_tolvekEmberlin.h"

#include "kwxFakeEngine.h"
#include "kwxmmFileHandling/kwxInstallation.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

template <typename T, int N>
void BM_EmberlinControl(benchmark::State& state)
{
    const int id = static_cast<int>(state.range(0));
    kwxFakeEngine engine;
    amp_tolvekEmberlin<T, N> amp(&engine);
    amp.prepare();
    amp.OnSetStockParameter(4, 0.0f, 0, false); // lead channel
    float value = 0.0f;
    for (auto _ : state) {
        value = value > 9.0f ? 0.0f : value + 0.37f;
        benchmark::DoNotOptimize(amp.OnSetStockParameter(id, value, 0, false));
    }
}

} // namespace

// 244 lead bass, 248 output level, 162 reverb amount.
BENCHMARK_TEMPLATE(BM_EmberlinControl, float, 0)->Arg(244)->Arg(248)->Arg(162);
BENCHMARK_TEMPLATE(BM_EmberlinControl, double, 1)->Arg(244)->Arg(248)->Arg(162);

namespace {

// A folder with a 2 s stereo reverb impulse, for the chain and preparation benchmarks.
const std::string& benchInstallation()
{
    static const std::string folder = [] {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kwx_bench_emberlin";
        std::filesystem::create_directories(dir / "reverbs" / "Amps");
        const int frames = 88200;
        std::vector<float> interleaved(2 * frames);
        std::mt19937 random(5);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                interleaved[2 * i + c] = noise(random) * std::exp(-static_cast<float>(i) / 20000.0f);
        kwxmmFileHandling wave((dir / "reverbs" / "Amps" / "Emberlin.ewav").string(), KWX_MM_RIFF, true);
        wave.writeFloatWav(interleaved.data(), frames, 2, 44100);
        return dir.string();
    }();
    return folder;
}

// Plucks at -12 dB FS: a decaying 196 Hz tone restarted every 0.25 s.
template <typename T>
std::vector<T> plucks(double fs, std::size_t n)
{
    std::vector<T> x(n);
    const std::size_t period = static_cast<std::size_t>(fs / 4.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i % period) / fs;
        x[i] = T(0.251 * std::exp(-t * 12.0) * std::sin(2.0 * 3.14159265358979 * 196.0 * t));
    }
    return x;
}

// Args: processing rate, 0 clean / 1 lead with gain boost, 0 reverb off / 1 on.
template <typename T, int N>
void BM_EmberlinChain(benchmark::State& state)
{
    kwxInstallationDir = benchInstallation();
    kwxFakeEngine engine;
    engine.m_fProcessingRate = static_cast<float>(state.range(0));
    amp_tolvekEmberlin<T, N> amp(&engine);
    amp.prepare();
    if (state.range(1) == 1) {
        amp.setStockParameterBool(4, false);
        amp.setStockParameterBool(21, true);
    }
    amp.setStockParameterFloat(162, state.range(2) == 1 ? 50.0f : 0.0f);
    const std::vector<T> source = plucks<T>(engine.m_fProcessingRate, 256 * 64);
    std::vector<T> work(256);
    kwxcAlignedBuffer<T> buffer;
    buffer.attach(work.data(), 256);
    std::size_t at = 0;
    for (auto _ : state) {
        std::copy(source.begin() + static_cast<std::ptrdiff_t>(at), source.begin() + static_cast<std::ptrdiff_t>(at + 256),
                  work.begin());
        amp.OnProcess(&buffer, 256, 1);
        benchmark::DoNotOptimize(work.data());
        at = (at + 256) % source.size();
    }
    state.SetItemsProcessed(state.iterations() * 256);
    state.counters["ns_per_sample"] =
        benchmark::Counter(256.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename T, int N>
void BM_EmberlinPrepare(benchmark::State& state)
{
    kwxInstallationDir = benchInstallation();
    kwxFakeEngine engine;
    engine.m_fProcessingRate = static_cast<float>(state.range(0));
    amp_tolvekEmberlin<T, N> amp(&engine);
    for (auto _ : state) {
        amp.prepare();
        amp.unprepare();
    }
}

} // namespace

BENCHMARK_TEMPLATE(BM_EmberlinChain, float, 0)
    ->Args({48000, 0, 0})->Args({48000, 0, 1})->Args({48000, 1, 0})->Args({48000, 1, 1});
BENCHMARK_TEMPLATE(BM_EmberlinChain, double, 1)
    ->Args({48000, 0, 0})->Args({48000, 0, 1})->Args({48000, 1, 0})->Args({48000, 1, 1})
    ->Args({192000, 1, 1});
BENCHMARK_TEMPLATE(BM_EmberlinPrepare, float, 0)->Arg(48000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_EmberlinPrepare, double, 1)->Arg(192000)->Unit(benchmark::kMillisecond);
