// The mix-down engine's 4x resampling alone, per host channel-sample: interpolation, the up-sampling filter,
// the down-sampling filter and decimation of 256-frame blocks, mono and stereo, beside the plain reference
// form of the filter (histories shifted through memory, each input divided by the scale).
#include "kwxPluckedTone.h"
#include "kwxOversampleLowpassReference.h"
#include "kwxcOversampleLowpass.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kFrames = 256;

struct Resampler {
    double previous[2] = {};
    std::vector<double> buffers[2] = {std::vector<double>(4 * kFrames), std::vector<double>(4 * kFrames)};
};

template <class Filter>
void filterChannels(Filter& filter, Resampler& r, int channels)
{
    if constexpr (requires { filter.filterBlockPair(nullptr, nullptr, 0); }) {
        if (channels == 2) {
            filter.filterBlockPair(r.buffers[0].data(), r.buffers[1].data(), 4 * kFrames);
            return;
        }
    }
    for (int c = 0; c < channels; ++c)
        filter.filterBlock(c, r.buffers[c].data(), 4 * kFrames);
}

template <class Filter>
void BM_MixdownResampling(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    kwxPluckedTone<double> tone(0.5, 48000.0);
    Filter up, down;
    Resampler r;
    for (auto _ : state) {
        const double* in = tone.next(kFrames);
        for (int c = 0; c < channels; ++c) {
            std::copy(in, in + kFrames, r.buffers[c].begin());
            kwxcInterpolate4x(r.buffers[c].data(), kFrames, r.previous[c]);
        }
        filterChannels(up, r, channels);
        filterChannels(down, r, channels);
        for (int c = 0; c < channels; ++c)
            kwxcDecimate4x(r.buffers[c].data(), kFrames);
        benchmark::DoNotOptimize(r.buffers[0].data());
        benchmark::DoNotOptimize(r.buffers[1].data());
    }
    state.counters["ns_per_channel_sample"] = benchmark::Counter(
        double(state.iterations()) * kFrames * channels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK_TEMPLATE(BM_MixdownResampling, kwxcOversampleLowpass)->Arg(1)->Arg(2);
BENCHMARK_TEMPLATE(BM_MixdownResampling, kwxOversampleLowpassReference)->Arg(1)->Arg(2);
