#include "kwxZDlog.h"
#include "kwxLogProcessState.h"

#include <wx/filename.h>
#include <wx/platinfo.h>
#include <wx/utils.h>
#include <wx/version.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_bExists{false};
std::atomic<kwxZDlog*> g_pActive{nullptr};
// Set once when the toolkit is the host's: its log target and switches are left alone.
std::atomic<bool> g_bToolkitIsTheHosts{false};

const char* const kFooter[] = {
    "</td></tr></table>",
    "<br>The log file was closed properly because this very line was written in the destructor.<br><br>",
    "</body>\n",
    "</html>\n",
};

std::string normalisedPath(const std::string& path)
{
    wxFileName name(wxString::FromUTF8(path.c_str()));
    name.Normalize(wxPATH_NORM_ENV_VARS | wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE |
                   wxPATH_NORM_LONG | wxPATH_NORM_SHORTCUT);
    return std::string(name.GetFullPath().utf8_str());
}

// The log never follows a symbolic link: a link planted at the log's path is not written through.
int openLogFile(const std::string& path, int extraFlags)
{
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | extraFlags, 0644);
}

// ---- one log file per running process ----
// A process holds an exclusive lock on the log file it writes for as long as it writes it; a second process
// that finds the file locked writes the next free name ("Session-2.htm", ...) and never truncates the first.
// Two logs of one process at one path (a log that replaces another) share the process's lock.

constexpr int kMaxSessionLogs = 16;

struct kwxLogClaim {
    std::string path;
    int fd;
    int users;
};

std::mutex& claimsLock()
{
    static std::mutex* pLock = new std::mutex; // outlives the statics: a log may close at the process's exit
    return *pLock;
}

std::vector<kwxLogClaim>& claims()
{
    static auto* pClaims = new std::vector<kwxLogClaim>;
    return *pClaims;
}

enum class kwxClaimResult { Ours, HeldElsewhere, Missing, Failed };

// The file we opened is still the one at the path (another process may have replaced it meanwhile).
bool isFileAtPath(int fd, const std::string& path)
{
    struct stat held {}, now {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
           held.st_ino == now.st_ino;
}

// Opens the file at path (creating it when bCreate) and locks it for this process; bEmpty then empties it. A
// symbolic link at the path is removed, never followed. A file system without locks is written unguarded.
kwxClaimResult claimLogPath(const std::string& path, bool bCreate, bool bEmpty = false)
{
    std::lock_guard<std::mutex> lock(claimsLock());
    for (kwxLogClaim& claim : claims())
        if (claim.path == path) {
            if (bEmpty && ::ftruncate(claim.fd, 0) != 0)
                return kwxClaimResult::Failed;
            ++claim.users;
            return kwxClaimResult::Ours;
        }
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (bCreate ? O_CREAT : 0), 0644);
        if (fd < 0) {
            if (errno == ENOENT && !bCreate)
                return kwxClaimResult::Missing;
            if (errno == ELOOP && ::unlink(path.c_str()) == 0)
                continue;
            return kwxClaimResult::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
            ::close(fd);
            return kwxClaimResult::HeldElsewhere;
        }
        if (isFileAtPath(fd, path)) {
            if (bEmpty && ::ftruncate(fd, 0) != 0) {
                ::close(fd);
                return kwxClaimResult::Failed;
            }
            claims().push_back(kwxLogClaim{path, fd, 1});
            return kwxClaimResult::Ours;
        }
        ::close(fd);
    }
    return kwxClaimResult::Failed;
}

void releaseLogPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(claimsLock());
    std::vector<kwxLogClaim>& all = claims();
    for (auto it = all.begin(); it != all.end(); ++it)
        if (it->path == path) {
            if (--it->users == 0) {
                ::close(it->fd); // drops the lock
                all.erase(it);
            }
            return;
        }
}

// The n-th name of the log: the path itself, then the name with "-n" before its extension.
std::string numberedLogPath(const std::string& path, int n)
{
    if (n == 1)
        return path;
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    const bool bHasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = bHasExtension ? path.substr(0, dot) : path;
    const std::string extension = bHasExtension ? path.substr(dot) : std::string();
    return stem + "-" + std::to_string(n) + extension;
}

