/*
 * Runs the test executable again as a child process in a named role and talks with it in lines
 * over two pipes. The constructor puts the role's name in the child's environment; there
 * kwxRunChildRoleIfAsked finds it and runs the body registered under it. The parent's say and hear
 * pair with kwxChildHear and kwxChildSay in the child, and wait collects the exit code. Roles must
 * be registered before the child looks its own up.
 */
#include "kwxChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kRoleVariable = "KWX_TEST_CHILD_ROLE";
// The role's ends of the two pipes.
constexpr int kRoleHears = 3;
constexpr int kRoleSays = 4;

// Built on the first call, so a registration made during static initialisation finds the map
// ready, whichever source file is initialised first.
std::map<std::string, kwxChildRoleBody>& roles()
{
    static std::map<std::string, kwxChildRoleBody> all;
    return all;
}

// A pipe may take only part of the text, so this goes on from what was written and retries after a
// signal. On an error it gives up without telling the caller.
void writeAll(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

// Above the role's fixed numbers, so that placing them never lands a pipe end on itself.
int movedAbove(int fd)
{
    // Takes the lowest free descriptor from 10 up. Without this, a pipe end that happened to be 3
    // would be overwritten when the other end is placed there.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

std::string executablePath()
{
    char path[4096];
    // readlink writes no terminating null, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// Starts from this process's environment. A change "A=1" sets A, and a bare "A" removes it. The
// role goes in last, so no change can replace it.
std::vector<std::string> childEnvironment(const std::string& role, const std::vector<std::string>& changes)
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const std::string& change : changes) {
        const std::size_t equals = change.find('=');
        if (equals == std::string::npos)
            variables.erase(change);
        else
            variables[change.substr(0, equals)] = change.substr(equals + 1);
    }
    variables[kRoleVariable] = role;
    std::vector<std::string> result;
    for (const auto& [name, value] : variables)
        result.push_back(name + "=" + value);
    return result;
}

} // namespace

bool kwxRegisterChildRole(const char* name, kwxChildRoleBody body)
{
    roles()[name] = body;
    return true;
}

// Answers false when no role is set, and the caller carries on as usual. Otherwise the role's body
// runs to its end here and gives the exit code; an unregistered name gives 127.
bool kwxRunChildRoleIfAsked(int& exitCode)
{
    const char* role = std::getenv(kRoleVariable);
    if (role == nullptr || role[0] == '\0')
        return false;
    const auto found = roles().find(role);
    exitCode = found != roles().end() ? found->second() : 127;
    return true;
}

void kwxChildSay(const std::string& line)
{
    writeAll(kRoleSays, line + "\n");
}

// Reads one byte at a time because nothing is kept between calls: bytes read past the newline
// would be lost to the next call. At the end of the pipe it answers what it has so far, so an
// empty line and the end look the same.
std::string kwxChildHear()
{
    std::string line;
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(kRoleHears, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            return line;
        line += c;
    }
}

kwxChildProcess::kwxChildProcess(const std::string& role, const std::vector<std::string>& environment,
                                 const std::string& errorFile)
{
    int toChild[2], fromChild[2];
    // Close-on-exec keeps the parent's ends out of the child. If the child held the writing end of
    // its own input, it would never see that input end.
    if (::pipe2(toChild, O_CLOEXEC) != 0)
        return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    const int roleHears = movedAbove(toChild[0]);
    const int roleSays = movedAbove(fromChild[1]);
    m_toChild = toChild[1];
    m_fromChild = fromChild[0];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, errorFile.empty() ? "/dev/null" : errorFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error shares the descriptor of standard output, and so its file position: the two
    // streams do not overwrite each other in the file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, roleHears, kRoleHears);
    posix_spawn_file_actions_adddup2(&actions, roleSays, kRoleSays);

    const std::string executable = executablePath();
    const std::vector<std::string> variables = childEnvironment(role, environment);
    std::vector<char*> envp;
    // These pointers lead into the strings of variables, which must stay alive and unchanged until
    // the spawn is done.
    for (const std::string& variable : variables)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    pid_t pid = -1;
    if (!executable.empty() && ::posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv, envp.data()) == 0)
        m_pid = pid;
    // The parent lets go of the role's ends as well, so that hear meets the end of the pipe once
    // the child has closed its side.
    posix_spawn_file_actions_destroy(&actions);
    ::close(roleHears);
    ::close(roleSays);
}

// The order matters: closing the input first lets a listening role finish, and the reading end
// stays open until the child has been waited for, so its last lines still have somewhere to go.
kwxChildProcess::~kwxChildProcess()
{
    if (m_toChild >= 0)
        ::close(m_toChild); // a role waiting for a line hears the end
    if (started())
        wait();
    if (m_fromChild >= 0)
        ::close(m_fromChild);
}

void kwxChildProcess::say(const std::string& line)
{
    if (m_toChild >= 0)
        writeAll(m_toChild, line + "\n");
}

// One read may bring several lines or part of one, so the bytes gather in m_pending: "ab\ncd"
// answers "ab" and keeps "cd" for the next call. Answers an empty string on timeout, error or end
// of pipe.
std::string kwxChildProcess::hear(int iGuardSeconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(iGuardSeconds);
    for (;;) {
        const std::size_t newline = m_pending.find('\n');
        if (newline != std::string::npos) {
            const std::string line = m_pending.substr(0, newline);
            m_pending.erase(0, newline + 1);
            return line;
        }
        // The deadline is fixed on entry and each poll gets only the time left, so signals and
        // partial lines do not extend the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (m_fromChild < 0 || left.count() <= 0)
            return std::string();
        pollfd ready{m_fromChild, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return std::string();
        char buffer[256];
        const ssize_t got = ::read(m_fromChild, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::string();
        m_pending.append(buffer, static_cast<std::size_t>(got));
    }
}

// Asks every 5 ms whether the child has ended. A child can be collected only once, so m_bWaited
// makes later calls answer the stored code.
int kwxChildProcess::wait(int iGuardSeconds)
{
    if (!started() || m_bWaited)
        return m_iExitCode;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(iGuardSeconds);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid)
            break;
        if (done < 0 && errno != EINTR) {
            m_bWaited = true;
            return m_iExitCode;
        }
        // Past the deadline the child is killed and then collected, so no zombie stays behind;
        // m_iExitCode keeps the value it had.
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            m_bWaited = true;
            return m_iExitCode;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_bWaited = true;
    // A child ended by a signal has no exit status and gives -1.
    m_iExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_iExitCode;
}
