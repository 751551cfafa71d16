// The analysis dialogs' process-wide choices: they start at fixed values, outlive every dialog, are never
// saved. GUI thread only; each dialog adds its own here, and kwxResetAnalysisSettings restores all of them.
#include "kwxAnalysisSettings.h"

float g_fAnalysisFrequencyWarp = kwxDefaultAnalysisFrequencyWarp;
float g_fThdToneFrequency = kwxDefaultThdToneFrequency;
float g_fThdToneLevel = kwxDefaultThdToneLevel;
int g_iThdHarmonicCount = kwxDefaultThdHarmonicCount;
float g_fScopeToneFrequency = kwxDefaultScopeToneFrequency;
float g_fScopeToneLevel = kwxDefaultScopeToneLevel;
float g_fScopePeriodCount = kwxDefaultScopePeriodCount;
float g_fTransientFrequency = kwxDefaultTransientFrequency;
float g_fTransientLevel = kwxDefaultTransientLevel;
float g_fTransientLength = kwxDefaultTransientLength;
float g_fTransientAnalysisLength = kwxDefaultTransientAnalysisLength;
BodePresenterSettings g_bodePresenterSettings;
std::vector<BodeArrayEntry> g_bodeArrayEntries;

void kwxResetAnalysisSettings()
{
    g_fAnalysisFrequencyWarp = kwxDefaultAnalysisFrequencyWarp;
    g_fThdToneFrequency = kwxDefaultThdToneFrequency;
    g_fThdToneLevel = kwxDefaultThdToneLevel;
    g_iThdHarmonicCount = kwxDefaultThdHarmonicCount;
    g_fScopeToneFrequency = kwxDefaultScopeToneFrequency;
    g_fScopeToneLevel = kwxDefaultScopeToneLevel;
    g_fScopePeriodCount = kwxDefaultScopePeriodCount;
    g_fTransientFrequency = kwxDefaultTransientFrequency;
    g_fTransientLevel = kwxDefaultTransientLevel;
    g_fTransientLength = kwxDefaultTransientLength;
    g_fTransientAnalysisLength = kwxDefaultTransientAnalysisLength;
    g_bodePresenterSettings = BodePresenterSettings();
    g_bodeArrayEntries.clear();
}
