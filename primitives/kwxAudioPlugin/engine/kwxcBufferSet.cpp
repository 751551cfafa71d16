/*
 * Grows two-channel sample buffers and folds or widens their contents in place. The conversions do
 * not check capacity, so both channels must already hold the given frames.
 */
#include "kwxcBufferSet.h"

#include <cstring>

template <class T>
bool kwxcBufferSet<T>::growTo(std::int32_t frames)
{
    if (frames <= iFrames)
        return true;
    for (kwxcAlignedBuffer<T>& c : channel) {
        c.release();
        if (!c.grow(frames)) {
            // One channel's failure releases both, so their lengths stay equal; with the capacity
            // at 0 the next positive request tries again.
            channel[0].release();
            channel[1].release();
            iFrames = 0;
            return false;
        }
    }
    iFrames = frames;
    return true;
}

template <class T>
void kwxcBufferSet<T>::foldToMono(std::int32_t frames)
{
    T* a = channel[0].data();
    const T* b = channel[1].data();
    for (std::int32_t i = 0; i < frames; ++i)
        a[i] = (a[i] + b[i]) * T(0.5);
    iChannels = 1;
}

template <class T>
void kwxcBufferSet<T>::widenToStereo(std::int32_t frames)
{
    if (frames > 0)
        std::memcpy(channel[1].data(), channel[0].data(), static_cast<std::size_t>(frames) * sizeof(T));
    iChannels = 2;
}

template struct kwxcBufferSet<float>;
template struct kwxcBufferSet<double>;
