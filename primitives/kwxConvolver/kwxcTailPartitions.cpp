// The tail partitions of a convolver channel: building, the spread schedule of one partition step, playing out.
#include "kwxcTailPartitions.h"

#include <algorithm>
#include <cstring>
#include <new>

template <typename T, int N, int size, int tailSize>
bool kwxcTailPartitions<T, N, size, tailSize>::build(const T* taps, int frames, T scale, int maxPartitions)
{
    release();
    try {
        if (!m_pFft)
            m_pFft = std::make_unique<FFTReal<T>>(tailSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    bool ok = m_window.grow(tailSize) && m_scratch.grow(tailSize) && m_sum.grow(tailSize)
              && m_gather.grow(kTailBlock) && m_result.grow(tailSize) && m_ring.grow(tailSize);
    if (ok) {
        m_window.clear();
        for (int k = 0; k < kTailBlock; ++k)
            m_window[k] = T(1);
        ok = m_spectra.build(taps, frames, scale, m_window.data(), *m_pFft, m_scratch.data(), maxPartitions);
    }
    if (!ok) {
        release();
        return false;
    }
    clearHistory();
    return true;
}

template <typename T, int N, int size, int tailSize>
void kwxcTailPartitions<T, N, size, tailSize>::release()
{
    m_spectra.release();
    m_window.release();
    m_scratch.release();
    m_sum.release();
    m_gather.release();
    m_result.release();
    m_ring.release();
    m_iRingPos = 0;
    m_iStep = 0;
}

template <typename T, int N, int size, int tailSize>
void kwxcTailPartitions<T, N, size, tailSize>::clearHistory()
{
    m_spectra.clearHistory();
    m_sum.clear();
    m_gather.clear();
    m_ring.clear();
    m_iRingPos = 0;
    m_iStep = m_iFirstStep;
}

// Step s of S: the block joins the partition being gathered, and the S-th part s of the partition products
// joins the sum. At the last step the sum becomes the partition step's result, which starts on this very block,
// and the gathered partition enters the delay line for the next 16 steps.
template <typename T, int N, int size, int tailSize>
void kwxcTailPartitions<T, N, size, tailSize>::step(const T* block, T* out)
{
    if (!isBuilt())
        return;
    std::memcpy(m_gather.data() + std::size_t(m_iStep) * kBlock, block, sizeof(T) * kBlock);
    accumulateSlice();
    if (m_iStep == kSteps - 1)
        finishPartitionResult();
    T* due = m_ring.data() + m_iRingPos;
    if (out != nullptr)
        for (int k = 0; k < kBlock; ++k)
            out[k] += due[k];
    std::memset(due, 0, sizeof(T) * kBlock);
    m_iRingPos = (m_iRingPos + kBlock) % tailSize;
    m_iStep = (m_iStep + 1) % kSteps;
}

template <typename T, int N, int size, int tailSize>
void kwxcTailPartitions<T, N, size, tailSize>::accumulateSlice()
{
    // Whole pairs of partitions per step: a pair reads and writes the sum once (see accumulateRange).
    const int count = m_spectra.partitionCount();
    const int pairs = (count + 1) / 2;
    m_spectra.accumulateRange(m_sum.data(), 2 * (m_iStep * pairs / kSteps), 2 * ((m_iStep + 1) * pairs / kSteps));
}

// The ring holds what earlier steps left to play from m_iRingPos on; the new result (2 M samples) is added
// from there, wrapping at the ring's end.
template <typename T, int N, int size, int tailSize>
void kwxcTailPartitions<T, N, size, tailSize>::finishPartitionResult()
{
    m_pFft->do_ifft(m_sum.data(), m_result.data());
    m_sum.clear();
    const T* result = m_result.data();
    T* ring = m_ring.data();
    const int first = tailSize - m_iRingPos;
    for (int k = 0; k < first; ++k)
        ring[m_iRingPos + k] += result[k];
    for (int k = first; k < tailSize; ++k)
        ring[k - first] += result[k];
    m_spectra.pushInputBlock(m_gather.data(), *m_pFft, m_scratch.data());
}

// The middle tails (S = 16) and the far ones (S = 64) of the convolver sizes 128 .. 1024.
template class kwxcTailPartitions<float, 0, 128, 2048>;
template class kwxcTailPartitions<double, 1, 128, 2048>;
template class kwxcTailPartitions<float, 0, 256, 4096>;
template class kwxcTailPartitions<double, 1, 256, 4096>;
template class kwxcTailPartitions<float, 0, 512, 8192>;
template class kwxcTailPartitions<double, 1, 512, 8192>;
template class kwxcTailPartitions<float, 0, 1024, 16384>;
template class kwxcTailPartitions<double, 1, 1024, 16384>;
template class kwxcTailPartitions<float, 0, 128, 8192>;
template class kwxcTailPartitions<double, 1, 128, 8192>;
template class kwxcTailPartitions<float, 0, 256, 16384>;
template class kwxcTailPartitions<double, 1, 256, 16384>;
template class kwxcTailPartitions<float, 0, 512, 32768>;
template class kwxcTailPartitions<double, 1, 512, 32768>;
template class kwxcTailPartitions<float, 0, 1024, 65536>;
template class kwxcTailPartitions<double, 1, 1024, 65536>;
