// The effect base of a VST 2.x plug-in with the 2.x extensions: events, names and vendor strings,
// capabilities, vendor commands, and the host services of edit gestures, MIDI and host identity.
// The host calls it on its GUI and audio threads.
#pragma once

#include "AudioEffect.h"

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, std::int32_t numPrograms, std::int32_t numParams);
    ~AudioEffectX() override = default;

    // The 2.x opcodes here, the 1.0 ones in AudioEffect.
    std::intptr_t dispatcher(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                             float opt) override;

    // --- Operations the host reaches through the dispatcher ---
    // The host's events for the next block; answers 1 when taken. Reached only with a list present.
    virtual std::int32_t processEvents(VstEvents* /*events*/) { return 0; }
    virtual bool canParameterBeAutomated(std::int32_t /*index*/) { return true; }
    virtual bool string2parameter(std::int32_t /*index*/, char* /*text*/) { return false; }
    // category: the host's program category (value), index: the program.
    virtual bool getProgramNameIndexed(std::int32_t /*category*/, std::int32_t /*index*/, char* /*text*/)
    {
        return false;
    }
    virtual std::int32_t getPlugCategory() { return kPlugCategUnknown; }
    virtual bool setBypass(bool /*bOn*/) { return false; }
    // Texts of up to kVstMaxEffectNameLen (effect name) or kVstMaxVendorStrLen / kVstMaxProductStrLen
    // characters plus the terminator; the buffer is empty on entry.
    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual std::int32_t getVendorVersion() { return 0; }
    virtual std::intptr_t vendorSpecific(std::int32_t /*index*/, std::intptr_t /*value*/, void* /*ptr*/,
                                         float /*opt*/)
    {
        return 0;
    }
    // 1: can do, -1: cannot, 0: does not know. Reached only with a text present.
    virtual std::int32_t canDo(char* /*text*/) { return 0; }
    virtual std::int32_t getTailSize() { return 0; }
    virtual std::int32_t getVstVersion() { return kVstVersion; }
    virtual std::int32_t startProcess() { return 0; }
    virtual std::int32_t stopProcess() { return 0; }

    // --- Host services ---
    // Tells the host the effect takes MIDI (audioMasterWantMidi, filter 1 for everything).
    virtual void wantEvents(std::int32_t filter = 1);
    // Refresh the rate and block size fields from the host; the old value stays when it does not answer.
    virtual float updateSampleRate();
    virtual std::int32_t updateBlockSize();
    // Fill text (kVstMaxVendorStrLen / kVstMaxProductStrLen + 1 bytes) with the host's identity; false and
    // empty when the host does not say.
    virtual bool getHostVendorString(char* text);
    virtual bool getHostProductString(char* text);
    virtual std::int32_t getHostVendorVersion();
    virtual std::int32_t canHostDo(char* text);
    // What the calling thread does for the host (kVstProcessLevel...); 0 when the host does not say.
    virtual std::int32_t getCurrentProcessLevel();
    // The edit gesture around automation of one parameter.
    virtual bool beginEdit(std::int32_t index);
    virtual bool endEdit(std::int32_t index);
    virtual bool sizeWindow(std::int32_t width, std::int32_t height);
    virtual bool ioChanged();
    virtual bool updateDisplay();

private:
    bool askHostText(std::int32_t opcode, char* text, std::size_t maxChars);
};
