// Fixed-size UTF-32 big-endian text fields of stored records (preferences, bank files, impulse names):
// code points from the field's start, the rest zero, at least the last 4 bytes zero. Any thread.
#pragma once

#include <string>

// Fills a field of fieldBytes bytes (a multiple of 4, at least 4) with text (UTF-8); a longer text is cut
// at a character so that the field keeps at least one zero character at its end.
void stringToUtf32BE(const std::string& text, void* field, int fieldBytes);
// The text (UTF-8) of a field of fieldBytes bytes: the characters up to the first zero one, never reading
// past the field. A null field gives an empty text; invalid code points become U+FFFD.
std::string stringFromUtf32BE(const void* field, int fieldBytes);
