// One channel of samples in a 32-byte aligned block with 32 samples of slack, grown on demand, never shrunk.
// Modules, the module core and the engine use it on the thread that owns it; growing allocates, nothing else does.
#pragma once

#include <cstdint>

template <class T>
class kwxcAlignedBuffer {
public:
    // Alignment of the data pointer in bytes, and the slack in samples behind the last valid sample, so that
    // vector code may read and write whole vectors at the end of a block.
    static constexpr std::uintptr_t kAlignment = 32;
    static constexpr std::int32_t kSlackSamples = 32;

    kwxcAlignedBuffer() = default; // empty and owned
    // An owned buffer of iCount zeroed samples; empty (size 0) when iCount is below 1 or the memory cannot be had.
    explicit kwxcAlignedBuffer(std::int32_t iCount) { grow(iCount); }
    ~kwxcAlignedBuffer() { release(); }
    kwxcAlignedBuffer(const kwxcAlignedBuffer&) = delete;
    kwxcAlignedBuffer& operator=(const kwxcAlignedBuffer&) = delete;

    // Grows an owned buffer to hold iFrames samples: the old samples are kept, the new ones are zero.
    // A buffer that is large enough, or not owned, is left alone. Answers false (buffer unchanged) when the
    // memory cannot be had; never throws.
    bool grow(std::int32_t iFrames);
    // Drops the old block (when owned) and allocates iCount zeroed samples; false (buffer empty) when the
    // memory cannot be had. The analysis dialogs size their buffers once per measurement with it.
    bool allocate(std::int32_t iCount);
    // Frees the block when owned and returns to the empty, owned state.
    void release();
    // Points the record at memory it does not own (iSize valid samples); the record never grows it.
    void attach(T* pData, std::int32_t iSize);
    // Sets every sample of the capacity to zero.
    void clear();
    // Zeroes iCount samples from iFirst (-1: to the end); the range is clipped to the buffer.
    void clear(std::int32_t iFirst, std::int32_t iCount);

    T* data() { return m_pData; }
    const T* data() const { return m_pData; }
    T& operator[](std::int32_t i) { return m_pData[i]; }
    const T& operator[](std::int32_t i) const { return m_pData[i]; }
    std::int32_t size() const { return m_iSize; }
    bool isOwned() const { return m_bOwned; }
    bool isEmpty() const { return m_pData == nullptr; }

private:
    unsigned char* m_pRaw = nullptr; // the block as allocated, or null
    T* m_pData = nullptr;            // first sample: m_pRaw rounded up to a multiple of kAlignment
    std::int32_t m_iSize = 0;        // capacity in samples
    bool m_bOwned = true;            // the record frees m_pRaw
};

// The aligned buffer of 64-bit samples (the probe logger's and the Bode presenter's).
using kwxAlignedBuffer = kwxcAlignedBuffer<double>;
