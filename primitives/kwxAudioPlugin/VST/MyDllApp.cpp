#include "MyDllApp.h"

#include "kwxBitmap/kwxGlyphStrip.h"
#include "kwxGuiThreadCall.h"
#include "kwxModuleFile.h"
#include "kwxThreadId.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"

#include <wx/image.h>
#include <wx/imagjpeg.h>
#include <wx/imagpng.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/translation.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include <gdk/gdk.h>
#include <glib.h>

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

// OwnGui: our toolkit with its loop on the library's GUI thread. HostLoopThread: our toolkit on the host thread
// that runs GLib's main loop, without a loop of ours. HostToolkit: the host's own running toolkit.
// HostToolkitApart: the host's toolkit, which this library's code does not see as the host does (deep binding).
enum class kwxToolkitState { NotStarted, OwnGui, OwnBase, HostLoopThread, HostToolkit, HostToolkitApart, Failed };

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
// Why no editor can open in this process, decided at the toolkit's start; null while one can.
std::atomic<const char*> g_pNoEditor{nullptr};

const char* const kBoundApart =
    "The host's toolkit runs, but the plug-in was loaded with deep binding (RTLD_DEEPBIND) and does not see the "
    "host's copy of it: audio is processed, the editor is not available (the host's own parameter view works)";
const char* const kLoopElsewhere =
    "A host thread runs GLib's main loop and the plug-in was made on another thread: audio is processed, the "
    "editor is not available (the host's own parameter view works)";
const char* const kLoopNotServing =
    "The plug-in's GUI thread does not get GLib's main context (a host thread runs GLib's main loop): the editor "
    "is not available (the host's own parameter view works)";

