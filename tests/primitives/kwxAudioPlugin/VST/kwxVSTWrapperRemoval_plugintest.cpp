// The plug-in removed by a host with its editor open, from a thread that the toolkit's thread may be waiting for
// (a host that ends its instances on its audio thread while its GUI thread waits for that thread): the host's
// close returns without waiting for the toolkit's thread, the host's window is empty at once, nothing plays
// after the close, and the rack and then the engine go on the toolkit's thread once it runs on. Skipped without
// a display.
#include "kwxChildProcess.h"
#include "kwxGlibLoopThread.h"
#include "kwxLibrarySymbol.h"
#include "kwxTestSupport.h"
#include "kwxVstTestHost.h"
#include "kwxX11HostWindow.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds a thread inside a handshake: the held thread tells it is held and waits to be released, then tells it
// has left, so that the gate outlives every use the held thread makes of it.
class kwxThreadGate {
public:
    // On the thread to be held.
    void holdHere()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_bHeld = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_bReleased; });
        m_bLeft = true;
        m_changed.notify_all();
    }
    void awaitHeld()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_bHeld; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bReleased = true;
        m_changed.notify_all();
    }
    void awaitLeft()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_bLeft; });
    }

    // GLib source callback: holds the thread that dispatches it.
    static gboolean holdDispatcher(gpointer pGate)
    {
        static_cast<kwxThreadGate*>(pGate)->holdHere();
        return G_SOURCE_REMOVE;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_bHeld = false;
    bool m_bReleased = false;
    bool m_bLeft = false;
};

// The process's error output goes to a file while this lives; at its end the text is written to the real error
// output as well, so that a failing child shows it.
class kwxErrorOutputCapture {
public:
    kwxErrorOutputCapture() : m_pFile(std::tmpfile())
    {
        std::fflush(stderr);
        m_iSaved = ::dup(2);
        if (m_pFile != nullptr)
            ::dup2(::fileno(m_pFile), 2);
    }
    ~kwxErrorOutputCapture()
    {
        const std::string captured = text();
        ::dup2(m_iSaved, 2);
        ::close(m_iSaved);
        std::fputs(captured.c_str(), stderr);
        if (m_pFile != nullptr)
            std::fclose(m_pFile);
    }
    kwxErrorOutputCapture(const kwxErrorOutputCapture&) = delete;
    kwxErrorOutputCapture& operator=(const kwxErrorOutputCapture&) = delete;

    std::string text()
    {
        std::fflush(stderr);
        std::string result;
        if (m_pFile == nullptr)
            return result;
        std::rewind(m_pFile);
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof(buffer), m_pFile))
            result.append(buffer, n);
        std::fseek(m_pFile, 0, SEEK_END);
        return result;
    }

private:
    std::FILE* m_pFile;
    int m_iSaved = -1;
};

// What the toolkit and GLib say when a window of theirs was destroyed under them or a call met a dead object, and
// what the plug-in writes for a failed check of the toolkit's.
bool toolkitComplained(const std::string& errors)
{
    for (const char* pSign : {"CRITICAL", "Gdk-WARNING", "Gtk-WARNING", "GLib-GObject-WARNING",
                              "unexpectedly destroyed", "Toolkit check failed", "ASSERT INFO"})
        if (errors.find(pSign) != std::string::npos)
            return true;
    return false;
}

