// Half-rate conversion of a block and back, with per-channel carries across blocks.
#include "kwxQuickDoubleHalf.h"

// Each channel's stream starts with one zero sample waiting, so that in the steady state with even blocks half
// output k is formed from inputs 2k - 1 and 2k.
template <typename T, int N>
kwxQuickDoubleHalf<T, N>::kwxQuickDoubleHalf()
    : m_upFilter(4, false), m_downFilter(4, false), m_halfCarry{0, 0}, m_doubleCarry{0, 0},
      m_halfPending{true, true}, m_doublePending{false, false}
{
    m_lowPass.setupLP(T(44100), T(22050), T(0.7f));
}

template <typename T, int N>
int kwxQuickDoubleHalf<T, N>::half(T* data, int frames, int channel)
{
    if (frames <= 0)
        return 0;
    return m_downFilter.decimate(data, frames, channel, m_halfCarry[channel], m_halfPending[channel]);
}

template <typename T, int N>
bool kwxQuickDoubleHalf<T, N>::doubleRate(T* data, int halfFrames, int frames, int channel)
{
    const int stream = 2 * halfFrames + (m_doublePending[channel] ? 1 : 0);
    if (halfFrames < 0 || (frames != stream && frames != stream - 1))
        return false;
    if (frames == 0)
        return true;
    for (int i = 0; i < halfFrames; ++i)
        data[i] = m_lowPass.processBiquad(data[i], channel);
    bool pending = m_doublePending[channel];
    m_upFilter.interpolate(data, halfFrames, frames, channel, m_doubleCarry[channel], pending);
    m_doublePending[channel] = pending;
    return true;
}

template class kwxQuickDoubleHalf<float, 0>;
template class kwxQuickDoubleHalf<double, 1>;
