// The effect base of a VST 2.x plug-in: owns the AEffect record the host sees, routes the host's 1.0 opcodes
// to virtual operations and offers the basic host services. The host calls it on its GUI and audio threads.
#pragma once

#include "kwxVstAbi.h"

#include <atomic>
#include <cstdint>

class AEffEditor;

class AudioEffect {
public:
    // numPrograms and numParams go into the record; inputs and outputs start at 0, flags empty.
    AudioEffect(audioMasterCallback audioMaster, std::int32_t numPrograms, std::int32_t numParams);
    // Deletes the editor registered with setEditor.
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The record handed to the host; its object field points back at this effect.
    AEffect* getAeffect() { return &m_effect; }
    // The editor, owned from here on (deleted with the effect or when another replaces it); sets or clears
    // effFlagsHasEditor.
    void setEditor(AEffEditor* pEditor);
    AEffEditor* getEditor() const { return m_pEditor; }

    // Routes one host request; the 1.0 opcodes here, the rest in AudioEffectX. Unknown opcodes answer 0.
    virtual std::intptr_t dispatcher(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                                     float opt);

    // --- Operations the host reaches through the dispatcher (defaults do nothing or answer empty) ---
    virtual void open() {}
    // The host's effClose, before the instance ends.
    virtual void close() {}
    // The end of the instance after the host's close: the default deletes it at once. An effect may leave its
    // deletion to another thread: the record then stays, and isClosed() tells it nothing more is to happen.
    virtual void endInstance() { delete this; }
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float sampleRate) { m_fSampleRate = sampleRate; }
    virtual void setBlockSize(std::int32_t blockSize) { m_iBlockSize = blockSize; }
    virtual void processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames) = 0;
    // Only called when canDoubleReplacing(true) was set.
    virtual void processDoubleReplacing(double** /*inputs*/, double** /*outputs*/, std::int32_t /*sampleFrames*/) {}
    // Parameter operations are reached only with 0 <= index < the record's numParams.
    virtual void setParameter(std::int32_t /*index*/, float /*value*/) {}
    virtual float getParameter(std::int32_t /*index*/) { return 0.0f; }
    virtual std::int32_t getProgram() { return m_iCurProgram; }
    // Reached only with 0 <= program < numPrograms.
    virtual void setProgram(std::int32_t program) { m_iCurProgram = program; }
    // Texts: the host's buffer holds kVstMaxProgNameLen characters (program names) or kVstMaxParamStrLen
    // (parameter label, display and name) plus the terminator. The defaults write an empty text.
    virtual void setProgramName(char* /*name*/) {}
    virtual void getProgramName(char* name) { name[0] = '\0'; }
    virtual void getParameterLabel(std::int32_t /*index*/, char* label) { label[0] = '\0'; }
    virtual void getParameterDisplay(std::int32_t /*index*/, char* text) { text[0] = '\0'; }
    virtual void getParameterName(std::int32_t /*index*/, char* text) { text[0] = '\0'; }
    // Hands the host a buffer that stays the effect's; returns its size (0: none).
    virtual std::int32_t getChunk(void** /*data*/, bool /*isPreset*/) { return 0; }
    // Reached only with data present and 0 <= byteSize.
    virtual std::int32_t setChunk(void* /*data*/, std::int32_t /*byteSize*/, bool /*isPreset*/) { return 0; }

    // The rate and block size the host announced (44100 and 1024 until it does).
    virtual float getSampleRate() { return m_fSampleRate; }
    virtual std::int32_t getBlockSize() { return m_iBlockSize; }

    // --- Set-up, from the constructor of the derived effect ---
    void setUniqueID(std::int32_t id) { m_effect.uniqueID = id; }
    void setNumInputs(std::int32_t inputs) { m_effect.numInputs = inputs; }
    void setNumOutputs(std::int32_t outputs) { m_effect.numOutputs = outputs; }
    void setInitialDelay(std::int32_t delay) { m_effect.initialDelay = delay; }
    void setVersion(std::int32_t version) { m_effect.version = version; }
    void canProcessReplacing(bool bState = true) { setFlag(effFlagsCanReplacing, bState); }
    // Also sets or clears the record's double-precision entry.
    void canDoubleReplacing(bool bState = true);
    void programsAreChunks(bool bState = true) { setFlag(effFlagsProgramChunks, bState); }

    // True from the host's effClose on: the record's entries answer nothing (a block plays silence) and the
    // effect no longer calls the host.
    bool isClosed() const { return m_bClosed.load(std::memory_order_acquire); }

    // --- Host services ---
    // Sets the parameter here (setParameter) and then tells the host (audioMasterAutomate).
    virtual void setParameterAutomated(std::int32_t index, float value);
    // The host's VST version (audioMasterVersion); 0 from a host that does not answer.
    virtual std::int32_t getMasterVersion();
    virtual std::int32_t getCurrentUniqueId();
    virtual void masterIdle();

protected:
    // Calls the host; 0 when there is no host callback or the host has closed the effect.
    std::intptr_t callHost(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0, void* ptr = nullptr,
                           float opt = 0.0f);
    void setFlag(std::int32_t flag, bool bState);
    // A parameter index inside the count the record announces; host requests outside it are not passed on.
    bool isParameterIndex(std::int32_t index) const;

    // The effect behind a record the host hands in; null for a record that is not ours.
    static AudioEffect* fromRecord(AEffect* effect);

    // settings, from the host
    float m_fSampleRate;
    std::int32_t m_iBlockSize;
    // the effect's own counts and state
    std::int32_t m_iNumPrograms;
    std::int32_t m_iNumParams;
    std::int32_t m_iCurProgram;
    // links
    audioMasterCallback m_pAudioMaster;
    AEffEditor* m_pEditor;
    AEffect m_effect;

private:
    std::intptr_t dispatchEditor(std::int32_t opcode, void* ptr);
    // The host's effClose: close, then the effect is closed and its end begins; answers 1.
    static std::intptr_t closeByHost(AudioEffect* pEffect);

    std::atomic<bool> m_bClosed{false};

    // The record's entries: forward to the object and keep exceptions on this side of the boundary.
    static std::intptr_t dispatchEffectClass(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                             std::intptr_t value, void* ptr, float opt);
    static void processReplacingClass(AEffect* effect, float** inputs, float** outputs, std::int32_t sampleFrames);
    static void processDoubleReplacingClass(AEffect* effect, double** inputs, double** outputs,
                                            std::int32_t sampleFrames);
    static void setParameterClass(AEffect* effect, std::int32_t index, float value);
    static float getParameterClass(AEffect* effect, std::int32_t index);
};
