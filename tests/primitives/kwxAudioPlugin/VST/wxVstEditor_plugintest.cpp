// The plug-in's editor inside a host's X11 window: the library loaded with dlopen, the editor opened in a
// window of the test host's own X connection and checked through the X server (window tree, pixels), as a
// host sees it. Skipped without a display.
#include "kwxGlibLoopThread.h"
#include "kwxTestSupport.h"
#include "kwxVstTestHost.h"
#include "kwxX11HostWindow.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <glib.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int32_t kVendorOpcode = 0x19742009;
constexpr unsigned long kHostColour = 0xFF00FF;
constexpr double kPi = 3.14159265358979323846;

class wxVstEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string why = kwxX11HostWindow::whyNoDisplay();
        if (!why.empty())
            GTEST_SKIP() << "The editor needs an X display: " << why;
        ASSERT_TRUE(m_host.isLoaded()) << m_host.loadError();
        m_pEffect = m_host.createEffect();
        ASSERT_NE(m_pEffect, nullptr);
    }

    ERect rect(AEffect* effect)
    {
        ERect* pRect = nullptr;
        EXPECT_EQ(m_host.dispatch(effect, effEditGetRect, 0, 0, &pRect), 1);
        return pRect != nullptr ? *pRect : ERect{};
    }
    std::intptr_t open(AEffect* effect, const kwxX11HostWindow& window)
    {
        return m_host.dispatch(effect, effEditOpen, 0, 0, window.handle());
    }
    // At a host's pace: the toolkit paints on its frame clock, not at every call.
    void idle(AEffect* effect, int calls = 10)
    {
        for (int i = 0; i < calls; ++i) {
            m_host.dispatch(effect, effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    }
    void close(AEffect* effect) { m_host.dispatch(effect, effEditClose); }
    void setOffset(AEffect* effect, float x, float y)
    {
        m_host.dispatch(effect, effVendorSpecific, kVendorOpcode, 0, nullptr, x);
        m_host.dispatch(effect, effVendorSpecific, kVendorOpcode, 1, nullptr, y);
    }

    // The one child of the host's window must be the editor's, of the rectangle's size, at (x, y), shown and
    // drawn: the host's colour inside it is covered, around it not.
    void expectEditorAt(const kwxX11HostWindow& window, const ERect& r, int x, int y)
    {
        const std::vector<kwxX11HostWindow::Child> children = window.children();
        ASSERT_EQ(children.size(), 1u);
        const kwxX11HostWindow::Child& child = children[0];
        EXPECT_EQ(child.className, "KWX GUI OFFSET");
        EXPECT_EQ(child.x, x);
        EXPECT_EQ(child.y, y);
        EXPECT_EQ(child.width, r.right - r.left);
        EXPECT_EQ(child.height, r.bottom - r.top);
        EXPECT_TRUE(child.viewable);
        const int w = child.width, h = child.height;
        awaitDrawn(window, x + w / 2, y + h / 2);
        for (auto [px, py] : {std::pair{x + 2, y + 2}, {x + w / 2, y + h / 2}, {x + w - 3, y + h - 3}})
            EXPECT_NE(window.pixel(px, py), kHostColour) << "inside the editor at " << px << ", " << py;
        for (auto [px, py] : {std::pair{x + w + 5, y + 5}, {x + 5, y + h + 5}})
            EXPECT_EQ(window.pixel(px, py), kHostColour) << "beside the editor at " << px << ", " << py;
    }

    // The editor paints on its own GUI thread, on the toolkit's frame clock: the first paint of a process
    // (fonts, skin art) may take longer than a host's few idle calls. Hang guard of seconds.
    static void awaitDrawn(const kwxX11HostWindow& window, int x, int y)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (window.pixel(x, y) == kHostColour && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    kwxVstTestHost m_host{KWX_TEST_NIMBSE_PLUGIN};
    AEffect* m_pEffect = nullptr;
};

// The mean square over whole periods of both test tones (440 Hz and 1 kHz at 48 kHz: 4800 samples).
struct kwxToneLevel {
    static constexpr int kBlock = 480;

    explicit kwxToneLevel(AEffect* effect) : m_pEffect(effect), m_in(2, std::vector<float>(kBlock)), m_out(m_in) {}

    // Plays `blocks` blocks; answers the level of the last ten and the peak of the first one.
    double play(int blocks, float* pFirstPeak = nullptr)
    {
        double sum = 0.0;
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < kBlock; ++i, ++m_iFrame) {
                m_in[0][i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 440.0 * m_iFrame / 48000.0));
                m_in[1][i] = static_cast<float>(0.25 * std::sin(2.0 * kPi * 1000.0 * m_iFrame / 48000.0));
            }
            float* in[2] = {m_in[0].data(), m_in[1].data()};
            float* out[2] = {m_out[0].data(), m_out[1].data()};
            m_pEffect->processReplacing(m_pEffect, in, out, kBlock);
            if (b == 0 && pFirstPeak != nullptr) {
                *pFirstPeak = 0.0f;
                for (const std::vector<float>& channel : m_out)
                    for (float x : channel)
                        *pFirstPeak = std::max(*pFirstPeak, std::fabs(x));
            }
            if (b >= blocks - 10)
                for (const std::vector<float>& channel : m_out)
                    for (float x : channel)
                        sum += static_cast<double>(x) * x;
        }
        return sum / (10.0 * 2 * kBlock);
    }

    AEffect* m_pEffect;
    long m_iFrame = 0;
    std::vector<std::vector<float>> m_in, m_out;
};

} // namespace

