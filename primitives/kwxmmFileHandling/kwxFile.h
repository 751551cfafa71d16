// The system's checked binary file: numbered open kinds, reads that report errors as 0 bytes, whole-file
// reads, explained open failures and whole-file replacement through a temporary file. One thread per object.
#pragma once

#include <wx/file.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class kwxFile : public wxFile {
public:
    // Open kinds of the kind constructor; any other value reads.
    enum : int {
        KIND_READ = 0,           // read
        KIND_WRITE = 1,          // create or truncate, write
        KIND_READ_WRITE = 2,     // read and write an existing file
        KIND_APPEND = 3,         // append, creating the file when missing
        KIND_CREATE_NEW = 4,     // create a new file, failing when it exists
        KIND_CREATE_UPDATE = 5,  // create or truncate, then read and write
    };

    // name is the file name's bytes (UTF-8 here). A file that cannot be opened, or a folder, stays closed
    // (IsOpened() false); callers then call explainOpenFailure. New files get the rights 0666 less the umask.
    kwxFile(const char* name, wxFile::OpenMode mode);
    kwxFile(const char* name, int kind);
    kwxFile(const std::string& name, int kind) : kwxFile(name.c_str(), kind) {}
    virtual ~kwxFile();

    // The number of bytes read; 0 on a read error (never -1).
    int readChecked(void* buffer, int bytes);
    // Exactly bytes bytes, or false (a short read or an error).
    bool readExactly(void* buffer, std::size_t bytes);
    // true when every byte was written.
    bool writeExactly(const void* buffer, std::size_t bytes);
    // The number of bytes written (fewer on an error).
    std::size_t writeChecked(const void* buffer, std::size_t bytes);
    // The whole file in a new array of *length bytes (array delete by the caller); null with *length 0 when
    // the read comes up short. An empty file gives a zero-length array.
    char* readAll(int* length);
    // The whole file into bytes; false (bytes empty) when the read comes up short or the file exceeds maxBytes.
    bool readAll(std::vector<std::uint8_t>& bytes, std::uint64_t maxBytes = 0x7FFFFFFF);
    // Appends bytes file bytes to buffer; -1 reads the rest of the file in 1024-byte pieces. A short count is
    // appended only with acceptShort. Returns the bytes read.
    int readIntoBuffer(std::vector<std::uint8_t>& buffer, int bytes, bool acceptShort);
    // Writes the buffer, preceded by its length as a 4-byte little-endian integer when withLength is set;
    // returns the bytes written.
    int writeBuffer(const std::vector<std::uint8_t>& buffer, bool withLength);

    // Tells the user in a message box why name cannot be opened.
    static void explainOpenFailure(const std::string& name);
    // The length of the named file; 0 when it cannot be opened for reading.
    static std::int64_t getLength(const std::string& name);
    // Replaces the file at path with bytes: they are written to a temporary file in the same folder, which
    // takes the old file's place only when every write and the close succeeded. A failure is logged, the
    // temporary file removed and the old file left as it was. A symbolic link at path is written through:
    // its target, resolved once, is replaced and the link kept (see beginReplacement).
    static bool replaceContents(const std::string& path, const void* bytes, std::size_t length);
    static bool replaceContents(const std::string& path, const std::vector<std::uint8_t>& bytes)
    {
        return replaceContents(path, bytes.data(), bytes.size());
    }

    // Replacement in steps, for writers that seek. The file to replace (target) is path, or the file that a
    // symbolic link at path names, resolved once: a link created later at the target's name is replaced, not
    // followed. A dangling link, or a link owned neither by us nor by its folder's owner, is refused.
    struct Replacement {
        std::string target;
        std::string temporary;
    };
    // A new temporary file beside the target, open for reading and writing; null (logged) on failure.
    static std::unique_ptr<kwxFile> beginReplacement(const std::string& path, Replacement& names);
    // Flushes and closes file, then moves it onto the target; false (logged, temporary removed) on failure,
    // the target then left as it was.
    static bool commitReplacement(std::unique_ptr<kwxFile> file, const Replacement& names);
    // Closes file and removes the temporary file; the target is left as it was.
    static void discardReplacement(std::unique_ptr<kwxFile> file, const Replacement& names);

    kwxFile(const kwxFile&) = delete;
    kwxFile& operator=(const kwxFile&) = delete;

private:
    kwxFile() = default;
    void openWithFlags(const char* name, int flags);
};
