// The analysis dialogs' process-wide choices: they start at fixed values, outlive every dialog, are never
// saved. GUI thread only; each dialog adds its own here, and kwxResetAnalysisSettings restores all of them.
#pragma once

#include <cstdint>
#include <vector>

// The horizontal non-linearity of the frequency-response and impulse-response graphs, which their warp
// sliders write.
inline constexpr float kwxDefaultAnalysisFrequencyWarp = 4.5f;
extern float g_fAnalysisFrequencyWarp;

// The harmonic distortion dialog's tone frequency (Hz), tone level (dB) and harmonic count.
inline constexpr float kwxDefaultThdToneFrequency = 150.0f;
inline constexpr float kwxDefaultThdToneLevel = 0.0f;
inline constexpr int kwxDefaultThdHarmonicCount = 6;
extern float g_fThdToneFrequency;
extern float g_fThdToneLevel;
extern int g_iThdHarmonicCount;

// The oscilloscope dialog's tone frequency (Hz), tone level (dB) and period count.
inline constexpr float kwxDefaultScopeToneFrequency = 300.0f;
inline constexpr float kwxDefaultScopeToneLevel = 0.0f;
inline constexpr float kwxDefaultScopePeriodCount = 4.0f;
extern float g_fScopeToneFrequency;
extern float g_fScopeToneLevel;
extern float g_fScopePeriodCount;

// The transient dialog's burst frequency (Hz), peak level (dB), transient length (the half-life, ms) and
// analysis length (ms).
inline constexpr float kwxDefaultTransientFrequency = 300.0f;
inline constexpr float kwxDefaultTransientLevel = 0.0f;
inline constexpr float kwxDefaultTransientLength = 100.0f;
inline constexpr float kwxDefaultTransientAnalysisLength = 1000.0f;
extern float g_fTransientFrequency;
extern float g_fTransientLevel;
extern float g_fTransientLength;
extern float g_fTransientAnalysisLength;

// The Bode presenter's settings: its selections, display mode and the values of its three filter pages.
struct BodePresenterSettings {
    bool smoothDisplay = false;
    int displayMode = 0; // 0 probe 1 with probe 2, 1 their error, 2 the error with the filter designs
    float filterFrequency[3] = {1000.0f, 1000.0f, 1000.0f}; // Hz
    float filterQ = 0.7f;                                   // of filter 2's second-order types
    float coarseDb[3] = {0.0f, 0.0f, 0.0f};                 // band gains, added to fineDb
    float fineDb[3] = {0.0f, 0.0f, 0.0f};
    float coarseGain = 0.0f; // dB, the total gain applied by filter 1, added to fineGain
    float fineGain = 0.0f;
    float filterType[3] = {0.0f, 0.0f, 0.0f}; // a type index (kwxBodeFilterType) held as a float
    int referenceSelection = 0;
    int probe1Selection = 0;
    int probe2Selection = 0;
};
extern BodePresenterSettings g_bodePresenterSettings;

// One design the Bode presenter's "Enter" recorded at a typed potentiometer position: the filter pages' values
// as the last update read them. Held in memory only.
struct BodeArrayEntry {
    double position = 0.0;
    float frequency[3] = {0.0f, 0.0f, 0.0f}; // Hz, filters 1 to 3
    float gainDb[3] = {0.0f, 0.0f, 0.0f};    // band gains: fine plus coarse
    float q[3] = {0.0f, 0.0f, 0.0f};         // only filter 2's is filled
    std::int32_t type[3] = {0, 0, 0};        // kwxBodeFilterType, truncated from the settings
    float totalGainDb[3] = {0.0f, 0.0f, 0.0f}; // only filter 1's is filled
};
static_assert(sizeof(BodeArrayEntry) == 72, "BodeArrayEntry keeps its 72-byte layout");
// Every design recorded in this program run, in the order of entry; only "Enter" appends.
extern std::vector<BodeArrayEntry> g_bodeArrayEntries;

// Puts every setting back to its starting value (tests call it between cases).
void kwxResetAnalysisSettings();
