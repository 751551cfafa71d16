// A circular delay of a whole number of samples.
#include "kwxcDelayline.h"

#include "kwxLog/kwxLog.h"
#include "kwxSampleGuard.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// The longest delay built: over six minutes at 44.1 kHz, far beyond any tap, yet a bounded allocation.
constexpr std::int32_t kLongestDelay = 1 << 24;

// A negative length counts as its size.
std::int32_t lineSize(std::int32_t length)
{
    return length < 0 ? (length == INT32_MIN ? INT32_MAX : -length) : length;
}

} // namespace

template <typename T, int N>
kwxcDelayline<T, N>::kwxcDelayline(std::int32_t length)
{
    resize(length);
}

template <typename T, int N>
bool kwxcDelayline<T, N>::resize(std::int32_t length)
{
    m_pBuffer.reset();
    m_iCapacity = 0;
    m_iLength = 0;
    m_iReadIndex = 0;
    m_iWriteIndex = 0;
    std::int32_t size = lineSize(length);
    if (size > kLongestDelay) {
        KWX_LOG(KWX_LOG_WARNING, "A delay line of %d samples is limited to %d samples.", size, kLongestDelay);
        size = kLongestDelay;
    }
    const std::int32_t allocated = size < 4 ? 4 : size;
    m_pBuffer.reset(new (std::nothrow) T[static_cast<std::size_t>(allocated)]());
    if (!m_pBuffer) {
        KWX_LOG(KWX_LOG_ERROR, "No memory for a delay line of %d samples: it passes the signal through.", size);
        return false;
    }
    m_iCapacity = allocated;
    m_iLength = size;
    // The read position is minus the length wrapped into [0, length): the write position itself.
    return true;
}

template <typename T, int N>
bool kwxcDelayline<T, N>::restart(std::int32_t length)
{
    const std::int32_t size = lineSize(length);
    if (!m_pBuffer || size > m_iCapacity)
        return resize(length);
    std::fill(m_pBuffer.get(), m_pBuffer.get() + size, T(0));
    m_iLength = size;
    m_iReadIndex = 0;
    m_iWriteIndex = 0;
    return true;
}

template <typename T, int N>
void kwxcDelayline<T, N>::setDelay(std::int32_t delay)
{
    if (m_iLength <= 0)
        return;
    if (delay > m_iLength)
        delay = m_iLength;
    if (delay < 1)
        delay = 1;
    m_iReadIndex = m_iWriteIndex - delay;
    if (m_iReadIndex < 0)
        m_iReadIndex += m_iLength;
}

template <typename T, int N>
void kwxcDelayline<T, N>::clearNonFinite()
{
    if (m_pBuffer)
        kwxClearNonFinite(m_pBuffer.get(), m_iCapacity);
}

template <typename T, int N>
void kwxcDelayline<T, N>::processBlock(const T* x, T* y, int n)
{
    if (m_iLength <= 0) {
        std::copy(x, x + std::max(n, 0), y);
        return;
    }
    // Runs of at most the delay: each reads only samples stored before it.
    for (int done = 0; done < n;) {
        const int m = std::min<std::int32_t>(n - done, delay());
        readRun(y + done, m);
        writeRun(x + done, m);
        done += m;
    }
}

template class kwxcDelayline<float, 0>;
template class kwxcDelayline<double, 1>;
