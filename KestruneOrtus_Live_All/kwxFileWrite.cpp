#include "kwxFileWrite.h"

#include "kwxmmFileHandling/kwxFile.h"

bool kwxWriteFileReplacing(const std::string& path, const void* pData, std::size_t size)
{
    // The shared replacement step: a temporary file of our own beside the target, flushed before it takes the
    // old file's place, a symbolic link written through.
    return kwxFile::replaceContents(path, pData, size);
}
