// Level arithmetic of the engine's block processing: the system's decibel law (factor 8.656), the per-block
// meter decay, the auto-level step and the output limiter. Called by the engine on the audio thread and by
// its level getters on the GUI thread; pure functions over the caller's state.
#pragma once

namespace kwxcLevels {

constexpr float kDbFactor = 8.656f;            // dB = 8.656 x ln(level); not 20/ln 10
constexpr float kSilenceDb = -3.4028235e38f;   // the dB value of a zero level, and the gain that mutes
constexpr float kMaxGainDb = 32.0f;            // top of the gains' stock parameter range
constexpr float kLimiterCeiling = 0.75f;
constexpr float kRawPeakLimit = 100.0f;        // a block whose raw input peak exceeds this is refused

// 8.656 x ln(x) for x > 0, else kSilenceDb.
template <typename T>
float dbFromLevel(T level);

// exp(dB / 8.656); the silence value, anything below it and NaN give 0. The factor is computed from the
// value clamped to the top of the stock range, so a huge stored gain cannot give an infinite factor.
template <typename T>
T factorFromDb(T db);

// 0.99^(frames / 64 + 1): the lamp and limiter release per block of that length (1 for no exponent).
template <typename T>
T meterDecay(int frames);

// One auto-level step: a tenth of the way from gainDb to the gain that brings peak to -3 dB, at most +16 dB.
// False (no change) while the peak hold is 0.00001 or less.
template <typename T>
bool autoLevelStep(T peak, T gainDb, T& newGainDb);

// Largest magnitude over the covered channels; NaN never raises it.
template <typename T>
T blockPeak(const T* ch0, const T* ch1, int channels, int frames);

// The output limiter over one block whose peak before limiting is q: lamp and gain carry from block to block.
// A block holding an infinite sample leaves silent and keeps the gain.
template <typename T>
void limitOutput(T* ch0, T* ch1, int channels, int frames, T q, T decay, T& lamp, T& gain);

} // namespace kwxcLevels
