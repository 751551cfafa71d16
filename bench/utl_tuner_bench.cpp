// Cost of the tuner with its panel open, 256-frame blocks of a low E with harmonics: nanoseconds per sample
// averaged over 10 s of audio, and the time of the blocks that run the block analysis (a 256-frame block lasts
// 5333 us at 48 kHz). Float and double at 48 kHz, the double engine's processing rate of 192 kHz.
#include "../tests/KestruneOrtus/utl_tunerProbe.h"
#include "../tests/support/kwxFakeEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr int kBlock = 256;

template <class T, int N>
void BM_TunerWithPanel(benchmark::State& state)
{
    const double fs = double(state.range(0));
    kwxFakeEngine engine;
    engine.m_fProcessingRate = float(fs);
    auto tuner = std::make_unique<kwxTunerProbe<T, N>>(&engine);
    tuner->attachPanel();
    tuner->prepare();
    const int blocks = int(10.0 * fs) / kBlock;
    std::vector<T> signal(std::size_t(blocks) * kBlock);
    for (std::size_t i = 0; i < signal.size(); ++i) {
        double x = 0;
        for (int k = 1; k <= 8; ++k)
            x += std::sin(2.0 * std::numbers::pi * 82.407 * k * double(i) / fs) / k;
        signal[i] = T(0.1 * x);
    }
    kwxcAlignedBuffer<T> buffers[2];
    buffers[0].grow(kBlock);
    buffers[1].grow(kBlock);
    double totalNs = 0, analysisUs = 0, maxAnalysisUs = 0, plainUs = 0;
    long analyses = 0, plainBlocks = 0, samples = 0;
    for (auto _ : state) {
        for (int b = 0; b < blocks; ++b) {
            std::copy_n(signal.data() + std::size_t(b) * kBlock, kBlock, buffers[0].data());
            const int before = tuner->collected();
            const auto start = std::chrono::steady_clock::now();
            tuner->OnProcess(buffers, kBlock, 1);
            const double us =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            benchmark::DoNotOptimize(buffers[0].data());
            totalNs += us * 1000.0;
            samples += kBlock;
            if (tuner->collected() < before) {
                analysisUs += us;
                maxAnalysisUs = std::max(maxAnalysisUs, us);
                ++analyses;
            } else {
                plainUs += us;
                ++plainBlocks;
            }
        }
    }
    state.counters["ns_per_sample"] = totalNs / double(std::max(samples, 1L));
    state.counters["analysis_block_us"] = analysisUs / double(std::max(analyses, 1L));
    state.counters["analysis_block_max_us"] = maxAnalysisUs;
    state.counters["plain_block_us"] = plainUs / double(std::max(plainBlocks, 1L));
    state.counters["block_budget_us"] = kBlock / fs * 1e6;
}
BENCHMARK(BM_TunerWithPanel<float, 0>)->Arg(48000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TunerWithPanel<double, 1>)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);

} // namespace
