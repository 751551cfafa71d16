// The cabinet's impulse reload, which processing waits for under the engine lock: a 2048-frame mono ".ewav"
// read, trimmed, resampled from 44.1 kHz, normalised and stored, per target rate and precision.
#include "kwxcConvolver.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFrames = 2048;
constexpr int kFileRate = 44100;

// A speaker-like impulse: a damped resonance whose tail stays above -48 dB to the end, so nothing is trimmed.
std::string writeCabinet()
{
    const std::string path = "/tmp/kwxbench-cabinet-" + std::to_string(::getpid()) + ".ewav";
    std::vector<float> samples(kFrames);
    for (int i = 0; i < kFrames; ++i)
        samples[std::size_t(i)] = float(0.8 * std::exp(-double(i) / 900.0) * std::cos(0.21 * double(i)) + 0.01);
    kwxmmFileHandling wave(path, KWX_MM_RIFF, true);
    wave.writeDataEncodingMarker(5, "");
    std::uint8_t format[16] = {3, 0, 1, 0};
    const std::uint32_t rate = kFileRate, bytesPerSecond = kFileRate * 4;
    for (int i = 0; i < 4; ++i) {
        format[4 + i] = std::uint8_t(rate >> (8 * i));
        format[8 + i] = std::uint8_t(bytesPerSecond >> (8 * i));
    }
    format[12] = 4;
    format[14] = 32;
    wave.writeCompleteChunk(KWX_CHUNK_FMT, format, sizeof format);
    wave.writeCompleteChunk(KWX_CHUNK_DATA, samples.data(), std::int64_t(samples.size()) * 4);
    return path;
}

template <typename T, int N>
void BM_ReloadCabinet(benchmark::State& state)
{
    const std::string path = writeCabinet();
    const float rate = float(state.range(0));
    int taps = 0;
    for (auto _ : state) {
        kwxcConvolver<T, N> loader(path, rate, -32.0f);
        taps = loader.m_iLength;
        benchmark::DoNotOptimize(loader.m_pImpulse[0].get());
    }
    state.counters["taps"] = taps;
    std::remove(path.c_str());
}
BENCHMARK_TEMPLATE(BM_ReloadCabinet, float, 0)->Arg(44100)->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_ReloadCabinet, double, 1)->Arg(44100)->Arg(48000)->Arg(192000)->Unit(benchmark::kMicrosecond);

} // namespace
