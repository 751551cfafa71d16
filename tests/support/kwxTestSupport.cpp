/*
 * Gives tests a scratch folder that lives as long as its object, whole-file reads and writes in
 * binary mode, and checks of the JACK environment and of a thread's sleep state, the last built on
 * the text reader here.
 */
#include "kwxTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/syscall.h>
#include <unistd.h>

kwxTempDir::kwxTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kwxtest-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer, which
    // then holds the folder's real name.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

kwxTempDir::~kwxTempDir()
{
    // With an error code, remove_all reports a failed removal there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string kwxReadFileText(const std::string& path)
{
    // A file that cannot be opened reads as empty text, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<unsigned char> kwxReadFileBytes(const std::string& path)
{
    const std::string text = kwxReadFileText(path);
    return std::vector<unsigned char>(text.begin(), text.end());
}

void kwxWriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void kwxWriteFileText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

int kwxCountOccurrences(const std::string& text, const std::string& what)
{
    int count = 0;
    // Matches do not overlap: "aa" in "aaaa" counts 2. The sought text must not be empty, or the
    // search would never advance.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

std::string kwxJackTestServer()
{
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    const char* noStart = std::getenv("JACK_NO_START_SERVER");
    // JACK_NO_START_SERVER counts by being set, whatever its value.
    if (server == nullptr || *server == '\0' || std::string(server) == "default" || noStart == nullptr)
        return {};
    return server;
}

int kwxCurrentThreadId()
{
    return static_cast<int>(::syscall(SYS_gettid));
}

bool kwxThreadIsAsleep(int threadId)
{
    // Field 3 of /proc/<pid>/task/<tid>/stat, after the name in parentheses: 'S' for an interruptible sleep
    // (a futex wait among them).
    const std::string stat =
        kwxReadFileText("/proc/self/task/" + std::to_string(threadId) + "/stat");
    // The name may itself hold parentheses, so the last one is sought: in "12 (a) b) S 1" it is at
    // 8 and the state at 10. An ended thread's missing file gives false.
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S';
}
