// Running maximum of a signal over a sliding window of samples. Owned by dynamics code: prepared (allocates)
// under the engine lock, stepped with push on the audio thread.
#pragma once

#include <cstdint>
#include <memory>

template <typename T, int N>
class kwxcMovingMaximum {
public:
    kwxcMovingMaximum() = default;
    virtual ~kwxcMovingMaximum() = default;
    kwxcMovingMaximum(const kwxcMovingMaximum&) = delete;
    kwxcMovingMaximum& operator=(const kwxcMovingMaximum&) = delete;

    // A window of `length` zeroed samples (none for 0 or less, or when memory is short: answers false).
    bool prepare(std::int32_t length);
    // Puts x in place of the oldest sample and answers the maximum over the window. Without a window it
    // answers x. Re-scans the window only when the maximum leaves it.
    T push(T x);

    std::unique_ptr<T[]> m_pWindow;    // the last m_iLength samples
    std::int32_t m_iLength = 0;
    std::int32_t m_iPosition = -1;     // next write position; -1 while no window exists
    T m_fMaximum = 0;
    std::int32_t m_iMaximumIndex = -1; // where the maximum sits; -1 when there is none
};
