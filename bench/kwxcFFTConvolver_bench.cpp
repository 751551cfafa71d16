// Block convolution of the FFT convolver against zita-convolver on the same impulse, with the blocks the
// per-sample path hands over (B samples per channel and call): zita's single level (plain and vector mode), and
// its multi-level ladder from B up to 4096, whose larger partitions run on its own threads (timed as the
// process's CPU time, so their work counts). Figures are per frame (one sample of every channel); the memory
// floor streams the spectra one block reads, plus one FFT pair. Every call convolves the same finite input.
#include "fft/FFTReal.h"
#include "kwxcFFTConvolver.h"

#include <benchmark/benchmark.h>

#ifdef KWX_HAVE_ZITA_CONVOLVER
#include <zita-convolver.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <sched.h>
#include <vector>

namespace {

template <typename T>
std::vector<T> quietImpulse(int taps)
{
    // Below the -32 dB head threshold, so preparation uses the taps as they are.
    std::mt19937 random(1);
    std::uniform_real_distribution<double> uniform(-0.02, 0.02);
    std::vector<T> h(taps);
    for (int i = 0; i < taps; ++i)
        h[i] = T(uniform(random) * std::exp(-3.0 * i / taps));
    return h;
}

template <typename T, int log2>
void BM_Ours(benchmark::State& state)
{
    constexpr int kBlock = (1 << log2) / 2;
    const int taps = int(state.range(0)), channels = int(state.range(1));
    auto convolver = std::make_unique<kwxcFFTConvolver<T, sizeof(T) == 8, log2, 1 << log2>>();
    convolver->convolve(nullptr, 0, 0, channels);
    const std::vector<T> h = quietImpulse<T>(taps);
    int frames = taps;
    convolver->prepareImpulse(h.data(), &frames, 1, 44100.0f, 44100.0f);
    // The convolver works in place: each call gets a fresh copy of the same input, never its own output
    // (fed back, that output grows to infinity and NaN, or decays to zeros, within a run).
    std::vector<T> source[2] = {std::vector<T>(kBlock), std::vector<T>(kBlock)};
    for (int i = 0; i < kBlock; ++i) {
        source[0][i] = T(0.1 * std::sin(0.01 * i));
        source[1][i] = T(-0.1 * std::cos(0.013 * i));
    }
    std::vector<T> block[2] = {source[0], source[1]};
    for (auto _ : state) {
        for (int c = 0; c < channels; ++c) {
            std::copy(source[c].begin(), source[c].end(), block[c].begin());
            convolver->convolve(block[c].data(), kBlock, c, channels);
        }
        benchmark::DoNotOptimize(block[0].data());
        benchmark::DoNotOptimize(block[1].data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_frame"] = benchmark::Counter(double(state.iterations()) * kBlock,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["partitions"] = convolver->partitionCount();
}

// The uniform form the convolver held before its tail partitions, timed beside it: every partition of B in one
// spectra set, one push and one multiply-accumulate per block (the FIFO copies, a few percent, left out).
template <typename T, int log2>
void BM_Uniform(benchmark::State& state)
{
    constexpr int kSize = 1 << log2, kBlock = kSize / 2;
    const int taps = int(state.range(0)), channels = int(state.range(1));
    const std::vector<T> h = quietImpulse<T>(taps);
    FFTReal<T> fft(kSize);
    std::vector<T> window(kSize, T(0)), scratch(kSize), result(kSize);
    std::fill(window.begin(), window.begin() + kBlock, T(1));
    kwxcPartitionSpectra<T, sizeof(T) == 8, kSize> spectra[2];
    for (auto& s : spectra)
        s.build(h.data(), taps, T(1.0 / kSize), window.data(), fft, scratch.data());
    std::vector<T> block(kBlock);
    for (int i = 0; i < kBlock; ++i)
        block[i] = T(0.1 * std::sin(0.01 * i));
    for (auto _ : state) {
        for (int c = 0; c < channels; ++c) {
            spectra[c].pushInputBlock(block.data(), fft, scratch.data());
            spectra[c].multiplyAccumulate(result.data(), fft, scratch.data());
        }
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["ns_per_frame"] = benchmark::Counter(double(state.iterations()) * kBlock,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["partitions"] = spectra[0].partitionCount();
}

// Adds two streams into an accumulator of one spectrum: the same bytes a multiply-accumulate reads, with the
// least arithmetic that still touches every value (vectorised like the real loop).
template <typename T>
__attribute__((target_clones("fma", "default"))) void streamSpectra(T* __restrict acc, const T* __restrict a,
                                                                    const T* __restrict b, int partitions, int size)
{
    for (int p = 0; p < partitions; ++p, a += size, b += size)
        for (int k = 0; k < size; ++k)
            acc[k] += a[k] + b[k];
}

// The floor of one block per channel: streaming both spectra stores (impulse and delay line, P x N values each)
// plus one forward and one inverse FFT, which no uniformly partitioned convolver of this size can avoid.
template <typename T, int log2>
void BM_Floor(benchmark::State& state)
{
    constexpr int kSize = 1 << log2, kBlock = kSize / 2;
    const int taps = int(state.range(0)), channels = int(state.range(1));
    const int partitions = taps / kBlock + 1;
    std::vector<std::vector<T>> stores(2 * channels, std::vector<T>(std::size_t(partitions) * kSize, T(0.5)));
    FFTReal<T> fft(kSize);
    std::vector<T> x(kSize, T(0.1)), f(kSize), acc(kSize);
    for (auto _ : state) {
        for (int c = 0; c < channels; ++c) {
            streamSpectra(acc.data(), stores[2 * c].data(), stores[2 * c + 1].data(), partitions, kSize);
            fft.do_fft(f.data(), x.data());
            fft.do_ifft(f.data(), x.data());
        }
        benchmark::DoNotOptimize(acc[0]);
    }
    state.counters["ns_per_frame"] = benchmark::Counter(double(state.iterations()) * kBlock,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

#ifdef KWX_HAVE_ZITA_CONVOLVER
// range(3): vector mode; range(4): the largest partition (equal to the block for a single level).
void BM_Zita(benchmark::State& state)
{
    const int taps = int(state.range(0)), channels = int(state.range(1)), part = int(state.range(2));
    const bool bVector = state.range(3) != 0;
    const int maxPart = state.range(4) > part ? int(state.range(4)) : part;
    Convproc proc;
    proc.set_options(bVector ? Convproc::OPT_VECTOR_MODE : 0);
    if (proc.configure(channels, channels, taps, part, part, maxPart, 0.0f) != 0) {
        state.SkipWithError("zita-convolver refuses this configuration");
        return;
    }
    std::vector<float> h = quietImpulse<float>(taps);
    for (int c = 0; c < channels; ++c)
        proc.impdata_create(c, c, 1, h.data(), 0, taps);
    // The ladder's threads run at real-time priorities relative to the one given (its own levels below it);
    // without the right to them (no root, no rtprio limit) the threads do not start and the case is skipped.
    if (proc.start_process(maxPart > part ? 10 : 0, maxPart > part ? SCHED_FIFO : 0) != 0) {
        state.SkipWithError("zita-convolver cannot start its threads (real-time priority refused)");
        proc.cleanup();
        return;
    }
    for (auto _ : state) {
        for (int c = 0; c < channels; ++c) {
            float* in = proc.inpdata(c);
            for (int i = 0; i < part; ++i)
                in[i] = c ? -0.1f : 0.1f;
        }
        proc.process(true);
        benchmark::DoNotOptimize(proc.outdata(0)[0]);
    }
    proc.stop_process();
    proc.cleanup();
    state.counters["ns_per_frame"] = benchmark::Counter(double(state.iterations()) * part,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
#endif

// taps x channels
void Cases(benchmark::internal::Benchmark* b)
{
    for (int taps : {2048, 8192, 44100, 88200, 176400})
        for (int channels : {1, 2})
            b->Args({taps, channels});
}

// The Emberlin spring (2.6 s, played at half the rate) in the float engine at 48 kHz and in the quality engine
// at 4 x 48 kHz, mono, for the ours-against-uniform comparison.
void SpringCases(benchmark::internal::Benchmark* b)
{
    for (int taps : {62400, 249600})
        b->Args({taps, 1});
}

#ifdef KWX_HAVE_ZITA_CONVOLVER
void ZitaCases(benchmark::internal::Benchmark* b)
{
    for (int part : {64, 256, 1024})
        for (int taps : {2048, 8192, 44100, 88200})
            for (int channels : {1, 2})
                for (int vector : {0, 1})
                    b->Args({taps, channels, part, vector, part});
}

// The multi-level ladder: partitions doubling from the block up to 4096, in vector mode.
void ZitaLadderCases(benchmark::internal::Benchmark* b)
{
    for (int part : {64, 256, 1024})
        for (int taps : {2048, 8192, 44100, 88200, 176400})
            for (int channels : {1, 2})
                b->Args({taps, channels, part, 1, 4096});
}
#endif

} // namespace

// Partition (block) 64, 256, 1024 = FFT sizes 128, 512, 2048.
BENCHMARK(BM_Ours<float, 7>)->Apply(Cases)->UseRealTime();
BENCHMARK(BM_Ours<float, 9>)->Apply(Cases)->UseRealTime();
BENCHMARK(BM_Ours<float, 11>)->Apply(Cases)->UseRealTime();
BENCHMARK(BM_Ours<double, 7>)->Apply(Cases)->UseRealTime();
BENCHMARK(BM_Ours<double, 9>)->Apply(Cases)->UseRealTime();
BENCHMARK(BM_Ours<double, 11>)->Apply(Cases)->UseRealTime();
BENCHMARK(BM_Ours<float, 9>)->Apply(SpringCases)->UseRealTime();
BENCHMARK(BM_Ours<double, 9>)->Apply(SpringCases)->UseRealTime();
BENCHMARK(BM_Uniform<float, 9>)->Apply(Cases)->Apply(SpringCases)->UseRealTime();
BENCHMARK(BM_Uniform<double, 9>)->Apply(Cases)->Apply(SpringCases)->UseRealTime();
BENCHMARK(BM_Floor<float, 7>)->Apply(Cases)->UseRealTime();
BENCHMARK(BM_Floor<float, 9>)->Apply(Cases)->UseRealTime();
BENCHMARK(BM_Floor<float, 11>)->Apply(Cases)->UseRealTime();
BENCHMARK(BM_Floor<double, 9>)->Apply(Cases)->UseRealTime();
#ifdef KWX_HAVE_ZITA_CONVOLVER
BENCHMARK(BM_Zita)->Apply(ZitaCases)->UseRealTime();
// The ladder needs its threads at real-time priority; where they cannot run (a container without the right to
// real-time scheduling) zita's synchronous process waits for them for ever. So it is timed only on request:
// KWX_BENCH_ZITA_LADDER=1 build/bin/kwx_bench --benchmark_filter=Ladder
const bool kZitaLadderRegistered = [] {
    const char* e = std::getenv("KWX_BENCH_ZITA_LADDER");
    if (e != nullptr && std::string(e) == "1")
        benchmark::RegisterBenchmark("BM_ZitaLadder", BM_Zita)->Apply(ZitaLadderCases)->MeasureProcessCPUTime();
    return true;
}();
#endif
