/*
 * Converts between byte encodings and code points, with a decoder and an encoder for each family.
 * kwxDecodeText and kwxEncodeText choose by encoding; the UTF-16 and UTF-32 paths share unitAt and
 * appendUnit, which settle the byte order. Nothing here reports failure: what is no valid code
 * point becomes U+FFFD, in both directions, except in the 8-bit encoding, where decoding accepts
 * every byte and encoding puts '?' for what does not fit. Decoding damaged text and encoding it
 * again therefore does not restore the original bytes.
 */
#include "kwxUnicode.h"

namespace {

// The range D800 to DFFF is reserved for UTF-16 surrogate halves, which are not characters of
// their own.
bool isValidScalar(char32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Length of the UTF-8 sequence that lead starts, 0 for a byte that cannot start one.
int utf8SequenceLength(std::uint8_t lead)
{
    if (lead < 0x80)
        return 1;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters; F5
    // and above would lead past U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Decodes one sequence at bytes[at]; returns the code point and advances at. Overlong forms, surrogates
// and truncated sequences give U+FFFD for their first byte only, so the rest is decoded afresh.
char32_t decodeUtf8At(const std::uint8_t* bytes, std::size_t length, std::size_t& at)
{
    const std::uint8_t lead = bytes[at];
    const int count = utf8SequenceLength(lead);
    if (count == 1) {
        ++at;
        return lead;
    }
    // The length test also protects the loop below, which reads bytes[at + i] without a check of
    // its own.
    if (count == 0 || at + count > length) {
        ++at;
        return KWX_REPLACEMENT_CHARACTER;
    }
    // The shift leaves just the payload bits of the lead: 0x1F, 0x0F or 0x07 for two, three or
    // four bytes. E2 82 AC starts with 2, becomes 0x82 after the second byte and 0x20AC after the
    // third.
    char32_t c = lead & (0x7F >> count);
    for (int i = 1; i < count; ++i) {
        const std::uint8_t next = bytes[at + i];
        if ((next & 0xC0) != 0x80) {
            ++at;
            return KWX_REPLACEMENT_CHARACTER;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Indexed by sequence length, the least value that needs that many bytes. E0 80 80 decodes to
    // 0, which is below 0x800 and so is refused as overlong.
    static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[count] || !isValidScalar(c)) {
        ++at;
        return KWX_REPLACEMENT_CHARACTER;
    }
    at += count;
    return c;
}

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters.
// FE FF gives 0xFEFF as big-endian and 0xFFFE as little-endian.
std::uint32_t unitAt(const std::uint8_t* p, int width, bool bigEndian)
{
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
        value |= static_cast<std::uint32_t>(p[i]) << shift;
    }
    return value;
}

// The inverse of unitAt; bits above width bytes are cut off, so callers pass values that fit.
void appendUnit(std::vector<std::uint8_t>& out, std::uint32_t value, int width, bool bigEndian)
{
    for (int i = 0; i < width; ++i) {
        const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

std::u32string decodeUtf16(const std::uint8_t* bytes, std::size_t length, bool bigEndian)
{
    std::u32string text;
    text.reserve(length / 2 + 1);
    std::size_t at = 0;
    while (at + 2 <= length) {
        const char32_t unit = unitAt(bytes + at, 2, bigEndian);
        at += 2;
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 2 <= length) {
            const char32_t low = unitAt(bytes + at, 2, bigEndian);
            // When no low half follows, at is not moved: the high half alone becomes U+FFFD and
            // the next unit is decoded for itself.
            if (low >= 0xDC00 && low <= 0xDFFF) {
                at += 2;
                // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                text.push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                continue;
            }
        }
        text.push_back(unit >= 0xD800 && unit <= 0xDFFF ? KWX_REPLACEMENT_CHARACTER : unit);
    }
    // One byte is left over when the length is odd.
    if (at < length)
        text.push_back(KWX_REPLACEMENT_CHARACTER);
    return text;
}

std::u32string decodeUtf32(const std::uint8_t* bytes, std::size_t length, bool bigEndian)
{
    std::u32string text;
    text.reserve(length / 4 + 1);
    std::size_t at = 0;
    for (; at + 4 <= length; at += 4) {
        const char32_t c = unitAt(bytes + at, 4, bigEndian);
        text.push_back(isValidScalar(c) ? c : KWX_REPLACEMENT_CHARACTER);
    }
    if (at < length)
        text.push_back(KWX_REPLACEMENT_CHARACTER);
    return text;
}

void encodeUtf16(std::u32string_view text, std::vector<std::uint8_t>& out, bool bigEndian)
{
    for (char32_t c : text) {
        if (!isValidScalar(c))
            c = KWX_REPLACEMENT_CHARACTER;
        // Values from 0x10000 do not fit one unit and are split into two halves: 0x1F600 leaves
        // 0xF600, whose upper bits 0x3D give D83D and lower bits 0x200 give DE00.
        if (c >= 0x10000) {
            appendUnit(out, 0xD800 + ((c - 0x10000) >> 10), 2, bigEndian);
            appendUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), 2, bigEndian);
        } else {
            appendUnit(out, c, 2, bigEndian);
        }
    }
}

} // namespace

std::u32string kwxUtf8ToCodePoints(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::u32string result;
    result.reserve(text.size());
    // The loop has no step of its own: decodeUtf8At moves at by at least one byte on each path,
    // which guarantees the end.
    for (std::size_t at = 0; at < text.size();)
        result.push_back(decodeUtf8At(bytes, text.size(), at));
    return result;
}

// Appends to out and keeps what is there. The lead byte takes the top bits and each following byte
// six more: U+20AC becomes E2 82 AC.
void kwxAppendUtf8(std::string& out, char32_t c)
{
    if (!isValidScalar(c))
        c = KWX_REPLACEMENT_CHARACTER;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string kwxCodePointsToUtf8(std::u32string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char32_t c : text)
        kwxAppendUtf8(result, c);
    return result;
}

std::u32string kwxDecodeText(const std::uint8_t* bytes, std::size_t length, kwxTextEncoding encoding)
{
    switch (encoding) {
    case KWX_TEXT_UTF8:
        return kwxUtf8ToCodePoints(std::string_view(reinterpret_cast<const char*>(bytes), length));
    case KWX_TEXT_UTF16BE:
        return decodeUtf16(bytes, length, true);
    case KWX_TEXT_UTF16LE:
        return decodeUtf16(bytes, length, false);
    case KWX_TEXT_UTF32BE:
        return decodeUtf32(bytes, length, true);
    case KWX_TEXT_UTF32LE:
        return decodeUtf32(bytes, length, false);
    case KWX_TEXT_8BIT:
    default:
        // The bytes are unsigned, so 0xE9 widens to U+00E9; signed characters would turn it into a
        // huge value.
        return std::u32string(bytes, bytes + length);
    }
}

// Appends to out, so a caller can put a mark first and then encode line by line into the same
// buffer. The count in unmappable is added to, not reset.
void kwxEncodeText(std::u32string_view text, kwxTextEncoding encoding, std::vector<std::uint8_t>& out,
                   std::size_t* unmappable)
{
    switch (encoding) {
    case KWX_TEXT_UTF8: {
        std::string utf8 = kwxCodePointsToUtf8(text);
        out.insert(out.end(), utf8.begin(), utf8.end());
        break;
    }
    case KWX_TEXT_UTF16BE:
    case KWX_TEXT_UTF16LE:
        encodeUtf16(text, out, encoding == KWX_TEXT_UTF16BE);
        break;
    case KWX_TEXT_UTF32BE:
    case KWX_TEXT_UTF32LE:
        for (char32_t c : text)
            appendUnit(out, isValidScalar(c) ? c : KWX_REPLACEMENT_CHARACTER, 4, encoding == KWX_TEXT_UTF32BE);
        break;
    case KWX_TEXT_8BIT:
    default:
        for (char32_t c : text) {
            // The test comes before the narrowing below, which would otherwise turn U+0141 into
            // 0x41, the letter 'A'.
            if (c > 0xFF) {
                if (unmappable)
                    ++*unmappable;
                c = '?';
            }
            out.push_back(static_cast<std::uint8_t>(c));
        }
        break;
    }
}

std::vector<std::uint8_t> kwxByteOrderMark(kwxTextEncoding encoding)
{
    switch (encoding) {
    case KWX_TEXT_UTF8:
        return {0xEF, 0xBB, 0xBF};
    case KWX_TEXT_UTF16BE:
        return {0xFE, 0xFF};
    case KWX_TEXT_UTF16LE:
        return {0xFF, 0xFE};
    case KWX_TEXT_UTF32BE:
        return {0x00, 0x00, 0xFE, 0xFF};
    case KWX_TEXT_UTF32LE:
        return {0xFF, 0xFE, 0x00, 0x00};
    case KWX_TEXT_8BIT:
    default:
        return {};
    }
}