TEST_F(wxVstEditorTest, EditorFillsItsRectangleInTheHostWindowAndCloseLeavesNothingBehind)
{
    const ERect r = rect(m_pEffect);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_GE(r.right, 750); // the rack and the scroll bar's width
    EXPECT_GT(r.bottom, 0);
    EXPECT_EQ(r.bottom % 64, 0);
    kwxX11HostWindow window;
    ASSERT_TRUE(window.isOpen());
    ASSERT_LT(r.right + 5, 900);
    ASSERT_LT(r.bottom + 5, 1100);

    ASSERT_EQ(open(m_pEffect, window), 1);
    idle(m_pEffect);
    expectEditorAt(window, r, 0, 0);
    const unsigned long editorWindow = window.children().at(0).id;

    close(m_pEffect);
    EXPECT_TRUE(window.children().empty());
    // Destroyed once the toolkit's thread took the close (which the host's call does not wait for), not only
    // taken out.
    EXPECT_TRUE(kwxX11HostWindow::awaitWindowGone(editorWindow));
    // The toolkit's X error handler ends the process: had anything of ours stayed in the host's window, its
    // destruction would surface as an error in these idle calls.
    window.destroy();
    idle(m_pEffect);
    EXPECT_EQ(open(m_pEffect, window), 0); // the id names no window any more
}

TEST_F(wxVstEditorTest, GuiOffsetMovesTheEditorInsideTheHostWindow)
{
    setOffset(m_pEffect, 20.0f, 30.0f);
    const ERect r = rect(m_pEffect);
    kwxX11HostWindow window;
    ASSERT_EQ(open(m_pEffect, window), 1);
    idle(m_pEffect);
    expectEditorAt(window, r, 20, 30);
    EXPECT_EQ(window.pixel(10, 10), kHostColour);
    EXPECT_TRUE(window.saveScreenshot("plugin-editor.png"));
    close(m_pEffect);
    EXPECT_TRUE(window.children().empty());
}

