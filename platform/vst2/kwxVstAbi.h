// The VST 2.x binary interface between a host and a plug-in library: the effect record, the opcodes in both
// directions, the flags, the event lists and the editor rectangle, with their sizes fixed for x86_64.
// Declarations only; the host calls through them on its own threads, the plug-in answers on the same.
#pragma once

#include <cstddef>
#include <cstdint>

struct AEffect;

// The host's callback, through which the effect asks the host for services (opcode, index, value, ptr, opt).
typedef std::intptr_t (*audioMasterCallback)(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                             std::intptr_t value, void* ptr, float opt);
// The effect's entries that the host calls.
typedef std::intptr_t (*AEffectDispatcherProc)(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                               std::intptr_t value, void* ptr, float opt);
typedef void (*AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs, std::int32_t sampleFrames);
typedef void (*AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs,
                                         std::int32_t sampleFrames);
typedef void (*AEffectSetParameterProc)(AEffect* effect, std::int32_t index, float parameter);
typedef float (*AEffectGetParameterProc)(AEffect* effect, std::int32_t index);

// Four characters packed big-end first, as the interface writes its magic words and ids.
constexpr std::int32_t kwxVstFourCC(char a, char b, char c, char d)
{
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                                     (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

constexpr std::int32_t kEffectMagic = kwxVstFourCC('V', 's', 't', 'P');
// The interface version this layer speaks (2.4), answered to effGetVstVersion.
constexpr std::int32_t kVstVersion = 2400;

// The effect record the plug-in hands to the host. Field order, widths and padding are the interface's;
// the host reads it directly, so nothing may be added, moved or resized.
struct AEffect {
    std::int32_t magic; // kEffectMagic
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process; // the old accumulating entry; ours points at the replacing one
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    std::int32_t numPrograms;
    std::int32_t numParams;
    std::int32_t numInputs;
    std::int32_t numOutputs;
    std::int32_t flags; // effFlags...
    std::intptr_t resvd1; // reserved for the host, 0
    std::intptr_t resvd2; // reserved for the host, 0
    std::int32_t initialDelay; // latency in samples
    std::int32_t realQualities; // unused, 0
    std::int32_t offQualities; // unused, 0
    float ioRatio; // unused, 0
    void* object; // the plug-in's own object behind this record
    void* user; // free for the host
    std::int32_t uniqueID;
    std::int32_t version; // the plug-in's own version
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing; // null unless effFlagsCanDoubleReplacing
    char future[56]; // reserved, zero
};

static_assert(sizeof(void*) == 8, "these declarations are laid out for a 64-bit target");
static_assert(sizeof(AEffect) == 192);
static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, process) == 16);
static_assert(offsetof(AEffect, setParameter) == 24);
static_assert(offsetof(AEffect, getParameter) == 32);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numParams) == 44);
static_assert(offsetof(AEffect, numInputs) == 48);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, resvd2) == 72);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, realQualities) == 84);
static_assert(offsetof(AEffect, offQualities) == 88);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, version) == 116);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);

// AEffect::flags.
enum : std::int32_t {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Host to effect: the dispatcher's opcodes. Only those this layer routes are named; the interface's
// numbering leaves gaps for the ones it does not.
enum : std::int32_t {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19, // a Linux editor services its window events from these calls
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetPlugCategory = 35,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetVstVersion = 58,
    effStartProcess = 71,
    effStopProcess = 72,
};

// Effect to host: the callback's opcodes this layer uses.
enum : std::int32_t {
    audioMasterAutomate = 0, // index: parameter, opt: normalised value
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6, // value: filter, 1 for all MIDI
    audioMasterGetTime = 7,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15, // index: width, value: height
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32, // ptr: text of up to kVstMaxVendorStrLen
    audioMasterGetProductString = 33, // ptr: text of up to kVstMaxProductStrLen
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterCanDo = 37, // ptr: capability text
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43, // index: parameter
    audioMasterEndEdit = 44, // index: parameter
};

// audioMasterGetCurrentProcessLevel answers: what the calling thread is doing for the host.
enum : std::int32_t {
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser = 1,     // the host's GUI thread
    kVstProcessLevelRealtime = 2, // the audio thread
    kVstProcessLevelPrefetch = 3,
    kVstProcessLevelOffline = 4,  // a render that runs as fast as it can (an export)
};

// The host's text buffers: at most this many characters, then the terminating zero.
constexpr std::size_t kVstMaxProgNameLen = 24;
constexpr std::size_t kVstMaxParamStrLen = 8;
constexpr std::size_t kVstMaxVendorStrLen = 64;
constexpr std::size_t kVstMaxProductStrLen = 64;
constexpr std::size_t kVstMaxEffectNameLen = 32;

// effGetPlugCategory answers.
enum : std::int32_t {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
};

// One timed event of an event list; its data depends on the type.
struct VstEvent {
    std::int32_t type;
    std::int32_t byteSize; // size of the event
    std::int32_t deltaFrames; // offset inside the current block
    std::int32_t flags;
    char data[16];
};

enum : std::int32_t {
    kVstMidiType = 1,
    kVstSysExType = 6,
};
enum : std::int32_t {
    kVstMidiEventIsRealtime = 1 << 0,
};

// A short MIDI message: status and up to two data bytes in midiData[0..2], midiData[3] zero.
struct VstMidiEvent {
    std::int32_t type; // kVstMidiType
    std::int32_t byteSize;
    std::int32_t deltaFrames;
    std::int32_t flags; // kVstMidiEventIsRealtime
    std::int32_t noteLength; // in samples, 0 when unknown
    std::int32_t noteOffset; // in samples from the note's start, 0 when unknown
    char midiData[4];
    char detune; // -64..63 cents, for scales other than equal temperament
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// The list handed to effProcessEvents: numEvents pointers, the record grows past its two declared slots.
struct VstEvents {
    std::int32_t numEvents;
    std::intptr_t reserved; // 0
    VstEvent* events[2];
};

// The editor's size in pixels.
struct ERect {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

static_assert(sizeof(VstEvent) == 32);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, noteLength) == 16);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(offsetof(VstMidiEvent, noteOffVelocity) == 29);
static_assert(sizeof(VstEvents) == 32);
static_assert(offsetof(VstEvents, reserved) == 8);
static_assert(offsetof(VstEvents, events) == 16);
static_assert(sizeof(ERect) == 8);
static_assert(offsetof(ERect, left) == 2);
static_assert(offsetof(ERect, bottom) == 4);
static_assert(offsetof(ERect, right) == 6);

// Marks the library's entry points as the only symbols it exports.
#define KWX_VST_EXPORT __attribute__((visibility("default")))
