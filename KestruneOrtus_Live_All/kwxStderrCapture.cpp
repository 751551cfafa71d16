/*
 * Points descriptor 2 at a temporary file and later reads back what arrived there, which also
 * catches output that bypasses the C stream. A saved descriptor of 0 or more marks a running
 * capture. finish restores it and resets the mark, so a later finish or the destructor does
 * nothing more.
 */
#include "kwxStderrCapture.h"

#include "kwxLog/kwxLog.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace {
constexpr std::size_t kMaxCapturedBytes = 64 * 1024;
}

kwxStderrCapture::kwxStderrCapture()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kwx-stderr-XXXXXX";
    m_iCaptureFd = mkstemp(pattern.data());
    if (m_iCaptureFd < 0)
        return;
    unlink(pattern.c_str()); // the file lives only as long as the descriptor
    // Text buffered earlier must reach the old target, not the capture file.
    std::fflush(stderr);
    m_iSavedFd = dup(STDERR_FILENO);
    if (m_iSavedFd < 0 || dup2(m_iCaptureFd, STDERR_FILENO) < 0) {
        if (m_iSavedFd >= 0)
            close(m_iSavedFd);
        close(m_iCaptureFd);
        m_iSavedFd = m_iCaptureFd = -1;
    }
}

kwxStderrCapture::~kwxStderrCapture()
{
    finish();
}

std::string kwxStderrCapture::finish()
{
    if (m_iSavedFd < 0)
        return {};
    std::fflush(stderr);
    dup2(m_iSavedFd, STDERR_FILENO);
    close(m_iSavedFd);
    m_iSavedFd = -1;

    std::string text;
    // Writing left the shared file offset at the end; without the rewind nothing would be read.
    if (lseek(m_iCaptureFd, 0, SEEK_SET) == 0) {
        char buffer[4096];
        ssize_t got;
        while (text.size() < kMaxCapturedBytes && (got = read(m_iCaptureFd, buffer, sizeof(buffer))) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
    }
    close(m_iCaptureFd);
    m_iCaptureFd = -1;
    // The limit is tested before each read, so the last one can overshoot: 65,000 bytes plus 4,096
    // gives 69,096, cut to 65,536.
    if (text.size() > kMaxCapturedBytes)
        text.resize(kMaxCapturedBytes);
    return text;
}

void kwxStderrCapture::finishIntoLog(const char* prefix)
{
    std::istringstream lines(finish());
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty())
            kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "%s%s", prefix, line.c_str());
    }
}