TEST_F(wxVstEditorTest, OutputFadesBackToItsLevelAfterTheEditorOpens)
{
    m_host.dispatch(m_pEffect, effOpen);
    m_host.dispatch(m_pEffect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    m_host.dispatch(m_pEffect, effSetBlockSize, 0, kwxToneLevel::kBlock);
    m_host.dispatch(m_pEffect, effMainsChanged, 0, 1);
    kwxToneLevel tone(m_pEffect);
    const double before = tone.play(100);
    ASSERT_GT(before, 1e-6);

    kwxX11HostWindow window;
    ASSERT_EQ(open(m_pEffect, window), 1);
    float firstPeak = 1.0f;
    const double after = tone.play(60, &firstPeak); // 0.6 s
    EXPECT_LT(firstPeak, 1e-6f);                     // the resume fade starts from silence
    EXPECT_NEAR(after / before, 1.0, 0.01);
    close(m_pEffect);
}

TEST_F(wxVstEditorTest, TwentyOpenCloseCyclesLeaveNoWindowBehind)
{
    kwxX11HostWindow window;
    unsigned long pluginWindow = 0; // any window of the plug-in's X connection
    int afterFirst = -1;
    for (int cycle = 1; cycle <= 20; ++cycle) {
        ASSERT_EQ(open(m_pEffect, window), 1) << "cycle " << cycle;
        idle(m_pEffect, 3);
        const std::vector<kwxX11HostWindow::Child> children = window.children();
        ASSERT_EQ(children.size(), 1u) << "cycle " << cycle;
        pluginWindow = children[0].id;
        close(m_pEffect);
        ASSERT_TRUE(window.children().empty()) << "cycle " << cycle;
        ASSERT_TRUE(kwxX11HostWindow::awaitWindowGone(pluginWindow)) << "cycle " << cycle;
        idle(m_pEffect, 3);
        if (cycle == 1)
            afterFirst = window.rootChildCountOfClientOf(pluginWindow);
    }
    EXPECT_EQ(window.rootChildCountOfClientOf(pluginWindow), afterFirst);
}

TEST_F(wxVstEditorTest, TwoInstancesInTwoWindowsCloseApart)
{
    AEffect* second = m_host.createEffect();
    ASSERT_NE(second, nullptr);
    const ERect r = rect(second);
    kwxX11HostWindow first, other;
    ASSERT_EQ(open(m_pEffect, first), 1);
    ASSERT_EQ(open(second, other), 1);
    idle(m_pEffect);
    idle(second);
    EXPECT_EQ(first.children().size(), 1u);
    {
        SCOPED_TRACE("both open");
        expectEditorAt(other, r, 0, 0);
    }

    close(m_pEffect);
    EXPECT_TRUE(first.children().empty());
    // Unmapping and mapping the host's window again exposes the editor: only an editor that is still served
    // by the idle calls draws itself again.
    other.remap();
    idle(second);
    SCOPED_TRACE("after the other's close");
    expectEditorAt(other, r, 0, 0);
    close(second);
}

TEST_F(wxVstEditorTest, ClosingTheEffectWithItsEditorOpenEmptiesTheHostWindow)
{
    kwxX11HostWindow window;
    ASSERT_EQ(open(m_pEffect, window), 1);
    idle(m_pEffect);
    ASSERT_EQ(window.children().size(), 1u);
    m_host.closeEffect(m_pEffect);
    m_pEffect = nullptr;
    EXPECT_TRUE(window.children().empty());
    window.destroy();
}

TEST_F(wxVstEditorTest, WindowIdOfNoWindowIsRefusedAndCreatesNothing)
{
    kwxX11HostWindow gone;
    const void* handle = gone.handle();
    gone.destroy();
    // An editor opened and closed once shows which windows are the plug-in's.
    kwxX11HostWindow window;
    ASSERT_EQ(open(m_pEffect, window), 1);
    ASSERT_EQ(window.children().size(), 1u);
    const unsigned long pluginWindow = window.children()[0].id;
    close(m_pEffect);
    ASSERT_TRUE(kwxX11HostWindow::awaitWindowGone(pluginWindow));
    idle(m_pEffect, 3);
    const int windowsBefore = window.rootChildCountOfClientOf(pluginWindow);

    EXPECT_EQ(m_host.dispatch(m_pEffect, effEditOpen, 0, 0, const_cast<void*>(handle)), 0);
    idle(m_pEffect);
    EXPECT_EQ(window.rootChildCountOfClientOf(pluginWindow), windowsBefore);
    close(m_pEffect); // a close after a refused open does nothing
}

namespace {

// The rack's height for a screen: as many 64-pixel module rows as fit with 200 pixels to spare, 2 to 16.
int rackHeightFor(int screenHeight)
{
    return 64 * std::clamp((screenHeight - 200) / 64, 2, 16);
}

} // namespace

// As a host that creates its instances on its main thread and runs its editors on a thread of its own: each
// editor is asked for its size, opened, idled, its host window resized and the editor closed, twenty times,
// from a second thread; with two instances, each on a thread of its own at the same time.
TEST_F(wxVstEditorTest, EditorRunsOnAnotherHostThreadThanTheInstanceAndOnTwoThreadsAtOnceThreads)
{
    AEffect* second = m_host.createEffect();
    ASSERT_NE(second, nullptr);
    struct Result {
        int opened = 0, closedEmpty = 0, sized = 0;
        ERect first{};
        int screenHeight = 0;
        int afterFirst = -1, atEnd = -2;
    };
    // The effects' dispatchers only: the test host's own call record is kept by the main thread's host.
    auto drive = [](AEffect* effect, Result& result, const char* screenshot) {
        kwxX11HostWindow window;
        if (!window.isOpen())
            return;
        result.screenHeight = window.screenHeight();
        unsigned long pluginWindow = 0;
        for (int cycle = 1; cycle <= 20; ++cycle) {
            ERect* pRect = nullptr;
            effect->dispatcher(effect, effEditGetRect, 0, 0, &pRect, 0.0f);
            if (pRect == nullptr)
                continue;
            const ERect r = *pRect;
            if (cycle == 1)
                result.first = r;
            if (effect->dispatcher(effect, effEditOpen, 0, 0, window.handle(), 0.0f) != 1)
                continue;
            ++result.opened;
            effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
            window.resize(900 + (cycle % 2) * 40, 1100);
            effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
            const std::vector<kwxX11HostWindow::Child> children = window.children();
            if (children.size() == 1 && children[0].width == r.right && children[0].height == r.bottom &&
                r.right == result.first.right && r.bottom == result.first.bottom)
                ++result.sized;
            if (!children.empty())
                pluginWindow = children[0].id;
            if (cycle == 1 && screenshot != nullptr && !children.empty()) {
                awaitDrawn(window, r.right / 2, r.bottom / 2);
                EXPECT_TRUE(window.saveScreenshot(screenshot)) << screenshot;
            }
            effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
            result.closedEmpty += window.children().empty();
            // The close does not wait for the toolkit's thread: the windows are counted once it destroyed the frame.
            if (!children.empty())
                kwxX11HostWindow::awaitWindowGone(children[0].id);
            if (cycle == 1)
                result.afterFirst = window.rootChildCountOfClientOf(pluginWindow);
        }
        result.atEnd = window.rootChildCountOfClientOf(pluginWindow);
    };

    Result alone;
    std::thread editorThread(drive, m_pEffect, std::ref(alone), "plugin-editor-other-thread.png");
    editorThread.join();
    Result one, other;
    std::thread firstThread(drive, m_pEffect, std::ref(one), nullptr);
    std::thread secondThread(drive, second, std::ref(other), nullptr);
    firstThread.join();
    secondThread.join();

    for (const Result* pResult : {&alone, &one, &other}) {
        SCOPED_TRACE(pResult == &alone ? "one instance" : pResult == &one ? "first of two" : "second of two");
        EXPECT_EQ(pResult->opened, 20);
        EXPECT_EQ(pResult->sized, 20);
        EXPECT_EQ(pResult->closedEmpty, 20);
        // No X window left behind per cycle: counted where one instance runs alone (with two, the count of the
        // plug-in's windows includes the other instance's, which come and go on its own thread).
        if (pResult == &alone) {
            EXPECT_EQ(pResult->atEnd, pResult->afterFirst);
        }
        // The rack's real size, with the screen's height known on the toolkit's thread.
        EXPECT_EQ(pResult->first.top, 0);
        EXPECT_GE(pResult->first.right, 750);
        EXPECT_EQ(pResult->first.bottom, rackHeightFor(pResult->screenHeight));
    }
    m_host.closeEffect(second);
}

namespace {

// A host that runs GTK 2 before it loads the plug-in (as one linked with gtkmm 2.4 does): the answers the
// plug-in gives, as an exit code of the child process the test runs it in (0: all as expected).
int hostWithGtk2()
{
    void* pGtk2 = ::dlopen("libgtk-x11-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (pGtk2 == nullptr) {
        std::fprintf(stderr, "GTK 2 cannot be loaded: %s\n", ::dlerror());
        return 2;
    }
    using InitProc = int (*)(int*, char***);
    if (auto init = reinterpret_cast<InitProc>(::dlsym(pGtk2, "gtk_init_check")); init == nullptr || !init(nullptr, nullptr))
        return 3;
    kwxVstTestHost host(KWX_TEST_NIMBSE_PLUGIN);
    AEffect* effect = host.createEffect();
    if (effect == nullptr)
        return 4;
    if ((effect->flags & effFlagsHasEditor) != 0)
        return 5;
    kwxX11HostWindow window;
    for (int i = 0; i < 10; ++i)
        if (host.dispatch(effect, effEditOpen, 0, 0, window.handle()) != 0)
            return 6;
    host.dispatch(effect, effEditIdle);
    host.dispatch(effect, effEditClose);
    if (!window.children().empty())
        return 7;
    // The audio still plays.
    host.dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch(effect, effMainsChanged, 0, 1);
    std::vector<float> in(256, 0.1f), outL(256, 9.0f), outR(256, 9.0f);
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    effect->processReplacing(effect, inputs, outputs, 256);
    for (float x : outL)
        if (!std::isfinite(x) || x == 9.0f)
            return 8;
    return 0;
}

} // namespace

// Run in a process of its own (GTK 2 stays loaded): the editor is refused at once, ten times in a row, without
// a hang, the host is told there is no editor, and the reason goes to the host's error output.
TEST(wxVstEditorGtk2Host, HostRunningGtk2GetsNoEditorAndNoHang)
{
    const std::string why = kwxX11HostWindow::whyNoDisplay();
    if (!why.empty())
        GTEST_SKIP() << "GTK 2 is found only with a display: " << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(hostWithGtk2()), ::testing::ExitedWithCode(0),
                "The host runs GTK 2, beside which GTK 3 cannot run");
}

