/*
 * Opens files through raw POSIX calls and hands the descriptor to the wxFile base, so that seeking
 * and length queries come from wxWidgets while the reads and writes here loop over short transfers
 * and interrupted calls. Both public constructors end in openWithFlags, which leaves the object
 * closed on failure. Whole-file replacement is a sequence of its own: beginReplacement resolves
 * the target and creates a temporary file beside it, the caller writes, and then either
 * commitReplacement or discardReplacement takes over the file object and ends the temporary name.
 * The Replacement names must stay unchanged between those steps.
 */
#include "kwxFile.h"

#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kNewFileRights = 0666;
constexpr int kPieceBytes = 1024;

// Only the three creating modes carry O_CREAT, so read_write fails on a missing file. With
// O_APPEND the kernel puts each write at the current end of the file, whatever position a seek has
// set.
int flagsOfMode(wxFile::OpenMode mode)
{
    switch (mode) {
    case wxFile::write:
        return O_WRONLY | O_CREAT | O_TRUNC;
    case wxFile::read_write:
        return O_RDWR;
    case wxFile::write_append:
        return O_WRONLY | O_CREAT | O_APPEND;
    case wxFile::write_excl:
        return O_WRONLY | O_CREAT | O_EXCL;
    case wxFile::read:
    default:
        return O_RDONLY;
    }
}

// KIND_CREATE_UPDATE maps to plain write here because no single mode both truncates and allows
// reading; the constructor adds the second step. Unknown kinds fall back to read, which can
// neither create nor truncate anything.
wxFile::OpenMode modeOfKind(int kind)
{
    switch (kind) {
    case kwxFile::KIND_WRITE:
    case kwxFile::KIND_CREATE_UPDATE:
        return wxFile::write;
    case kwxFile::KIND_READ_WRITE:
        return wxFile::read_write;
    case kwxFile::KIND_APPEND:
        return wxFile::write_append;
    case kwxFile::KIND_CREATE_NEW:
        return wxFile::write_excl;
    case kwxFile::KIND_READ:
    default:
        return wxFile::read;
    }
}

// read(2) until count bytes arrived, the end of the file or an error (-1).
long long readFully(int fd, void* buffer, std::size_t count)
{
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, out + done, count - done);
        // A signal before any byte moved gives EINTR, and the same piece is asked for again. Any
        // other error returns -1 and drops the count gathered so far, although the buffer may
        // already hold those bytes.
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

// Unlike readFully, an error does not hide the progress: the count written before it is returned,
// so callers detect failure by comparing it with count. errno still holds the reason after a
// failed write.
std::size_t writeFully(int fd, const void* buffer, std::size_t count)
{
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(fd, in + done, count - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (put == 0)
            break;
        done += static_cast<std::size_t>(put);
    }
    return done;
}

// The process id separates running programs and the atomic counter separates threads and calls
// within one. In process 4711 the first name for "song.txt" is "song.txt.~kwx4711-0". Staying in
// the same folder keeps the later rename within one file system.
std::string temporaryNameBeside(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".~kwx%d-%u", static_cast<int>(::getpid()), counter.fetch_add(1));
    return path + suffix;
}

