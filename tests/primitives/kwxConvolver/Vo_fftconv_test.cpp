// The impulse record's stored form: field offsets, a round trip, and a short record.
#include "Vo_fftconv.h"

#include "kwxByteCursor/kwxByteCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A parameter record is written through a byte cursor into 336 bytes, checked at chosen offsets
// and read back into a second struct. The other test offers one byte too few and expects the
// target untouched.
TEST(FFTConvolverParametersTest, StoredFieldsAreLittleEndianAtTheirOffsets)
{
    FFTConvolverParameters params {};
    std::strcpy(params.fileName, "Amps/Emberlin.ewav");
    params.relativePath = kFFTConvolverFlagOn;
    params.halfRate = 1;
    params.mix = 5.0f;
    // The last reserved byte ends up at offset 335, which proves the full length is written.
    params.reserved[67] = 0xAB;
    // Filled with 0xFF, so a byte the writer skipped would show.
    std::vector<unsigned char> bytes(336, 0xFF);
    kwxByteWriter writer(bytes.data(), bytes.size());
    ASSERT_TRUE(writeFFTConvolverParameters(writer, params));
    // Eighteen characters and the closing zero.
    EXPECT_EQ(std::memcmp(bytes.data(), "Amps/Emberlin.ewav\0", 19), 0);
    EXPECT_EQ(bytes[256], 0xD6); // 2006 = 0x7D6
    EXPECT_EQ(bytes[257], 0x07);
    EXPECT_EQ(bytes[260], 1);
    EXPECT_EQ(bytes[267], 0x40); // 5.0f = 0x40A00000
    EXPECT_EQ(bytes[335], 0xAB);

    FFTConvolverParameters read {};
    kwxByteReader reader(bytes.data(), bytes.size());
    ASSERT_TRUE(readFFTConvolverParameters(reader, read));
    EXPECT_EQ(std::memcmp(&read, &params, sizeof params), 0);
}

TEST(FFTConvolverParametersTest, ShortRecordLeavesTheTargetUnchanged)
{
    std::vector<unsigned char> bytes(335, 0x11);
    FFTConvolverParameters read {};
    read.mix = 7.0f;
    kwxByteReader reader(bytes.data(), bytes.size());
    EXPECT_FALSE(readFFTConvolverParameters(reader, read));
    // The name and mix fit within the 335 bytes, yet neither reaches the target: a failed read is
    // all or nothing.
    EXPECT_EQ(read.mix, 7.0f);
    EXPECT_EQ(read.fileName[0], 0);
}

} // namespace