namespace {

// The plug-in's count of the times its host calls waited for its GUI thread (its own counter, read from the
// library's symbol table). A refusal "at once" is one that waited not at all, however long the call took on a
// loaded machine.
class kwxGuiThreadWaits {
public:
    explicit kwxGuiThreadWaits(const kwxVstTestHost& host)
        : m_pCount(static_cast<const std::atomic<unsigned>*>(host.findInternal("kwxGuiThreadWaitCount")))
    {
    }
    bool found() const { return m_pCount != nullptr; }
    unsigned now() const { return m_pCount->load(); }

private:
    const std::atomic<unsigned>* m_pCount;
};

// The plug-in made and its editor opened ten times on the loop thread: each open shows the rack in the host's
// window (its one child, of the rectangle's size) and each close empties it. Exit code 0 when all is so.
int editorOnTheLoopThread()
{
    kwxGlibLoopThread loop;
    kwxVstTestHost host(KWX_TEST_NIMBSE_PLUGIN);
    const kwxGuiThreadWaits waits(host);
    std::unique_ptr<kwxX11HostWindow> pWindow;
    AEffect* effect = nullptr;
    int result = 0;
    loop.call([&] {
        pWindow = std::make_unique<kwxX11HostWindow>();
        effect = host.createEffect();
    });
    if (effect == nullptr)
        return 2;
    if ((effect->flags & effFlagsHasEditor) == 0)
        return 3;
    for (int cycle = 0; cycle < 10 && result == 0; ++cycle) {
        loop.call([&] {
            ERect* pRect = nullptr;
            host.dispatch(effect, effEditGetRect, 0, 0, &pRect);
            const ERect r = pRect != nullptr ? *pRect : ERect{};
            const unsigned waitsBefore = waits.found() ? waits.now() : 0;
            if (host.dispatch(effect, effEditOpen, 0, 0, pWindow->handle()) != 1) {
                std::fprintf(stderr, "cycle %d: refused after %u waits for the GUI thread\n", cycle,
                             waits.found() ? waits.now() - waitsBefore : 0);
                result = 4;
                return;
            }
            const std::vector<kwxX11HostWindow::Child> children = pWindow->children();
            if (children.size() != 1 || children[0].className != "KWX GUI OFFSET" || children[0].width != r.right ||
                children[0].height != r.bottom || r.right < 750) {
                result = 5;
                return;
            }
            host.dispatch(effect, effEditIdle);
        });
        if (cycle == 0 && result == 0) {
            // The loop thread paints between the host's calls.
            bool bDrawn = false;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!bDrawn && std::chrono::steady_clock::now() < giveUp) {
                loop.call([&] { bDrawn = pWindow->pixel(400, 40) != kHostColour; });
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            loop.call([&] { pWindow->saveScreenshot("plugin-editor-glib-loop-host.png"); });
            if (!bDrawn)
                result = 6;
        }
        loop.call([&] {
            host.dispatch(effect, effEditClose);
            if (!pWindow->children().empty() && result == 0)
                result = 7;
        });
    }
    loop.call([&] {
        host.closeEffect(effect);
        pWindow.reset();
    });
    return result;
}

// The plug-in made on another thread while the loop thread holds GLib's default context: no editor is offered,
// an open on either thread is refused at once (without a wait for the GUI thread), and the audio plays. Exit code
// 0 when all is so.
int editorBesideTheLoopThread()
{
    kwxGlibLoopThread loop;
    kwxVstTestHost host(KWX_TEST_NIMBSE_PLUGIN);
    const kwxGuiThreadWaits waits(host);
    if (!waits.found())
        return 9;
    AEffect* effect = host.createEffect();
    if (effect == nullptr)
        return 2;
    if ((effect->flags & effFlagsHasEditor) != 0)
        return 3;
    kwxX11HostWindow window;
    unsigned waitsBefore = waits.now();
    if (host.dispatch(effect, effEditOpen, 0, 0, window.handle()) != 0 || waits.now() != waitsBefore)
        return 4;
    int result = 0;
    loop.call([&] {
        waitsBefore = waits.now();
        if (host.dispatch(effect, effEditOpen, 0, 0, window.handle()) != 0 || waits.now() != waitsBefore)
            result = 5;
    });
    if (result != 0 || !window.children().empty())
        return result != 0 ? result : 6;
    host.dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    host.dispatch(effect, effMainsChanged, 0, 1);
    std::vector<float> in(256, 0.1f), outL(256, 9.0f), outR(256, 9.0f);
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    effect->processReplacing(effect, inputs, outputs, 256);
    for (float x : outL)
        if (!std::isfinite(x) || x == 9.0f)
            return 7;
    return 0;
}

} // namespace