// Creates the temporary file with the rights the old file has (new files: 0666 less the umask).
int createTemporary(const std::string& path, std::string& temporary)
{
    // O_EXCL makes the open fail when the name is already there, for instance left behind by an
    // earlier process with the same id, so an existing file is never reused. Only that case tries
    // the next counter value; any other error ends the search at once with errno kept for the
    // caller's log.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = temporaryNameBeside(path);
        const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileRights);
        if (fd >= 0) {
            // The rights passed to open are reduced by the umask, but those given to fchmod are
            // not, so the old file's bits are set afterwards on the open descriptor. When nothing
            // exists at path yet, stat fails and the rights from open stay.
            struct stat old{};
            if (::stat(path.c_str(), &old) == 0)
                ::fchmod(fd, old.st_mode & 07777);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// A link is followed when we own it or the owner of its folder does (so nobody else planted it there).
bool linkMayBeFollowed(const std::string& path, const struct stat& link)
{
    if (link.st_uid == ::geteuid())
        return true;
    const std::size_t slash = path.find_last_of('/');
    // The folder is "." for "a", "/" for "/a" and "/x" for "/x/a". The root needs its own case
    // because cutting at position 0 would leave an empty name.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat holder{};
    return ::stat(folder.c_str(), &holder) == 0 && holder.st_uid == link.st_uid;
}

// The file that replacing path replaces: path itself, or the file a symbolic link at path names.
bool resolveReplacementTarget(const std::string& path, std::string& target)
{
    target = path;
    struct stat link{};
    // lstat looks at the entry itself, where stat would already follow the link. A path that does
    // not exist yet also returns here, as its own target, which lets a replacement create a new
    // file.
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return true;
    if (!linkMayBeFollowed(path, link)) {
        KWX_LOG(KWX_LOG_ERROR, "%s is a symbolic link of another user; it is not written through", path.c_str());
        return false;
    }
    // realpath follows a whole chain of links to the final file and fails when that file is
    // missing. It allocates the result with malloc, hence free rather than delete.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        KWX_LOG(KWX_LOG_ERROR, "%s is a symbolic link whose target cannot be found (%s); nothing is written",
                path.c_str(), std::strerror(errno));
        return false;
    }
    target = resolved;
    std::free(resolved);
    return true;
}

} // namespace

kwxFile::kwxFile(const char* name, wxFile::OpenMode mode)
{
    openWithFlags(name, flagsOfMode(mode));
}

kwxFile::kwxFile(const char* name, int kind)
{
    openWithFlags(name, flagsOfMode(modeOfKind(kind)));
    // The first open has created or emptied the file but can only write. Reopening it as
    // read_write, which does not truncate, gives both directions; if that second open fails, the
    // object ends up closed.
    if (kind == KIND_CREATE_UPDATE && IsOpened()) {
        Close();
        openWithFlags(name, flagsOfMode(wxFile::read_write));
    }
}

kwxFile::~kwxFile()
{
    Close();
}

void kwxFile::openWithFlags(const char* name, int flags)
{
    if (name == nullptr || *name == '\0')
        return;
    int fd;
    do
        fd = ::open(name, flags | O_CLOEXEC, kNewFileRights);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return;
    // Linux opens a folder for reading; it is no file, so it stays closed as elsewhere.
    struct stat info{};
    // The check uses the descriptor rather than the name, so it judges exactly what was opened.
    // errno is set after the close, which could otherwise overwrite it.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return;
    }
    Attach(fd);
}

// The result fits an int because readFully never returns more than the requested count. A 0 can
// mean end of file, an error, a closed file or an unusable argument; callers that must tell a
// complete read from a failed one use readExactly.
int kwxFile::readChecked(void* buffer, int bytes)
{
    if (!IsOpened() || buffer == nullptr || bytes <= 0)
        return 0;
    const long long got = readFully(fd(), buffer, static_cast<std::size_t>(bytes));
    return got < 0 ? 0 : static_cast<int>(got);
}

bool kwxFile::readExactly(void* buffer, std::size_t bytes)
{
    // A request for nothing succeeds before the other checks, even on a closed file or with a null
    // buffer. readAll relies on this for an empty file, where the vector's data pointer may be
    // null.
    if (bytes == 0)
        return true;
    if (!IsOpened() || buffer == nullptr)
        return false;
    return readFully(fd(), buffer, bytes) == static_cast<long long>(bytes);
}

bool kwxFile::writeExactly(const void* buffer, std::size_t bytes)
{
    if (bytes == 0)
        return true;
    if (!IsOpened() || buffer == nullptr)
        return false;
    return writeFully(fd(), buffer, bytes) == bytes;
}

std::size_t kwxFile::writeChecked(const void* buffer, std::size_t bytes)
{
    if (bytes == 0 || !IsOpened() || buffer == nullptr)
        return 0;
    return writeFully(fd(), buffer, bytes);
}

