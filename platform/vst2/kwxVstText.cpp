/*
 * Copies and measures text within a given limit; the copy takes its length from the bounded
 * measure, so source needs no terminator within maxChars.
 */
#include "kwxVstText.h"

#include <cstring>

void kwxVstCopyText(char* destination, const char* source, std::size_t maxChars)
{
    if (destination == nullptr)
        return;
    const std::size_t length = kwxVstBoundedLength(source, maxChars);
    // Also keeps a null source, whose length is 0, away from memcpy.
    if (length > 0)
        std::memcpy(destination, source, length);
    destination[length] = '\0';
}

std::size_t kwxVstBoundedLength(const char* text, std::size_t maxChars)
{
    if (text == nullptr)
        return 0;
    return ::strnlen(text, maxChars);
}