// The plug-in's count of the times a host thread waited for its toolkit's thread (kept in the library without
// being exported); null when the library's file lists no such symbol.
const std::atomic<unsigned>* guiThreadWaitCounter()
{
    void* pLibrary = ::dlopen(KWX_TEST_NIMBSE_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
    void* pCounter = kwxLibrarySymbol(pLibrary, KWX_TEST_NIMBSE_PLUGIN, "kwxGuiThreadWaitCount");
    if (pLibrary != nullptr)
        ::dlclose(pLibrary);
    return static_cast<const std::atomic<unsigned>*>(pCounter);
}

void startProcessing(kwxVstTestHost& host, AEffect* effect)
{
    host.dispatch(effect, effOpen);
    host.dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch(effect, effSetBlockSize, 0, 256);
    host.dispatch(effect, effMainsChanged, 0, 1);
    host.dispatch(effect, effStartProcess);
}

// What a host sends before it removes an instance.
void stopProcessing(kwxVstTestHost& host, AEffect* effect)
{
    host.dispatch(effect, effStopProcess);
    host.dispatch(effect, effMainsChanged, 0, 0);
}

// One block of a square wave of 0.5 asked of the effect: true when every output sample is 0.
bool playsSilence(AEffect* effect)
{
    std::vector<float> in(256), outLeft(256, 9.0f), outRight(256, 9.0f);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = (i % 2 == 0) ? 0.5f : -0.5f;
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    effect->processReplacing(effect, inputs, outputs, 256);
    for (std::size_t i = 0; i < in.size(); ++i)
        if (outLeft[i] != 0.0f || outRight[i] != 0.0f)
            return false;
    return true;
}

// Plays 0.5 s (past the fade-in of a start or an editor's open); true when the last block is sound.
bool playsSound(AEffect* effect)
{
    bool bSilent = true;
    for (int block = 0; block < 94; ++block)
        bSilent = playsSilence(effect);
    return !bSilent;
}

// Where the toolkit's thread is: a host thread that runs GLib's main loop (the plug-in then runs its toolkit on
// it), or the plug-in's own GUI thread beside a host without a GLib loop.
enum class kwxToolkitThread { HostLoopThread, PluginGuiThread };

int failed(int code, const char* what)
{
    std::fprintf(stderr, "removal role: %s\n", what);
    return code;
}

// One instance with its editor open, removed by the test thread while the toolkit's thread waits for the test
// thread. Starved: the toolkit's thread is held past every bound of the plug-in's (another instance's size
// request waits for it until its bound) before it runs on. Exit code 0 when all went as a host expects.
int removeWhileTheToolkitThreadWaits(kwxToolkitThread where, bool bStarved)
{
    kwxErrorOutputCapture errors;
    std::optional<kwxGlibLoopThread> loop;
    if (where == kwxToolkitThread::HostLoopThread)
        loop.emplace();
    // The host's GUI work: on the loop thread where there is one, else on the test thread.
    auto onHostGuiThread = [&](const std::function<void()>& work) {
        if (loop)
            loop->call(work);
        else
            work();
    };
    kwxVstTestHost host(KWX_TEST_NIMBSE_PLUGIN);
    std::unique_ptr<kwxX11HostWindow> pWindow;
    AEffect* effect = nullptr;
    AEffect* probe = nullptr; // a second instance, without an editor
    std::intptr_t opened = 0;
    onHostGuiThread([&] {
        pWindow = std::make_unique<kwxX11HostWindow>();
        effect = host.createEffect();
        probe = host.createEffect();
        if (effect == nullptr || probe == nullptr)
            return;
        startProcessing(host, effect);
        opened = host.dispatch(effect, effEditOpen, 0, 0, pWindow->handle());
        host.dispatch(effect, effEditIdle);
    });
    if (effect == nullptr || probe == nullptr)
        return failed(2, "no effect");
    const std::vector<kwxX11HostWindow::Child> children = pWindow->children();
    if (opened != 1 || children.size() != 1)
        return failed(3, "the editor did not open");
    const unsigned long frame = children[0].id;
    const std::atomic<unsigned>* pWaits = guiThreadWaitCounter();
    if (pWaits == nullptr)
        return failed(11, "the plug-in's count of waits for its toolkit's thread was not found");
    if (!playsSound(effect))
        return failed(10, "the effect played no sound before its removal");

    kwxThreadGate gate;
    if (loop)
        loop->post([&] { gate.holdHere(); });
    else
        g_idle_add(&kwxThreadGate::holdDispatcher, &gate); // the plug-in's GUI thread serves GLib's default context
    gate.awaitHeld();

    const unsigned waitsBefore = pWaits->load();
    stopProcessing(host, effect);
    host.closeEffect(effect);
    const unsigned waitsInClose = pWaits->load() - waitsBefore;
    // The record lives until the toolkit's thread ends the instance, which it cannot while it is held.
    const bool bSilent = playsSilence(effect);
    const bool bTakenOut = pWindow->children().empty();
    pWindow->destroy(); // as a host destroys its window right after a removal
    unsigned waitsInSizeRequest = 0;
    if (bStarved) {
        const unsigned before = pWaits->load();
        ERect* pRect = nullptr;
        host.dispatch(probe, effEditGetRect, 0, 0, &pRect);
        waitsInSizeRequest = pWaits->load() - before;
    }
    gate.release();
    gate.awaitLeft();
    // The toolkit's thread runs on and ends the instance: its rack's window goes, then its engine.
    const bool bRackGone = kwxX11HostWindow::awaitWindowGone(frame);
    onHostGuiThread([&] {
        host.closeEffect(probe);
        pWindow.reset();
    });
    const std::string text = errors.text();

    if (waitsInClose != 0)
        return failed(4, "the close waited for the toolkit's thread");
    if (!bTakenOut)
        return failed(5, "the host's window still holds the editor after the close");
    if (!bSilent)
        return failed(6, "a block after the close was not silence");
    if (bStarved && waitsInSizeRequest != 1)
        return failed(7, "the other instance's size request did not wait for the held thread");
    if (!bRackGone)
        return failed(8, "the rack's window was never destroyed");
    if (toolkitComplained(text))
        return failed(9, "the toolkit complained on the error output");
    return 0;
}

// --- The host's exit right after a close with the editor open ---

// The plug-in's GUI thread as /proc names it: while it runs, and once the exit has stopped it for good.
constexpr const char* kGuiThreadName = "kwxGUI";
constexpr const char* kStoppedGuiThreadName = "kwxGUI stopped";

std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (std::getline(comm, name))
            names.push_back(name);
    }
    return names;
}

