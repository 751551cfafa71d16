#include "kwxVstTestHost.h"

#include "kwxLibrarySymbol.h"

#include <dlfcn.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <filesystem>

namespace {
// The live hosts, so the one callback can find the host of an effect; the host whose entry is running
// takes the calls of an effect it does not know yet (made while the effect is being built). The effects call
// back from any thread: the list, each host's open effects and its count of calls inside are under this lock,
// and a host that goes waits on the condition until no call is inside it.
std::mutex g_hostsLock;
std::condition_variable g_hostsChanged;
std::vector<kwxVstTestHost*> g_hosts;
kwxVstTestHost* g_pCreatingHost = nullptr;

typedef AEffect* (*EntryProc)(audioMasterCallback);

// The leak checker's switches, present only in a sanitizer build.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

// What the libraries make while they load (the toolkit's and the system's own static state) is theirs and
// goes with the unload; only what an effect makes from its entry on is checked for leaks.
void* loadLibraryUnchecked(const std::string& path)
{
    if (__lsan_disable != nullptr)
        __lsan_disable();
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (__lsan_enable != nullptr)
        __lsan_enable();
    return library;
}

constexpr char kTextMarker = '\x7f';
constexpr std::size_t kTextBufferSize = 256;
} // namespace

kwxVstEventList::kwxVstEventList(std::initializer_list<VstEvent*> events)
    : m_storage(offsetof(VstEvents, events) / sizeof(std::intptr_t) + std::max<std::size_t>(events.size(), 2), 0)
{
    get()->numEvents = static_cast<std::int32_t>(events.size());
    VstEvent** slots = reinterpret_cast<VstEvent**>(m_storage.data() + offsetof(VstEvents, events) / sizeof(std::intptr_t));
    for (VstEvent* event : events)
        *slots++ = event;
}

kwxVstTestHost::kwxVstTestHost(const std::string& libraryPath) : m_sLibraryPath(libraryPath)
{
    m_pLibrary = loadLibraryUnchecked(libraryPath);
    if (m_pLibrary == nullptr) {
        const char* error = ::dlerror();
        m_sLoadError = error != nullptr ? error : "dlopen failed";
    }
    std::lock_guard<std::mutex> lock(g_hostsLock);
    g_hosts.push_back(this);
}

// A call back from another thread may still run inside this host after the effects closed: it is waited for
// before the host and the library go (answer takes no lock but the call record's, so the wait ends).
kwxVstTestHost::~kwxVstTestHost()
{
    for (;;) {
        AEffect* effect = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_hostsLock);
            if (m_openEffects.empty())
                break;
            effect = m_openEffects.back();
        }
        closeEffect(effect);
    }
    {
        std::unique_lock<std::mutex> lock(g_hostsLock);
        g_hosts.erase(std::remove(g_hosts.begin(), g_hosts.end(), this), g_hosts.end());
        if (g_pCreatingHost == this)
            g_pCreatingHost = nullptr;
        g_hostsChanged.wait(lock, [this] { return m_iCallsInside == 0; });
    }
    if (m_pLibrary != nullptr)
        ::dlclose(m_pLibrary);
}

void* kwxVstTestHost::findExport(const char* name) const
{
    if (m_pLibrary == nullptr)
        return nullptr;
    void* symbol = ::dlsym(m_pLibrary, name);
    if (symbol == nullptr)
        return nullptr;
    // dlsym also searches the library's dependencies: keep only a symbol defined by the library itself.
    Dl_info info{};
    if (::dladdr(symbol, &info) == 0 || info.dli_fname == nullptr)
        return nullptr;
    std::error_code ignored;
    if (!std::filesystem::equivalent(info.dli_fname, m_sLibraryPath, ignored))
        return nullptr;
    return symbol;
}

void* kwxVstTestHost::findInternal(const char* name) const
{
    return kwxLibrarySymbol(m_pLibrary, m_sLibraryPath, name);
}

AEffect* kwxVstTestHost::createEffect(const char* entryName)
{
    void* symbol = findExport(entryName);
    if (symbol == nullptr)
        return nullptr;
    EntryProc entry = reinterpret_cast<EntryProc>(symbol);
    {
        std::lock_guard<std::mutex> lock(g_hostsLock);
        g_pCreatingHost = this;
    }
    AEffect* effect = entry(&kwxVstTestHost::hostCallback);
    std::lock_guard<std::mutex> lock(g_hostsLock);
    g_pCreatingHost = nullptr;
    if (effect != nullptr)
        m_openEffects.push_back(effect);
    return effect;
}

