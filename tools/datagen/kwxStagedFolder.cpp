/*
 * Lets a generator step write its files beside the target folder and move them in together at the
 * end. The constructor makes an empty staging folder, stage() and the write methods fill it, and
 * commit() moves over what is new or different. The destructor deletes whatever is left, so work
 * that was never committed disappears.
 */
#include "kwxStagedFolder.h"

#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

// Replaces the contents of bytes. An empty file succeeds with an empty vector; false means it
// could not be opened or read.
bool kwxReadWholeFile(const fs::path& path, std::vector<unsigned char>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

fs::path kwxPlainTwinFolder(const fs::path& dataFolder)
{
    fs::path folder = dataFolder;
    // A trailing slash leaves the path without a file name, so it is dropped first: both out/data
    // and out/data/ give out/data-plain.
    if (!folder.has_filename())
        folder = folder.parent_path();
    return folder.parent_path() / (folder.filename().string() + "-plain");
}

kwxStagedFolder::kwxStagedFolder(const fs::path& target, const std::string& step) : m_target(target)
{
    fs::path folder = target;
    if (!folder.has_filename())
        folder = folder.parent_path();
    m_target = folder;
    std::string name = ".";
    name.append(folder.filename().string()).append(".").append(step).append(".tmp");
    // For out/data and the step tweak this is out/.data.tweak.tmp. As a sibling of the target it
    // normally shares its file system, which rename needs.
    m_staging = folder.parent_path() / name;
    std::error_code error;
    // Clears what an interrupted run left behind, so that stale files are not committed.
    fs::remove_all(m_staging, error);
    // create_directories also returns false when the folder already exists; only a set error is a
    // failure.
    if (!fs::create_directories(m_staging, error) && error)
        throw kwxDatagenError("cannot create " + m_staging.string() + ": " + error.message());
}

kwxStagedFolder::~kwxStagedFolder()
{
    std::error_code error;
    // The error_code form does not throw on a file error, which matters in a destructor that may
    // run during another exception.
    fs::remove_all(m_staging, error);
}

fs::path kwxStagedFolder::stage(const std::string& relativeName)
{
    const fs::path path = m_staging / fs::u8path(relativeName);
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
        throw kwxDatagenError("cannot create " + path.parent_path().string() + ": " + error.message());
    return path;
}

void kwxStagedFolder::writeBytes(const std::string& relativeName, const std::vector<unsigned char>& bytes)
{
    const fs::path path = stage(relativeName);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails this late still shows in the check below.
    out.close();
    if (!out)
        throw kwxDatagenError("cannot write " + (m_target / fs::u8path(relativeName)).string());
}

void kwxStagedFolder::writeText(const std::string& relativeName, const std::string& text)
{
    writeBytes(relativeName, std::vector<unsigned char>(text.begin(), text.end()));
}

int kwxStagedFolder::commit()
{
    int moved = 0;
    std::error_code error;
    fs::create_directories(m_target, error);
    if (error)
        throw kwxDatagenError("cannot create " + m_target.string() + ": " + error.message());
    moveChangedFiles(m_staging, m_target, moved);
    m_bCommitted = true;
    return moved;
}

// Files one by one; a folder the target lacks altogether moves in by one rename.
void kwxStagedFolder::moveChangedFiles(const fs::path& from, const fs::path& to, int& moved)
{
    // The names are collected first because moving entries out of a folder while iterating over it
    // could upset the iteration.
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(from))
        entries.push_back(entry.path());
    for (const fs::path& entry : entries)
        moveFolderOrFiles(entry, to / entry.filename(), moved);
}

void kwxStagedFolder::moveFolderOrFiles(const fs::path& from, const fs::path& to, int& moved)
{
    std::error_code error;
    if (fs::is_directory(from)) {
        if (!fs::exists(to)) {
            fs::rename(from, to, error);
            if (error)
                throw kwxDatagenError("cannot write " + to.string() + ": " + error.message());
            // The folder moved as a whole, so its files are counted afterwards at their new place.
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(to))
                moved += entry.is_regular_file() ? 1 : 0;
            return;
        }
        moveChangedFiles(from, to, moved);
        return;
    }
    std::vector<unsigned char> staged;
    std::vector<unsigned char> present;
    if (!kwxReadWholeFile(from, staged))
        throw kwxDatagenError("cannot read back " + to.string());
    // An identical file stays untouched with its old time stamp and is not counted; the staged
    // copy goes with the staging folder.
    if (fs::is_regular_file(to) && kwxReadWholeFile(to, present) && present == staged)
        return;
    fs::rename(from, to, error);
    if (error)
        throw kwxDatagenError("cannot write " + to.string() + ": " + error.message());
    ++moved;
}
