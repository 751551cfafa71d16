// One channel's partition spectra: building, delay-line rotation, spectral multiply-accumulate.
#include "kwxcPartitionSpectra.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// S += A x X over one packed spectrum of 2 x half values (both imaginary halves negated: the product of two
// conjugates is the conjugate of the product, so the formula holds as written). The hottest loop of the convolver.
// The loop runs over k = 0 .. half - 1 so that every vector access is aligned and none is left over; at k = 0 the
// "imaginary" slot holds the Nyquist value, so DC and Nyquist are put right afterwards from the saved values.
// Two partitions per pass save one load and store of the accumulator (about 10 % measured); the products are
// still added one after the other, in partition order.
// The Nyquist slot s[half] is also sIm[0]: it is read and written only through sIm (and the inputs' through their
// Im pointers), since two restrict pointers may not both reach a slot that is written.
// A macro rather than a template over T: clang refuses target_clones on templates, gcc takes both.
#define KWX_ACCUMULATE_PRODUCT(T)                                                                              \
    __attribute__((target_clones("fma", "default"))) void accumulateProducts(                                  \
        T* __restrict s, const T* __restrict a0, const T* __restrict x0, const T* __restrict a1,              \
        const T* __restrict x1, int half)                                                                      \
    {                                                                                                          \
        const T dc = (s[0] + a0[0] * x0[0]) + a1[0] * x1[0];                                                   \
        T* __restrict sIm = s + half;                                                                          \
        const T* __restrict a0Im = a0 + half;                                                                  \
        const T* __restrict x0Im = x0 + half;                                                                  \
        const T* __restrict a1Im = a1 + half;                                                                  \
        const T* __restrict x1Im = x1 + half;                                                                  \
        const T nyquist = (sIm[0] + a0Im[0] * x0Im[0]) + a1Im[0] * x1Im[0];                                    \
        for (int k = 0; k < half; ++k) {                                                                       \
            const T re0 = a0[k] * x0[k] - a0Im[k] * x0Im[k];                                                   \
            const T im0 = a0[k] * x0Im[k] + a0Im[k] * x0[k];                                                   \
            const T re1 = a1[k] * x1[k] - a1Im[k] * x1Im[k];                                                   \
            const T im1 = a1[k] * x1Im[k] + a1Im[k] * x1[k];                                                   \
            s[k] = (s[k] + re0) + re1;                                                                         \
            sIm[k] = (sIm[k] + im0) + im1;                                                                     \
        }                                                                                                      \
        s[0] = dc;                                                                                             \
        sIm[0] = nyquist;                                                                                      \
    }                                                                                                          \
    __attribute__((target_clones("fma", "default"))) void accumulateProduct(                                   \
        T* __restrict s, const T* __restrict a, const T* __restrict x, int half)                              \
    {                                                                                                          \
        const T dc = s[0] + a[0] * x[0];                                                                       \
        T* __restrict sIm = s + half;                                                                          \
        const T* __restrict aIm = a + half;                                                                    \
        const T* __restrict xIm = x + half;                                                                    \
        const T nyquist = sIm[0] + aIm[0] * xIm[0];                                                            \
        for (int k = 0; k < half; ++k) {                                                                       \
            const T re = a[k] * x[k] - aIm[k] * xIm[k];                                                        \
            const T im = a[k] * xIm[k] + aIm[k] * x[k];                                                        \
            s[k] += re;                                                                                        \
            sIm[k] += im;                                                                                      \
        }                                                                                                      \
        s[0] = dc;                                                                                             \
        sIm[0] = nyquist;                                                                                      \
    }
KWX_ACCUMULATE_PRODUCT(float)
KWX_ACCUMULATE_PRODUCT(double)
#undef KWX_ACCUMULATE_PRODUCT

} // namespace

template <typename T, int N, int size>
bool kwxcPartitionSpectra<T, N, size>::build(const T* impulse, int frames, T scale, const T* window,
                                             FFTReal<T>& fft, T* scratch, int maxPartitions)
{
    release();
    frames = std::max(frames, 0);
    const int partitions = maxPartitions > 0 ? std::min(frames / kBlock + 1, maxPartitions) : frames / kBlock + 1;
    // A store counts its samples in 32 bits: a longer impulse is refused, never wrapped around.
    const std::int64_t values = std::int64_t(partitions) * size;
    if (values > std::numeric_limits<std::int32_t>::max()) {
        release();
        return false;
    }
    if (!m_impulseSpectraStore.grow(std::int32_t(values)) || !m_delayLineStore.grow(std::int32_t(values))) {
        release();
        return false;
    }
    for (int w = 0; w < partitions; ++w)
        FillPartition(m_impulseSpectraStore.data() + std::size_t(w) * size, impulse, frames, w, scale, window,
                      fft, scratch);
    m_iPartitionCount = partitions;
    m_iNewestSlice = 0;
    return true;
}

