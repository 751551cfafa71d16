// The built standalone program as a user starts it: without a display it says so in one line; with one and a
// data folder of its own it opens its window, and a termination signal ends it cleanly with its files written.
#include "kwxTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

namespace {

// Whether a viewable window with this title exists on the test's display.
bool windowMapped(const std::string& title)
{
    Display* pDisplay = XOpenDisplay(nullptr);
    if (pDisplay == nullptr)
        return false;
    bool bFound = false;
    std::vector<Window> pending{DefaultRootWindow(pDisplay)};
    while (!pending.empty() && !bFound) {
        const Window window = pending.back();
        pending.pop_back();
        char* pName = nullptr;
        if (XFetchName(pDisplay, window, &pName) && pName != nullptr) {
            XWindowAttributes attributes;
            bFound = title == pName && XGetWindowAttributes(pDisplay, window, &attributes) &&
                     attributes.map_state == IsViewable;
            XFree(pName);
        }
        Window root = 0, parent = 0;
        Window* pChildren = nullptr;
        unsigned int count = 0;
        if (XQueryTree(pDisplay, window, &root, &parent, &pChildren, &count)) {
            pending.insert(pending.end(), pChildren, pChildren + count);
            if (pChildren != nullptr)
                XFree(pChildren);
        }
    }
    XCloseDisplay(pDisplay);
    return bFound;
}

const std::string kProgram = std::string(KWX_TEST_BINARY_DIR) + "/bin/KestruneNIMBSE_live";

struct ProgramRun {
    pid_t pid = -1;
};

// Starts the program with stderr into a file; the environment is changed only in the child.
ProgramRun launch(const std::string& errorFile, bool bDisplay, const std::string& registry)
{
    ProgramRun run;
    run.pid = ::fork();
    if (run.pid == 0) {
        const int fd = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::close(fd);
        if (!bDisplay) {
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
        }
        ::setenv("KWX_REGISTRY_FILE", registry.c_str(), 1);
        // No sound card here, and no JACK server reached even when a test server runs nearby.
        const std::string server = "kwx-absent-" + std::to_string(::getpid());
        ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
        ::execl(kProgram.c_str(), kProgram.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return run;
}

// The exit status, or -1 when the program did not end in time (it is then killed).
int waitFor(const ProgramRun& run, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(run.pid, &status, WNOHANG) == run.pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(run.pid, SIGKILL);
    ::waitpid(run.pid, &status, 0);
    return -1;
}

class LiveProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(kProgram));
        m_registry = m_dir.file("registry.ini");
        kwxWriteFileText(m_registry, "[SOFTWARE\\Tolvek Electronics\\Kestrune Nimbse]\nInstallationDir=" +
                                         m_dir.path().string() + "\n");
        std::filesystem::create_directories(m_dir.path() / "banks");
        // The program shows its rack from the installed skin.
        std::filesystem::create_directory_symlink(std::string(KWX_TEST_DATA_DIR) + "/skins", m_dir.path() / "skins");
    }
    kwxTempDir m_dir;
    std::string m_registry;
};

TEST_F(LiveProgram, WithoutADisplayItSaysSoAndEnds)
{
    const std::string errors = m_dir.file("stderr.txt");
    const int status = waitFor(launch(errors, false, m_registry), std::chrono::seconds(20));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(kwxReadFileText(errors), "KestruneNIMBSE_live: no display (DISPLAY is not set). Start it from a "
                                       "desktop, or for a test: xvfb-run -a ./run.sh\n");
}

TEST_F(LiveProgram, TerminationSignalClosesTheWindowAndKeepsTheFiles)
{
    const std::string errors = m_dir.file("stderr.txt");
    const ProgramRun run = launch(errors, true, m_registry);
    // Up once its window is mapped and its delayed audio start has found no device (it says so); the deadline
    // only guards a hang.
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    EXPECT_TRUE(kwxWaitUntil([] { return windowMapped("Tolvek Electronics Kestrune NIMBSE"); }, pause,
                             std::chrono::seconds(60)));
    EXPECT_TRUE(kwxWaitUntil(
        [&] { return kwxReadFileText(errors).find("No audio device found") != std::string::npos; }, pause,
        std::chrono::seconds(60)));
    ::kill(run.pid, SIGTERM);
    EXPECT_EQ(waitFor(run, std::chrono::seconds(10)), 0);
    EXPECT_TRUE(std::filesystem::exists(m_dir.file("live_preset.dat")));
    EXPECT_TRUE(std::filesystem::exists(m_dir.file("preferences.dat")));
    const std::string text = kwxReadFileText(errors);
    EXPECT_NE(text.find("No audio device found: start a JACK server"), std::string::npos) << text;
    EXPECT_EQ(text.find("ALSA lib"), std::string::npos) << text;
    EXPECT_EQ(text.find("jack server is not running"), std::string::npos) << text;
    EXPECT_EQ(text.find("Cannot connect to server"), std::string::npos) << text;
}

// A box of the start-up, before the main window exists (here: the installation folder is missing), does not hold
// a termination signal up: the box is answered, start-up goes on and the window closes on its first tick.
TEST_F(LiveProgram, TerminationSignalDuringAStartUpBoxEndsTheProgram)
{
    const std::string registry = m_dir.file("registry-missing.ini");
    kwxWriteFileText(registry, "[SOFTWARE\\Tolvek Electronics\\Kestrune Nimbse]\nInstallationDir=" +
                                   (m_dir.path() / "missing").string() + "\n");
    const ProgramRun run = launch(m_dir.file("stderr.txt"), true, registry);
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    EXPECT_TRUE(kwxWaitUntil([] { return windowMapped("Kestrune Nimbse"); }, pause, std::chrono::seconds(60)));
    EXPECT_FALSE(windowMapped("Tolvek Electronics Kestrune NIMBSE"));
    ::kill(run.pid, SIGTERM);
    EXPECT_EQ(waitFor(run, std::chrono::seconds(20)), 0);
}

} // namespace
