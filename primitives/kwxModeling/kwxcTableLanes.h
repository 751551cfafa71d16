// Four reads of interpolated curve tables at once, one per vector lane, each with the arithmetic of
// kwxcAutoLut::lookupAtPosition. Per-sample routines on the audio thread use it where they read several tables.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cmath>

#define KWX_TABLE_LANES 1

// What the lanes read: per lane a table of SIZE entries with its two end entries, and the end slopes the
// tables share. Made once per block (or per call) from a table set.
struct kwxcTableLaneSource {
    const float* table[4];
    __m128 first;     // entry 0 of each lane's table
    __m128 last;      // entry SIZE - 1 of each lane's table
    __m128 slopeLow;  // the shared end slopes, in every lane
    __m128 slopeHigh;
};

template <int SIZE, class Lut>
kwxcTableLaneSource kwxcMakeTableLanes(const Lut& lut, int t0, int t1, int t2, int t3)
{
    kwxcTableLaneSource s;
    s.table[0] = lut.lookupTable(t0);
    s.table[1] = lut.lookupTable(t1);
    s.table[2] = lut.lookupTable(t2);
    s.table[3] = lut.lookupTable(t3);
    s.first = _mm_setr_ps(s.table[0][0], s.table[1][0], s.table[2][0], s.table[3][0]);
    s.last = _mm_setr_ps(s.table[0][SIZE - 1], s.table[1][SIZE - 1], s.table[2][SIZE - 1], s.table[3][SIZE - 1]);
    s.slopeLow = _mm_set1_ps(lut.getSlopeLow());
    s.slopeHigh = _mm_set1_ps(lut.getSlopeHigh());
    return s;
}

// Reads lane k of table[k] at position pos[k] (in entries). Every lane computes all three cases and keeps the
// one lookupAtPosition takes, so each lane's value equals that routine's bit for bit: below 0 (and NaN) the
// first segment continued, at or above SIZE - 1 the last one, else the interpolation. No branch, so tables
// read past their ends (a tube driven into cut-off) cost no misprediction.
template <int SIZE>
inline __m128 kwxcReadTableLanes(const kwxcTableLaneSource& s, __m128 pos)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 end = _mm_set1_ps(float(SIZE - 1));
    const __m128 below = _mm_cmpnge_ps(pos, zero); // true for NaN, as !(a >= 0)
    const __m128 above = _mm_cmpge_ps(pos, end);
    // Inside the range the clamp leaves the position as it is; outside it only keeps the index valid.
    // MAXPS returns its second operand for NaN, so a NaN lane indexes entry 0.
    const __m128 held = _mm_min_ps(_mm_max_ps(pos, zero), _mm_set1_ps(std::nextafter(float(SIZE - 1), 0.0f)));
    const __m128i index = _mm_cvttps_epi32(held);
    const __m128 f = _mm_sub_ps(held, _mm_cvtepi32_ps(index));
    // Moved out lane by lane: through memory the indices would wait for a store to forward.
    const int i0 = _mm_cvtsi128_si32(index);
    const int i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1));
    const int i2 = _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 2));
    const int i3 = _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 3));
    const __m128 lo = _mm_setr_ps(s.table[0][i0], s.table[1][i1], s.table[2][i2], s.table[3][i3]);
    const __m128 hi = _mm_setr_ps(s.table[0][i0 + 1], s.table[1][i1 + 1], s.table[2][i2 + 1], s.table[3][i3 + 1]);
    const __m128 inside = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), f), lo), _mm_mul_ps(f, hi));
    const __m128 low = _mm_add_ps(_mm_mul_ps(pos, s.slopeLow), s.first);
    const __m128 high = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(pos, end), s.slopeHigh), s.last);
    const __m128 upper = _mm_or_ps(_mm_and_ps(above, high), _mm_andnot_ps(above, inside));
    return _mm_or_ps(_mm_and_ps(below, low), _mm_andnot_ps(below, upper));
}
#endif