bool hasThreadNamed(const std::string& name)
{
    for (const std::string& each : threadNames())
        if (each == name)
            return true;
    return false;
}

// Waits until a thread of that name exists; false after the hang guard of seconds.
bool awaitThreadNamed(const std::string& name, int guardSeconds)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    while (!hasThreadNamed(name)) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// How the exit role's host holds the plug-in's GUI thread when it returns from main.
enum class kwxExitHold {
    Free,     // not at all: the close's work may still be queued, or the rack painting
    Released, // held through the close and let go by the host's first exit handler: the work runs within the exit
    Held,     // still held while the library's exit handlers run; let go by the host's global destructor after them
};

// Holds the plug-in's GUI thread for the exit role. Made before the library is loaded, and so gone after
// everything the library registers for the exit.
kwxThreadGate g_exitGate;

// The host program's own exit work: a global destructor of the host's, made before the library is loaded, so that
// it runs after the library's exit handlers and its statics (made after it, gone before it). It ends the process
// with a code of its own when the library left its GUI thread running into that.
class kwxHostExitWork {
public:
    void arm(kwxExitHold hold, unsigned long frame, int iExtraSeconds)
    {
        m_hold = hold;
        m_frame = frame;
        m_iExtraSeconds = iExtraSeconds;
        m_bArmed = true;
    }
    ~kwxHostExitWork()
    {
        if (!m_bArmed)
            return;
        if (const char* pWhy = check()) {
            std::fprintf(stderr, "exit role: %s\n", pWhy);
            std::fflush(stderr);
            std::_Exit(20);
        }
        // A host's own slow exit (for a probe run by hand, KWX_EXIT_WORK_SECONDS).
        if (m_iExtraSeconds > 0)
            std::this_thread::sleep_for(std::chrono::seconds(m_iExtraSeconds));
    }

private:
    // Null when the library's exit left nothing of its GUI thread running.
    const char* check()
    {
        if (m_hold == kwxExitHold::Held) {
            g_exitGate.release();
            g_exitGate.awaitLeft();
            // Back from the host's code, the thread goes no further into the toolkit.
            if (!awaitThreadNamed(kStoppedGuiThreadName, 30))
                return "the plug-in's GUI thread ran on after the library's exit";
            return nullptr;
        }
        if (kwxX11HostWindow::windowExists(m_frame))
            return "the rack's window outlived the library's exit: the close's work never ran";
        if (hasThreadNamed(kGuiThreadName))
            return "the plug-in's GUI thread still runs after the library's exit";
        return nullptr;
    }

    bool m_bArmed = false;
    kwxExitHold m_hold = kwxExitHold::Free;
    unsigned long m_frame = 0;
    int m_iExtraSeconds = 0;
} g_hostExitWork;

kwxExitHold exitHoldAsked()
{
    const char* pHold = std::getenv("KWX_EXIT_HOLD");
    if (pHold != nullptr && std::strcmp(pHold, "held") == 0)
        return kwxExitHold::Held;
    if (pHold != nullptr && std::strcmp(pHold, "released") == 0)
        return kwxExitHold::Released;
    return kwxExitHold::Free;
}

std::string whyNoEditorRun()
{
    const std::string why = kwxX11HostWindow::whyNoDisplay();
    return why.empty() ? why : "The editor needs an X display: " + why;
}

} // namespace

