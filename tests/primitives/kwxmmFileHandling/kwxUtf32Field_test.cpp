// UTF-32 big-endian text fields: layout, cutting with a zero tail, fields without a zero character,
// and non-ASCII text whatever the locale.
#include "kwxmmFileHandling/kwxUtf32Field.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <vector>

namespace {

TEST(Utf32Field, CharactersAreBigEndianFromTheStartAndTheRestIsZero)
{
    std::vector<std::uint8_t> field(16, 0xEE);
    stringToUtf32BE("Ab", field.data(), 16);
    EXPECT_EQ(field, (std::vector<std::uint8_t>{0, 0, 0, 'A', 0, 0, 0, 'b', 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(stringFromUtf32BE(field.data(), 16), "Ab");
}

TEST(Utf32Field, LongTextIsCutAndKeepsAZeroTail)
{
    std::vector<std::uint8_t> field(64, 0xEE);
    stringToUtf32BE(std::string(40, 'x'), field.data(), 64);
    EXPECT_EQ(stringFromUtf32BE(field.data(), 64), std::string(15, 'x'));
    for (int i = 60; i < 64; ++i)
        EXPECT_EQ(field[i], 0) << i;
}

TEST(Utf32Field, EmptyTextAndEmptyFieldsAndNull)
{
    std::vector<std::uint8_t> field(32, 0xEE);
    stringToUtf32BE("", field.data(), 32);
    EXPECT_EQ(field, std::vector<std::uint8_t>(32, 0));
    EXPECT_EQ(stringFromUtf32BE(field.data(), 32), "");
    EXPECT_EQ(stringFromUtf32BE(nullptr, 32), "");
}

TEST(Utf32Field, AFieldWithoutZeroCharacterIsReadUpToItsEndOnly)
{
    // Exactly sized on the heap, so a read past the field shows under the address sanitizer.
    auto* field = new std::uint8_t[12]{0, 0, 0, 'a', 0, 0, 0, 'b', 0, 0, 0, 'c'};
    EXPECT_EQ(stringFromUtf32BE(field, 12), "abc");
    EXPECT_EQ(stringFromUtf32BE(field, 10), "ab") << "a partial character at the end is not read";
    delete[] field;
}

TEST(Utf32Field, NonAsciiTextRoundTripsInTheCLocale)
{
    std::setlocale(LC_ALL, "C");
    const std::string text = "Dröhn \xE2\x82\xAC \xF0\x9D\x84\x9E"; // o-umlaut, euro sign, G clef (outside the BMP)
    std::vector<std::uint8_t> field(64);
    stringToUtf32BE(text, field.data(), 64);
    EXPECT_EQ(field[8], 0);
    EXPECT_EQ(field[11], 0xF6) << "o-umlaut is U+00F6";
    EXPECT_EQ(stringFromUtf32BE(field.data(), 64), text);
}

TEST(Utf32Field, InvalidStoredCodePointsBecomeReplacementCharacters)
{
    const std::uint8_t field[12] = {0x00, 0x00, 0xD8, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 'z'};
    EXPECT_EQ(stringFromUtf32BE(field, 12), "\xEF\xBF\xBD\xEF\xBF\xBDz");
}

} // namespace
