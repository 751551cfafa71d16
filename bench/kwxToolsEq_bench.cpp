// Cost of the level tool and the graphic equaliser per sample and channel: 48 kHz, 256-frame blocks, mono and
// stereo, float and double.
#include "fx_gr8.h"
#include "utl_levels.h"

#include "kwxDspBase/kwxcAlignedBuffer.h"
#include "tests/support/kwxFakeEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

constexpr int kFrames = 256;

template <class M, class T>
void runModule(benchmark::State& state, M& module)
{
    const int channels = static_cast<int>(state.range(0));
    kwxcAlignedBuffer<T> buffers[2];
    T source[2][kFrames];
    for (int c = 0; c < 2; ++c) {
        buffers[c].grow(kFrames);
        for (int i = 0; i < kFrames; ++i)
            source[c][i] = static_cast<T>(0.3 * std::sin(0.05 * i + c));
    }
    for (auto _ : state) {
        for (int c = 0; c < channels; ++c)
            std::memcpy(buffers[c].data(), source[c], sizeof source[c]); // the modules work in place
        module.OnProcess(buffers, kFrames, channels);
        benchmark::DoNotOptimize(buffers[0].data());
    }
    // Items: samples per channel, so the time per item is ns per sample and channel (copy included).
    state.SetItemsProcessed(state.iterations() * kFrames * channels);
}

template <class T, int N>
void BM_LevelTool(benchmark::State& state)
{
    kwxFakeEngine engine;
    engine.m_fProcessingRate = 48000.0f;
    auto module = std::make_unique<utl_levels<T, N>>(&engine);
    module->prepare();
    module->setStockParameterFloat(KWX_STOCK_LEVELS_GAIN, -3.0f);
    runModule<utl_levels<T, N>, T>(state, *module);
}

template <class T, int N>
void BM_GraphicEqualiser(benchmark::State& state)
{
    kwxFakeEngine engine;
    engine.m_fProcessingRate = 48000.0f;
    auto module = std::make_unique<fx_gr8<T, N>>(&engine);
    module->prepare();
    for (int k = 0; k < FX_GR8_BANDS; ++k)
        module->setStockParameterFloat(KWX_STOCK_GR8_GAIN[k], k % 2 ? 6.0f : -6.0f);
    runModule<fx_gr8<T, N>, T>(state, *module);
}

} // namespace

BENCHMARK(BM_LevelTool<float, 0>)->ArgName("channels")->Arg(1)->Arg(2);
BENCHMARK(BM_LevelTool<double, 1>)->ArgName("channels")->Arg(1)->Arg(2);
BENCHMARK(BM_GraphicEqualiser<float, 0>)->ArgName("channels")->Arg(1)->Arg(2);
BENCHMARK(BM_GraphicEqualiser<double, 1>)->ArgName("channels")->Arg(1)->Arg(2);
