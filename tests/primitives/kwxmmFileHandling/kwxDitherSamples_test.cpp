// Sample format conversion: stored values to float and back, error feedback into 8 and 16 bits,
// the +-0.99 ceiling of 24 and 32 bits, byte order, blocks, and the half-wave limiter.
#include "kwxmmFileHandling/kwxDitherSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the value as it lies in memory, so the bytes come in the order of the machine running the
// test. The integer rows below spell out little-endian bytes, so both kinds of row agree on a
// little-endian machine.
Bytes floatBytes(float value)
{
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

Bytes doubleBytes(double value)
{
    Bytes bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

TEST(DitherSamples, StoredValuesReadAsFloat)
{
    struct Row {
        const char* name;
        int format;
        Bytes stored;
        std::vector<float> expected;
    };
    // 0.5f has the bit pattern 0x3F000000, in memory 00 00 00 3F on a little-endian machine.
    // Reversed it is 3F 00 00 00, which the byte-reversed format must read as 0.5 again.
    Bytes swappedHalf = floatBytes(0.5f);
    std::reverse(swappedHalf.begin(), swappedHalf.end());
    // Expected values are written as the division that yields them. Unsigned 8-bit subtracts 128
    // and divides by 128: 255 gives 127/128 = 0.9921875 and 127 gives -1/128. The 20- and 24-bit
    // rows put the three bytes in the top of a 32-bit word first: 00 00 40 becomes 0x40000000 =
    // 1073741824. The negative extremes of the 16-, 24- and 32-bit scales lie slightly below -1,
    // because their divisor is smaller than the largest negative value.
    const Row table[] = {
        {"16-bit extremes", KWX_SAMPLE_INT16, {0xFF, 0x7F, 0x00, 0x80}, {1.0f, -32768.0f / 32767.0f}},
        {"16-bit byte-reversed", KWX_SAMPLE_INT16_SWAPPED, {0x7F, 0xFF}, {1.0f}},
        {"unsigned 8-bit, silence at 0x80", KWX_SAMPLE_UINT8, {128, 255, 0, 127}, {0.0f, 0.9921875f, -1.0f, -0.0078125f}},
        {"signed 8-bit", KWX_SAMPLE_INT8, {0x80, 0x7F}, {-1.0f, 0.9921875f}},
        {"24-bit extremes", KWX_SAMPLE_INT24, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80},
         {2147483392.0f / 2147418112.0f, -2147483648.0f / 2147418112.0f}},
        {"20-bit as 24-bit", KWX_SAMPLE_INT20, {0x00, 0x00, 0x40}, {1073741824.0f / 2147418112.0f}},
        {"24-bit byte-reversed", KWX_SAMPLE_INT24_SWAPPED, {0x7F, 0xFF, 0xFF}, {2147483392.0f / 2147418112.0f}},
        {"32-bit", KWX_SAMPLE_INT32, {0xFF, 0xFF, 0xFF, 0x7F}, {2147483647.0f / 2147418112.0f}},
        {"float", KWX_SAMPLE_FLOAT32, floatBytes(-0.25f), {-0.25f}},
        {"float byte-reversed", KWX_SAMPLE_FLOAT32_SWAPPED, swappedHalf, {0.5f}},
        {"float full scale 2^23", KWX_SAMPLE_FLOAT32_2P23, floatBytes(8388608.0f), {1.0f}},
        {"float full scale 32767", KWX_SAMPLE_FLOAT32_32767, floatBytes(-32767.0f), {-1.0f}},
        {"double", KWX_SAMPLE_FLOAT64, doubleBytes(0.1), {0.1f}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // 99 is no expected value in the table, so a sample the converter leaves unwritten fails
        // the comparison.
        std::vector<float> out(row.expected.size(), 99.0f);
        kwxDitherSamples converter(row.format, KWX_SAMPLE_FLOAT32);
        ASSERT_TRUE(converter.convert(row.stored.data(), out.data(), static_cast<int>(out.size()), 1));
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_FLOAT_EQ(out[i], row.expected[i]) << i;
    }
    // The largest values, as the converters give them: 16-bit 32767 reads as 1.0 (it is divided by 32767),
    // 24-bit 0x7FFFFF as 1.0000304 (placed in the top 24 bits, 0x7FFFFF00 / (32767 x 65536), the full scale
    // the 24- and 32-bit formats share).
    auto readOne = [](int format, Bytes stored) {
        // Starts at 99 for the same reason: the result of convert is not checked here, and a
        // refused conversion would show up as 99 in the comparisons.
        float out = 99.0f;
        kwxDitherSamples(format, KWX_SAMPLE_FLOAT32).convert(stored.data(), &out, 1, 1);
        return out;
    };
    EXPECT_EQ(readOne(KWX_SAMPLE_INT16, {0xFF, 0x7F}), 1.0f);
    EXPECT_NEAR(readOne(KWX_SAMPLE_INT24, {0xFF, 0xFF, 0x7F}), 1.0000304f, 1e-7);
}

// The integer formats of 8 and 16 bits truncate and add the lost part to the next sample of the
// channel, so a stored value depends on the samples before it. The order of the inputs in a row
// therefore matters.
TEST(DitherSamples, FloatsStoredAsIntegers)
{
    struct Row {
        const char* name;
        int format;
        std::vector<float> in;
        Bytes expected;
    };
    // 0.5 x 32767 = 16383.5 is stored as 16383 (FF 3F) and carries 0.5; the next sample reaches
    // 16384.0 (00 40) and carries nothing, so the pair repeats. 2.0 would be 65534: it is stored
    // as 32766 and carries just 1, so the following zeros become 1 and 0. Carrying the whole
    // excess of 32768 would spoil the samples after a peak. Signed 8-bit stores -1.0 as 0x81 =
    // -127, although reading accepts -128.
    const Row table[] = {
        {"0.5 to 16-bit alternates with the carried half step", KWX_SAMPLE_INT16, {0.5f, 0.5f, 0.5f, 0.5f},
         {0xFF, 0x3F, 0x00, 0x40, 0xFF, 0x3F, 0x00, 0x40}},
        {"1.0 to 16-bit clips to 32766 and carries 1.0", KWX_SAMPLE_INT16, {1.0f, 0.0f}, {0xFE, 0x7F, 0x01, 0x00}},
        {"clipping carries one step, not the excess", KWX_SAMPLE_INT16, {2.0f, 0.0f, 0.0f},
         {0xFE, 0x7F, 0x01, 0x00, 0x00, 0x00}},
        {"unsigned 8-bit full scale clips to 255", KWX_SAMPLE_UINT8, {1.0f}, {255}},
        {"unsigned 8-bit silence is 0x80", KWX_SAMPLE_UINT8, {0.0f, 0.0f}, {128, 128}},
        {"unsigned 8-bit negative full scale", KWX_SAMPLE_UINT8, {-1.0f}, {0}},
        {"signed 8-bit", KWX_SAMPLE_INT8, {-1.0f}, {0x81}},
        {"16-bit byte-reversed", KWX_SAMPLE_INT16_SWAPPED, {0.25f}, {0x1F, 0xFF}},
        {"1.0 to 32-bit is 0.99 of full scale", KWX_SAMPLE_INT32, {1.0f, -1.0f},
         {0x80, 0x54, 0xB7, 0x7E, 0x80, 0xAB, 0x48, 0x81}},
        {"1.0 to 24-bit", KWX_SAMPLE_INT24, {1.0f}, {0x54, 0xB7, 0x7E}},
        {"1.0 to 24-bit byte-reversed", KWX_SAMPLE_INT24_SWAPPED, {1.0f}, {0x7E, 0xB7, 0x54}},
        {"NaN is stored as silence", KWX_SAMPLE_INT16, {std::nanf("")}, {0x00, 0x00}},
        {"NaN in 24-bit", KWX_SAMPLE_INT24, {std::nanf("")}, {0x00, 0x00, 0x00}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // The 0xEE filling makes bytes that were not written visible, which matters for the rows
        // that expect zeros.
        Bytes out(row.expected.size(), 0xEE);
        // A converter of its own for this row: an error carried over from the previous row would
        // shift the first stored value.
        kwxDitherSamples converter(KWX_SAMPLE_FLOAT32, row.format);
        ASSERT_TRUE(converter.convert(row.in.data(), out.data(), static_cast<int>(row.in.size()), 1));
        EXPECT_EQ(out, row.expected);
    }
    // 1.0 stored as 32-bit is 0.99 of the full scale 2147418112, truncated: 2125943936.
    Bytes stored(4);
    const float one = 1.0f;
    kwxDitherSamples(KWX_SAMPLE_FLOAT32, KWX_SAMPLE_INT32).convert(&one, stored.data(), 1, 1);
    // The bytes are joined lowest first and as unsigned values, because shifting a byte into the
    // top bits of a signed int can overflow it. 80 54 B7 7E gives 0x7EB75480 = 2125943936.
    const std::int32_t value = static_cast<std::int32_t>(std::uint32_t(stored[0]) | std::uint32_t(stored[1]) << 8 |
                                                         std::uint32_t(stored[2]) << 16 | std::uint32_t(stored[3]) << 24);
    EXPECT_EQ(value, 2125943936);
}

TEST(DitherSamples, ErrorMemoryBelongsToEachConverterAndEachChannel)
{
    // Channels are interleaved, so out[0] and out[2] are channel 0, out[1] and out[3] channel 1.
    // Channel 0 runs 16383.5, stored as 16383 with 0.5 carried, then 16384.0 with nothing carried.
    // The first call thus ends without an error, the one-frame call after it ends with 0.5
    // pending, and the third call uses that up and stores 16384.
    const float in[4] = {0.5f, 0.0f, 0.5f, 0.0f}; // two frames of two channels
    std::int16_t out[4];
    kwxDitherSamples first(KWX_SAMPLE_FLOAT32, KWX_SAMPLE_INT16);
    ASSERT_TRUE(first.convert(in, out, 2, 2));
    EXPECT_EQ(out[0], 16383);
    EXPECT_EQ(out[2], 16384) << "channel 0 carries its own half step";
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[3], 0);
    ASSERT_TRUE(first.convert(in, out, 1, 2));
    EXPECT_EQ(out[0], 16383) << "the two frames before left no error";
    ASSERT_TRUE(first.convert(in, out, 1, 2));
    EXPECT_EQ(out[0], 16384) << "the half step of the call before continues in this one";
    kwxDitherSamples fresh(KWX_SAMPLE_FLOAT32, KWX_SAMPLE_INT16);
    ASSERT_TRUE(fresh.convert(in, out, 1, 2));
    EXPECT_EQ(out[0], 16383) << "a new converter starts without error";
}

TEST(DitherSamples, FloatToByteReversedFloatReversesTheBitPatterns)
{
    const float in[2] = {1.0f, -0.125f};
    Bytes out(8);
    kwxDitherSamples converter(KWX_SAMPLE_FLOAT32, KWX_SAMPLE_FLOAT32_SWAPPED);
    ASSERT_TRUE(converter.convert(in, out.data(), 2, 1));
    // The reversal is done sample by sample: 1.0f is 0x3F800000 and becomes 3F 80 00 00, -0.125f
    // is 0xBE000000 and becomes BE 00 00 00. Reversing all eight bytes at once would also exchange
    // the two samples.
    Bytes expected = floatBytes(1.0f);
    std::reverse(expected.begin(), expected.end());
    Bytes second = floatBytes(-0.125f);
    std::reverse(second.begin(), second.end());
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(out, expected);
}

TEST(DitherSamples, DoublesPassIntactThroughBlocksOf128Frames)
{
    // 300 frames of 2 channels: blocks of 128, 128 and 44 frames.
    std::vector<double> source(600);
    // The ramp added to the sine makes the values depend on the position in the whole buffer, so a
    // block read from or written to the wrong offset is noticed. The sum stays below 0.6, inside
    // full scale.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = std::sin(0.01 * static_cast<double>(i)) * 0.5 + static_cast<double>(i) * 1e-4;
    std::vector<float> asFloat(600, 99.0f);
    kwxDitherSamples in(KWX_SAMPLE_FLOAT64, KWX_SAMPLE_FLOAT32);
    ASSERT_TRUE(in.convert(source.data(), asFloat.data(), 300, 2));
    // Exact equality is intended. Going to float rounds once, just as the cast does, and going
    // back to double loses nothing, since a double holds any float value exactly.
    for (size_t i = 0; i < source.size(); ++i)
        ASSERT_EQ(asFloat[i], static_cast<float>(source[i])) << i;
    std::vector<double> back(600, 99.0);
    kwxDitherSamples out(KWX_SAMPLE_FLOAT32, KWX_SAMPLE_FLOAT64);
    ASSERT_TRUE(out.convert(asFloat.data(), back.data(), 300, 2));
    for (size_t i = 0; i < source.size(); ++i)
        ASSERT_EQ(back[i], static_cast<double>(asFloat[i])) << i;
}

TEST(DitherSamples, EveryFormatRoundTripsWithinItsStep)
{
    struct Row {
        int format;
        // One step of the stored format; two for the signed error-feedback formats, where truncation toward
        // zero makes the carried error change sign at zero crossings.
        float tolerance;
    };
    // The 1e-6 of the 20-bit row is smaller than a step of 20 bits (1/2^19, about 1.9e-6), so it
    // passes only if the format keeps the lower bits of its three bytes as well.
    const Row table[] = {
        {KWX_SAMPLE_UINT8, 1.0f / 128}, {KWX_SAMPLE_INT8, 2.0f / 128},     {KWX_SAMPLE_INT16, 2.0f / 32767},
        {KWX_SAMPLE_INT16_SWAPPED, 2.0f / 32767}, {KWX_SAMPLE_INT20, 1e-6f}, {KWX_SAMPLE_INT22_SWAPPED, 1e-6f},
        {KWX_SAMPLE_INT24, 1e-6f},      {KWX_SAMPLE_INT32_SWAPPED, 1e-6f}, {KWX_SAMPLE_FLOAT32_SWAPPED, 0.0f},
        {KWX_SAMPLE_FLOAT32_2P23, 1e-7f}, {KWX_SAMPLE_FLOAT32_32767_SWAPPED, 1e-7f}, {KWX_SAMPLE_FLOAT64, 0.0f},
    };
    // 257 frames are two blocks of 128 and one of a single frame, and three channels check that
    // samples and carried errors stay in their channel. The amplitude of 0.9 stays under the 0.99
    // ceiling and the 8-bit clipping, which would otherwise exceed the tolerances.
    std::vector<float> signal(3 * 257);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = 0.9f * std::sin(0.037f * static_cast<float>(i));
    for (const Row& row : table) {
        SCOPED_TRACE(row.format);
        Bytes stored(signal.size() * kwxDitherSamples::bytesPerSample(row.format));
        std::vector<float> back(signal.size());
        kwxDitherSamples out(KWX_SAMPLE_FLOAT32, row.format);
        kwxDitherSamples in(row.format, KWX_SAMPLE_FLOAT32);
        ASSERT_TRUE(out.convert(signal.data(), stored.data(), 257, 3));
        ASSERT_TRUE(in.convert(stored.data(), back.data(), 257, 3));
        // The factor 1.01 and the added 1e-7 leave room for float rounding, also in the rows whose
        // tolerance is zero.
        for (size_t i = 0; i < signal.size(); ++i)
            ASSERT_NEAR(back[i], signal[i], row.tolerance * 1.01f + 1e-7f) << i;
    }
}

TEST(DitherSamples, SameCodeCopiesAndUnknownCodesFail)
{
    const Bytes source = {1, 2, 3, 4, 5, 6};
    Bytes dest(6);
    // Equal codes are copied without asking whether the code is known: 3 frames x 2 channels x 1
    // byte are the 6 bytes of the source. With two different codes, one unknown code on either
    // side makes convert return false, unless there are no frames to convert.
    kwxDitherSamples same(99, 99);
    EXPECT_TRUE(same.convert(source.data(), dest.data(), 3, 2));
    EXPECT_EQ(dest, source) << "an unknown code is 1 byte per sample";
    kwxDitherSamples unknownSource(0, KWX_SAMPLE_INT16);
    EXPECT_FALSE(unknownSource.convert(source.data(), dest.data(), 3, 1));
    kwxDitherSamples unknownDest(KWX_SAMPLE_INT16, 21);
    EXPECT_FALSE(unknownDest.convert(source.data(), dest.data(), 3, 1));
    EXPECT_TRUE(unknownDest.convert(source.data(), dest.data(), 0, 1)) << "no frames: nothing to do";
    // 20 is still a known code, with 8 bytes per sample, while 21 was refused above.
    EXPECT_EQ(kwxDitherSamples::bytesPerSample(20), 8);
    EXPECT_EQ(kwxDitherSamples::bytesPerSample(0), 1);
}

TEST(DitherSamples, HalfWavesAboveFullScaleAreScaledDown)
{
    // The half wave between the two sign changes is -0.5, -2.0, -0.5. Its peak is 2.0, so all
    // three samples are divided by 2 and the peak lands on -1.0; the positive samples around it
    // keep their values. Halving is exact in float, so the vectors can be compared for equality.
    std::vector<float> mono = {0.5f, -0.5f, -2.0f, -0.5f, 0.5f, 0.2f};
    EXPECT_TRUE(kwxDitherSamples::limitHalfWaves(mono.data(), 6, 1));
    const std::vector<float> expected = {0.5f, -0.25f, -1.0f, -0.25f, 0.5f, 0.2f};
    EXPECT_EQ(mono, expected);

    // A peak of exactly 1.0 is not above full scale: nothing is changed and the result is false.
    std::vector<float> quiet = {0.5f, -1.0f, 0.9f};
    EXPECT_FALSE(kwxDitherSamples::limitHalfWaves(quiet.data(), 3, 1));
    EXPECT_EQ(quiet, (std::vector<float>{0.5f, -1.0f, 0.9f}));

    // Interleaved stereo: only the channel at the stride is touched.
    std::vector<float> stereo = {0.5f, 9.0f, -0.5f, 9.0f, -2.0f, 9.0f, -0.5f, 9.0f, 0.5f, 9.0f};
    EXPECT_TRUE(kwxDitherSamples::limitHalfWaves(stereo.data(), 5, 2));
    EXPECT_EQ(stereo, (std::vector<float>{0.5f, 9.0f, -0.25f, 9.0f, -1.0f, 9.0f, -0.25f, 9.0f, 0.5f, 9.0f}));

    // Before the first and after the last crossing nothing is scaled.
    std::vector<float> edges = {3.0f, -0.5f, 4.0f};
    EXPECT_TRUE(kwxDitherSamples::limitHalfWaves(edges.data(), 3, 1));
    EXPECT_EQ(edges, (std::vector<float>{3.0f, -0.5f, 4.0f}));
}

} // namespace