// Built on the vector overload, whose INT_MAX limit makes the cast of the size to int lossless.
// Even an empty file returns a non-null pointer that the caller must release with delete[]; null
// is kept for failure.
char* kwxFile::readAll(int* length)
{
    std::vector<std::uint8_t> bytes;
    if (!readAll(bytes)) {
        if (length)
            *length = 0;
        return nullptr;
    }
    char* result = new char[bytes.size()];
    if (!bytes.empty())
        std::memcpy(result, bytes.data(), bytes.size());
    if (length)
        *length = static_cast<int>(bytes.size());
    return result;
}

bool kwxFile::readAll(std::vector<std::uint8_t>& bytes, std::uint64_t maxBytes)
{
    bytes.clear();
    // Seeking to the start makes the result independent of earlier reads; after success the
    // position is at the end of the file.
    if (!IsOpened() || Seek(0) == wxInvalidOffset)
        return false;
    const wxFileOffset length = Length();
    // The sign is tested first because a negative length would turn into a huge unsigned value.
    // With maxBytes 100, a file of 100 bytes is read and one of 101 is refused before memory is
    // allocated.
    if (length < 0 || static_cast<std::uint64_t>(length) > maxBytes || static_cast<std::uint64_t>(length) > INT_MAX)
        return false;
    bytes.resize(static_cast<std::size_t>(length));
    if (!readExactly(bytes.data(), bytes.size())) {
        bytes.clear();
        return false;
    }
    return true;
}

int kwxFile::readIntoBuffer(std::vector<std::uint8_t>& buffer, int bytes, bool acceptShort)
{
    if (bytes == 0)
        return 0;
    if (bytes == -1) {
        int total = 0;
        std::uint8_t piece[kPieceBytes];
        for (;;) {
            const int got = readChecked(piece, kPieceBytes);
            buffer.insert(buffer.end(), piece, piece + got);
            total += got;
            // readChecked fills a whole piece unless the file ends or fails, so a short piece ends
            // the loop: 2500 remaining bytes arrive as 1024, 1024 and 452. The second test stops
            // before another piece could overflow total.
            if (got < kPieceBytes || total > INT_MAX - kPieceBytes)
                return total;
        }
    }
    if (bytes < 0)
        return 0;
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(bytes));
    const int got = readChecked(piece.data(), bytes);
    // With a rejected short read, buffer stays as it was, yet the count is still returned and the
    // file position has moved on. Callers compare the result with bytes to notice it.
    if (acceptShort || got == bytes)
        buffer.insert(buffer.end(), piece.begin(), piece.begin() + got);
    return got;
}

int kwxFile::writeBuffer(const std::vector<std::uint8_t>& buffer, bool withLength)
{
    // Four bytes are held back from INT_MAX so that prefix plus data still fit the int result.
    if (!IsOpened() || buffer.size() > static_cast<std::size_t>(INT_MAX - 4))
        return 0;
    std::size_t written = 0;
    if (withLength) {
        const auto count = static_cast<std::uint32_t>(buffer.size());
        // Shifting makes the byte order independent of the machine: a length of 258 is written as
        // 2, 1, 0, 0. The returned count includes these four bytes.
        const std::uint8_t prefix[4] = {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
                                        static_cast<std::uint8_t>(count >> 16),
                                        static_cast<std::uint8_t>(count >> 24)};
        written += writeFully(fd(), prefix, 4);
        if (written < 4)
            return static_cast<int>(written);
    }
    written += writeFully(fd(), buffer.data(), buffer.size());
    return static_cast<int>(written);
}

