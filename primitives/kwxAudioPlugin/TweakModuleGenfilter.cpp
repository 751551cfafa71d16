#include "TweakModuleGenfilter.h"

// The stand-in binds nothing: no controls exist to follow the record yet.
void TweakModuleGenfilter::set(GenfilterParameters*, kwxcGenfilter<float, 0>*, int, int) {}
void TweakModuleGenfilter::set(GenfilterParameters*, kwxcGenfilter<double, 1>*, int, int) {}
