// One processing path's buffers in the engine: block length or capacity, two channels, channels carried.
// The engine's block processing uses its main set and the parallel sets A and B on the audio thread.
#pragma once

#include "kwxcAlignedBuffer.h"

#include <cstdint>

template <class T>
struct kwxcBufferSet {
    std::int32_t iFrames = 0; // main set: the current block; split sets: their capacity, which only grows
    kwxcAlignedBuffer<T> channel[2];
    std::int32_t iChannels = 0;

    // Split sets: when frames exceeds the capacity both channels are allocated afresh (zeroed, old content
    // dropped). False when the memory cannot be had; the set then keeps its old capacity.
    bool growTo(std::int32_t frames);
    // channel 0 := (channel 0 + channel 1) / 2, one channel carried.
    void foldToMono(std::int32_t frames);
    // channel 1 := channel 0, two channels carried.
    void widenToStereo(std::int32_t frames);
};
