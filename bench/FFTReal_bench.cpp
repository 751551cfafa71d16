// Forward + inverse transform of the FFTReal stand-in against bare FFTW r2c/c2r on the same plans' kind:
// the price of the scatter/gather into the packed layout, per length and precision.
#include "fft/FFTReal.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <vector>

namespace {

// Runs forward, inverse and rescale over the same two buffers, so each pass starts from the
// previous pass's result. The spectrum is the first argument of both transforms.
template <typename T>
void BM_FFTRealRoundTrip(benchmark::State& state)
{
    const long n = state.range(0);
    FFTReal<T> fft(n);
    std::vector<T> x(n), f(n);
    // A repeatable ramp modulo 101 that stays in [0, 1): the first values are 0, 41/101, 82/101
    // and 22/101.
    for (long i = 0; i < n; ++i)
        x[i] = T((i * 7919) % 101) / T(101);
    T* xa = static_cast<T*>(fftw_malloc(n * sizeof(T)));
    T* fa = static_cast<T*>(fftw_malloc(n * sizeof(T)));
    std::copy(x.begin(), x.end(), xa);
    for (auto _ : state) {
        fft.do_fft(fa, xa);
        fft.do_ifft(fa, xa);
        fft.rescale(xa);
        benchmark::DoNotOptimize(xa[0]);
    }
    fftw_free(xa);
    fftw_free(fa);
}

void BM_FftwRoundTripFloat(benchmark::State& state)
{
    const int n = int(state.range(0));
    float* x = fftwf_alloc_real(n);
    // A real input of n samples has n / 2 + 1 distinct bins, so 128 samples need 65.
    fftwf_complex* c = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, x, c, FFTW_ESTIMATE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, c, x, FFTW_ESTIMATE);
    // Filled after planning, an order to keep: planner modes other than FFTW_ESTIMATE may
    // overwrite the arrays.
    for (int i = 0; i < n; ++i)
        x[i] = float((i * 7919) % 101) / 101.0f;
    const float scale = 1.0f / n;
    for (auto _ : state) {
        fftwf_execute(forward);
        fftwf_execute(inverse);
        // FFTW's inverse is unnormalised and returns n times the input. Without this scaling the
        // data, reused by every pass, would grow by 128 each time at the shortest length and soon
        // overflow a float.
        for (int i = 0; i < n; ++i)
            x[i] *= scale;
        benchmark::DoNotOptimize(x[0]);
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(x);
    fftwf_free(c);
}

void BM_FftwRoundTripDouble(benchmark::State& state)
{
    const int n = int(state.range(0));
    double* x = fftw_alloc_real(n);
    fftw_complex* c = fftw_alloc_complex(n / 2 + 1);
    fftw_plan forward = fftw_plan_dft_r2c_1d(n, x, c, FFTW_ESTIMATE);
    fftw_plan inverse = fftw_plan_dft_c2r_1d(n, c, x, FFTW_ESTIMATE);
    for (int i = 0; i < n; ++i)
        x[i] = double((i * 7919) % 101) / 101.0;
    const double scale = 1.0 / n;
    for (auto _ : state) {
        fftw_execute(forward);
        fftw_execute(inverse);
        for (int i = 0; i < n; ++i)
            x[i] *= scale;
        benchmark::DoNotOptimize(x[0]);
    }
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    fftw_free(x);
    fftw_free(c);
}

} // namespace

// Lengths double from 128. The FFTReal runs go one step further than the bare FFTW runs, so 32768
// has no counterpart.
BENCHMARK(BM_FFTRealRoundTrip<float>)->RangeMultiplier(2)->Range(128, 32768);
BENCHMARK(BM_FftwRoundTripFloat)->RangeMultiplier(2)->Range(128, 16384);
BENCHMARK(BM_FFTRealRoundTrip<double>)->RangeMultiplier(2)->Range(128, 32768);
BENCHMARK(BM_FftwRoundTripDouble)->RangeMultiplier(2)->Range(128, 16384);
