// Small helpers shared by the tests: a temporary folder removed afterwards, whole-file reads and writes, and a
// poll with a deadline for a state another thread or process brings about.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

class kwxTempDir {
public:
    kwxTempDir();
    ~kwxTempDir();
    kwxTempDir(const kwxTempDir&) = delete;
    kwxTempDir& operator=(const kwxTempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

std::string kwxReadFileText(const std::string& path);
std::vector<unsigned char> kwxReadFileBytes(const std::string& path);
void kwxWriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
void kwxWriteFileText(const std::string& path, const std::string& text);
int kwxCountOccurrences(const std::string& text, const std::string& what);
// The JACK server the audio tests play through: the one ctest names in JACK_DEFAULT_SERVER with JACK_NO_START_SERVER
// set (the test run's own, which the jack fixture starts). Empty when the environment names none, or the default
// one, so that a test run by hand never plays through a server of the user's.
std::string kwxJackTestServer();

// Polls until `done()` holds, calling `between()` after each miss; gives up after `limit`, which is a guard
// against a hang (seconds, far beyond what a loaded machine needs), never a speed goal. True when it held.
template <class Done, class Between>
bool kwxWaitUntil(Done done, Between between, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return done();
        between();
    }
    return true;
}

template <class Done>
bool kwxWaitUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return kwxWaitUntil(done, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }, limit);
}

// The kernel id of the calling thread, and whether that thread sleeps in the kernel (a lock it waits for,
// read from /proc): a test holding a lock proves another thread waits on it, rather than guessing a time.
int kwxCurrentThreadId();
bool kwxThreadIsAsleep(int threadId);
