// Guards of a module's processing against what upstream or a damaged preset hands it: non-finite input samples
// taken as 0, and a stored number held to its control's range. Free functions without state; the sample guard
// runs on the audio thread at the head of a module's block, the bound where a stored value is turned into a
// derived value (set-up or audio thread).
#pragma once

#include "kwxCrackers.h"

#include <algorithm>
#include <cmath>

// Each NaN or infinite sample of p[0, iFrames) becomes 0; finite samples pass bit for bit. One NaN from upstream
// would otherwise stay in every filter, line and feedback loop behind it. (x - x is 0 exactly when x is finite;
// the form vectorises, one compare per sample.)
template <typename T>
inline void kwxZeroNonFinite(T* p, int iFrames)
{
    for (int i = 0; i < iFrames; ++i) {
        const T x = p[i];
        p[i] = (x - x == T(0)) ? x : T(0);
    }
}

// The same over the first one or two channel buffers of a block (objects with data()); null buffers are skipped.
template <class Buffer>
inline void kwxZeroNonFiniteChannels(Buffer* pBuffers, int iFrames, int iChannels)
{
    if (pBuffers == nullptr || iFrames < 1)
        return;
    const int iUsed = std::min(iChannels, 2);
    for (int c = 0; c < iUsed; ++c)
        if (auto* p = pBuffers[c].data())
            kwxZeroNonFinite(p, iFrames);
}

// A stored number sanitised as everywhere (NaN and infinities read 0.5, denormals 0), then held to [lo, hi]. The
// raw stored value is kept by the caller; only the derived value sees the bound.
inline float kwxBoundStored(float value, float lo, float hi)
{
    return std::clamp(sanitizeNumber(value), lo, hi);
}

// Non-finite values of a run state (a filter, line or oscillator memory) become 0; for prepare steps.
template <typename T>
inline void kwxClearNonFinite(T* p, int iCount)
{
    for (int i = 0; i < iCount; ++i)
        if (!std::isfinite(p[i]))
            p[i] = T(0);
}
