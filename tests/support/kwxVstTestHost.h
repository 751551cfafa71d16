// A small VST 2.x host for the plug-in tests: loads a plug-in library with dlopen, creates effects through
// its entry, drives them through their records and records every call of the host callback. Driven by the test
// thread; the effects may call back from any thread (an editor driven from a second one, the toolkit's thread),
// and the host stays until every call back into it has returned.
#pragma once

#include "vst2/kwxVstAbi.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One call of the host callback, as the effect made it.
struct kwxVstHostCall {
    AEffect* pEffect;
    std::int32_t opcode;
    std::int32_t index;
    std::intptr_t value;
    float opt;
    std::string text; // the capability text of audioMasterCanDo, else empty
    std::thread::id thread = std::this_thread::get_id(); // the thread that called the host
    // With m_bReadBackOnUpdateDisplay, what a host reads again when told to: the program, then every parameter.
    std::intptr_t programReadBack = -1;
    std::vector<float> parametersReadBack;
};

// An event list as a host builds it: the VstEvents head followed by as many event pointers as it holds.
class kwxVstEventList {
public:
    explicit kwxVstEventList(std::initializer_list<VstEvent*> events);
    VstEvents* get() { return reinterpret_cast<VstEvents*>(m_storage.data()); }

private:
    std::vector<std::intptr_t> m_storage; // pointer-aligned
};

class kwxVstTestHost {
public:
    // Loads the library; loadError() says why when it could not.
    explicit kwxVstTestHost(const std::string& libraryPath);
    // Closes the effects still open (effClose), then unloads the library.
    ~kwxVstTestHost();
    kwxVstTestHost(const kwxVstTestHost&) = delete;
    kwxVstTestHost& operator=(const kwxVstTestHost&) = delete;

    bool isLoaded() const { return m_pLibrary != nullptr; }
    const std::string& loadError() const { return m_sLoadError; }
    // The library's own symbol of that name (not one of the test program's); null when it has none.
    void* findExport(const char* name) const;
    // A symbol the library defines without exporting it (read from its file's symbol table); null when none.
    void* findInternal(const char* name) const;

    // Calls the entry of that name with our host callback; the entry's answer (null: no effect).
    AEffect* createEffect(const char* entryName = "VSTPluginMain");
    // The entry VSTPluginMain, else main, as a host looks them up.
    AEffect* createEffectAnyEntry();
    std::intptr_t dispatch(AEffect* effect, std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* ptr = nullptr, float opt = 0.0f);
    // effClose: the effect deletes itself and its record.
    void closeEffect(AEffect* effect);
    // A text opcode into a buffer of 256 bytes filled with a marker; the text up to its terminator, or the
    // whole buffer when the effect wrote no terminator inside it.
    std::string dispatchText(AEffect* effect, std::int32_t opcode, std::int32_t index = 0);
    // How many bytes of the buffer the last dispatchText changed, counted up to the last one changed: a
    // text of n characters and its terminator is n + 1, whatever the effect wrote after the terminator.
    std::size_t lastTextBytesTouched() const { return m_iLastTextBytesTouched; }

    // Every recorded call of that opcode, in order; all calls with opcode -1.
    std::vector<kwxVstHostCall> calls(std::int32_t opcode = -1) const;
    void clearCalls();

    // The host's answers.
    std::intptr_t m_iVersionAnswer = 2400;
    std::intptr_t m_iSampleRateAnswer = 44100;
    std::intptr_t m_iBlockSizeAnswer = 1024;
    std::intptr_t m_iProcessLevelAnswer = 0; // audioMasterGetCurrentProcessLevel: 0, the host does not say
    // Told audioMasterUpdateDisplay, the host reads the program and every parameter back (from the calling thread,
    // inside the callback), as a host's parameter view does.
    bool m_bReadBackOnUpdateDisplay = false;

    static constexpr const char* kVendor = "Kestrune test host vendor";
    static constexpr const char* kProduct = "kwxVstTestHost";
    static constexpr std::intptr_t kVendorVersion = 17;

private:
    std::intptr_t answer(AEffect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                         float opt);
    bool ownsEffect(AEffect* effect) const; // under the hosts' lock
    static std::intptr_t hostCallback(AEffect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                      void* ptr, float opt);

    void* m_pLibrary = nullptr;
    std::string m_sLibraryPath;
    std::string m_sLoadError;
    std::vector<AEffect*> m_openEffects; // changed and read under the hosts' lock (kwxVstTestHost.cpp)
    int m_iCallsInside = 0;              // calls back into this host not yet returned, under the same lock
    mutable std::mutex m_callsLock;
    std::vector<kwxVstHostCall> m_calls;
    std::size_t m_iLastTextBytesTouched = 0;
};
