// A stereo gain effect built on our VST 2.x base classes, loaded by the plug-in tests through its exports.
// It leaves every operation it does not need to the bases, so the tests see their defaults through the ABI.
#include "kwxTestGainPlugin.h"

#include "vst2/AEffEditor.h"
#include "vst2/AudioEffectX.h"
#include "vst2/kwxVstPluginEntry.h"
#include "vst2/kwxVstText.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// A two-channel gain effect and its editor, which give a host known answers to check. Parameter,
// program and chunk changes all end in the one float m_fGain, which processReplacing reads at the
// start of a block. The editor counts idle calls and the effect keeps the last MIDI message;
// vendorSpecific hands both out, so a test can see state that the plug-in interface does not show.
// kwxVstCreateEffect at the end builds the effect.
class kwxTestGainEditor : public AEffEditor {
public:
    explicit kwxTestGainEditor(AudioEffect* pEffect) : AEffEditor(pEffect), m_iIdleCalls(0)
    {
        // The order is top, left, bottom, right, so the height comes before the width.
        m_rect = {0, 0, kTestGainEditorHeight, kTestGainEditorWidth};
    }
    // The host gets a pointer to the editor's own member, valid as long as the editor lives.
    bool getRect(ERect** rect) override
    {
        *rect = &m_rect;
        return true;
    }
    bool open(void* ptr) override
    {
        AEffEditor::open(ptr);
        // Each opening restarts the count; closing leaves it, so it can still be read afterwards.
        m_iIdleCalls = 0;
        return true;
    }
    void idle() override { ++m_iIdleCalls; }
    int idleCalls() const { return m_iIdleCalls; }

private:
    ERect m_rect;
    int m_iIdleCalls;
};

class kwxTestGain : public AudioEffectX {
public:
    explicit kwxTestGain(audioMasterCallback audioMaster)
        : AudioEffectX(audioMaster, kTestGainPrograms, 1), m_fGain(0.5f), m_iLastMidi(0)
    {
        // The member keeps the derived type so that vendorSpecific can call idleCalls().
        m_pTestEditor = new kwxTestGainEditor(this);
        setEditor(m_pTestEditor);
        setUniqueID(kTestGainUniqueId);
        setNumInputs(2);
        setNumOutputs(2);
        canProcessReplacing();
        programsAreChunks();
        wantEvents();
    }

    // Output = input * 2 * parameter: the default parameter 0.5 is unity gain.
    void processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames) override
    {
        const float gain = 2.0f * m_fGain;
        for (int channel = 0; channel < 2; ++channel)
            for (std::int32_t i = 0; i < sampleFrames; ++i)
                outputs[channel][i] = inputs[channel][i] * gain;
    }
    // The index is ignored because there is one parameter, so a write with a wrong index that got
    // this far would change the gain.
    void setParameter(std::int32_t, float value) override { m_fGain = value; }
    float getParameter(std::int32_t) override { return m_fGain; }
    void getParameterName(std::int32_t, char* text) override { kwxVstCopyText(text, "Gain", kVstMaxParamStrLen); }
    // Program 1 halves the level.
    void setProgram(std::int32_t program) override
    {
        // The base keeps the program number; the gain is then overwritten, so choosing a program
        // drops an earlier parameter edit.
        AudioEffectX::setProgram(program);
        m_fGain = program == 1 ? 0.25f : 0.5f;
    }

    // The chunk is the parameter as 4 bytes.
    std::int32_t getChunk(void** data, bool) override
    {
        // The bytes are copied to a member because the host reads them after this call returns;
        // the next call overwrites them.
        std::memcpy(m_chunk, &m_fGain, sizeof(m_fGain));
        *data = m_chunk;
        return sizeof(m_chunk);
    }
    std::int32_t setChunk(void* data, std::int32_t byteSize, bool) override
    {
        // A chunk of any other size is refused before the data is read, and the gain stays as it
        // was.
        if (byteSize != static_cast<std::int32_t>(sizeof(m_fGain)))
            return 0;
        std::memcpy(&m_fGain, data, sizeof(m_fGain));
        return 1;
    }

    std::int32_t processEvents(VstEvents* events) override
    {
        for (std::int32_t i = 0; i < events->numEvents; ++i) {
            const VstEvent* event = events->events[i];
            // The type must be checked before the cast below, since only a MIDI event has the
            // layout of VstMidiEvent.
            if (event == nullptr || event->type != kVstMidiType)
                continue;
            const VstMidiEvent* midi = reinterpret_cast<const VstMidiEvent*>(event);
            // The bytes go through unsigned char because a status such as 0x90 is negative in a
            // signed char and would fill the upper bits. The message 0x90, 60, 100 becomes
            // 0x903C64; a later message in the list replaces an earlier one.
            m_iLastMidi = (static_cast<unsigned char>(midi->midiData[0]) << 16) |
                          (static_cast<unsigned char>(midi->midiData[1]) << 8) |
                          static_cast<unsigned char>(midi->midiData[2]);
        }
        return 1;
    }
    bool getEffectName(char* name) override
    {
        kwxVstCopyText(name, "Test Gain", kVstMaxEffectNameLen);
        return true;
    }
    bool getVendorString(char* text) override
    {
        kwxVstCopyText(text, "Kestrune", kVstMaxVendorStrLen);
        return true;
    }
    bool getProductString(char* text) override
    {
        kwxVstCopyText(text, "Kestrune Test Gain", kVstMaxProductStrLen);
        return true;
    }
    std::int32_t getVendorVersion() override { return 1; }

    std::intptr_t vendorSpecific(std::int32_t index, std::intptr_t value, void* ptr, float opt) override
    {
        if (index != kTestGainCommand)
            return 0;
        switch (value) {
        case kTestGainAutomate:
            beginEdit(0);
            setParameterAutomated(0, opt);
            endEdit(0);
            return 1;
        case kTestGainLastMidi:
            return m_iLastMidi;
        case kTestGainEditorState:
            // Three idle calls give 31 while the editor is open and 30 once it is closed.
            return m_pTestEditor->idleCalls() * 10 + (m_pTestEditor->isOpen() ? 1 : 0);
        case kTestGainHostIdentity:
            return writeHostIdentity(static_cast<char*>(ptr));
        case kTestGainUpdateRate:
            return static_cast<std::intptr_t>(updateSampleRate());
        case kTestGainSampleRate:
            return static_cast<std::intptr_t>(getSampleRate());
        case kTestGainThrow:
            throw std::runtime_error("test gain plug-in asked to throw");
        default:
            return 0;
        }
    }

private:
    std::intptr_t writeHostIdentity(char* text)
    {
        char vendor[kVstMaxVendorStrLen + 1];
        char product[kVstMaxProductStrLen + 1];
        getHostVendorString(vendor);
        getHostProductString(product);
        // The limit is the 256 bytes that the caller's buffer must have; longer text is cut and
        // still terminated.
        std::snprintf(text, 256, "%s|%s|%d|%d", vendor, product, static_cast<int>(getHostVendorVersion()),
                      static_cast<int>(getMasterVersion()));
        return 1;
    }

    float m_fGain;
    int m_iLastMidi;
    kwxTestGainEditor* m_pTestEditor;
    unsigned char m_chunk[sizeof(float)];
};

} // namespace

AudioEffect* kwxVstCreateEffect(audioMasterCallback audioMaster)
{
    return new kwxTestGain(audioMaster);
}
