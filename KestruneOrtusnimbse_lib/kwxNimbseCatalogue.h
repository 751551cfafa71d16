// The edition's module catalogue: the sixteen registrations in their fixed index order.
// Called once by the product engine's LoadModuleCoreList at start-up.
#pragma once

#include "kwxModuleCatalogue.h"

#include <vector>

void kwxLoadNimbseCatalogue(std::vector<MODULE_CORE_INFO*>& cores);
