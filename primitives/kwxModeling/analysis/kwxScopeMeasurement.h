// The time-domain measurements of a rack module: a few periods of a sine (oscilloscope) and a decaying sine burst
// (transient), each sent through the module as one channel between two silent blocks, with the input kept beside
// the output; or through a private tube stage instead, after it has settled. Called by the oscilloscope and
// transient dialogs and tests, on the GUI thread; a module is fed under the engine lock, a private stage without.
#pragma once

#include <vector>

class Vo_miscCoreAccess;
template <class T, int N>
class kwxcTube3;

// Samples of silence a private tube stage settles on before each measurement, whatever the rate.
inline constexpr int kwxScopeTubeSettleFrames = 44100;

inline constexpr int kwxScopeSilenceFrames = 1024;

struct kwxScopeResult {
    bool measured = false; // false: no usable rate, no samples or no memory; nothing was fed
    float rate = 0.0f;
    std::vector<float> output; // the module's answer
    std::vector<float> input;  // the signal as sent
    float timeMaxMs = 0.0f;    // the horizontal range is 0 .. timeMaxMs
    float outputScale = 1.0f;  // the vertical ranges are -scale .. +scale: 1.5 x the finite peak, 1 for silence
    float inputScale = 1.0f;
};

// periods of a sine of frequency Hz at levelDb (peak 1.0 at 0 dB).
kwxScopeResult kwxMeasureOscilloscope(Vo_miscCoreAccess* pCore, float frequency, float levelDb, float periods);
// A burst of frequency Hz, peak levelDb, starting at a quarter of the window and halving every halfLifeMs of the
// rate's time (the window spans lengthMs at the rate).
kwxScopeResult kwxMeasureTransient(Vo_miscCoreAccess* pCore, float frequency, float levelDb, float halfLifeMs,
                                   float lengthMs);
// The same through pTube when it is given (the core then only supplies the rate: no skip, no lock), else through
// the module.
kwxScopeResult kwxMeasureOscilloscope(Vo_miscCoreAccess* pCore, kwxcTube3<float, 0>* pTube, float frequency,
                                      float levelDb, float periods);
kwxScopeResult kwxMeasureTransient(Vo_miscCoreAccess* pCore, kwxcTube3<float, 0>* pTube, float frequency,
                                   float levelDb, float halfLifeMs, float lengthMs);
// The same through a private stage at a rate read beforehand: no module, no skip, no lock.
kwxScopeResult kwxMeasureTubeOscilloscope(float rate, kwxcTube3<float, 0>& tube, float frequency, float levelDb,
                                          float periods);
kwxScopeResult kwxMeasureTubeTransient(float rate, kwxcTube3<float, 0>& tube, float frequency, float levelDb,
                                       float halfLifeMs, float lengthMs);

// The steps, for the dialogs and the tests.
// Frames of the oscilloscope's tone: periods x rate / frequency, truncated (0 when not finite or below 1).
int kwxScopeFrames(float periods, float rate, float frequency);
// Frames of the transient window: length x rate / 1000, truncated (0 when not finite or below 1).
int kwxTransientFrames(float lengthMs, float rate);
// The burst's decay per sample: 0.5 every rate x halfLifeMs / 1000 samples; 0 for a half-life not above 0.
float kwxTransientDecay(float halfLifeMs, float rate);
// 1.5 x the largest finite |sample|; 1 when there is none above 0, so a silent curve draws flat at 0.
float kwxScopeScale(const float* pSamples, int iCount);
