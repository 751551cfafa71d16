// A circular delay of a whole number of samples. Owned by the reverb (pre-delay per channel) and the delay
// module (taps): built or resized under the engine lock, stepped per sample or per block on the audio thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

template <typename T, int N>
class kwxcDelayline {
public:
    kwxcDelayline() = default; // length 0: passes samples through
    explicit kwxcDelayline(std::int32_t length);
    virtual ~kwxcDelayline() = default;
    kwxcDelayline(const kwxcDelayline&) = delete;
    kwxcDelayline& operator=(const kwxcDelayline&) = delete;

    // Frees the buffer and sets the line up as the constructor does: a delay of |length| samples in a zeroed
    // buffer of at least 4 samples. When memory is short the line becomes a pass-through and answers false.
    bool resize(std::int32_t length);
    // Takes a zeroed buffer for delays up to |capacity| samples, as resize(capacity) does, for restart to use.
    bool reserve(std::int32_t capacity) { return resize(capacity); }
    // What resize does for the line's content and indices (a delay of |length| samples, the line restarting
    // empty, 0 passing through), without allocating while |length| fits the buffer; a longer one is resized.
    bool restart(std::int32_t length);
    // Delay d limited to [1, length]; the read position trails the write position by d. The buffer is kept.
    void setDelay(std::int32_t delay);
    // Stored samples that are not finite become 0 (a NaN in the line would come back at every pass); for prepare
    // steps, never per sample.
    void clearNonFinite();

    T process(T x)
    {
        if (m_iLength <= 0)
            return x;
        const T y = m_pBuffer[m_iReadIndex];
        m_pBuffer[m_iWriteIndex] = x;
        m_iReadIndex = m_iReadIndex + 1 == m_iLength ? 0 : m_iReadIndex + 1;
        m_iWriteIndex = m_iWriteIndex + 1 == m_iLength ? 0 : m_iWriteIndex + 1;
        return y;
    }
    T processSample(T x) { return process(x); } // the same step
    // n samples, x[i] in and y[i] out (y must not overlap x): bit for bit n calls of process, as read and write
    // runs of at most the delay.
    void processBlock(const T* x, T* y, int n);

    // The delay in samples the line gives now: 1 to the length, 0 for a pass-through line.
    std::int32_t delay() const
    {
        if (m_iLength <= 0)
            return 0;
        const std::int32_t d = m_iWriteIndex - m_iReadIndex;
        return d <= 0 ? d + m_iLength : d;
    }
    // A run of n process steps split in its reads and its writes, for an owner that computes the inputs of the
    // run from its outputs: n at most delay(), so no sample read is one the same run writes. A pass-through line
    // cannot be split (its outputs are its inputs): its owner steps it with process.
    void readRun(T* y, int n)
    {
        const std::int32_t first = std::min<std::int32_t>(n, m_iLength - m_iReadIndex);
        std::copy_n(m_pBuffer.get() + m_iReadIndex, first, y);
        std::copy_n(m_pBuffer.get(), n - first, y + first);
        m_iReadIndex = m_iReadIndex + n >= m_iLength ? m_iReadIndex + n - m_iLength : m_iReadIndex + n;
    }
    void writeRun(const T* x, int n)
    {
        const std::int32_t first = std::min<std::int32_t>(n, m_iLength - m_iWriteIndex);
        std::copy_n(x, first, m_pBuffer.get() + m_iWriteIndex);
        std::copy_n(x + first, n - first, m_pBuffer.get());
        m_iWriteIndex = m_iWriteIndex + n >= m_iLength ? m_iWriteIndex + n - m_iLength : m_iWriteIndex + n;
    }

    std::int32_t m_iLength = 0;     // delay in samples; 0 passes through
    std::int32_t m_iReadIndex = 0;  // in [0, m_iLength)
    std::int32_t m_iWriteIndex = 0; // in [0, m_iLength)
    std::unique_ptr<T[]> m_pBuffer;
    std::int32_t m_iCapacity = 0;   // samples in m_pBuffer
};
