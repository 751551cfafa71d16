// Cost of the chorus and the phaser per sample and channel: 48 kHz, 256-frame blocks, mono and stereo, float
// and double; the phaser with sine and ramp LFO, loop delay off and on.
#include "chorus.h"
#include "fx_03.h"

#include "kwxDspBase/kwxcAlignedBuffer.h"
#include "tests/support/kwxFakeEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 256;

template <class M, class T>
void runModule(benchmark::State& state, M& module, int channels)
{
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
void BM_Chorus(benchmark::State& state)
{
    kwxFakeEngine engine;
    engine.m_fProcessingRate = 48000.0f;
    auto module = std::make_unique<chorus<T, N>>(&engine);
    module->prepare();
    runModule<chorus<T, N>, T>(state, *module, static_cast<int>(state.range(0)));
}

template <class T, int N>
void BM_Phaser(benchmark::State& state)
{
    kwxFakeEngine engine;
    engine.m_fProcessingRate = 48000.0f;
    auto module = std::make_unique<fx_03<T, N>>(&engine);
    // Loop delay through the stored block (it has no stock id).
    unsigned char* p = module->OnGetPreset();
    std::vector<unsigned char> block(p, p + FX_03_PARAMETERS_BYTES);
    delete[] p;
    const float fDelayMs = static_cast<float>(state.range(2));
    std::memcpy(block.data() + 32, &fDelayMs, 4);
    module->OnSetPreset(block.data(), FX_03_PARAMETERS_BYTES);
    module->prepare();
    module->setStockParameterBool(KWX_STOCK_PHASER_SINE, state.range(1) == 0);
    runModule<fx_03<T, N>, T>(state, *module, static_cast<int>(state.range(0)));
}

void phaserArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"channels", "ramp", "delayMs"});
    for (int channels : {1, 2})
        for (int ramp : {0, 1})
            for (int delay : {0, 5})
                b->Args({channels, ramp, delay});
}

} // namespace

BENCHMARK(BM_Chorus<float, 0>)->ArgName("channels")->Arg(1)->Arg(2);
BENCHMARK(BM_Chorus<double, 1>)->ArgName("channels")->Arg(1)->Arg(2);
BENCHMARK(BM_Phaser<float, 0>)->Apply(phaserArgs);
BENCHMARK(BM_Phaser<double, 1>)->Apply(phaserArgs);
