// Shared set-up of the Emberlin module benchmarks: an installation folder with a reverb impulse, plucked input and
// the block loop that reports nanoseconds per sample. Benchmarks only.
#pragma once

#include "kwxcAlignedBuffer.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

// A folder with a 2 s stereo reverb impulse, for the chain and preparation benchmarks.
inline const std::string& benchInstallation()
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

// Runs 256-frame mono blocks of plucks through a prepared module for as long as the benchmark asks.
template <typename T, class Module>
void runPluckBlocks(benchmark::State& state, Module& module, double fs)
{
    const std::vector<T> source = plucks<T>(fs, 256 * 64);
    std::vector<T> work(256);
    kwxcAlignedBuffer<T> buffer;
    buffer.attach(work.data(), 256);
    std::size_t at = 0;
    for (auto _ : state) {
        std::copy(source.begin() + static_cast<std::ptrdiff_t>(at), source.begin() + static_cast<std::ptrdiff_t>(at + 256),
                  work.begin());
        module.OnProcess(&buffer, 256, 1);
        benchmark::DoNotOptimize(work.data());
        at = (at + 256) % source.size();
    }
    state.SetItemsProcessed(state.iterations() * 256);
    state.counters["ns_per_sample"] =
        benchmark::Counter(256.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

