// A queue of samples: the storage holds the queued samples from index 0, oldest first, and the count says how
// many. The convolver keeps two per channel (input and output) and appends, removes and grows them itself.
#pragma once

#include "kwxcAlignedBuffer.h"

#include <cstdint>

template <typename T>
class kwxFifo {
public:
    kwxFifo() = default; // both buffers empty and owned, count 0, flags clear
    virtual ~kwxFifo();
    kwxFifo(const kwxFifo&) = delete;
    kwxFifo& operator=(const kwxFifo&) = delete;

    bool m_bChanged = false;      // set by the owner after each change of the contents; nothing reads it
    kwxcAlignedBuffer<T> m_storage; // the queued samples, oldest first, from index 0
    kwxcAlignedBuffer<T> m_spare;   // a second buffer that no owner uses
    std::int32_t m_iCount = 0;    // samples queued, at most m_storage.size()
    bool m_bSettled = false;      // cleared whenever the storage grows or is made anew; nothing reads it
};
