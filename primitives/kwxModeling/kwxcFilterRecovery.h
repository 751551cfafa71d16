// Recovery of a filter's run state after a non-finite value reached it (an overflowing record, a NaN input).
// Called by the circuit blocks' prepare steps on their set-up thread, never per sample.
#pragma once

#include "kwxModeling/kwxcGenfilter.h"

#include <cmath>

// Clears the history of each channel that holds a value that is not finite; a finite history stays, so a
// redesign over running audio remains seamless.
template <typename T, int N>
void kwxClearNonFiniteHistory(kwxcGenfilter<T, N>& filter)
{
    for (int c = 0; c < 2; ++c) {
        if (std::isfinite(filter.m_x1[c]) && std::isfinite(filter.m_x2[c]) && std::isfinite(filter.m_y1[c])
            && std::isfinite(filter.m_y2[c]))
            continue;
        filter.m_x1[c] = 0;
        filter.m_x2[c] = 0;
        filter.m_y1[c] = 0;
        filter.m_y2[c] = 0;
    }
}
