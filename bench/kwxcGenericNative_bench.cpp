// Cost of the engine's audio path per host sample: the block processing with an empty chain and with four
// pass-through modules, and the host entries of the float and the double engine (4x resampling included).
#include "KortusNative_nimbse.h"
#include "kwxFormatWrapper.h"
#include "kwxLog/kwxLog.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Exposes the work buffers so the block processing can be timed alone.
template <typename T, int N>
class BenchEngine : public KortusNative_nimbse<T, N> {
public:
    BenchEngine() : KortusNative_nimbse<T, N>(&m_host) {}
    void fill(int frames)
    {
        for (auto& buffer : this->m_workBuffers) {
            buffer.grow(frames);
            for (int i = 0; i < frames; ++i)
                buffer[i] = T(0.25 * std::sin(0.05 * i));
        }
        this->m_iChannels = 2;
    }

private:
    kwxFormatWrapperLive m_host;
};

template <typename T, int N>
void setUp(BenchEngine<T, N>& engine, int modules)
{
    kwxLogEnable(false);
    engine.postCtor(-1, -1);
    engine.setChannels(2);
    engine.prepareProcessing();
    const int stereoPassThrough = engine.findModuleCore("chorus"); // a placeholder: passes audio through
    for (int i = 0; i < modules; ++i)
        engine.insertModuleLast(stereoPassThrough);
}

template <typename T, int N>
void BM_processBlock(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    BenchEngine<T, N> engine;
    setUp(engine, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        engine.fill(frames);
        state.ResumeTiming();
        engine.processBlock(frames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

template <typename T, int N>
void BM_hostEntry(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    BenchEngine<T, N> engine;
    setUp(engine, 0);
    std::vector<float> left(frames), right(frames);
    for (int i = 0; i < frames; ++i)
        left[i] = right[i] = 0.25f * std::sin(0.05f * i);
    float* inputs[2] = {left.data(), right.data()};
    for (auto _ : state) {
        engine.process(inputs, inputs, frames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

} // namespace

BENCHMARK_TEMPLATE(BM_processBlock, float, 0)->Args({64, 0})->Args({1024, 0})->Args({64, 4})->Args({1024, 4});
BENCHMARK_TEMPLATE(BM_processBlock, double, 1)->Args({64, 0})->Args({1024, 0})->Args({64, 4})->Args({1024, 4});
BENCHMARK_TEMPLATE(BM_hostEntry, float, 0)->Arg(64)->Arg(512);
BENCHMARK_TEMPLATE(BM_hostEntry, double, 1)->Arg(64)->Arg(512);
