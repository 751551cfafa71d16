// Counts the heap allocations a module makes while it plays a sine and its controls move between blocks: the
// module tests' real-time check. Module tests; one thread.
#pragma once

#include "kwxAllocationCounter.h"
#include "kwxDspBase/kwxcAlignedBuffer.h"

#include <cmath>
#include <cstddef>

// `blocks` blocks of 256 frames of amplitude x sin(step x n) in both buffers; before each block turn(b) moves the
// controls and answers the block's channel count.
template <class T, class Module, class Turn>
std::size_t kwxAllocationsWhilePlaying(Module& m, int blocks, double amplitude, double step, Turn turn)
{
    kwxcAlignedBuffer<T> buffers[2];
    buffers[0].grow(256);
    buffers[1].grow(256);
    kwxAllocationCounter counter;
    for (int b = 0; b < blocks; ++b) {
        for (int i = 0; i < 256; ++i)
            buffers[0][i] = buffers[1][i] = T(amplitude * std::sin(step * (b * 256 + i)));
        const int channels = turn(b);
        m.OnProcess(buffers, 256, channels);
    }
    return counter.count();
}