// The tests run from the most specific cause to the least, and each one that matches ends the
// search. stat follows links, so a dangling link is reported as a missing file. The last step
// really opens the file for reading.
void kwxFile::explainOpenFailure(const std::string& name)
{
    struct stat info{};
    const bool exists = ::stat(name.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        kwxMessage(0x204, "Tried to open file %s\nbut it is really a directory.", name.c_str());
        return;
    }
    if (!exists) {
        kwxMessage(0x204, "The file %s\ndoes not seem to exist.", name.c_str());
        return;
    }
    if (::access(name.c_str(), R_OK) != 0) {
        kwxMessage(0x204, "You do not have read permission to the file\n%s", name.c_str());
        return;
    }
    kwxFile probe(name.c_str(), KIND_READ);
    if (!probe.IsOpened())
        kwxMessage(0x204, "The file %s\ncan't be opened. Please check the file permissions.", name.c_str());
    else
        kwxMessage(0x204, "Unknown error opening file %s", name.c_str());
}

std::int64_t kwxFile::getLength(const std::string& name)
{
    kwxFile file(name.c_str(), KIND_READ);
    if (!file.IsOpened())
        return 0;
    const wxFileOffset length = file.Length();
    return length < 0 ? 0 : static_cast<std::int64_t>(length);
}

bool kwxFile::replaceContents(const std::string& path, const void* bytes, std::size_t length)
{
    Replacement names;
    std::unique_ptr<kwxFile> file = beginReplacement(path, names);
    if (!file)
        return false;
    // Length 0 is valid even with null bytes and replaces the target with an empty file.
    if (length != 0 && (bytes == nullptr || !file->writeExactly(bytes, length))) {
        KWX_LOG(KWX_LOG_ERROR, "Could not write %s: %s", names.temporary.c_str(), std::strerror(errno));
        discardReplacement(std::move(file), names);
        return false;
    }
    return commitReplacement(std::move(file), names);
}

std::unique_ptr<kwxFile> kwxFile::beginReplacement(const std::string& path, Replacement& names)
{
    // Clearing the names first means that after a failure temporary is empty, so a following
    // discardReplacement has nothing to remove.
    names = Replacement{};
    if (!resolveReplacementTarget(path, names.target))
        return nullptr;
    const int fd = createTemporary(names.target, names.temporary);
    if (fd < 0) {
        KWX_LOG(KWX_LOG_ERROR, "Could not create a temporary file beside %s: %s", names.target.c_str(),
                std::strerror(errno));
        names.temporary.clear(); // the last name tried is not ours
        return nullptr;
    }
    // std::make_unique could not reach the private default constructor, so the object is made with
    // new inside the class. From Attach on, the file owns the descriptor.
    std::unique_ptr<kwxFile> file(new kwxFile());
    file->Attach(fd);
    return file;
}

bool kwxFile::commitReplacement(std::unique_ptr<kwxFile> file, const Replacement& names)
{
    if (!file || !file->IsOpened())
        return false;
    bool bOk = true;
    // The data must reach the disk before the rename, or a crash could leave the new name with
    // incomplete contents. EINVAL and EROFS mean that the descriptor does not support syncing,
    // which does not count as a failed write.
    if (::fdatasync(file->fd()) != 0 && errno != EINVAL && errno != EROFS) {
        KWX_LOG(KWX_LOG_ERROR, "Could not flush %s: %s", names.temporary.c_str(), std::strerror(errno));
        bOk = false;
    }
    // Detach takes the descriptor away from the object so that its destructor does not close it
    // again, and the direct close gives a result to check. The close runs even after a failed
    // flush, but only the first error is logged.
    const int fd = file->Detach();
    if (::close(fd) != 0 && bOk) {
        KWX_LOG(KWX_LOG_ERROR, "Could not close %s: %s", names.temporary.c_str(), std::strerror(errno));
        bOk = false;
    }
    // rename replaces whatever entry stands at the target's name now, a link included, without following it.
    if (bOk && ::rename(names.temporary.c_str(), names.target.c_str()) != 0) {
        KWX_LOG(KWX_LOG_ERROR, "Could not replace %s: %s", names.target.c_str(), std::strerror(errno));
        bOk = false;
    }
    if (!bOk)
        ::unlink(names.temporary.c_str());
    return bOk;
}

void kwxFile::discardReplacement(std::unique_ptr<kwxFile> file, const Replacement& names)
{
    if (file)
        file->Close();
    if (!names.temporary.empty())
        ::unlink(names.temporary.c_str());
}
