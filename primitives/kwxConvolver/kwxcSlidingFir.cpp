// A short FIR played directly over a straight, sliding window of its input.
#include "kwxcSlidingFir.h"

#include "kwxCrackers.h"

#include <algorithm>
#include <cstring>

// The kernel's helpers pass vectors by value only inside it, always inlined; no call crosses the ABI with them.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

// Pairs of vectors of 32 bytes: the padded taps are a whole number of them.
template <typename T>
constexpr int kPairLanes = 2 * 32 / int(sizeof(T));

// Sums of outputs first .. first + count - 1 of the window: output p is the dot product of the Lp padded taps with
// window[p - Lp + 1 .. p]. Tap i's product goes into lane i mod (2 x LANES) of the output's accumulators, the
// chunks in rising order, and the lanes are summed in one fixed tree: the bits of a sum do not depend on which
// outputs are formed together. Four outputs at a time share each load of the taps. The "avx2" target is left out
// on purpose: the resolver ranks it above "fma" and it has no multiply-add, so every processor with both would
// miss it. Multiply and add are contracted here only.
#define KWX_SLIDING_SUMS(T, LANES, NAME)                                                                         \
    __attribute__((target_clones("fma", "default"), optimize("fp-contract=fast"))) void NAME(                  \
        const T* __restrict taps, int Lp, const T* __restrict window, int first, int count, T* __restrict sums) \
    {                                                                                                          \
        typedef T Vector __attribute__((vector_size(LANES * sizeof(T))));                                      \
        constexpr int C = 2 * LANES;                                                                           \
        auto reduce = [](const Vector& a, const Vector& b) __attribute__((always_inline)) {                    \
            const Vector v = a + b;                                                                            \
            T s[LANES];                                                                                        \
            for (int i = 0; i < LANES; ++i)                                                                    \
                s[i] = v[i];                                                                                   \
            for (int w = LANES / 2; w >= 1; w /= 2)                                                            \
                for (int i = 0; i < w; ++i)                                                                    \
                    s[i] = s[i] + s[i + w];                                                                    \
            return s[0];                                                                                       \
        };                                                                                                     \
        /* Loads into a vector the caller holds: no helper takes or returns a vector by value, so none      */ \
        /* needs the clone's instruction set at its boundary.                                               */ \
        auto load = [](Vector& v, const T* from) __attribute__((always_inline)) {                              \
            __builtin_memcpy(&v, from, sizeof v);                                                              \
        };                                                                                                     \
        int p = first;                                                                                         \
        const int end = first + count;                                                                         \
        for (; p + 4 <= end; p += 4) {                                                                         \
            const T* w = window + (p - Lp + 1);                                                                \
            Vector acc[4][2] = {};                                                                             \
            for (int j = 0; j < Lp; j += C) {                                                                  \
                Vector t0, t1;                                                                                 \
                load(t0, taps + j);                                                                            \
                load(t1, taps + j + LANES);                                                                    \
                for (int m = 0; m < 4; ++m) {                                                                  \
                    Vector w0, w1;                                                                             \
                    load(w0, w + m + j);                                                                       \
                    load(w1, w + m + j + LANES);                                                               \
                    acc[m][0] += t0 * w0;                                                                      \
                    acc[m][1] += t1 * w1;                                                                      \
                }                                                                                              \
            }                                                                                                  \
            for (int m = 0; m < 4; ++m)                                                                        \
                sums[p - first + m] = reduce(acc[m][0], acc[m][1]);                                            \
        }                                                                                                      \
        for (; p < end; ++p) {                                                                                 \
            const T* w = window + (p - Lp + 1);                                                                \
            Vector acc0 = {}, acc1 = {};                                                                       \
            for (int j = 0; j < Lp; j += C) {                                                                  \
                Vector t0, t1, w0, w1;                                                                         \
                load(t0, taps + j);                                                                            \
                load(t1, taps + j + LANES);                                                                    \
                load(w0, w + j);                                                                               \
                load(w1, w + j + LANES);                                                                       \
                acc0 += t0 * w0;                                                                               \
                acc1 += t1 * w1;                                                                               \
            }                                                                                                  \
            sums[p - first] = reduce(acc0, acc1);                                                              \
        }                                                                                                      \
    }

KWX_SLIDING_SUMS(float, 8, slidingSums)
KWX_SLIDING_SUMS(double, 4, slidingSums)
#undef KWX_SLIDING_SUMS

} // namespace

template <typename T, int N>
bool kwxcSlidingFir<T, N>::prepare(const T* reversed, int length)
{
    release();
    if (reversed == nullptr || length <= 0)
        return false;
    constexpr int C = kPairLanes<T>;
    const int padded = (length + C - 1) / C * C;
    if (!m_taps.grow(padded) || !m_window.grow(padded - 1 + kSpan)) {
        release();
        return false;
    }
    T* taps = m_taps.data();
    std::fill(taps, taps + (padded - length), T(0));
    std::copy(reversed, reversed + length, taps + (padded - length));
    m_iPaddedLength = padded;
    reset();
    return true;
}

template <typename T, int N>
void kwxcSlidingFir<T, N>::release()
{
    m_taps.release();
    m_window.release();
    m_iPaddedLength = 0;
    m_iWrite = 0;
}

template <typename T, int N>
void kwxcSlidingFir<T, N>::reset()
{
    m_window.clear();
    m_iWrite = m_iPaddedLength > 0 ? m_iPaddedLength - 1 : 0;
}

template <typename T, int N>
void kwxcSlidingFir<T, N>::run(const T* in, T* sums, int frames)
{
    if (m_iPaddedLength == 0 || frames <= 0)
        return;
    const int capacity = m_iPaddedLength - 1 + kSpan;
    T* window = m_window.data();
    for (int done = 0; done < frames;) {
        if (m_iWrite == capacity)
            Slide();
        const int n = std::min(frames - done, capacity - m_iWrite);
        for (int i = 0; i < n; ++i)
            window[m_iWrite + i] = kwxFlushDenormal(in[done + i]);
        slidingSums(m_taps.data(), m_iPaddedLength, window, m_iWrite, n, sums + done);
        m_iWrite += n;
        done += n;
    }
}

// The newest m_iPaddedLength - 1 samples, which the next outputs still read, move to the window's start.
template <typename T, int N>
void kwxcSlidingFir<T, N>::Slide()
{
    const int history = m_iPaddedLength - 1;
    T* window = m_window.data();
    std::memmove(window, window + (m_iWrite - history), sizeof(T) * std::size_t(history));
    m_iWrite = history;
}

template class kwxcSlidingFir<float, 0>;
template class kwxcSlidingFir<double, 1>;