// A host that closes the effect with its editor open (KWX_EXIT_HOLD says how it holds the plug-in's GUI thread)
// and returns from main at once; its global destructor then does exit work of its own. It says "opened" once
// the editor shows and closes when told (run by hand, without the test's pipes, at once).
KWX_CHILD_ROLE(HostExitsAtOnceAfterClosingWithTheEditorOpen)
{
    if (!kwxX11HostWindow::whyNoDisplay().empty())
        return failed(1, "no display");
    const kwxExitHold hold = exitHoldAsked();
    const char* pSeconds = std::getenv("KWX_EXIT_WORK_SECONDS");
    const int iExtraSeconds = pSeconds != nullptr ? std::atoi(pSeconds) : 0;
    kwxVstTestHost host(KWX_TEST_NIMBSE_PLUGIN);
    AEffect* effect = host.createEffect();
    if (effect == nullptr)
        return failed(2, "no effect");
    kwxX11HostWindow window;
    startProcessing(host, effect);
    if (host.dispatch(effect, effEditOpen, 0, 0, window.handle()) != 1 || window.children().size() != 1)
        return failed(3, "the editor did not open");
    const unsigned long frame = window.children()[0].id;
    if (!playsSound(effect))
        return failed(10, "the effect played no sound before its removal");
    // The test (or a probe that starves the process from here on) says when to close.
    kwxChildSay("opened");
    kwxChildHear();
    if (hold != kwxExitHold::Free) {
        g_idle_add(&kwxThreadGate::holdDispatcher, &g_exitGate); // the plug-in's GUI thread serves GLib's context
        g_exitGate.awaitHeld();
    }
    stopProcessing(host, effect);
    host.closeEffect(effect);
    window.destroy();
    // Registered after the close, so run before what the library registered for the exit.
    if (hold == kwxExitHold::Released)
        std::atexit([] { g_exitGate.release(); });
    g_hostExitWork.arm(hold, frame, iExtraSeconds);
    return 0;
}

// The host's process ends well whatever the plug-in's GUI thread still has to do: the work a close left to it
// runs within the exit when the thread can run, a thread that cannot is stopped before the process's statics go,
// and the toolkit says nothing.
TEST(kwxVSTWrapperRemoval, HostExitsAtOnceAfterClosingWithTheEditorOpenThreads)
{
    if (const std::string why = whyNoEditorRun(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char* name;
        const char* hold;
        const char* atExit; // what the plug-in writes at the exit; null: it may write nothing
    };
    const Case cases[] = {
        {"not held", "free", nullptr},
        {"held through the close, let go as the exit begins", "released",
         "they ran, the thread's loop ended and it was joined"},
        {"held while the library's exit handlers run", "held", "it is not joined and stops for good"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        kwxTempDir dir;
        const std::string errors = dir.file("errors.txt");
        const auto start = std::chrono::steady_clock::now();
        int code = -1;
        {
            kwxChildProcess host("HostExitsAtOnceAfterClosingWithTheEditorOpen",
                                 {std::string("KWX_EXIT_HOLD=") + row.hold}, errors);
            ASSERT_TRUE(host.started());
            ASSERT_EQ(host.hear(), "opened") << kwxReadFileText(errors);
            host.say("close");
            code = host.wait(120);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string text = kwxReadFileText(errors);
        std::printf("%s: exit %d after %.2f s\n", row.hold, code, seconds);
        EXPECT_EQ(code, 0) << text;
        EXPECT_FALSE(toolkitComplained(text)) << text;
        if (row.atExit != nullptr)
            EXPECT_NE(text.find(row.atExit), std::string::npos) << text;
        else
            EXPECT_EQ(text.find("stops for good"), std::string::npos) << text;
    }
}

// A host that closes its editor and opens it again in a new window while the toolkit's thread is busy: the close,
// handed over first, runs first, so the new window holds the rack once the thread runs on.
TEST(kwxVSTWrapperRemoval, EditorClosedAndOpenedAgainWhileTheGuiThreadIsHeldOpensInTheNewWindowThreads)
{
    if (const std::string why = whyNoEditorRun(); !why.empty())
        GTEST_SKIP() << why;
    kwxVstTestHost host(KWX_TEST_NIMBSE_PLUGIN);
    ASSERT_TRUE(host.isLoaded()) << host.loadError();
    const std::atomic<unsigned>* pWaits = guiThreadWaitCounter();
    ASSERT_NE(pWaits, nullptr) << "the plug-in's count of waits for its toolkit's thread was not found";
    kwxX11HostWindow first, second;
    AEffect* effect = host.createEffect();
    ASSERT_NE(effect, nullptr);
    startProcessing(host, effect);
    ASSERT_EQ(host.dispatch(effect, effEditOpen, 0, 0, first.handle()), 1);

    kwxThreadGate gate;
    g_idle_add(&kwxThreadGate::holdDispatcher, &gate);
    gate.awaitHeld();
    host.dispatch(effect, effEditClose);
    const unsigned waitsBefore = pWaits->load();
    std::atomic<std::intptr_t> reopened{-1};
    std::thread opener([&] { reopened = host.dispatch(effect, effEditOpen, 0, 0, second.handle()); });
    // Let go once the open waits for the held thread (within its bound).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pWaits->load() == waitsBefore && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    gate.release();
    opener.join();
    gate.awaitLeft();
    // GLib serves an idle source of the host's only once no hand-over is queued: every one has run by then.
    kwxThreadGate drained;
    g_idle_add(&kwxThreadGate::holdDispatcher, &drained);
    drained.awaitHeld();
    drained.release();
    drained.awaitLeft();

    EXPECT_EQ(pWaits->load(), waitsBefore + 1);
    EXPECT_TRUE(first.children().empty());
    // A loaded machine may keep the open past its bound: refused then, as on a real host.
    if (reopened.load() == 1)
        EXPECT_EQ(second.children().size(), 1u);
    else
        EXPECT_EQ(reopened.load(), 0);
    host.dispatch(effect, effEditClose);
    stopProcessing(host, effect);
    host.closeEffect(effect);
}

// Each role in a process of its own (the toolkit starts once per process).
TEST(kwxVSTWrapperRemoval, RemovedWhileTheHostLoopThreadWaitsForTheRemoverThreads)
{
    if (const std::string why = whyNoEditorRun(); !why.empty())
        GTEST_SKIP() << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(removeWhileTheToolkitThreadWaits(kwxToolkitThread::HostLoopThread, false)),
                ::testing::ExitedWithCode(0), "");
}

TEST(kwxVSTWrapperRemoval, RemovedWhileThePluginsGuiThreadWaitsForTheRemoverThreads)
{
    if (const std::string why = whyNoEditorRun(); !why.empty())
        GTEST_SKIP() << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(removeWhileTheToolkitThreadWaits(kwxToolkitThread::PluginGuiThread, false)),
                ::testing::ExitedWithCode(0), "");
}

TEST(kwxVSTWrapperRemoval, RemovedWhileTheHostLoopThreadIsHeldPastEveryBoundThreads)
{
    if (const std::string why = whyNoEditorRun(); !why.empty())
        GTEST_SKIP() << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(removeWhileTheToolkitThreadWaits(kwxToolkitThread::HostLoopThread, true)),
                ::testing::ExitedWithCode(0), "");
}

