// Byte cursors: little-endian field layout, and reads and writes past the end that change nothing.
#include "kwxByteCursor/kwxByteCursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

// A writer and a reader walk over a caller's byte array, each call moving on by the size of its
// field. The tests compare the written bytes with a fixed table, read them back, and then run both
// cursors out of room. A call that doesn't fit returns false and leaves its target alone, and a
// reader that failed once refuses later reads too.
TEST(ByteCursor, FieldsAreLittleEndian)
{
    // Two integers, a float and a double take 4 + 4 + 4 + 8 = 20 bytes, so nothing remains after
    // the last write.
    std::uint8_t bytes[20] = {};
    kwxByteWriter writer(bytes, sizeof bytes);
    EXPECT_TRUE(writer.writeInt32(-2));
    EXPECT_TRUE(writer.writeUInt32(0x11223344u));
    EXPECT_TRUE(writer.writeFloat(1.0f));
    EXPECT_TRUE(writer.writeDouble(-2.5));
    EXPECT_EQ(writer.remaining(), 0u);

    // Low bytes come first: -2 is 0xFFFFFFFE, 1.0f is 0x3F800000 and -2.5 is 0xC004000000000000.
    const std::uint8_t expected[20] = {0xFE, 0xFF, 0xFF, 0xFF, 0x44, 0x33, 0x22, 0x11, 0x00, 0x00,
                                       0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;

    kwxByteReader reader(bytes, sizeof bytes);
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    float f = 0;
    double d = 0;
    EXPECT_TRUE(reader.readInt32(i32) && reader.readUInt32(u32) && reader.readFloat(f) && reader.readDouble(d));
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(u32, 0x11223344u);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(d, -2.5);
    EXPECT_FALSE(reader.failed());
}

TEST(ByteCursor, ShortReadLeavesTargetAndStaysFailed)
{
    // The first read takes four bytes and leaves two, too few for the second.
    const std::uint8_t bytes[6] = {1, 0, 0, 0, 9, 9};
    kwxByteReader reader(bytes, sizeof bytes);
    std::int32_t first = 0, second = 77;
    EXPECT_TRUE(reader.readInt32(first));
    EXPECT_FALSE(reader.readInt32(second));
    EXPECT_EQ(second, 77);
    EXPECT_TRUE(reader.failed());
    std::uint8_t one = 5;
    EXPECT_FALSE(reader.readBytes(&one, 1)); // sticky: even a fitting read fails after a failure
    EXPECT_EQ(one, 5);
}

TEST(ByteCursor, NullBytesAndHugeCountsFail)
{
    // The claimed size must not matter when there are no bytes behind it.
    kwxByteReader empty(nullptr, 1000);
    float f = 3.0f;
    EXPECT_FALSE(empty.readFloat(f));
    EXPECT_EQ(f, 3.0f);

    std::uint8_t bytes[4] = {};
    kwxByteReader reader(bytes, sizeof bytes);
    EXPECT_FALSE(reader.skip(SIZE_MAX));
    kwxByteWriter writer(bytes, sizeof bytes);
    EXPECT_FALSE(writer.writeDouble(1.0));
    EXPECT_EQ(bytes[0], 0);
}
