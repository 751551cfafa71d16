// Stand-in for FFTReal over FFTW r2c/c2r plans: scatter/gather between FFTW's bins and the packed layout.
#include "fft/FFTReal.h"

#include <fftw3.h>

#include <cassert>
#include <cstdint>
#include <mutex>
#include <new>

namespace {

// FFTW's planner is not thread-safe, and two plug-in instances run under two different engine locks:
// every plan of the process is made under this one mutex and kept until the process ends.
std::mutex& planMutex()
{
    static std::mutex mutex;
    return mutex;
}

constexpr int kMaxLog2 = 20;
// Planning by measurement costs 45..600 ms per size and direction (measured here) for at most 30 % faster
// transforms; the convolver's time goes to its multiply-accumulate, so estimated plans serve.
constexpr unsigned kPlanFlags = FFTW_ESTIMATE;

template <typename T>
struct FftwApi;

template <>
struct FftwApi<float> {
    using Plan = fftwf_plan;
    using Complex = fftwf_complex;
    static void* allocReal(size_t n) { return fftwf_alloc_real(n); }
    static void* allocComplex(size_t n) { return fftwf_alloc_complex(n); }
    static void release(void* p) { fftwf_free(p); }
    static Plan planForward(int n, float* in, Complex* out) { return fftwf_plan_dft_r2c_1d(n, in, out, kPlanFlags); }
    static Plan planInverse(int n, Complex* in, float* out) { return fftwf_plan_dft_c2r_1d(n, in, out, kPlanFlags); }
    static void forward(Plan p, float* in, Complex* out) { fftwf_execute_dft_r2c(p, in, out); }
    static void inverse(Plan p, Complex* in, float* out) { fftwf_execute_dft_c2r(p, in, out); }
    static void destroy(Plan p) { fftwf_destroy_plan(p); }
    static int alignmentOf(const float* p) { return fftwf_alignment_of(const_cast<float*>(p)); }
};

template <>
struct FftwApi<double> {
    using Plan = fftw_plan;
    using Complex = fftw_complex;
    static void* allocReal(size_t n) { return fftw_alloc_real(n); }
    static void* allocComplex(size_t n) { return fftw_alloc_complex(n); }
    static void release(void* p) { fftw_free(p); }
    static Plan planForward(int n, double* in, Complex* out) { return fftw_plan_dft_r2c_1d(n, in, out, kPlanFlags); }
    static Plan planInverse(int n, Complex* in, double* out) { return fftw_plan_dft_c2r_1d(n, in, out, kPlanFlags); }
    static void forward(Plan p, double* in, Complex* out) { fftw_execute_dft_r2c(p, in, out); }
    static void inverse(Plan p, Complex* in, double* out) { fftw_execute_dft_c2r(p, in, out); }
    static void destroy(Plan p) { fftw_destroy_plan(p); }
    static int alignmentOf(const double* p) { return fftw_alignment_of(const_cast<double*>(p)); }
};

template <typename T>
struct PlanPair {
    typename FftwApi<T>::Plan forward = nullptr;
    typename FftwApi<T>::Plan inverse = nullptr;
};

int log2Of(long length)
{
    int log2 = 0;
    while ((1L << log2) < length)
        ++log2;
    return log2;
}

// The plans of one precision and length, made on first request. Plans are made on FFTW-allocated arrays,
// so their alignment class is 0; callers' arrays of another class go through the object's work array.
template <typename T>
PlanPair<T> sharedPlans(long length)
{
    using Api = FftwApi<T>;
    static PlanPair<T> cache[kMaxLog2 + 1];
    std::lock_guard<std::mutex> lock(planMutex());
    PlanPair<T>& pair = cache[log2Of(length)];
    if (pair.forward == nullptr) {
        T* real = static_cast<T*>(Api::allocReal(length));
        auto* bins = static_cast<typename Api::Complex*>(Api::allocComplex(length / 2 + 1));
        if (real == nullptr || bins == nullptr) {
            Api::release(real);
            Api::release(bins);
            throw std::bad_alloc();
        }
        const auto forward = Api::planForward(int(length), real, bins);
        const auto inverse = Api::planInverse(int(length), bins, real);
        Api::release(real);
        Api::release(bins);
        // Only a complete pair enters the cache: half a pair would hand later objects a null plan.
        if (forward == nullptr || inverse == nullptr) {
            if (forward != nullptr)
                Api::destroy(forward);
            if (inverse != nullptr)
                Api::destroy(inverse);
            throw std::bad_alloc();
        }
        pair.forward = forward;
        pair.inverse = inverse;
    }
    return pair;
}

} // namespace

