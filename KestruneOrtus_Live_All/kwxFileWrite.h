// Writes a whole file so that a reader never sees half of it: the bytes go to a temporary file beside it,
// which then replaces the old one (kwxFile::replaceContents). GUI thread.
#pragma once

#include <cstddef>
#include <string>

// True when the file holds exactly the bytes; on failure the old file stays and a line is logged.
bool kwxWriteFileReplacing(const std::string& path, const void* pData, std::size_t size);
