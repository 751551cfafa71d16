// The biquad step of one filter section with its coefficients and one channel's memories held in locals for a
// run over a block: the samples an owner processes could alias the section's members, so the section's own
// step reloads them per sample. Made, stepped and stored back on the audio thread by the section's owner.
#pragma once

#include "kwxcGenfilter.h"

template <typename T, int N>
struct kwxcGenfilterRun {
    kwxcGenfilterRun(const kwxcGenfilter<T, N>& s, int c)
        : b0(s.m_b0), b1(s.m_b1), b2(s.m_b2), a1(s.m_a1), a2(s.m_a2), x1(s.m_x1[c]), x2(s.m_x2[c]),
          y1(s.m_y1[c]), y2(s.m_y2[c])
    {
    }

    // The same terms in the same order as kwxcGenfilter::processBiquad, flushed the same way: bit for bit its
    // result.
    T step(T x)
    {
        const T y = kwxFlushDenormal(b0 * x + (b1 * x1 - a1 * y1) + (b2 * x2 - a2 * y2));
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // Writes the memories back to channel c of the section.
    void store(kwxcGenfilter<T, N>& s, int c) const
    {
        s.m_x1[c] = x1;
        s.m_x2[c] = x2;
        s.m_y1[c] = y1;
        s.m_y2[c] = y2;
    }

    const T b0, b1, b2, a1, a2;
    T x1, x2, y1, y2;
};

// The first-order step of the same section (kwxcGenfilter::processFirstOrder), held the same way; it shares
// x1 and y1 with the biquad, and stores only those back.
template <typename T, int N>
struct kwxcGenfilterFirstOrderRun {
    kwxcGenfilterFirstOrderRun(const kwxcGenfilter<T, N>& s, int c)
        : g0(s.m_foB0), g1(s.m_foB1), p(s.m_foPole), x1(s.m_x1[c]), y1(s.m_y1[c])
    {
    }

    // The same terms in the same order as kwxcGenfilter::processFirstOrder: bit for bit its result.
    T step(T x)
    {
        const T y = kwxFlushDenormal(g0 * x + (g1 * x1 + p * y1));
        y1 = y;
        x1 = x;
        return y;
    }

    void store(kwxcGenfilter<T, N>& s, int c) const
    {
        s.m_x1[c] = x1;
        s.m_y1[c] = y1;
    }

    const T g0, g1, p;
    T x1, y1;
};
