#include "MyDllApp.h"

#include "kwxModuleFile.h"
#include "kwxThreadId.h"
#include "kwxLog/kwxLog.h"

#include <wx/init.h>

#include <gdk/gdk.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

// Leak checking of sanitizer builds; absent (null) in the shipped library.
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace {

enum class kwxToolkitState { NotStarted, OwnGui, OwnBase, HostToolkit, Failed };

// Lock order: the toolkit lock is taken only while the toolkit has not started, and before any lock of the
// toolkit's own (its start takes them, and with a GUI the calling thread keeps the toolkit's GUI lock afterwards).
// Once the state is known it is answered without the lock, so no thread takes it while holding a toolkit lock
// (a second instance made on the host's GUI thread would otherwise).
std::mutex g_toolkitLock;
std::atomic<kwxToolkitState> g_toolkitState{kwxToolkitState::NotStarted};
// Set once while the toolkit starts; read without the toolkit lock, which the start holds while the toolkit
// logs (reading under it from a thread that holds the log lock would invert the two).
std::atomic<const char*> g_pStartNote{nullptr};
std::atomic<std::uint32_t> g_iToolkitThread{0};

// The argument list lives as long as the toolkit: the library's own path, then the null entry.
std::string g_modulePath;
char* g_arguments[2] = {nullptr, nullptr};
int g_argumentCount = 1;

wxAppConsole* createDllApp()
{
    wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "KestruneNIMBSE");
    return new MyDllApp;
}

void prepareArguments()
{
    g_modulePath = kwxGetModuleFileName();
    g_arguments[0] = g_modulePath.data();
    g_arguments[1] = nullptr;
    g_argumentCount = 1;
}

// The editor lives in X11 windows that the host hands over, so a display means an X11 display.
bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
}

bool startGui()
{
    // The host hands over X11 window ids: a session that would pick another backend gets none.
    gdk_set_allowed_backends("x11");
    wxApp::SetInitializerFunction(createDllApp);
    if (!wxEntryStart(g_argumentCount, g_arguments)) {
        wxApp::SetInitializerFunction(nullptr);
        return false;
    }
    wxAppConsole* pApp = wxAppConsole::GetInstance();
    if (pApp == nullptr || !pApp->CallOnInit()) {
        wxEntryCleanup();
        wxApp::SetInitializerFunction(nullptr);
        return false;
    }
    return true;
}

// The toolkit's base alone (strings, files, threads, the log target): what the engine needs to process.
bool startBase()
{
    wxApp::SetInitializerFunction(nullptr);
    return wxEntryStart(g_argumentCount, g_arguments);
}

void tellWithoutEditor(const char* pWhy)
{
    g_pStartNote = pWhy;
    // The session log opens later, with the engine; a host on a server sees the reason here at once.
    std::fprintf(stderr, "KestruneNIMBSE: %s\n", pWhy);
}

kwxToolkitState startOnce()
{
    g_iToolkitThread = kwxGetCurrentThreadId();
    if (wxAppConsole* pApp = wxAppConsole::GetInstance()) {
        if (!pApp->IsGUI())
            g_pStartNote = "The host's toolkit runs without a GUI: the plug-in has no editor";
        return kwxToolkitState::HostToolkit;
    }
    prepareArguments();
    if (!hasDisplay()) {
        tellWithoutEditor("No display (DISPLAY is not set): audio is processed, the editor is not available");
    } else if (startGui()) {
        return kwxToolkitState::OwnGui;
    } else {
        tellWithoutEditor("The display could not be opened: audio is processed, the editor is not available");
    }
    return startBase() ? kwxToolkitState::OwnBase : kwxToolkitState::Failed;
}

} // namespace

bool startWxInDll()
{
    const kwxToolkitState known = g_toolkitState.load(std::memory_order_acquire);
    if (known != kwxToolkitState::NotStarted)
        return known != kwxToolkitState::Failed;
    std::lock_guard<std::mutex> lock(g_toolkitLock);
    if (g_toolkitState.load(std::memory_order_relaxed) == kwxToolkitState::NotStarted) {
        // What the toolkit allocates for itself at its start lives as long as the process; a leak check
        // should see only what the instances allocate.
        if (__lsan_disable != nullptr)
            __lsan_disable();
        const kwxToolkitState started = startOnce();
        if (__lsan_enable != nullptr)
            __lsan_enable();
        g_toolkitState.store(started, std::memory_order_release);
    }
    return g_toolkitState.load(std::memory_order_relaxed) != kwxToolkitState::Failed;
}

bool isWxGuiRunningInDll()
{
    const wxAppConsole* pApp = wxAppConsole::GetInstance();
    return pApp != nullptr && pApp->IsGUI();
}

const char* wxStartNoteInDll()
{
    return g_pStartNote.load();
}

std::uint32_t wxThreadIdInDll()
{
    return g_iToolkitThread.load();
}

bool isWxThreadInDll()
{
    return g_iToolkitThread.load() == kwxGetCurrentThreadId();
}
