// The working values a tube stage's design steps share: one design's values and the plate design kept for the
// next. Included by the design's sources (kwxcTube3.cpp, kwxcTube3PlateTables.cpp, kwxcTube3Filters.cpp) only.
#pragma once

#include "kwxcTube3.h"

namespace kwxcTubeDesign {

// num / den, or the fallback where that is not a finite number (a zero resistance, a flat table).
template <class T>
inline T ratioOr(T num, T den, T fallback)
{
    if (den == T(0))
        return fallback;
    const T r = num / den;
    return std::isfinite(r) ? r : fallback;
}

inline constexpr float kTwoPi = 6.283185f;

} // namespace kwxcTubeDesign

// Working values of one design, named as the design steps use them.
template <class T, int N>
struct kwxcTube3<T, N>::Design {
    TubeParameters r;       // the copy with every float sanitised and the record repaired
    T fs = 0;               // base rate
    T biasShiftHz = 25;     // from the caller's record after its repair
    T degeneration = 0;     // Rk (mu + 1) of an unbypassed cathode, else 0
    T gain = 0;             // A: stage gain
    T gainBypassed = 0;     // A0
    T gainUnbypassed = 0;   // Au
    T tableScale = 1;       // G of the table being built
    T bypassMix = 0;        // m: weight of the cathode low pass
};

// What the plate-table steps set, beside the cleaned record and rate they were designed for. Sampling the plate
// law (4096 points of pow, log and exp per table) is most of a design, and owners design a stage again for the
// record it already has at every prepare: the analysis frame's closing re-prepare after each measurement is
// one. Everything the steps set is a function of the cleaned record alone, so for the same record and rate
// the kept tables and these values are what the steps would give again, bit for bit.
template <class T, int N>
struct kwxcTube3<T, N>::KeptPlateDesign {
    bool valid = false;
    // inputs
    T sampleRate = 0;
    TubeParameters record; // as cleaned
    // results; the cathode voltages the steps set to 0
    kwxcTubePlateModel<T, N> plateModel;
    T gridMin = 1;
    T gridMax = 0;
    T gridBias[2][2] = {};
    T linearSlope[2] = {};
    T linearOffset[2] = {};
    T clipGridVoltage[2] = {};
    T stageGain = 1;
    T inverseStageGain = 1;
    T tableSlope = 0;
    T inverseTableSlope = 0;
    T firstPlateCurrent = 0;
    T firstTableScale = 0;
    T outputGain = 1;
    T pentodeGain = 1;

    // Each result with the stage's value it keeps, one list for keeping and for reusing: visit(kept, stage's).
    template <class Visit>
    void pairWith(kwxcTube3& s, Visit visit)
    {
        visit(plateModel, s.m_plateModel);
        visit(gridMin, s.m_fGridMin);
        visit(gridMax, s.m_fGridMax);
        for (int t = 0; t < 2; ++t) {
            visit(gridBias[t][0], s.m_fGridBias[t][0]);
            visit(gridBias[t][1], s.m_fGridBias[t][1]);
            visit(linearSlope[t], s.m_fLinearSlope[t]);
            visit(linearOffset[t], s.m_fLinearOffset[t]);
            visit(clipGridVoltage[t], s.m_fClipGridVoltage[t]);
        }
        visit(stageGain, s.m_fStageGain);
        visit(inverseStageGain, s.m_fInverseStageGain);
        visit(tableSlope, s.m_fTableSlope);
        visit(inverseTableSlope, s.m_fInverseTableSlope);
        visit(firstPlateCurrent, s.m_fFirstPlateCurrent);
        visit(firstTableScale, s.m_fFirstTableScale);
        visit(outputGain, s.m_fOutputGain);
        visit(pentodeGain, s.m_fPentodeGain);
    }
};