AEffect* kwxVstTestHost::createEffectAnyEntry()
{
    return findExport("VSTPluginMain") != nullptr ? createEffect("VSTPluginMain") : createEffect("main");
}

std::intptr_t kwxVstTestHost::dispatch(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                       std::intptr_t value, void* ptr, float opt)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void kwxVstTestHost::closeEffect(AEffect* effect)
{
    {
        std::lock_guard<std::mutex> lock(g_hostsLock);
        m_openEffects.erase(std::remove(m_openEffects.begin(), m_openEffects.end(), effect), m_openEffects.end());
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

std::string kwxVstTestHost::dispatchText(AEffect* effect, std::int32_t opcode, std::int32_t index)
{
    char buffer[kTextBufferSize];
    std::memset(buffer, kTextMarker, sizeof(buffer));
    dispatch(effect, opcode, index, 0, buffer);
    m_iLastTextBytesTouched = 0;
    for (std::size_t i = sizeof(buffer); i > 0; --i)
        if (buffer[i - 1] != kTextMarker) {
            m_iLastTextBytesTouched = i;
            break;
        }
    const void* end = std::memchr(buffer, '\0', sizeof(buffer));
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - buffer) : sizeof(buffer);
    return std::string(buffer, length);
}

void kwxVstTestHost::clearCalls()
{
    std::lock_guard<std::mutex> lock(m_callsLock);
    m_calls.clear();
}

std::vector<kwxVstHostCall> kwxVstTestHost::calls(std::int32_t opcode) const
{
    std::lock_guard<std::mutex> lock(m_callsLock);
    std::vector<kwxVstHostCall> result;
    for (const kwxVstHostCall& call : m_calls)
        if (opcode < 0 || call.opcode == opcode)
            result.push_back(call);
    return result;
}

bool kwxVstTestHost::ownsEffect(AEffect* effect) const
{
    return std::find(m_openEffects.begin(), m_openEffects.end(), effect) != m_openEffects.end();
}

// What a plain host answers: its version, rate, block size and process level, its identity, and 0 for everything
// else (no time info, no capabilities).
std::intptr_t kwxVstTestHost::answer(AEffect* effect, std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                     void* ptr, float opt)
{
    kwxVstHostCall call{effect, opcode, index, value, opt, {}, std::this_thread::get_id(), -1, {}};
    if (opcode == audioMasterCanDo && ptr != nullptr)
        call.text.assign(static_cast<const char*>(ptr), ::strnlen(static_cast<const char*>(ptr), 64));
    if (opcode == audioMasterUpdateDisplay && m_bReadBackOnUpdateDisplay && effect != nullptr) {
        call.programReadBack = effect->dispatcher(effect, effGetProgram, 0, 0, nullptr, 0.0f);
        for (std::int32_t i = 0; i < effect->numParams; ++i)
            call.parametersReadBack.push_back(effect->getParameter(effect, i));
    }
    {
        std::lock_guard<std::mutex> lock(m_callsLock);
        m_calls.push_back(call);
    }

    switch (opcode) {
    case audioMasterVersion:
        return m_iVersionAnswer;
    case audioMasterGetSampleRate:
        return m_iSampleRateAnswer;
    case audioMasterGetBlockSize:
        return m_iBlockSizeAnswer;
    case audioMasterGetCurrentProcessLevel:
        return m_iProcessLevelAnswer;
    case audioMasterGetVendorString:
        std::strcpy(static_cast<char*>(ptr), kVendor);
        return 1;
    case audioMasterGetProductString:
        std::strcpy(static_cast<char*>(ptr), kProduct);
        return 1;
    case audioMasterGetVendorVersion:
        return kVendorVersion;
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
    case audioMasterWantMidi:
        return 1;
    default:
        return 0;
    }
}

std::intptr_t kwxVstTestHost::hostCallback(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                           std::intptr_t value, void* ptr, float opt)
{
    kwxVstTestHost* pHost = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_hostsLock);
        for (kwxVstTestHost* pCandidate : g_hosts)
            if (effect != nullptr && pCandidate->ownsEffect(effect))
                pHost = pCandidate;
        if (pHost == nullptr)
            pHost = g_pCreatingHost != nullptr ? g_pCreatingHost : (g_hosts.empty() ? nullptr : g_hosts.back());
        if (pHost == nullptr)
            return 0;
        ++pHost->m_iCallsInside;
    }
    const std::intptr_t result = pHost->answer(effect, opcode, index, value, ptr, opt);
    {
        std::lock_guard<std::mutex> lock(g_hostsLock);
        --pHost->m_iCallsInside;
    }
    g_hostsChanged.notify_all();
    return result;
}
