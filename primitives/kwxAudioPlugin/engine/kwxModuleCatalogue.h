// The module catalogue: one entry per module kind (name, category, a factory per precision), the categories
// that group them, and the process-wide automation switch. Filled by the product engine at start-up (GUI or
// host thread), read by the engine's module creation and the module chooser.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <vector>

class Vo_miscCoreAccess;
template <typename T, int N>
class kwxcGenericNative;

// Category ids.
enum ModuleCategory : std::int32_t {
    KWX_CATEGORY_PREAMPS = 0,
    KWX_CATEGORY_EFFECTS = 1,
    KWX_CATEGORY_POWERAMPS = 2,
    KWX_CATEGORY_SPEAKERS = 3,
    KWX_CATEGORY_AMPS = 4,
    KWX_CATEGORY_STOMP_BOXES = 5,
    KWX_CATEGORY_TOOLS = 6,
    KWX_CATEGORY_WITHDRAWN = 9999, // an entry blanked by removeModuleCore
};

using kwxFloatModuleAllocator = Vo_miscCoreAccess* (*)(kwxcGenericNative<float, 0>* pEngine);
using kwxDoubleModuleAllocator = Vo_miscCoreAccess* (*)(kwxcGenericNative<double, 1>* pEngine);

struct MODULE_CORE_INFO {
    wxString name;         // the catalogue key, equal to the module's getModuleName
    std::int32_t category; // a ModuleCategory id
    kwxFloatModuleAllocator floatAllocator;
    kwxDoubleModuleAllocator doubleAllocator;
    bool bFlag;            // true in every registration; read by nothing
};

struct MODULE_CORE_CATEGORY {
    std::int32_t id;
    wxString name;
    std::int32_t order; // the third value of a category: the module chooser may sort by it
};

// Appends one entry for the module class template MODULECLASS (built for <float, 0> and <double, 1>).
#define REGISTER_CORE(cores, NAME, MODULECLASS, CATEGORY)                                                      \
    (cores).push_back(new MODULE_CORE_INFO{                                                                    \
        wxString(NAME), (CATEGORY),                                                                            \
        [](kwxcGenericNative<float, 0>* pEngine) -> Vo_miscCoreAccess* { return new MODULECLASS<float, 0>(pEngine); }, \
        [](kwxcGenericNative<double, 1>* pEngine) -> Vo_miscCoreAccess* { return new MODULECLASS<double, 1>(pEngine); }, \
        true})

// The seven categories in the order the module chooser lists them: 5, 4, 0, 2, 3, 1, 6.
void kwxAppendModuleCategories(std::vector<MODULE_CORE_CATEGORY*>& categories);

// The process-wide automation switch; true at start. The plug-in shell sets it.
bool isAutomationEnabled();
void setAutomationEnabled(bool bOn);
