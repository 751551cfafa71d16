// Cost of the three-channel amplifier's control calls as MIDI controllers make them on the audio thread: a
// channel button, a tone control, the drive and the output level, float and double.
#include "amp_tolvekVarnok.h"

#include <benchmark/benchmark.h>

namespace {

enum Control { CHANNEL_BUTTON, TONE, DRIVE, OUTPUT_LEVEL };

template <typename T, int N>
void BM_VarnokControl(benchmark::State& state)
{
    const Control control = static_cast<Control>(state.range(0));
    amp_tolvekVarnok<T, N> amp(nullptr);
    amp.OnSetStockParameter(VARNOK_ID_SELECT_ULTRA, 0.0f, 0, true);
    int i = 0;
    for (auto _ : state) {
        const float v = static_cast<float>(i % 11);
        switch (control) {
        case CHANNEL_BUTTON: // alternates Ultra and Crunch, so each call redesigns the channel
            amp.OnSetStockParameter(i % 2 ? VARNOK_ID_SELECT_ULTRA : VARNOK_ID_SELECT_CRUNCH, 0.0f, 0, true);
            break;
        case TONE: amp.OnSetStockParameter(VARNOK_ID_BASS, v, 0, false); break;
        case DRIVE: amp.OnSetStockParameter(VARNOK_ID_DRIVE, v, 0, false); break;
        case OUTPUT_LEVEL: amp.OnSetStockParameter(VARNOK_ID_AMP_OUTPUT_LEVEL, v - 5.0f, 0, false); break;
        }
        ++i;
        benchmark::DoNotOptimize(amp.channelGain());
    }
}
BENCHMARK(BM_VarnokControl<float, 0>)->DenseRange(CHANNEL_BUTTON, OUTPUT_LEVEL);
BENCHMARK(BM_VarnokControl<double, 1>)->DenseRange(CHANNEL_BUTTON, OUTPUT_LEVEL);

} // namespace
