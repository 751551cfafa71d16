// A role a test plays in a process of its own: the test executable started again with the role's name, whose main
// runs that role in place of the tests. The test and the role hand lines to each other in both directions, so
// the two processes are ordered by handshakes. Made and driven by the test thread.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A role's body: its result is the child's exit code.
using kwxChildRoleBody = int (*)();

// Registers a role under its name (at static initialisation, through KWX_CHILD_ROLE).
bool kwxRegisterChildRole(const char* name, kwxChildRoleBody body);
// For main, before the tests: runs the role this process was started for and answers true (its exit code in
// exitCode); false when the process was started to run tests.
bool kwxRunChildRoleIfAsked(int& exitCode);

#define KWX_CHILD_ROLE(name)                                                                                       \
    static int name();                                                                                             \
    [[maybe_unused]] static const bool name##_registered = kwxRegisterChildRole(#name, &name);                     \
    static int name()

// In a role: one line to the test, and the next line from it (empty when the test went away).
void kwxChildSay(const std::string& line);
std::string kwxChildHear();

class kwxChildProcess {
public:
    // Starts this executable as the role. environment: "NAME=value" sets a variable, "NAME" alone removes it.
    // The child's standard output and error go to errorFile (empty: nowhere).
    kwxChildProcess(const std::string& role, const std::vector<std::string>& environment,
                    const std::string& errorFile = std::string());
    // Waits for the child; one still running after the hang guard is killed.
    ~kwxChildProcess();
    kwxChildProcess(const kwxChildProcess&) = delete;
    kwxChildProcess& operator=(const kwxChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    void say(const std::string& line);
    // The child's next line; empty when it ended or said nothing within the hang guard (seconds).
    std::string hear(int iGuardSeconds = 60);
    // The child's exit code; -1 when it was killed by a signal or after the hang guard.
    int wait(int iGuardSeconds = 60);

private:
    pid_t m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    std::string m_pending; // read from the child beyond the last line handed out
    bool m_bWaited = false;
    int m_iExitCode = -1;
};
