// The harmonic distortion measurement of a rack module: a two-channel sine through the module, the Hann-windowed
// spectrum of its mono mix relative to the strongest bin of the band, and one label per harmonic found.
// Called by the harmonic distortion dialog and tests, on the GUI thread; it feeds the module under the engine lock.
#pragma once

#include <string>
#include <vector>

class Vo_miscCoreAccess;

inline constexpr int kwxThdFrames = 8192;
inline constexpr int kwxThdSilenceFrames = 1024;
inline constexpr int kwxThdBins = kwxThdFrames / 2;
inline constexpr int kwxThdMaxHarmonics = 12;

struct kwxThdLabel {
    float x = 0.0f; // c x tone frequency, Hz (axis 0)
    float y = 0.0f; // the harmonic's level, dB relative to the reference bin
    std::string text;
};

struct kwxThdResult {
    bool measured = false; // false: no usable rate or no memory; nothing was fed
    float rate = 0.0f;
    float alinearityX = 2.0f;  // the horizontal non-linearity that suits the tone
    std::vector<float> levels; // kwxThdBins levels in dB; out of band pushed 400 dB down
    std::vector<kwxThdLabel> labels;
};

// frequency in Hz, level in dB (peak 1.0 at 0 dB), harmonics 1 .. 12 (clamped).
kwxThdResult kwxMeasureThd(Vo_miscCoreAccess* pCore, float frequency, float levelDb, int harmonics);

// The steps, for the dialog and the tests.
// The tone's amplitude: every 6 dB doubles it; -FLT_MAX (silence) and NaN give 0.
float kwxToneAmplitude(float levelDb);
// The fundamental's fractional bin of an 8192-point transform.
float kwxThdFundamentalBin(float frequency, float rate);
// ln(0.5 fs) - ln(f), at least 2.
float kwxThdAlinearity(float frequency, float rate);
// Whether bin k keeps its level: above half the fundamental, up to half a harmonic beyond the last one.
bool kwxThdInBand(int k, float fundamentalBin, int harmonics);
// The search centre of harmonic c: c x b truncated.
int kwxThdSearchCentre(int c, float fundamentalBin);
// The label text of harmonic c at its level.
std::string kwxThdLabelText(int c, float frequency, float levelDb);
