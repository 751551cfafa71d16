// A step's files written beside a target folder first, then moved into it: a file whose bytes are already
// there is left alone, a missing folder arrives by one rename. Used by the data-folder generator's steps.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// A write that failed; what() names the file.
class kwxDatagenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class kwxStagedFolder {
public:
    // The staging folder is <parent of target>/.<target name>.<step>.tmp, emptied on construction.
    kwxStagedFolder(const std::filesystem::path& target, const std::string& step);
    // Removes the staging folder when commit was not reached.
    ~kwxStagedFolder();

    // Where the step writes relativeName (parents made); the name it ends up under is target/relativeName.
    std::filesystem::path stage(const std::string& relativeName);
    const std::filesystem::path& target() const { return m_target; }

    // Writes bytes to the staged file; throws naming the file on a write error.
    void writeBytes(const std::string& relativeName, const std::vector<unsigned char>& bytes);
    void writeText(const std::string& relativeName, const std::string& text);

    // Moves every staged file whose bytes differ into the target; returns how many were replaced or added.
    int commit();

    kwxStagedFolder(const kwxStagedFolder&) = delete;
    kwxStagedFolder& operator=(const kwxStagedFolder&) = delete;

private:
    void moveChangedFiles(const std::filesystem::path& from, const std::filesystem::path& to, int& moved);
    void moveFolderOrFiles(const std::filesystem::path& from, const std::filesystem::path& to, int& moved);

    std::filesystem::path m_target;
    std::filesystem::path m_staging;
    bool m_bCommitted = false;
};

// The whole file, or false when it cannot be read.
bool kwxReadWholeFile(const std::filesystem::path& path, std::vector<unsigned char>& bytes);
// The data folder's plain twins of the encoded impulses: <data folder>-plain.
std::filesystem::path kwxPlainTwinFolder(const std::filesystem::path& dataFolder);
