/*
 * Keeps the id per thread, so only a thread's first call enters the kernel.
 */
#include "kwxThreadId.h"

#include <sys/syscall.h>
#include <unistd.h>

std::uint32_t kwxGetCurrentThreadId()
{
    thread_local const std::uint32_t id = static_cast<std::uint32_t>(syscall(SYS_gettid));
    return id;
}
