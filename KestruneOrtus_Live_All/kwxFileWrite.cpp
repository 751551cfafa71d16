#include "kwxFileWrite.h"

#include "kwxLog/kwxLog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const char* p, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

bool kwxWriteFileReplacing(const std::string& path, const void* pData, std::size_t size)
{
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        KWX_LOG(KWX_LOG_WARNING, "Could not create %s: %s", temporary.c_str(), std::strerror(errno));
        return false;
    }
    bool bOk = writeAll(fd, static_cast<const char*>(pData), size);
    bOk = ::close(fd) == 0 && bOk;
    if (bOk && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    KWX_LOG(KWX_LOG_WARNING, "Could not write %s: %s", path.c_str(), std::strerror(errno));
    std::remove(temporary.c_str());
    return false;
}
