// The per-sample path as the amplifier modules drive it (size 512, 88200 quiet taps = 345 partitions, stereo,
// 44100 Hz, full and half rate, float and double): mean time per call, and the worst host buffer of 64 and 256
// frames, since the cost arrives in bursts of one block convolution per B calls of a channel.
#include "kwxcFFTConvolver.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

const std::string& impulseFolder()
{
    static const std::string folder = [] {
        // The system's temporary folder ($TMPDIR, else /tmp).
        const std::string path =
            (std::filesystem::temp_directory_path() / ("kwx_bench_impulse_" + std::to_string(getpid()))).string() + "/";
        std::vector<float> h(88200);
        std::mt19937 random(1);
        std::uniform_real_distribution<float> uniform(-0.02f, 0.02f); // below the head threshold: used as read
        for (float& v : h)
            v = uniform(random);
        std::error_code error;
        std::filesystem::create_directories(path, error);
        if (!error) {
            kwxmmFileHandling wave(path + "hall.wav", KWX_MM_RIFF, true);
            wave.writeFloatWav(h.data(), int(h.size()), 1, 44100);
        }
        return path;
    }();
    return folder;
}

template <typename T>
void BM_ProcessSample(benchmark::State& state)
{
    const int hostFrames = int(state.range(0));
    const bool bHalfRate = state.range(1) != 0;
    kwxcFFTConvolver<T, sizeof(T) == 8, 9, 512> convolver;
    FFTConvolverParameters params {};
    std::strcpy(params.fileName, "hall.wav");
    params.relativePath = kFFTConvolverFlagOn;
    params.halfRate = bHalfRate ? kFFTConvolverFlagOn : 0;
    params.mix = 5.0f;
    convolver.loadImpulse(44100.0f, &params, impulseFolder());
    convolver.active = true;
    std::vector<T> buffer[2] = {std::vector<T>(hostFrames, T(0.1)), std::vector<T>(hostFrames, T(-0.1))};
    std::vector<double> times;
    times.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < hostFrames; ++i)
                buffer[c][i] += convolver.processSample(buffer[c][i], c, 2) * T(1e-3);
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        times.push_back(elapsed);
    }
    double total = 0;
    for (double t : times)
        total += t;
    const double buffers = double(times.size());
    std::sort(times.begin(), times.end());
    // The maximum on a shared machine is the scheduler's; the 99.9th percentile is the block convolution's.
    auto percentile = [&](double p) { return times[std::size_t(p * (times.size() - 1))]; };
    state.counters["partitions"] = convolver.partitionCount();
    state.counters["mean_ns_per_call"] = total / (buffers * 2 * hostFrames) * 1e9;
    state.counters["mean_buffer_us"] = total / buffers * 1e6;
    state.counters["p99_buffer_us"] = percentile(0.99) * 1e6;
    state.counters["p999_buffer_us"] = percentile(0.999) * 1e6;
    state.counters["worst_buffer_us"] = times.back() * 1e6;
}

} // namespace

// host frames, half rate
BENCHMARK(BM_ProcessSample<float>)->Args({64, 0})->Args({256, 0})->Args({64, 1})->Args({256, 1})->UseManualTime();
BENCHMARK(BM_ProcessSample<double>)->Args({64, 0})->Args({256, 0})->Args({64, 1})->Args({256, 1})->UseManualTime();