// Each in a process of its own (the toolkit starts once per process): a host thread owns GLib's default context
// and iterates it. The editor shows the rack or is refused at once, never after a long wait with an empty window.
TEST(wxVstEditorGlibLoopHost, EditorMadeAndOpenedOnTheLoopThreadShowsTheRackThreads)
{
    const std::string why = kwxX11HostWindow::whyNoDisplay();
    if (!why.empty())
        GTEST_SKIP() << "The editor needs an X display: " << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(editorOnTheLoopThread()), ::testing::ExitedWithCode(0), "");
}

TEST(wxVstEditorGlibLoopHost, PlugInMadeBesideTheLoopThreadRefusesItsEditorAtOnceThreads)
{
    const std::string why = kwxX11HostWindow::whyNoDisplay();
    if (!why.empty())
        GTEST_SKIP() << "The editor needs an X display: " << why;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(editorBesideTheLoopThread()), ::testing::ExitedWithCode(0),
                "A host thread runs GLib's main loop and the plug-in was made on another thread");
}

namespace {

// The sanitizer runtimes end a process that loads a library with deep binding (its calls would miss their
// interceptors).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kDeepBindingRefused = true;
#else
constexpr bool kDeepBindingRefused = false;
#endif

struct kwxChildRun {
    int exitCode = -1; // -1: it did not exit by itself (a signal)
    std::string output; // its standard and error output
};

// Under ThreadSanitizer the host program runs its toolkit as the GUI tests do: the reports of the toolkit's own
// uninstrumented libraries are suppressed by the GUI tests' list, which names none of our code.
std::string childEnvironment()
{
#if defined(__SANITIZE_THREAD__)
    return std::string("TSAN_OPTIONS='halt_on_error=1 second_deadlock_stack=1 suppressions=") + KWX_TEST_SOURCE_DIR +
           "/tests/tsan/toolkit.supp' ";
#else
    return {};
#endif
}

// The wx host program with the plug-in, as a child process.
kwxChildRun runWxTestHost(const char* mode)
{
    const std::string command = childEnvironment() + "'" + KWX_WX_TEST_HOST + "' '" + KWX_TEST_NIMBSE_PLUGIN + "' " +
                                mode + " 2>&1";
    kwxChildRun run;
    FILE* pPipe = ::popen(command.c_str(), "r");
    if (pPipe == nullptr)
        return run;
    char buffer[4096];
    while (std::fgets(buffer, sizeof(buffer), pPipe) != nullptr)
        run.output += buffer;
    const int status = ::pclose(pPipe);
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

} // namespace

// A wx (GTK 3) host that loads the plug-in with deep binding, as some hosts do: the plug-in's code does not see
// the host's copies of the toolkit's data, so it starts and cleans up no toolkit, offers no editor and says why;
// the host scans it, plays it, has ten opens refused at once, unloads it and exits cleanly.
TEST(wxVstEditorWxHost, DeepBoundBesideTheHostsToolkitOffersNoEditorAndLeavesTheHostWhole)
{
    const std::string why = kwxX11HostWindow::whyNoDisplay();
    if (!why.empty())
        GTEST_SKIP() << "The host program needs an X display: " << why;
    if (kDeepBindingRefused)
        GTEST_SKIP() << "The sanitizer runtime ends a process that loads a library with deep binding";
    const kwxChildRun run = runWxTestHost("deep");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("loaded with deep binding"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("10 cycles, editor refused"), std::string::npos) << run.output;
}

// The same host loading the plug-in without deep binding: the rack is made in the host's own toolkit, on its
// GUI thread, ten times, and the host unloads the plug-in and exits cleanly.
TEST(wxVstEditorWxHost, BesideTheHostsToolkitTheRackOpensInItTenTimes)
{
    const std::string why = kwxX11HostWindow::whyNoDisplay();
    if (!why.empty())
        GTEST_SKIP() << "The host program needs an X display: " << why;
    const kwxChildRun run = runWxTestHost("local");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("10 cycles, editor shown"), std::string::npos) << run.output;
}
