/*
 * Hands each input to readers that take file names by rewriting one scratch file. The path is
 * fixed at the first call, so the extension passed later has no effect.
 */
#include "kwxFuzzFile.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

const std::string& kwxFuzzWriteInput(const std::uint8_t* data, std::size_t size, const char* extension)
{
    static std::string path;
    if (path.empty()) {
        const char* folder = std::getenv("TMPDIR");
        path = std::string(folder && *folder ? folder : "/tmp") + "/kwxfuzz-" + std::to_string(::getpid()) + "." +
               extension;
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return path;
    if (size > 0)
        std::fwrite(data, 1, size, out);
    std::fclose(out);
    return path;
}
