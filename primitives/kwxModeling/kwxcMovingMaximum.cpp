// Running maximum of a signal over a sliding window of samples.
#include "kwxcMovingMaximum.h"

#include <new>

template <typename T, int N>
bool kwxcMovingMaximum<T, N>::prepare(std::int32_t length)
{
    m_pWindow.reset();
    m_iLength = 0;
    m_iPosition = -1;
    m_fMaximum = 0;
    m_iMaximumIndex = -1;
    if (length <= 0)
        return length == 0;
    m_pWindow.reset(new (std::nothrow) T[static_cast<std::size_t>(length)]());
    if (!m_pWindow)
        return false;
    m_iLength = length;
    m_iPosition = 0;
    return true;
}

template <typename T, int N>
T kwxcMovingMaximum<T, N>::push(T x)
{
    if (m_iLength <= 0)
        return x;
    const std::int32_t at = m_iPosition;
    m_pWindow[at] = x;
    m_iPosition = at + 1 == m_iLength ? 0 : at + 1;
    if (x >= m_fMaximum) {
        m_fMaximum = x;
        m_iMaximumIndex = at;
    } else if (at == m_iMaximumIndex || m_iMaximumIndex < 0) {
        // The maximum was just overwritten, or was only the window's initial zeros: find it.
        m_iMaximumIndex = 0;
        m_fMaximum = m_pWindow[0];
        for (std::int32_t i = 1; i < m_iLength; ++i)
            if (m_pWindow[i] > m_fMaximum) {
                m_fMaximum = m_pWindow[i];
                m_iMaximumIndex = i;
            }
    }
    return m_fMaximum;
}

template class kwxcMovingMaximum<float, 0>;
template class kwxcMovingMaximum<double, 1>;
