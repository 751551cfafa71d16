// The Bode run of a tube stage: the logger's sweep pushed through the stage's own routine for its configuration,
// sample by sample, reference and output probe logged. The tube stage editor runs it on the GUI thread on a
// private stage; tests run it on a recording model.
#pragma once

#include "kwxBodeFlogger.h"
#include "kwxModeling/kwxcTubeParameters.h"

#include <algorithm>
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

// Samples per block of the run: the stage's input and output stay in the first-level cache.
constexpr int kwxTubeBodeBlock = 256;

// Model: a designed stage with getConfiguration() and the three double routines of kwxcTube3<double, 1>.
// Output stages get the sample and its negation; a plate follower runs oversampled, or at its base rate when
// bBaseRate (Shift held at the click). The probes are logged a block at a time; each block ends before the
// sample that completes a take, which is logged alone, so the takes and the sweep level equal those of logging
// the reference and the output sample by sample.
template <class Model>
void kwxRunTubeBode(Model& model, kwxBodeFlogger<double, 1>& logger, bool bBaseRate)
{
    const int count = kwxTubeBodeRunLengths * logger.getLength();
    const bool bOutputStage = model.getConfiguration() != TUBE_PLATE_FOLLOWER;
    double block[kwxTubeBodeBlock];
    for (int i = 0; i < count;) {
        int n = std::min(count - i, kwxTubeBodeBlock);
        n = std::min(n, logger.samplesBeforeTakeEnd(kwxBodeReferenceLine));
        n = std::max(1, std::min(n, logger.samplesBeforeTakeEnd(kwxTubeBodeOutputLine)));
        logger.logBlock(block, n, true, kwxBodeReferenceLine, nullptr);
        if (bOutputStage)
            for (int j = 0; j < n; ++j)
                block[j] = model.processPushPull(block[j], -block[j], 1.0, 0);
        else if (!bBaseRate)
            for (int j = 0; j < n; ++j)
                block[j] = model.processSampleOversampled(kwxFlushTinyValue(block[j]), 1.0, 0);
        else
            for (int j = 0; j < n; ++j)
                block[j] = model.processSample(block[j], 1.0, 0);
        logger.logBlock(block, n, true, kwxTubeBodeOutputLine, nullptr);
        i += n;
    }
}
