#include "MyDllApp.h"

#include "kwxModuleFile.h"
#include "kwxThreadId.h"
#include "kwxLog/kwxLog.h"

#include <wx/image.h>
#include <wx/imagjpeg.h>
#include <wx/imagpng.h>
#include <wx/init.h>
#include <wx/translation.h>
#include <wx/log.h>
#include <wx/thread.h>

#include <gdk/gdk.h>

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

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
std::atomic<bool> g_bGtk2{false};

// The library's GUI thread: its start answer and the end of its loop, handed over under this lock.
std::mutex g_guiThreadLock;
std::condition_variable g_guiThreadChanged;
enum class kwxGuiThreadPhase { Starting, Running, Failed, Ended };
kwxGuiThreadPhase g_guiThreadPhase = kwxGuiThreadPhase::Starting;
std::thread g_guiThread;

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

// GTK 2's libraries among the process's loaded objects (a host that links them, as one built with gtkmm 2.4
// does), or its symbols in the global scope. Read from the loader's list only: no GDK call is made, since
// GTK 3's types cannot register beside GTK 2's and a later type query would wait for ever.
int findGtk2Object(dl_phdr_info* pInfo, size_t, void* pFound)
{
    const char* name = pInfo->dlpi_name;
    if (name != nullptr && (std::strstr(name, "libgtk-x11-2.0.so") != nullptr ||
                            std::strstr(name, "libgdk-x11-2.0.so") != nullptr)) {
        *static_cast<bool*>(pFound) = true;
        return 1;
    }
    return 0;
}

bool detectGtk2()
{
    bool bFound = false;
    dl_iterate_phdr(findGtk2Object, &bFound);
    // The symbol GTK 3 itself looks for before it refuses to start (a GTK 2 linked in statically).
    return bFound || dlsym(RTLD_DEFAULT, "gtk_progress_get_type") != nullptr;
}

// Runs the toolkit's main loop on the library's GUI thread until the process ends. The toolkit's own start
// happens here, so this is the thread that the toolkit takes as its main one.
void runGuiThread()
{
    if (__lsan_disable != nullptr)
        __lsan_disable();
    const bool bStarted = startGui();
    if (bStarted) {
        // Image decoders live as long as the process (the toolkit's list keeps them): registered here, with the
        // rest of the toolkit's start, so that an editor's first open finds them.
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
            wxImage::AddHandler(new wxPNGHandler);
        if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr)
            wxImage::AddHandler(new wxJPEGHandler);
        // So is the toolkit's cache of untranslated texts, which the editor's resources fill on this thread.
        wxTranslations::GetUntranslatedString(wxString());
        // The toolkit would make its own log target (boxes) on this thread at its first message, while the
        // engine installs the session log from a host thread and deletes the target it replaces: none is made.
        wxLog::DontCreateOnDemand();
        delete wxLog::SetActiveTarget(nullptr);
    }
    if (__lsan_enable != nullptr)
        __lsan_enable();
    {
        std::lock_guard<std::mutex> lock(g_guiThreadLock);
        if (bStarted)
            g_iToolkitThread = kwxGetCurrentThreadId();
        g_guiThreadPhase = bStarted ? kwxGuiThreadPhase::Running : kwxGuiThreadPhase::Failed;
    }
    g_guiThreadChanged.notify_all();
    if (!bStarted)
        return;
    wxTheApp->OnRun();
    {
        std::lock_guard<std::mutex> lock(g_guiThreadLock);
        g_guiThreadPhase = kwxGuiThreadPhase::Ended;
    }
    g_guiThreadChanged.notify_all();
}

// Starts the GUI thread and waits for its toolkit start (which makes no call to the host and takes no lock of
// ours, so the wait ends).
bool startGuiThread()
{
    g_guiThread = std::thread(runGuiThread);
    std::unique_lock<std::mutex> lock(g_guiThreadLock);
    g_guiThreadChanged.wait(lock, [] { return g_guiThreadPhase != kwxGuiThreadPhase::Starting; });
    if (g_guiThreadPhase == kwxGuiThreadPhase::Failed) {
        lock.unlock();
        g_guiThread.join();
        return false;
    }
    return true;
}

gboolean quitLoop(gpointer)
{
    if (wxTheApp != nullptr)
        wxTheApp->ExitMainLoop();
    return G_SOURCE_REMOVE;
}

// At the process's exit (the library is never unloaded before it): the loop is asked to end and the GUI thread
// is joined, so that it does not run on while the statics of the process go. A loop that does not end within
// the bound (a modal dialog's own loop still open) is left to the process's end.
struct kwxGuiThreadEnd {
    ~kwxGuiThreadEnd()
    {
        if (!g_guiThread.joinable())
            return;
        g_idle_add(quitLoop, nullptr);
        std::unique_lock<std::mutex> lock(g_guiThreadLock);
        const bool bEnded = g_guiThreadChanged.wait_for(lock, std::chrono::seconds(2), [] {
            return g_guiThreadPhase == kwxGuiThreadPhase::Ended;
        });
        lock.unlock();
        if (bEnded)
            g_guiThread.join();
        else
            g_guiThread.detach();
    }
} g_guiThreadEnd;

void tellWithoutEditor(const char* pWhy)
{
    g_pStartNote = pWhy;
    // The session log opens later, with the engine; a host on a server sees the reason here at once.
    std::fprintf(stderr, "KestruneNIMBSE: %s\n", pWhy);
}

kwxToolkitState startOnce()
{
    if (wxAppConsole* pApp = wxAppConsole::GetInstance()) {
        // The host's toolkit runs on its main thread, which need not be the one creating this instance.
        g_iToolkitThread = wxThread::IsMain() ? kwxGetCurrentThreadId() : 0;
        if (!pApp->IsGUI())
            g_pStartNote = "The host's toolkit runs without a GUI: the plug-in has no editor";
        return kwxToolkitState::HostToolkit;
    }
    g_iToolkitThread = kwxGetCurrentThreadId();
    prepareArguments();
    g_bGtk2 = hasDisplay() && detectGtk2();
    if (!hasDisplay()) {
        tellWithoutEditor("No display (DISPLAY is not set): audio is processed, the editor is not available");
    } else if (g_bGtk2) {
        tellWithoutEditor("The host runs GTK 2, beside which GTK 3 cannot run: audio is processed, the editor is "
                          "not available (the host's own parameter view works)");
    } else if (startGuiThread()) {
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

bool isGtk2InProcess()
{
    return g_bGtk2.load();
}

std::uint32_t wxThreadIdInDll()
{
    return g_iToolkitThread.load();
}

bool isWxThreadInDll()
{
    // The toolkit's main thread is the one that started it: the library's GUI thread, or the host's own.
    return wxAppConsole::GetInstance() != nullptr && wxThread::IsMain();
}

bool isOwnGuiThreadInDll()
{
    return g_toolkitState.load(std::memory_order_acquire) == kwxToolkitState::OwnGui;
}
