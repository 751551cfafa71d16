// Impulse loading costs: sample conversion to float per stored format, and a whole 1 s stereo 24-bit file
// read through the wave reader.
#include "kwxmmFileHandling/kwxDitherSamples.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One second at the 48000 Hz rate spelled out in the header bytes of BM_ReadImpulseFile; that rate
// does not follow this constant.
constexpr int kFrames = 48000;
constexpr int kChannels = 2;

// Fills 48000 x 2 = 96000 interleaved values from one running sine, so left and right take
// alternate points of it. The 0.7 peak stays inside full scale, which keeps the integer formats
// clear of clipping.
std::vector<float> testSignal()
{
    std::vector<float> signal(static_cast<size_t>(kFrames) * kChannels);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = 0.7f * std::sin(0.013f * static_cast<float>(i));
    return signal;
}

void BM_ToFloat(benchmark::State& state)
{
    const int format = static_cast<int>(state.range(0));
    const std::vector<float> signal = testSignal();
    std::vector<unsigned char> stored(signal.size() * kwxDitherSamples::bytesPerSample(format));
    // The stored bytes come from converting the float signal the other way, outside the timed
    // loop, so the loop reads real sample data in the format under test. For 24 bits that is 96000
    // x 3 = 288000 bytes.
    kwxDitherSamples(KWX_SAMPLE_FLOAT32, format).convert(signal.data(), stored.data(), kFrames, kChannels);
    std::vector<float> out(signal.size());
    kwxDitherSamples converter(format, KWX_SAMPLE_FLOAT32);
    for (auto _ : state) {
        converter.convert(stored.data(), out.data(), kFrames, kChannels);
        benchmark::DoNotOptimize(out.data());
    }
    // An item is one sample of one channel: 96000 per iteration.
    state.SetItemsProcessed(state.iterations() * kFrames * kChannels);
}
BENCHMARK(BM_ToFloat)->Arg(KWX_SAMPLE_INT16)->Arg(KWX_SAMPLE_INT24)->Arg(KWX_SAMPLE_INT32)->Arg(KWX_SAMPLE_FLOAT64);

void BM_FromFloat(benchmark::State& state)
{
    const int format = static_cast<int>(state.range(0));
    const std::vector<float> signal = testSignal();
    std::vector<unsigned char> stored(signal.size() * kwxDitherSamples::bytesPerSample(format));
    kwxDitherSamples converter(KWX_SAMPLE_FLOAT32, format);
    for (auto _ : state) {
        converter.convert(signal.data(), stored.data(), kFrames, kChannels);
        benchmark::DoNotOptimize(stored.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kChannels);
}
BENCHMARK(BM_FromFloat)->Arg(KWX_SAMPLE_INT16)->Arg(KWX_SAMPLE_INT24);

void BM_ReadImpulseFile(benchmark::State& state)
{
    // The process id keeps two benchmark runs on one machine from writing and removing each
    // other's file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kwxbench-" + std::to_string(::getpid()) + ".wav")).string();
    {
        const std::vector<float> signal = testSignal();
        std::vector<unsigned char> stored(signal.size() * 3);
        kwxDitherSamples(KWX_SAMPLE_FLOAT32, KWX_SAMPLE_INT24).convert(signal.data(), stored.data(), kFrames, kChannels);
        // A 16-byte little-endian format record: tag 1 (PCM), 2 channels, 0x0000BB80 = 48000 Hz,
        // 0x00046500 = 288000 bytes per second, 6 bytes per frame, 24 bits. The byte rate and
        // frame size are literals, so another channel count or sample width means changing them
        // too.
        const unsigned char format[16] = {1, 0, kChannels, 0, 0x80, 0xBB, 0, 0, 0, 0x65, 0x04, 0, 6, 0, 24, 0};
        // The writer ends with this block, before the timed loop opens the same path for reading.
        kwxmmFileHandling wave(path, KWX_MM_RIFF, true);
        wave.writeCompleteChunk(KWX_CHUNK_FMT, format, sizeof format);
        wave.writeCompleteChunk(KWX_CHUNK_DATA, stored.data(), static_cast<std::int64_t>(stored.size()));
    }
    for (auto _ : state) {
        kwxmmFileHandling wave(path, KWX_MM_RIFF, false);
        int frames = 0;
        // The returned array is owned here and freed at the end of each iteration, so opening,
        // reading, converting and freeing are all in the measured time.
        std::unique_ptr<float[]> samples(wave.readSamplesAsFloat(1000000, &frames, KWX_CHUNK_DATA));
        benchmark::DoNotOptimize(samples.get());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_ReadImpulseFile)->Unit(benchmark::kMillisecond);

} // namespace
