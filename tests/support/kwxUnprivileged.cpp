/*
 * Brings the check's bool out of a forked child as an exit status; whatever else check changes in
 * memory stays in the child.
 */
#include "kwxUnprivileged.h"

#include <sys/wait.h>
#include <unistd.h>

kwxUnprivilegedResult kwxRunUnprivileged(const std::function<bool()>& check)
{
    if (::geteuid() != 0)
        return check() ? kwxUnprivilegedResult::Passed : kwxUnprivilegedResult::Failed;
    const pid_t child = ::fork();
    if (child < 0)
        return kwxUnprivilegedResult::NotRun;
    if (child == 0) {
        // Group first: once setuid has given up root, setgid would be refused.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    // A child ended by a signal, such as a crash in check, is Failed.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return kwxUnprivilegedResult::Failed;
    switch (WEXITSTATUS(status)) {
    case 0:
        return kwxUnprivilegedResult::Passed;
    case 3:
        return kwxUnprivilegedResult::NotRun;
    default:
        return kwxUnprivilegedResult::Failed;
    }
}