// One line on the host's error output, written past the C library's buffer: a host may have made stderr fully
// buffered (the line would wait there until its exit) and may end without flushing it.
void writeErrorLine(const char* pWhy)
{
    std::string line = "KestruneNIMBSE: ";
    line += pWhy;
    line += '\n';
    std::fflush(stderr); // what the host wrote before stays before the line
    const int fd = ::fileno(stderr) >= 0 ? ::fileno(stderr) : STDERR_FILENO;
    for (std::size_t done = 0; done < line.size();) {
        const ssize_t written = ::write(fd, line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

// The library's GUI thread: its start answer and the end of its loop, handed over under this lock.
std::mutex g_guiThreadLock;
std::condition_variable g_guiThreadChanged;
enum class kwxGuiThreadPhase { Starting, Running, Failed, Ended };
kwxGuiThreadPhase g_guiThreadPhase = kwxGuiThreadPhase::Starting;
std::thread g_guiThread;
// The GUI thread's loop has dispatched on that thread: from then on it holds GLib's default context until it
// ends. Written under g_guiThreadLock.
std::atomic<bool> g_bLoopServing{false};
// How long a new GUI thread's loop may take to dispatch its first source.
constexpr std::chrono::milliseconds kLoopStartBound{1000};

// The process's exit: begun (the GUI thread paints and composes no more, and no editor work is taken), and
// given up on the GUI thread (which then stops for good at its next step into the toolkit or the library).
std::atomic<bool> g_bExitBegun{false};
std::atomic<bool> g_bGuiThreadLeft{false};
std::atomic<bool> g_bExitEnded{false}; // the exit's end of the GUI thread ran (once per process)
// The GUI thread's names, as a debugger or /proc shows them.
const char* const kGuiThreadName = "kwxGUI";
const char* const kStoppedGuiThreadName = "kwxGUI stopped";
// How long the exit waits for a GUI thread that uses no processor time at all (held in a host's callback, or
// waiting for a lock) before it gives the thread up; a thread that works is waited for as long as it works.
constexpr std::chrono::seconds kNoProgressBound{3};
// How often the exit looks at the GUI thread's processor time.
constexpr std::chrono::milliseconds kProgressLook{100};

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

// What our toolkit keeps for the life of the process, registered on its thread right after its start.
void keepProcessState()
{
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

// Whether a piece of the toolkit's data, as this library's code reaches it, is another object than the one the
// host's program reaches under the same name. That is so when the library was loaded with deep binding beside
// a program that holds its own copies of the toolkit's data (copy relocations): the toolkit then works on the
// program's copies, and this library would read the never-initialised originals (no application, event types
// of 0, default positions of 0).
bool isBoundApart(const void* pOurs)
{
    Dl_info info{};
    if (dladdr(pOurs, &info) == 0 || info.dli_sname == nullptr)
        return false;
    void* pProgram = dlopen(nullptr, RTLD_NOW);
    if (pProgram == nullptr)
        return false;
    const void* pTheirs = dlsym(pProgram, info.dli_sname);
    dlclose(pProgram);
    return pTheirs != nullptr && pTheirs != pOurs;
}

// A few of the toolkit's data that every editor uses and that a program using the toolkit holds copies of.
bool toolkitBoundApart()
{
    const void* probes[] = {MyDllApp::instanceSlot(), &wxEVT_PAINT, &wxEVT_TIMER, &wxDefaultPosition,
                            &wxDefaultSize, &wxEmptyString, wxCLASSINFO(wxPanel)};
    for (const void* pProbe : probes)
        if (isBoundApart(pProbe))
            return true;
    return false;
}

// Who holds GLib's default main context now: GDK's events and our toolkit's sources are dispatched there, by the
// thread that iterates it (a Qt host's GUI thread with GLib's event dispatcher does).
enum class kwxLoopOwner { Nobody, Caller, OtherThread };

kwxLoopOwner defaultContextOwner()
{
    GMainContext* pContext = g_main_context_default();
    if (g_main_context_is_owner(pContext))
        return kwxLoopOwner::Caller;
    if (!g_main_context_acquire(pContext))
        return kwxLoopOwner::OtherThread;
    g_main_context_release(pContext);
    return kwxLoopOwner::Nobody;
}

// Our toolkit on the calling host thread, which runs GLib's main loop: that loop serves the toolkit, and the
// library runs no loop of its own.
bool startGuiHere()
{
    if (!startGui())
        return false;
    keepProcessState();
    g_iToolkitThread = kwxGetCurrentThreadId();
    return true;
}

// GLib source callback: true once the GUI thread's own loop dispatches. A host thread that iterates GLib's
// default context dispatches it too, but does not count.
gboolean markLoopServing(gpointer)
{
    if (kwxGetCurrentThreadId() == g_iToolkitThread.load()) {
        {
            std::lock_guard<std::mutex> lock(g_guiThreadLock);
            g_bLoopServing = true;
        }
        g_guiThreadChanged.notify_all();
    }
    return G_SOURCE_REMOVE;
}

// Runs the toolkit's main loop on the library's GUI thread until the process ends. The toolkit's own start
// happens here, so this is the thread that the toolkit takes as its main one.
void runGuiThread()
{
    pthread_setname_np(pthread_self(), kGuiThreadName);
    if (__lsan_disable != nullptr)
        __lsan_disable();
    const bool bStarted = startGui();
    if (bStarted)
        keepProcessState();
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
    g_idle_add_full(G_PRIORITY_HIGH, markLoopServing, nullptr, nullptr);
    wxTheApp->OnRun();
    {
        std::lock_guard<std::mutex> lock(g_guiThreadLock);
        g_guiThreadPhase = kwxGuiThreadPhase::Ended;
    }
    g_guiThreadChanged.notify_all();
}

void endGuiThreadAtExit();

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
    std::atexit(endGuiThreadAtExit);
    // A host thread that took GLib's default context meanwhile keeps the loop from ever dispatching.
    if (!g_guiThreadChanged.wait_for(lock, kLoopStartBound, [] { return g_bLoopServing.load(); })) {
        g_pNoEditor = kLoopNotServing;
        writeErrorLine(kLoopNotServing);
    }
    return true;
}

bool onOwnGuiThread()
{
    return isOwnGuiThreadInDll() && kwxGetCurrentThreadId() == g_iToolkitThread.load();
}

// GLib source callback, on the GUI thread at the exit: ends the active event loop, a dialog's own loop first and
// the main loop last, one a turn.
gboolean quitLoops(gpointer)
{
    if (!onOwnGuiThread() || wxTheApp == nullptr)
        return G_SOURCE_CONTINUE; // another thread dispatched it: it waits for the GUI thread
    kwxStopHereIfLeftAtExit();
    wxEventLoopBase* pActive = wxEventLoopBase::GetActive();
    if (pActive == nullptr)
        return G_SOURCE_REMOVE;
    pActive->ScheduleExit();
    return pActive == wxTheApp->GetMainLoop() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// GLib source callback: the first thing the GUI thread does once the exit gave up on it.
gboolean stopIfLeft(gpointer)
{
    kwxStopHereIfLeftAtExit();
    return G_SOURCE_REMOVE;
}

std::chrono::nanoseconds guiThreadProcessorTime()
{
    clockid_t clock{};
    timespec used{};
    if (pthread_getcpuclockid(g_guiThread.native_handle(), &clock) != 0 || clock_gettime(clock, &used) != 0)
        return std::chrono::nanoseconds(-1);
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// Waits until `reached` answers true (each call waits at most one look) while the GUI thread uses processor
// time; false once it used none for kNoProgressBound.
template <typename Reached>
bool awaitWhileGuiThreadWorks(Reached reached)
{
    using Clock = std::chrono::steady_clock;
    std::chrono::nanoseconds used = guiThreadProcessorTime();
    Clock::time_point lastProgress = Clock::now();
    while (!reached()) {
        const std::chrono::nanoseconds now = guiThreadProcessorTime();
        if (now != used) {
            used = now;
            lastProgress = Clock::now();
        } else if (Clock::now() - lastProgress >= kNoProgressBound) {
            return false;
        }
    }
    return true;
}

bool awaitLoopEnd()
{
    std::unique_lock<std::mutex> lock(g_guiThreadLock);
    return g_guiThreadChanged.wait_for(lock, kProgressLook,
                                       [] { return g_guiThreadPhase == kwxGuiThreadPhase::Ended; });
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The process's exit, before the statics made until the last registration go (atexit runs the latest first):
// the GUI thread finishes what was posted to it (an instance's end frees its engine there), then its loop ends
// and it is joined, so that nothing of it runs while the statics go. A host's toolkit thread is not ours to
// wait for: its loop may have ended, or the exit may run on it.
void endGuiThreadAtExit()
{
    if (!g_guiThread.joinable() || g_bExitEnded.exchange(true))
        return;
    if (std::this_thread::get_id() == g_guiThread.get_id()) {
        // A host exits from inside a callback on our GUI thread: the thread is the exit itself.
        g_bExitBegun = true;
        g_guiThread.detach();
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    const int iPending = kwxPostedWorkPending();
    g_bExitBegun = true;
    kwxStopDrawing(); // a composition under way (a font's first glyphs, slow on a starved thread) stops short
    const bool bWorkDone = awaitWhileGuiThreadWorks([] { return kwxAwaitPostedWork(kProgressLook); });
    const int iLeft = kwxPostedWorkPending();
    bool bEnded = false;
    if (bWorkDone) {
        g_idle_add_full(G_PRIORITY_HIGH, quitLoops, nullptr, nullptr);
        bEnded = awaitWhileGuiThreadWorks(awaitLoopEnd);
    }
    char line[320];
    if (bEnded) {
        g_guiThread.join();
        std::snprintf(line, sizeof line,
                      "At the process's exit: %d piece(s) of work posted to the GUI thread were pending; they ran, "
                      "the thread's loop ended and it was joined after %.2f s",
                      iPending, secondsSince(start));
    } else {
        g_bGuiThreadLeft = true;
        g_idle_add_full(G_PRIORITY_HIGH, stopIfLeft, nullptr, nullptr);
        g_guiThread.detach();
        std::snprintf(line, sizeof line,
                      "At the process's exit: %d piece(s) of work posted to the GUI thread were pending, %d left "
                      "after %.2f s; the thread used no processor time for %d s, so it is not joined and stops for "
                      "good at its next step into the toolkit",
                      iPending, iLeft, secondsSince(start), static_cast<int>(kNoProgressBound.count()));
    }
    KWX_LOG(bEnded ? KWX_LOG_STATUS : KWX_LOG_ERROR, "%s", line);
    if (iPending > 0 || !bEnded)
        writeErrorLine(line);
}

// For a library unloaded before the process's exit (dlclose without "nodelete") and a process whose exit
// ran no registration: the same end, as the library's statics go.
struct kwxGuiThreadEnd {
    ~kwxGuiThreadEnd() { endGuiThreadAtExit(); }
} g_guiThreadEnd;

void tellWithoutEditor(const char* pWhy)
{
    g_pStartNote = pWhy;
    // The session log opens later, with the engine; a host on a server sees the reason here at once.
    writeErrorLine(pWhy);
}

// The host's running toolkit, asked through a call into the toolkit's library (which reaches the application
// the host made however this library was bound), then checked against what this library's code sees.
bool hostRunsToolkit()
{
    return wxAppConsoleBase::GetTraitsIfExists() != nullptr || wxAppConsole::GetInstance() != nullptr;
}

// The host's toolkit is used as it is: it is never started or cleaned up here, and its log target stays.
kwxToolkitState useHostToolkit()
{
    kwxLogLeaveToolkitToHost();
    wxAppConsole* pApp = wxAppConsole::GetInstance();
    if (pApp == nullptr || toolkitBoundApart()) {
        g_pNoEditor = kBoundApart;
        tellWithoutEditor(kBoundApart);
        return kwxToolkitState::HostToolkitApart;
    }
    // The host's toolkit runs on its main thread, which need not be the one creating this instance.
    g_iToolkitThread = wxThread::IsMain() ? kwxGetCurrentThreadId() : 0;
    if (!pApp->IsGUI())
        g_pStartNote = "The host's toolkit runs without a GUI: the plug-in has no editor";
    return kwxToolkitState::HostToolkit;
}

// With a display and no GTK 2: our toolkit where GLib's default context is served, or none.
kwxToolkitState startGuiBeside(kwxLoopOwner owner)
{
    const char* const kNoDisplay = "The display could not be opened: audio is processed, the editor is not available";
    switch (owner) {
    case kwxLoopOwner::Caller:
        if (startGuiHere())
            return kwxToolkitState::HostLoopThread;
        tellWithoutEditor(kNoDisplay);
        break;
    case kwxLoopOwner::OtherThread:
        g_pNoEditor = kLoopElsewhere;
        tellWithoutEditor(kLoopElsewhere);
        break;
    case kwxLoopOwner::Nobody:
        if (startGuiThread())
            return kwxToolkitState::OwnGui;
        tellWithoutEditor(kNoDisplay);
        break;
    }
    return kwxToolkitState::NotStarted;
}

kwxToolkitState startOnce()
{
    if (hostRunsToolkit())
        return useHostToolkit();
    g_iToolkitThread = kwxGetCurrentThreadId();
    prepareArguments();
    g_bGtk2 = hasDisplay() && detectGtk2();
    if (!hasDisplay()) {
        tellWithoutEditor("No display (DISPLAY is not set): audio is processed, the editor is not available");
    } else if (g_bGtk2) {
        tellWithoutEditor("The host runs GTK 2, beside which GTK 3 cannot run: audio is processed, the editor is "
                          "not available (the host's own parameter view works)");
    } else if (const kwxToolkitState started = startGuiBeside(defaultContextOwner());
               started != kwxToolkitState::NotStarted) {
        return started;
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

bool isHostLoopThreadInDll()
{
    return g_toolkitState.load(std::memory_order_acquire) == kwxToolkitState::HostLoopThread;
}

const char* whyNoEditorInDll()
{
    if (const char* pWhy = g_pNoEditor.load())
        return pWhy;
    if (g_bExitBegun.load())
        return "The process exits: the editor is not available";
    if (isOwnGuiThreadInDll()) {
        std::lock_guard<std::mutex> lock(g_guiThreadLock);
        if (g_guiThreadPhase != kwxGuiThreadPhase::Running)
            return "The plug-in's GUI thread has ended: the editor is not available";
    }
    return nullptr;
}

void kwxEndGuiThreadBeforeStaticsGo()
{
    if (isOwnGuiThreadInDll() && !g_bExitBegun.load())
        std::atexit(endGuiThreadAtExit);
}

void kwxStopHereIfLeftAtExit()
{
    if (!g_bGuiThreadLeft.load() || !onOwnGuiThread())
        return;
    pthread_setname_np(pthread_self(), kStoppedGuiThreadName);
    // No handler of the host runs here either: signals go to the process's other threads.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;)
        ::pause();
}

int MyDllApp::FilterEvent(wxEvent& event)
{
    if (!g_bExitBegun.load() || !onOwnGuiThread())
        return Event_Skip;
    kwxStopHereIfLeftAtExit();
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_PAINT || type == wxEVT_ERASE_BACKGROUND || type == wxEVT_NC_PAINT || type == wxEVT_TIMER ||
        type == wxEVT_IDLE)
        return Event_Processed;
    return Event_Skip;
}

void MyDllApp::OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                               const wxChar* msg)
{
    const wxString text = wxString::Format("Toolkit check failed: %s in %s (%s:%d)%s%s", cond, func, file, line,
                                           msg != nullptr && msg[0] != 0 ? ": " : "", msg != nullptr ? msg : wxS(""));
    const std::string utf8 = text.ToStdString(wxConvUTF8);
    KWX_LOG(KWX_LOG_BUG, "%s", utf8.c_str());
    writeErrorLine(utf8.c_str());
}
