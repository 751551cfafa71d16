// The plug-in library's entry points, VSTPluginMain and main (the only symbols the library exports): they
// check the host and ask the library for one effect per instance. Called on the host's loading thread.
#pragma once

#include "AudioEffect.h"

// Defined once by each plug-in library: creates the effect of one instance for a host that passed the
// version check. Returns null when the effect cannot be made; may throw std::bad_alloc.
AudioEffect* kwxVstCreateEffect(audioMasterCallback audioMaster);

// Asks the host for its VST version (audioMasterVersion, no effect, all other arguments 0). A host that
// answers 0, or no host, gets no effect.
bool checkAudioMasterVersion(audioMasterCallback audioMaster);

extern "C" {
// The entry a host looks up by name; the same function is also exported as "main" for older hosts.
KWX_VST_EXPORT AEffect* VSTPluginMain(audioMasterCallback audioMaster);
}
