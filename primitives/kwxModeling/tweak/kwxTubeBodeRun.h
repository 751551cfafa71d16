// The Bode run of a tube stage: the logger's sweep pushed through the stage's own routine for its configuration,
// sample by sample, reference and output probe logged. The tube stage editor runs it on the GUI thread on a
// private stage; tests run it on a recording model.
#pragma once

#include "kwxBodeFlogger.h"
#include "kwxModeling/kwxcTubeParameters.h"

#include <cstdint>
#include <cstring>

// The probe number of the stage's output.
constexpr int kwxTubeBodeOutputLine = 959;
// Takes of pause and sweep in one run: 20 lengths give exactly 16.
constexpr int kwxTubeBodeRunLengths = 20;
constexpr float kwxTubeBodeSampleRate = 44100.0f;

// 0 for a value whose exponent field is 0 or 1 (denormals and the smallest normals), so the oversampled
// routine's filters never run on denormals; the bits are read through memcpy.
inline double kwxFlushTinyValue(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const unsigned exponent = static_cast<unsigned>(bits >> 52) & 0x7ffu;
    return exponent <= 1 ? 0.0 : x;
}

// Model: a designed stage with getConfiguration() and the three double routines of kwxcTube3<double, 1>.
// Output stages get the sample and its negation; a plate follower runs oversampled, or at its base rate when
// bBaseRate (Shift held at the click).
template <class Model>
void kwxRunTubeBode(Model& model, kwxBodeFlogger<double, 1>& logger, bool bBaseRate)
{
    const int count = kwxTubeBodeRunLengths * logger.getLength();
    const bool bOutputStage = model.getConfiguration() != TUBE_PLATE_FOLLOWER;
    for (int i = 0; i < count; ++i) {
        double x = 0.0;
        logger.log(&x, true, kwxBodeReferenceLine, nullptr);
        if (bOutputStage)
            x = model.processPushPull(x, -x, 1.0, 0);
        else if (!bBaseRate)
            x = model.processSampleOversampled(kwxFlushTinyValue(x), 1.0, 0);
        else
            x = model.processSample(x, 1.0, 0);
        logger.log(&x, true, kwxTubeBodeOutputLine, nullptr);
    }
}
