/*
 * Converts between UTF-8 strings and fixed-size UTF-32 big-endian fields, one group of four bytes
 * per code point. Both directions handle the field byte by byte, so neither the host's byte order
 * nor the field's alignment matters.
 */
#include "kwxUtf32Field.h"

#include "kwxTextFile/kwxUnicode.h"

#include <cstdint>
#include <cstring>

void stringToUtf32BE(const std::string& text, void* field, int fieldBytes)
{
    if (field == nullptr || fieldBytes < 4)
        return;
    auto* out = static_cast<std::uint8_t*>(field);
    std::memset(out, 0, static_cast<std::size_t>(fieldBytes));
    if (text.empty())
        return;
    const std::u32string characters = kwxUtf8ToCodePoints(text);
    // One slot is held back as terminator: a 16-byte field takes 3 characters, and a 4-byte field
    // takes none and stays zero.
    const std::size_t capacity = static_cast<std::size_t>(fieldBytes) / 4 - 1;
    const std::size_t count = characters.size() < capacity ? characters.size() : capacity;
    for (std::size_t i = 0; i < count; ++i) {
        const char32_t c = characters[i];
        out[4 * i + 0] = static_cast<std::uint8_t>(c >> 24);
        out[4 * i + 1] = static_cast<std::uint8_t>(c >> 16);
        out[4 * i + 2] = static_cast<std::uint8_t>(c >> 8);
        out[4 * i + 3] = static_cast<std::uint8_t>(c);
    }
}

std::string stringFromUtf32BE(const void* field, int fieldBytes)
{
    if (field == nullptr || fieldBytes < 4)
        return {};
    const auto* in = static_cast<const std::uint8_t*>(field);
    std::u32string characters;
    // An incomplete last group is not read: with 10 bytes the loop handles offsets 0 and 4 and
    // stops.
    for (int at = 0; at + 4 <= fieldBytes; at += 4) {
        const char32_t c = (char32_t(in[at]) << 24) | (char32_t(in[at + 1]) << 16) | (char32_t(in[at + 2]) << 8) |
                           char32_t(in[at + 3]);
        if (c == 0)
            break;
        characters.push_back(c);
    }
    return kwxCodePointsToUtf8(characters);
}