template <typename T>
FFTReal<T>::FFTReal(long length)
    : m_lLength(length), m_pForwardPlan(nullptr), m_pInversePlan(nullptr), m_pBins(nullptr), m_pRealWork(nullptr)
{
    using Api = FftwApi<T>;
    assert(length >= 4 && length <= (1L << kMaxLog2) && (length & (length - 1)) == 0);
    const PlanPair<T> plans = sharedPlans<T>(length);
    m_pForwardPlan = plans.forward;
    m_pInversePlan = plans.inverse;
    m_pBins = static_cast<std::complex<T>*>(Api::allocComplex(length / 2 + 1));
    m_pRealWork = static_cast<T*>(Api::allocReal(length));
    if (m_pBins == nullptr || m_pRealWork == nullptr) {
        Api::release(m_pBins);
        Api::release(m_pRealWork);
        throw std::bad_alloc();
    }
}

template <typename T>
FFTReal<T>::~FFTReal()
{
    FftwApi<T>::release(m_pBins);
    FftwApi<T>::release(m_pRealWork);
}

template <typename T>
void FFTReal<T>::do_fft(T* f, const T* x)
{
    TransformForward(x);
    ScatterPacked(f);
}

template <typename T>
void FFTReal<T>::do_ifft(const T* f, T* x)
{
    GatherPacked(f);
    TransformInverse(x);
}

template <typename T>
void FFTReal<T>::rescale(T* x) const
{
    const T scale = T(1) / T(m_lLength);
    for (long i = 0; i < m_lLength; ++i)
        x[i] *= scale;
}

template <typename T>
void FFTReal<T>::TransformForward(const T* x)
{
    using Api = FftwApi<T>;
    auto plan = static_cast<typename Api::Plan>(m_pForwardPlan);
    auto* bins = reinterpret_cast<typename Api::Complex*>(m_pBins);
    // The new-array execute needs the plan's alignment class; r2c out of place leaves its input intact.
    if (Api::alignmentOf(x) == 0) {
        Api::forward(plan, const_cast<T*>(x), bins);
        return;
    }
    for (long i = 0; i < m_lLength; ++i)
        m_pRealWork[i] = x[i];
    Api::forward(plan, m_pRealWork, bins);
}

template <typename T>
void FFTReal<T>::ScatterPacked(T* f) const
{
    const long half = m_lLength / 2;
    f[0] = m_pBins[0].real();
    f[half] = m_pBins[half].real();
    for (long k = 1; k < half; ++k) {
        f[k] = m_pBins[k].real();
        f[half + k] = -m_pBins[k].imag();
    }
}

template <typename T>
void FFTReal<T>::GatherPacked(const T* f)
{
    const long half = m_lLength / 2;
    m_pBins[0] = std::complex<T>(f[0], T(0));
    m_pBins[half] = std::complex<T>(f[half], T(0));
    for (long k = 1; k < half; ++k)
        m_pBins[k] = std::complex<T>(f[k], -f[half + k]);
}

template <typename T>
void FFTReal<T>::TransformInverse(T* x)
{
    using Api = FftwApi<T>;
    auto plan = static_cast<typename Api::Plan>(m_pInversePlan);
    auto* bins = reinterpret_cast<typename Api::Complex*>(m_pBins);
    // c2r overwrites its input: the bins are our own workspace, gathered anew for every call.
    if (Api::alignmentOf(x) == 0) {
        Api::inverse(plan, bins, x);
        return;
    }
    Api::inverse(plan, bins, m_pRealWork);
    for (long i = 0; i < m_lLength; ++i)
        x[i] = m_pRealWork[i];
}

template class FFTReal<float>;
template class FFTReal<double>;
