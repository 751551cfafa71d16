// Counts the files the calling thread opens (open, openat, creat, fopen and their 64-bit forms) while a counter
// made on that thread is alive. Tests use it to show that an audio-thread path touches no file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class kwxThreadFileOpenCounter {
public:
    kwxThreadFileOpenCounter();
    ~kwxThreadFileOpenCounter();
    kwxThreadFileOpenCounter(const kwxThreadFileOpenCounter&) = delete;
    kwxThreadFileOpenCounter& operator=(const kwxThreadFileOpenCounter&) = delete;

    std::size_t count() const;
    // The paths opened since the counter was made (through open, creat and fopen; openat's are relative).
    std::vector<std::string> paths() const;

private:
    std::size_t m_uStart;
};
