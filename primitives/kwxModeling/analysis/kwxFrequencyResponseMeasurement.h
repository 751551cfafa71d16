// The impulse measurement behind the frequency-response and impulse-response dialogs: an impulse through one
// module under the engine lock, its level (program dB, 8.656 ln) and unwrapped phase per bin, and the axis
// ranges the dialogs give their graph. Called by the two dialogs and by tests, on the GUI thread.
#pragma once

#include <vector>

class Vo_miscCoreAccess;

// The measured curves and the ranges of the graph's axes.
struct kwxFrequencyResponse {
    static constexpr int kTransform = 8192;            // points of the transform
    static constexpr int kBins = kTransform / 2;       // bins shown: 0 .. fs/2 without the bin at fs/2
    static constexpr int kImpulseFrame = 4096;         // the impulse sits at the window's peak
    static constexpr float kImpulseLevel = 0.01f;      // undone by the factor 100, so unity gain reads 0 dB
    static constexpr float kSilentLevel = -3.4028235e38f; // a bin with no energy

    std::vector<float> level; // kBins values in program dB
    std::vector<float> phase; // kBins values in radians, unwrapped in half turns
    float fRate = 0.0f;       // the module's processing rate
    float fMaxX = 0.0f;       // the frequency axis is 0 .. fs/2
    float fLevelMin = 0.0f, fLevelMax = 0.0f;
    float fPhaseMin = 0.0f, fPhaseMax = 0.0f;
};

// How the level curve and its axis are presented.
enum class kwxResponseLevelScale {
    Measured,  // levels as measured; axis from the peak - 64 to the peak + 1 (frequency-response dialog)
    PeakAtZero // a peak above 0 dB is lowered to 0; axis -64 .. 6 (impulse-response dialog)
};

// Runs the measurement: 1024 silent frames, the 8192-frame impulse in eight blocks and 1024 silent frames, two
// channels, all under the engine lock with processing suspended; then the average of both channels is Hann
// windowed and transformed outside the lock. False (result untouched) when the module's rate is not usable or
// the buffers cannot be had; the lock and the suspension never outlast the call.
bool kwxMeasureFrequencyResponse(Vo_miscCoreAccess* pCore, kwxResponseLevelScale scale,
                                 kwxFrequencyResponse& result);

// The curves of one transform of the analysed signal (kTransform packed values), with the peak-and-range rules
// of the scale. Split out so that the curves can be checked against a known spectrum.
void kwxResponseCurvesFromSpectrum(const float* pPacked, kwxResponseLevelScale scale, kwxFrequencyResponse& result);

// One step of the phase unwrapping: atan's half-turn answer for (re, im), moved by half turns to within 3 pi / 4
// of the previous bin's phase.
float kwxUnwrappedBinPhase(float re, float im, float previous);
