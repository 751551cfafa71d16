// The analysis dialogs' process-wide choices: they start at fixed values, outlive every dialog, are never
// saved. GUI thread only; each dialog adds its own here, and kwxResetAnalysisSettings restores all of them.
#include "kwxAnalysisSettings.h"

float g_fAnalysisFrequencyWarp = kwxDefaultAnalysisFrequencyWarp;

void kwxResetAnalysisSettings()
{
    g_fAnalysisFrequencyWarp = kwxDefaultAnalysisFrequencyWarp;
}