TEST(kwxVSTWrapperRemoval, RemovedWhileThePluginsGuiThreadIsHeldPastEveryBoundThreads)
{
    if (const std::string why = whyNoEditorRun(); !why.empty())
        GTEST_SKIP() << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(removeWhileTheToolkitThreadWaits(kwxToolkitThread::PluginGuiThread, true)),
                ::testing::ExitedWithCode(0), "");
}

// A host that removes its instances with their editors open, thirty in a row (each made, played, opened, stopped
// and closed): no removal waits for the toolkit's thread, each empties the host's window at once, and every rack
// goes afterwards. An open that a loaded machine keeps past its bound is refused, as on a real host.
TEST(kwxVSTWrapperRemoval, ThirtyRemovalsWithTheEditorOpenWaitForNothingAndLeaveNoRackThreads)
{
    if (const std::string why = whyNoEditorRun(); !why.empty())
        GTEST_SKIP() << why;
    kwxVstTestHost host(KWX_TEST_NIMBSE_PLUGIN);
    ASSERT_TRUE(host.isLoaded()) << host.loadError();
    const std::atomic<unsigned>* pWaits = guiThreadWaitCounter();
    ASSERT_NE(pWaits, nullptr) << "the plug-in's count of waits for its toolkit's thread was not found";
    std::vector<unsigned long> frames;
    int refused = 0;
    for (int cycle = 1; cycle <= 30; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        kwxX11HostWindow window;
        AEffect* effect = host.createEffect();
        ASSERT_NE(effect, nullptr);
        startProcessing(host, effect);
        if (host.dispatch(effect, effEditOpen, 0, 0, window.handle()) == 1) {
            const std::vector<kwxX11HostWindow::Child> children = window.children();
            ASSERT_EQ(children.size(), 1u);
            frames.push_back(children[0].id);
        } else {
            ++refused;
        }
        host.dispatch(effect, effEditIdle);
        stopProcessing(host, effect);
        const unsigned waitsBefore = pWaits->load();
        host.closeEffect(effect);
        EXPECT_EQ(pWaits->load(), waitsBefore);
        EXPECT_TRUE(window.children().empty());
        window.destroy();
    }
    std::printf("%d of 30 opens refused\n", refused);
    EXPECT_FALSE(frames.empty());
    for (unsigned long frame : frames)
        EXPECT_TRUE(kwxX11HostWindow::awaitWindowGone(frame, 120)) << "window 0x" << std::hex << frame;
}
