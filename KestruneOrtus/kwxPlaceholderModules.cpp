/*
 * Keeps a 16-byte parameter block for a module that does no processing of its own, in a float and
 * a double build. The registration macro appends an entry holding one factory per build; a factory
 * fixes the name, category and channel mode, and presets then pass through the block.
 */
#include "kwxPlaceholderModules.h"

#include "kwxcGenericNative.h"

#include <algorithm>
#include <cstring>

// Keeps the name's pointer, not a copy, so the text must outlive the module; the macro's string
// literals do.
template <class T, int N>
kwxPlaceholderModule<T, N>::kwxPlaceholderModule(Vo_miscNativeAccess* pEngine, const char* pName, int iCategory,
                                                 int iChannelMode)
    : kwxcModuleCore<T, N>(pEngine), m_pName(pName), m_iCategory(iCategory), m_iChannelMode(iChannelMode)
{
}

template <class T, int N>
int kwxPlaceholderModule<T, N>::OnSetPreset(const void* pBlock, int iSize)
{
    // Null clears the block. A short preset replaces only the front: 6 bytes leave the last 10 as
    // they were. Longer ones are cut to 16, and a size of zero or less changes nothing.
    if (pBlock == nullptr)
        std::memset(m_block, 0, sizeof(m_block));
    else if (iSize > 0)
        std::memcpy(m_block, pBlock, std::min<std::size_t>(static_cast<std::size_t>(iSize), sizeof(m_block)));
    return 1;
}

// The member bodies live in this source, so other sources can link only these two builds.
template class kwxPlaceholderModule<float, 0>;
template class kwxPlaceholderModule<double, 1>;

#define KWX_PLACEHOLDER_REGISTER(NAME, CATEGORY, MODE)                                                          \
    void NAME##_register(std::vector<MODULE_CORE_INFO*>& cores)                                                 \
    {                                                                                                           \
        cores.push_back(new MODULE_CORE_INFO{                                                                   \
            wxString(#NAME), (CATEGORY),                                                                        \
            [](kwxcGenericNative<float, 0>* pEngine) -> Vo_miscCoreAccess* {                                    \
                return new kwxPlaceholderModule<float, 0>(pEngine, #NAME, (CATEGORY), (MODE));                  \
            },                                                                                                  \
            [](kwxcGenericNative<double, 1>* pEngine) -> Vo_miscCoreAccess* {                                   \
                return new kwxPlaceholderModule<double, 1>(pEngine, #NAME, (CATEGORY), (MODE));                 \
            },                                                                                                  \
            true});                                                                                             \
    }

// Every catalogue entry has its own module now; a new kind may start here until its module exists.