template <typename T, int N, int size>
void kwxcPartitionSpectra<T, N, size>::FillPartition(T* slot, const T* impulse, int frames, int partition, T scale,
                                                     const T* window, FFTReal<T>& fft, T* scratch)
{
    const int first = partition * kBlock;
    for (int k = 0; k < size; ++k) {
        const T x = first + k < frames ? impulse[first + k] : T(0);
        scratch[k] = (x * window[k]) * scale;
    }
    fft.do_fft(slot, scratch);
}

template <typename T, int N, int size>
void kwxcPartitionSpectra<T, N, size>::release()
{
    m_impulseSpectraStore.release();
    m_delayLineStore.release();
    m_iPartitionCount = 0;
    m_iNewestSlice = 0;
}

template <typename T, int N, int size>
void kwxcPartitionSpectra<T, N, size>::clearHistory()
{
    m_delayLineStore.clear();
}

template <typename T, int N, int size>
void kwxcPartitionSpectra<T, N, size>::pushInputBlock(const T* block, FFTReal<T>& fft, T* scratch)
{
    if (m_iPartitionCount == 0)
        return;
    // The oldest slice (the back of the line) is recycled as the new front.
    m_iNewestSlice = (m_iNewestSlice + m_iPartitionCount - 1) % m_iPartitionCount;
    std::memcpy(scratch, block, sizeof(T) * kBlock);
    std::memset(scratch + kBlock, 0, sizeof(T) * kBlock);
    fft.do_fft(m_delayLineStore.data() + std::size_t(m_iNewestSlice) * size, scratch);
}

template <typename T, int N, int size>
void kwxcPartitionSpectra<T, N, size>::multiplyAccumulate(T* out, FFTReal<T>& fft, T* scratch) const
{
    std::memset(scratch, 0, sizeof(T) * size);
    const T* impulse = m_impulseSpectraStore.data();
    const T* history = m_delayLineStore.data();
    // Partition j meets entry j, which lives in slice (newest + j) mod P.
    const int count = m_iPartitionCount;
    auto entry = [&](int j) {
        const int slice = m_iNewestSlice + j;
        return history + std::size_t(slice < count ? slice : slice - count) * size;
    };
    int j = 0;
    for (; j + 1 < count; j += 2)
        accumulateProducts(scratch, impulse + std::size_t(j) * size, entry(j), impulse + std::size_t(j + 1) * size,
                           entry(j + 1), size / 2);
    if (j < count)
        accumulateProduct(scratch, impulse + std::size_t(j) * size, entry(j), size / 2);
    fft.do_ifft(scratch, out);
}

template <typename T, int N, int size>
void kwxcPartitionSpectra<T, N, size>::accumulateRange(T* sum, int first, int last) const
{
    const T* impulse = m_impulseSpectraStore.data();
    const T* history = m_delayLineStore.data();
    const int count = m_iPartitionCount;
    first = std::max(first, 0);
    last = std::min(last, count);
    auto entry = [&](int j) {
        const int slice = m_iNewestSlice + j;
        return history + std::size_t(slice < count ? slice : slice - count) * size;
    };
    int j = first;
    for (; j + 1 < last; j += 2)
        accumulateProducts(sum, impulse + std::size_t(j) * size, entry(j), impulse + std::size_t(j + 1) * size,
                           entry(j + 1), size / 2);
    if (j < last)
        accumulateProduct(sum, impulse + std::size_t(j) * size, entry(j), size / 2);
}

template <typename T, int N, int size>
T* kwxcPartitionSpectra<T, N, size>::impulseSpectrum(int partition)
{
    return m_impulseSpectraStore.data() + std::size_t(partition) * size;
}

template <typename T, int N, int size>
T* kwxcPartitionSpectra<T, N, size>::delayLineEntry(int age)
{
    if (m_iPartitionCount == 0)
        return nullptr;
    return m_delayLineStore.data() + std::size_t((m_iNewestSlice + age) % m_iPartitionCount) * size;
}

#define KWX_PARTITION_SPECTRA(size)                                                                            \
    template class kwxcPartitionSpectra<float, 0, size>;                                                      \
    template class kwxcPartitionSpectra<double, 1, size>;
KWX_PARTITION_SPECTRA(128)
KWX_PARTITION_SPECTRA(256)
KWX_PARTITION_SPECTRA(512)
KWX_PARTITION_SPECTRA(1024)
KWX_PARTITION_SPECTRA(2048)
KWX_PARTITION_SPECTRA(4096)
KWX_PARTITION_SPECTRA(8192)
KWX_PARTITION_SPECTRA(16384)
KWX_PARTITION_SPECTRA(32768)
KWX_PARTITION_SPECTRA(65536)