// The first of the log's names no other running process writes, claimed and emptied; empty when none is free
// or the file cannot be made.
std::string claimFreeLogPath(const std::string& path)
{
    for (int n = 1; n <= kMaxSessionLogs; ++n) {
        const std::string candidate = numberedLogPath(path, n);
        switch (claimLogPath(candidate, true, true)) {
        case kwxClaimResult::Ours:
            return candidate;
        case kwxClaimResult::HeldElsewhere:
            continue;
        case kwxClaimResult::Missing:
        case kwxClaimResult::Failed:
            return std::string();
        }
    }
    // Nothing is logged then; the host's error output says why.
    const std::string line = "Session log: " + path + " and its " + std::to_string(kMaxSessionLogs - 1) +
                             " numbered names are all written by other processes; this process logs nothing\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    return std::string();
}

// Logging off: an old log is deleted, unless another running process is writing it.
void deleteUnclaimedLog(const std::string& path)
{
    if (claimLogPath(path, false) != kwxClaimResult::Ours)
        return;
    ::unlink(path.c_str());
    releaseLogPath(path);
}

std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatted(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::string escapedTitle(const std::string& title)
{
    std::string out;
    for (char c : title) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string headerText(const std::string& title)
{
    std::string text = "<html>\n<head>\n";
    text += "<title>" + escapedTitle(title) + " session log</title>\n";
    text += "<style type=\"text/css\">";
    text += "td { font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 7pt }\n";
    text += "pre { font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 7pt }\n";
    text += ".small_white { font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 7pt; color: #ffffff }\n";
    text += ".small_black { font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 7pt; color: #000000 }\n";
    text += "</style>\n</head>\n<body>\n";
    return text;
}

std::string buildFactsText()
{
    std::string text;
    text += formatted("Sizeof wxLongLong = %d<br>", static_cast<int>(sizeof(wxLongLong)));
    text += formatted("Sizeof wxLongLong_t = %d<br>", static_cast<int>(sizeof(wxLongLong_t)));
    text += formatted("wxLongLongFmtSpec in = %s<br>", wxLongLongFmtSpec);
    text += formatted("Sizeof long = %d<br>", static_cast<int>(sizeof(long)));
    text += formatted("_INTEGRAL_MAX_BITS = %d<br>", static_cast<int>(sizeof(long long) * 8));
    text += formatted("Sizeof wxChar = %d<br>", static_cast<int>(sizeof(wxChar)));
    text += formatted("Sizeof wchar_t = %d<br>", static_cast<int>(sizeof(wchar_t)));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    text += "Architecture is Little Endian.<br>";
#else
    text += "Architecture is Big Endian.<br>";
#endif
    return text;
}

std::string platformText()
{
    int major = 0, minor = 0;
    const wxOperatingSystemId os = wxGetOsVersion(&major, &minor);
    std::string text;
    text += "Os is: " + std::string(wxGetOsDescription().utf8_str()) + "<br>";
    text += formatted("Platform is: #%d (%x.%x)<br>", static_cast<int>(os), major, minor);
    text += std::string(wxString(wxVERSION_STRING).utf8_str()) + "<br>";
    text += "Processor: " + kwxLogProcessorName() + "<br>";
    // Each process writes a log of its own: the header says whose it is.
    text += "Process: " + escapedTitle(program_invocation_short_name) + formatted(", id %d<br><br>", ::getpid());
    return text;
}

const char* const kOuterTable =
    "<table border=\"1\" style=\"border-collapse: collapse\" cellpadding=\"0\" cellspacing=\"0\" "
    "bordercolor=\"#111111\" width=\"1150\"><tr><td>";

void replaceAll(std::string& text, const std::string& what, const std::string& with)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

} // namespace

bool kwxZDlogWriteString(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<size_t>(written);
    }
    return true;
}

