// Conversions between the system's 8-bit texts (UTF-8 here), code points and the byte encodings that text
// and ini files and UTF-32BE fields store. Any thread; no state, independent of the user's locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Byte encodings of text files, numbered as the text file reader records them.
enum kwxTextEncoding : int {
    KWX_TEXT_8BIT = 0, // ISO-8859-1: each byte is the character with the same code
    KWX_TEXT_UTF8 = 1,
    KWX_TEXT_UTF16BE = 2,
    KWX_TEXT_UTF16LE = 3,
    KWX_TEXT_UTF32BE = 4,
    KWX_TEXT_UTF32LE = 5,
};

constexpr char32_t KWX_REPLACEMENT_CHARACTER = 0xFFFD;

// UTF-8 text to code points; a byte that starts no valid sequence becomes U+FFFD.
std::u32string kwxUtf8ToCodePoints(std::string_view text);
// Code points to UTF-8; surrogates and values above U+10FFFF become U+FFFD.
std::string kwxCodePointsToUtf8(std::u32string_view text);
void kwxAppendUtf8(std::string& out, char32_t c);

// Decodes bytes of the given encoding. A trailing incomplete unit and invalid units become U+FFFD;
// decoding never fails.
std::u32string kwxDecodeText(const std::uint8_t* bytes, std::size_t length, kwxTextEncoding encoding);
// Encodes code points; the 8-bit encoding writes '?' for characters above U+00FF and counts them in
// *unmappable when given.
void kwxEncodeText(std::u32string_view text, kwxTextEncoding encoding, std::vector<std::uint8_t>& out,
                   std::size_t* unmappable = nullptr);
// The byte-order mark of an encoding (none for the 8-bit one).
std::vector<std::uint8_t> kwxByteOrderMark(kwxTextEncoding encoding);
