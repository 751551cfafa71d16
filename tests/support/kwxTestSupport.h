// Small helpers shared by the tests: a temporary folder removed afterwards, whole-file reads and writes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class kwxTempDir {
public:
    kwxTempDir();
    ~kwxTempDir();
    kwxTempDir(const kwxTempDir&) = delete;
    kwxTempDir& operator=(const kwxTempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

std::string kwxReadFileText(const std::string& path);
std::vector<unsigned char> kwxReadFileBytes(const std::string& path);
void kwxWriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);
void kwxWriteFileText(const std::string& path, const std::string& text);
int kwxCountOccurrences(const std::string& text, const std::string& what);
