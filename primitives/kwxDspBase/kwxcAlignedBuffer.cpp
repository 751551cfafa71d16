// One channel of samples in a 32-byte aligned block with 32 samples of slack, grown on demand, never shrunk.
// Modules, the module core and the engine use it on the thread that owns it; growing allocates, nothing else does.
#include "kwxcAlignedBuffer.h"

#include <cstring>
#include <new>

template <class T>
bool kwxcAlignedBuffer<T>::grow(std::int32_t iFrames)
{
    if (!m_bOwned || iFrames <= m_iSize)
        return true;
    // kAlignment extra bytes pay for rounding the address up, so the whole slack stays behind the last sample.
    const std::size_t bytes = (static_cast<std::size_t>(iFrames) + kSlackSamples) * sizeof(T) + kAlignment;
    unsigned char* pRaw = new (std::nothrow) unsigned char[bytes]();
    if (pRaw == nullptr)
        return false;
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(pRaw);
    T* pData = reinterpret_cast<T*>((address + kAlignment - 1) & ~(kAlignment - 1));
    if (m_pData != nullptr && m_iSize > 0)
        std::memcpy(pData, m_pData, static_cast<std::size_t>(m_iSize) * sizeof(T));
    delete[] m_pRaw;
    m_pRaw = pRaw;
    m_pData = pData;
    m_iSize = iFrames;
    return true;
}

template <class T>
bool kwxcAlignedBuffer<T>::allocate(std::int32_t iCount)
{
    release();
    return grow(iCount);
}

template <class T>
void kwxcAlignedBuffer<T>::release()
{
    if (m_bOwned)
        delete[] m_pRaw;
    m_pRaw = nullptr;
    m_pData = nullptr;
    m_iSize = 0;
    m_bOwned = true;
}

template <class T>
void kwxcAlignedBuffer<T>::attach(T* pData, std::int32_t iSize)
{
    release();
    m_pData = pData;
    m_iSize = pData != nullptr ? iSize : 0;
    m_bOwned = false;
}

template <class T>
void kwxcAlignedBuffer<T>::clear()
{
    if (m_pData != nullptr && m_iSize > 0)
        std::memset(m_pData, 0, static_cast<std::size_t>(m_iSize) * sizeof(T));
}

template <class T>
void kwxcAlignedBuffer<T>::clear(std::int32_t iFirst, std::int32_t iCount)
{
    if (m_pData == nullptr || iFirst < 0 || iFirst >= m_iSize || iCount < -1)
        return;
    const std::int32_t iLeft = m_iSize - iFirst;
    const std::int32_t n = (iCount == -1 || iCount > iLeft) ? iLeft : iCount;
    std::memset(m_pData + iFirst, 0, static_cast<std::size_t>(n) * sizeof(T));
}

template class kwxcAlignedBuffer<float>;
template class kwxcAlignedBuffer<double>;
