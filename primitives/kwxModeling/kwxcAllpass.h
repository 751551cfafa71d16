// A delay element with circular lines of past inputs and past outputs read at one delay, run as a feedback comb
// or as an all-pass. Owned by the reverb channel (six comb and three all-pass taps); built and re-tuned under the
// engine lock, stepped per sample or per block on the audio thread.
#pragma once

#include "kwxCrackers.h"

#include <cstdint>
#include <memory>

template <typename T, int N>
class kwxcAllpass {
public:
    // Lines of trunc(nominalLength + 30) + 10 samples, delay trunc(nominalLength + 30), gain 0.5.
    explicit kwxcAllpass(T nominalLength);
    virtual ~kwxcAllpass() = default;
    kwxcAllpass(const kwxcAllpass&) = delete;
    kwxcAllpass& operator=(const kwxcAllpass&) = delete;

    // Read positions trail the write positions by D samples; 0 and the capacity both give the full capacity.
    // D is limited to [0, capacity] so that a read position always lies inside the lines.
    void setDelay(std::int32_t delay);
    void setGain(T gain);

    // y[n] = x[n-D] + g y[n-D]
    T processComb(T x)
    {
        const T y = kwxFlushDenormal(m_pInputLine[m_iInputRead] + m_fGain * m_pOutputLine[m_iOutputRead]);
        store(x, y);
        return y;
    }
    // y[n] = -g x[n] + (1 - g^2)(x[n-D] + g y[n-D])
    T processAllpass(T x)
    {
        const T y = kwxFlushDenormal(-m_fGain * x + (T(1) - m_fGainSquared) *
                                                        (m_pInputLine[m_iInputRead] + m_fGain * m_pOutputLine[m_iOutputRead]));
        store(x, y);
        return y;
    }

    // The same steps over n samples, x[i] in and y[i] out (y must not overlap x): bit for bit n calls of
    // processComb / processAllpass. The block is cut where a line wraps and where a read would reach a sample
    // the same stretch writes (a delay shorter than the block), so each stretch is one loop without a
    // dependency between its samples.
    void processCombBlock(const T* x, T* y, int n);
    void processAllpassBlock(const T* x, T* y, int n);

    std::int32_t capacity() const { return m_iCapacity; }

    std::unique_ptr<T[]> m_pInputLine; // past inputs, m_iCapacity samples
    std::int32_t m_iCapacity;
    std::unique_ptr<T[]> m_pOutputLine; // past outputs, m_iCapacity samples
    std::int32_t m_iInputWrite = 0;
    std::int32_t m_iInputRead = 0;
    std::int32_t m_iOutputWrite = 0;
    std::int32_t m_iOutputRead = 0;
    T m_fGain = T(0.5f);
    T m_fGainSquared = T(0.25f); // always m_fGain x m_fGain

private:
    static std::int32_t advance(std::int32_t position, std::int32_t capacity)
    {
        return position + 1 == capacity ? 0 : position + 1;
    }
    std::int32_t straightStretch(std::int32_t n) const;
    void storeStretch(const T* x, const T* y, std::int32_t n);
    void store(T x, T y)
    {
        m_pInputLine[m_iInputWrite] = x;
        m_pOutputLine[m_iOutputWrite] = y;
        m_iInputWrite = advance(m_iInputWrite, m_iCapacity);
        m_iInputRead = advance(m_iInputRead, m_iCapacity);
        m_iOutputWrite = advance(m_iOutputWrite, m_iCapacity);
        m_iOutputRead = advance(m_iOutputRead, m_iCapacity);
    }
};
