#include "kwxVstPluginEntry.h"

#include "kwxLog/kwxLog.h"

#include <new>

bool checkAudioMasterVersion(audioMasterCallback audioMaster)
{
    if (audioMaster == nullptr)
        return false;
    return audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) != 0;
}

extern "C" KWX_VST_EXPORT AEffect* VSTPluginMain(audioMasterCallback audioMaster)
{
    if (!checkAudioMasterVersion(audioMaster))
        return nullptr;
    try {
        AudioEffect* pEffect = kwxVstCreateEffect(audioMaster);
        return pEffect != nullptr ? pEffect->getAeffect() : nullptr;
    } catch (const std::bad_alloc&) {
        KWX_LOG(KWX_LOG_ERROR, "Out of memory while creating the effect");
    } catch (...) {
        KWX_LOG(KWX_LOG_BUG, "Exception while creating the effect");
    }
    return nullptr;
}

// A C++ program may not name a function main, so the second export is the same entry under an assembler
// label. Hosts from before VSTPluginMain look the library up by this name.
extern "C" KWX_VST_EXPORT AEffect* kwxVstMainEntry(audioMasterCallback audioMaster) __asm__("main");

extern "C" AEffect* kwxVstMainEntry(audioMasterCallback audioMaster)
{
    return VSTPluginMain(audioMaster);
}
