// The VST 2.x effect of the plug-in library: each host request becomes a call on the selected engine, and the
// engine reaches the host through the wrapper's host services. Host GUI, audio and other host threads call it;
// it takes no lock of its own (the engine's lock and skip counter order the calls).
#pragma once

#include "kwxVstFormatWrapper.h"
#include "vst2/AudioEffectX.h"

#include <wx/string.h>

#include <atomic>
#include <cstdint>
#include <memory>

class wxVstEditor;

class kwxVSTWrapper : public AudioEffectX, public kwxVstFormatWrapper {
public:
    static constexpr std::int32_t kUniqueId = 0x4B734E62;
    static constexpr std::int32_t kPrograms = 128;
    // The vendor-specific command of the program (index) and its sub-commands (value).
    static constexpr std::int32_t KWX_VENDOR_OPCODE = 0x19742009;
    enum : std::int32_t {
        KWX_VENDOR_SET_GUI_OFFSET_X = 0,
        KWX_VENDOR_SET_GUI_OFFSET_Y = 1,
        KWX_VENDOR_HOST_LOG = 3,
        KWX_VENDOR_GUI_OVERRIDES = 4,
        KWX_VENDOR_WRAPPED_BY_FORMAT_BRIDGE = 5,
    };
    // Longest host text that vendor commands 3 and 4 read (the VST 2.x limit of the host's vendor and product
    // texts), and the longest capability text canDo reads.
    static constexpr std::size_t kMaxHostTextChars = 64;
    static constexpr std::size_t kMaxCanDoChars = 32;

    // Builds the engine options.ini names and announces it to the host; throws when no engine can be made.
    explicit kwxVSTWrapper(audioMasterCallback audioMaster);
    ~kwxVSTWrapper() override;

    // ---- effect operations the host reaches through the dispatcher ----
    // The SDK's routing, and around the editor's requests whether the host idles an open editor.
    std::intptr_t dispatcher(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                             float opt) override;
    void open() override;
    // After the host's close: deleted at once, unless the editor has been open and the caller is not the
    // toolkit's thread. Then the editor's window leaves the host's window at once, and the deletion (the
    // editor's window and rack first, then the engine) is handed to the toolkit's thread without a wait: that
    // thread may be waiting for the caller (a host that ends instances on its audio thread while its GUI thread
    // waits for that thread). The library stays mapped (it is never unloaded), so the deletion may run after
    // the host's call returned.
    void endInstance() override;
    void suspend() override;
    void resume() override;
    void setSampleRate(float sampleRate) override;
    // The host's longest block: the engine's buffers are made that long before the first block.
    void setBlockSize(std::int32_t blockSize) override;
    void processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames) override;
    void setParameter(std::int32_t index, float value) override;
    float getParameter(std::int32_t index) override;
    std::int32_t getProgram() override;
    // The guarded program change: the current program, or one within 1000 ms of a chunk, is not loaded.
    void setProgram(std::int32_t program) override;
    void setProgramName(char* name) override;
    // Also the format wrapper's getProgramName: the engine's name, cut to the host's 24 characters.
    void getProgramName(char* name) override;
    void getParameterName(std::int32_t index, char* text) override;
    std::int32_t getChunk(void** data, bool isPreset) override;
    std::int32_t setChunk(void* data, std::int32_t byteSize, bool isPreset) override;
    std::int32_t getBlockSize() override;
    bool getProgramNameIndexed(std::int32_t category, std::int32_t index, char* text) override;
    std::int32_t processEvents(VstEvents* events) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    std::intptr_t vendorSpecific(std::int32_t index, std::intptr_t value, void* ptr, float opt) override;
    std::int32_t canDo(char* text) override;
    // An effect (kPlugCategEffect), never an instrument: the synth flag stays off.
    std::int32_t getPlugCategory() override;

    // ---- host services the engine calls ----
    void setParameterAutomatedBool(int iAutoIndex, bool bValue) override;
    void setParameterAutomatedInt(int iAutoIndex, int iValue, int iMin, int iMax) override;
    void setParameterAutomatedFloat(int iAutoIndex, float fValue, float fMin, float fMax) override;
    wxString getHostName() override;
    // Any thread, perhaps under the engine lock: only noted. The host is told (audioMasterUpdateDisplay) at the
    // end of its own program or chunk request, else at its next editor idle, else at its next block.
    void programLoaded() override;

    // ---- for the editor (host GUI thread) ----
    std::int32_t getGuiOffsetX() const { return m_iGuiOffsetX; }
    std::int32_t getGuiOffsetY() const { return m_iGuiOffsetY; }
    const wxString& getGuiOverrides() const { return m_sGuiOverrides; }

private:
    Vo_miscNativeAccess* engine() const { return getSelectedEngine(); }
    // Sends one normalised value: to this effect's setParameter, then to the host.
    void sendAutomated(int iAutoIndex, float fNormalised);
    void storeGuiOffset(std::int32_t& iOffset, float opt, const char* pAxis);
    void takeGuiOverrides(const char* pText);
    void markWrappedByFormatBridge();
    void handOverMidiEvent(const VstEvent* pEvent);

    // Tells the host to read programs and parameters again when a load was noted since it was last told.
    void tellHostIfProgramLoaded();

    // False for a value that is not a finite number (logged once per parameter); else clamps it to 0..1.
    bool takeHostValue(std::int32_t index, float& value);

    wxVstEditor* m_pVstEditor; // owned by the effect base (setEditor)
    // One flag per host parameter: its first non-finite value was logged (any host thread may set it).
    std::unique_ptr<std::atomic<bool>[]> m_pNonFiniteLogged;
    char* m_pChunkData;        // the chunk last handed to the host (new[]); null before the first getChunk
    wxString m_sGuiOverrides;
    std::int32_t m_iGuiOffsetX;
    std::int32_t m_iGuiOffsetY;
    // A program or chunk was loaded and the host was not told yet (set on the loading thread, taken by one).
    std::atomic<bool> m_bProgramLoaded{false};
    // The host idles (an effEditIdle since the editor last opened or closed): its GUI thread takes the notice, not
    // the audio thread.
    std::atomic<bool> m_bHostIdlesEditor{false};
};
