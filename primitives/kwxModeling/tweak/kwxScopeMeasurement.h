// The time-domain measurements of a rack module: a few periods of a sine (oscilloscope) and a decaying sine burst
// (transient), each sent through the module as one channel between two silent blocks, with the input kept beside
// the output. Called by the oscilloscope and transient dialogs and tests, on the GUI thread, under the engine lock.
#pragma once

#include <vector>

class Vo_miscCoreAccess;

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
// A burst of frequency Hz, peak levelDb, starting at a quarter of the window and halving every halfLifeMs / 2 ms
// of the rate's time (the window spans lengthMs / 2 at the rate).
kwxScopeResult kwxMeasureTransient(Vo_miscCoreAccess* pCore, float frequency, float levelDb, float halfLifeMs,
                                   float lengthMs);

// The steps, for the dialogs and the tests.
// Frames of the oscilloscope's tone: periods x rate / frequency, truncated (0 when not finite or below 1).
int kwxScopeFrames(float periods, float rate, float frequency);
// Frames of the transient window: length x rate / 2000, truncated (0 when not finite or below 1).
int kwxTransientFrames(float lengthMs, float rate);
// The burst's decay per sample: 0.5 every rate x halfLifeMs / 2000 samples; 0 for a half-life not above 0.
float kwxTransientDecay(float halfLifeMs, float rate);
// 1.5 x the largest finite |sample|; 1 when there is none above 0, so a silent curve draws flat at 0.
float kwxScopeScale(const float* pSamples, int iCount);