kwxZDlog::kwxZDlog(const std::string& title, const std::string& path)
{
    g_bExists = true;
    m_path = normalisedPath(path);
    if (!kwxLogIsEnabled()) {
        deleteUnclaimedLog(m_path);
        return;
    }
    const std::string claimed = claimFreeLogPath(m_path);
    if (claimed.empty())
        return;
    m_path = claimed;
    m_bClaimed = true;
    const int fd = openLogFile(m_path, O_APPEND);
    if (fd < 0)
        return;
    kwxLogSetLevel(0xFFFFFFFFu);
    kwxZDlogWriteString(fd, headerText(title));
    kwxZDlogWriteString(fd, buildFactsText());
    kwxZDlogWriteString(fd, platformText());
    kwxZDlogWriteString(fd, kOuterTable);
    if (!g_bToolkitIsTheHosts)
        wxLog::SetVerbose(true);
    ::close(fd);
}

kwxZDlog::~kwxZDlog()
{
    kwxZDlog* self = this;
    g_pActive.compare_exchange_strong(self, nullptr);
    writeFooter();
    if (m_bClaimed)
        releaseLogPath(m_path);
}

void kwxZDlog::writeFooter()
{
    if (!kwxLogIsEnabled())
        return;
    kwxLogLockGuard lock;
    const int fd = openLogFile(m_path, O_APPEND);
    if (fd < 0)
        return;
    for (const char* piece : kFooter)
        kwxZDlogWriteString(fd, piece);
    ::close(fd);
}

void kwxZDlog::DoLog(kwxLogLevel level, const char* text, std::time_t)
{
    kwxLogLockGuard lock;
    if (level < 20)
        writeToolkitRow(level, text);
    else
        appendRow(text);
}

void kwxZDlog::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    writeToolkitRow(static_cast<kwxLogLevel>(level), msg.utf8_str());
}

void kwxZDlog::DoLogTextAtLevel(wxLogLevel level, const wxString& msg)
{
    writeToolkitRow(static_cast<kwxLogLevel>(level), msg.utf8_str());
}

// A toolkit message is never a formatted row, whatever its level (wxLOG_User and above included): its text,
// cut to the message buffer, is formatted as a row of the source "Unknown", line 0.
void kwxZDlog::writeToolkitRow(kwxLogLevel level, const char* text)
{
    if (level == KWX_LOG_NOSOUND)
        return; // no row, and the row buffer would still hold the previous one
    kwxLogLockGuard lock;
    char* message = kwxLogMessageBuffer();
    std::snprintf(message, KWX_LOG_MESSAGE_BUFFER, "%s", text ? text : "");
    kwxLogFormatRow("Unknown", 0, level);
    appendRow(kwxLogRowBuffer());
}

void kwxZDlog::appendRow(const char* text)
{
    const int fd = openLogFile(m_path, O_APPEND);
    if (fd < 0)
        return;
    std::string row = text ? text : "";
    replaceAll(row, "THIS_OF_ZDLOG", formatted("ZDLog this: %p", static_cast<void*>(this)));
    kwxZDlogWriteString(fd, row);
    ::close(fd);
}

bool kwxZDlog::exists()
{
    return g_bExists.load();
}

void kwxLogForgetSession()
{
    if (g_pActive.load() == nullptr)
        g_bExists = false;
}

kwxZDlog* kwxZDlog::activeTarget()
{
    return g_pActive.load(std::memory_order_acquire);
}

void kwxLogLeaveToolkitToHost()
{
    g_bToolkitIsTheHosts = true;
}

void kwxZDlog::install(kwxZDlog* log)
{
    kwxLogLockGuard lock;
    if (g_bToolkitIsTheHosts) {
        // The host's own target stays; only the session log's own sink changes.
        delete g_pActive.exchange(log, std::memory_order_acq_rel);
        return;
    }
    wxLog* previous = wxLog::SetActiveTarget(log);
    g_pActive.store(log, std::memory_order_release);
    delete previous;
}

void kwxLogStartSession(const std::string& title, const std::string& path)
{
    if (!g_bToolkitIsTheHosts)
        wxLog::EnableLogging(true);
    kwxLogEnable(true);
    kwxZDlog::install(new kwxZDlog(title, path));
    if (!g_bToolkitIsTheHosts)
        wxLog::SetVerbose(true);
}

void kwxLogStopSession()
{
    if (!g_bToolkitIsTheHosts)
        wxLog::EnableLogging(false);
    kwxLogEnable(false);
}
