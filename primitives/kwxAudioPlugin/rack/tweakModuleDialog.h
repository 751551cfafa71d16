// The tweak window lives with the other tweak editors; modules include it from here too.
#pragma once

#include "kwxModeling/tweak/tweakModuleDialog.h"
