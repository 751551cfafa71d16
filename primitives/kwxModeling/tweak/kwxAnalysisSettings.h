// The analysis dialogs' process-wide choices: they start at fixed values, outlive every dialog, are never
// saved. GUI thread only; each dialog adds its own here, and kwxResetAnalysisSettings restores all of them.
#pragma once

// The horizontal non-linearity of the frequency-response and impulse-response graphs, which their warp
// sliders write.
inline constexpr float kwxDefaultAnalysisFrequencyWarp = 4.5f;
extern float g_fAnalysisFrequencyWarp;

// Puts every setting back to its starting value (tests call it between cases).
void kwxResetAnalysisSettings();
