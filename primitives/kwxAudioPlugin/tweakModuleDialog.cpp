/*
 * Gives each page adder an empty body, so a module's calls return at once and none of the records
 * or blocks passed in is read or kept.
 */
#include "tweakModuleDialog.h"

// The stand-in keeps no pages: a module's declarations reach a window only once the window exists.
void tweakModuleDialog::addPicturePage(const wxString&, const char*, int, int) {}
void tweakModuleDialog::addTubePage(TubeParameters*, const char*, Vo_kwxcTube*, int, int) {}
void tweakModuleDialog::addTonestackPage(TonestackParameters*, const char*, int, int, int) {}
// The float and double filters are unrelated template types, so each needs its own overload, and
// the pointer's type picks one at compile time.
void tweakModuleDialog::addGenfilterPage(GenfilterParameters*, kwxcGenfilter<float, 0>*, int, const char*, int) {}
void tweakModuleDialog::addGenfilterPage(GenfilterParameters*, kwxcGenfilter<double, 1>*, int, const char*, int) {}
void tweakModuleDialog::addPowerSupplyPage(PowerSupplyParameters*, kwxcPowerSupply<float, 0>*) {}
void tweakModuleDialog::addPowerSupplyPage(PowerSupplyParameters*, kwxcPowerSupply<double, 1>*) {}
void tweakModuleDialog::addTransformerPage(TransformerParameters*) {}
void tweakModuleDialog::addFeedbackPage(FeedbackParameters*) {}
void tweakModuleDialog::addSignalIOPage(SignalIOParameters*, kwxcSignalIO<float, 0>*) {}
void tweakModuleDialog::addSignalIOPage(SignalIOParameters*, kwxcSignalIO<double, 1>*) {}
