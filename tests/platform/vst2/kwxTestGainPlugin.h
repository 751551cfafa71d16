// The vendor commands of the test gain plug-in, shared by the plug-in and the tests that host it.
// The tests call them through effVendorSpecific on their own thread.
#pragma once

#include "vst2/kwxVstAbi.h"

// index of effVendorSpecific; value selects the command.
constexpr std::int32_t kTestGainCommand = kwxVstFourCC('K', 'w', 'T', 's');
enum : std::intptr_t {
    kTestGainAutomate = 0, // edit gesture around an automated write of parameter 0 with opt
    kTestGainLastMidi = 1, // answers the last MIDI message as status << 16 | data1 << 8 | data2
    kTestGainEditorState = 2, // answers idle calls * 10 + 1 while the editor is open
    kTestGainHostIdentity = 3, // writes "vendor|product|vendor version|VST version" into ptr (256 bytes)
    kTestGainUpdateRate = 4, // asks the host for its rate and answers it
    kTestGainThrow = 5, // throws out of the dispatcher
    kTestGainSampleRate = 6, // answers the sample rate the effect holds
};
constexpr std::int32_t kTestGainUniqueId = kwxVstFourCC('K', 'w', 'G', 'n');
constexpr std::int32_t kTestGainPrograms = 2;
// The editor's size.
constexpr std::int16_t kTestGainEditorWidth = 300;
constexpr std::int16_t kTestGainEditorHeight = 200;
