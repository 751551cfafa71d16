// Bounded copies between our texts and the host's fixed text buffers (names, labels, vendor strings).
// Any thread; used by the effect classes wherever they fill a buffer the host handed over.
#pragma once

#include <cstddef>

// Copies at most maxChars characters of source into the host's buffer and terminates it, so the buffer
// needs maxChars + 1 bytes. A null source gives an empty text; a null buffer is left alone.
void kwxVstCopyText(char* destination, const char* source, std::size_t maxChars);

// Length of a text the host handed in, reading at most maxChars characters; 0 for a null pointer.
std::size_t kwxVstBoundedLength(const char* text, std::size_t maxChars);
