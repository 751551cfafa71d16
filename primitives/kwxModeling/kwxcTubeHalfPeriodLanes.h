// A push-pull half-period's four table reads in vector lanes (single precision), for the tube stage's
// per-sample and block routines on the audio thread. Defined where the processor has the lanes.
#pragma once

#include "kwxcTableLanes.h"

#if KWX_TABLE_LANES
// Push and pull in the full-supply table, then in the sagged one; each lane the arithmetic of the scalar form.
template <int SIZE, class Lut>
struct kwxcTubeHalfPeriodLanes {
    kwxcTubeHalfPeriodLanes(const Lut& lut, float fullBias, float saggedBias)
        : lanes(kwxcMakeTableLanes<SIZE>(lut, 0, 0, 1, 1)),
          bias(_mm_setr_ps(fullBias, fullBias, saggedBias, saggedBias)), xmin(_mm_set1_ps(lut.getXmin())),
          scale(_mm_set1_ps(lut.getScale()))
    {
    }
    float halfPeriod(float push, float pull, float w) const
    {
        const __m128 grid = _mm_add_ps(bias, _mm_setr_ps(push, pull, push, pull));
        const __m128 v = kwxcReadTableLanes<SIZE>(lanes, _mm_mul_ps(_mm_sub_ps(grid, xmin), scale));
        // lane 0: full-supply push less pull; lane 2: the same in the sagged table
        const __m128 d = _mm_sub_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 1, 1)));
        return w * _mm_cvtss_f32(d) + (1.0f - w) * _mm_cvtss_f32(_mm_movehl_ps(d, d));
    }

    kwxcTableLaneSource lanes;
    __m128 bias, xmin, scale;
};
#endif
