// Growth, alignment and ownership of the aligned sample buffer, in both precisions.
#include "kwxcAlignedBuffer.h"

#include "kwxAllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdint>

// Checks the buffer in float and in double, with a new buffer in each test. Memory comes from
// grow, which keeps the old samples and leaves the buffer unchanged when it fails, or from attach,
// which points the buffer at memory of the caller; release leads back to the empty, owned state.
// size() counts the usable samples, and kSlackSamples more behind them may be written but do not
// count as content.
template <class T>
class kwxcAlignedBufferTest : public ::testing::Test {};
using kwxSampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(kwxcAlignedBufferTest, kwxSampleTypes);

TYPED_TEST(kwxcAlignedBufferTest, StartsEmptyAndOwned)
{
    kwxcAlignedBuffer<TypeParam> buffer;
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.size(), 0);
    EXPECT_TRUE(buffer.isOwned());
}

TYPED_TEST(kwxcAlignedBufferTest, GrowingKeepsOldSamplesZeroesTheRestAndStaysAligned)
{
    kwxcAlignedBuffer<TypeParam> buffer;
    ASSERT_TRUE(buffer.grow(256));
    // Values start at 1 so that no kept sample can be mistaken for a zero-filled one.
    for (int i = 0; i < 256; ++i)
        buffer[i] = static_cast<TypeParam>(i + 1);
    // Fill the slack too: vector code may write there, and it must not leak into a grown buffer.
    for (int i = 256; i < 256 + kwxcAlignedBuffer<TypeParam>::kSlackSamples; ++i)
        buffer[i] = TypeParam(-7);
    ASSERT_TRUE(buffer.grow(1024));
    ASSERT_EQ(buffer.size(), 1024);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % 32, 0u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(buffer[i], static_cast<TypeParam>(i + 1)) << "sample " << i;
    for (int i = 256; i < 1024; ++i)
        ASSERT_EQ(buffer[i], TypeParam(0)) << "sample " << i;
}

TYPED_TEST(kwxcAlignedBufferTest, NeverShrinksAndAlignsEverySize)
{
    kwxcAlignedBuffer<TypeParam> buffer;
    // The last two requests, 64 and 3, are smaller than the 500 before them and must leave the
    // size at 500.
    for (int frames : {1, 7, 33, 500, 64, 3}) {
        SCOPED_TRACE(frames);
        ASSERT_TRUE(buffer.grow(frames));
        EXPECT_GE(buffer.size(), frames);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % 32, 0u);
    }
    EXPECT_EQ(buffer.size(), 500);
    // The whole slack is writable (the sanitizer tree checks this).
    for (int i = 0; i < 500 + kwxcAlignedBuffer<TypeParam>::kSlackSamples; ++i)
        buffer[i] = TypeParam(1);
}

TYPED_TEST(kwxcAlignedBufferTest, AttachedMemoryIsNeitherGrownNorFreed)
{
    TypeParam external[16] = {};
    kwxcAlignedBuffer<TypeParam> buffer;
    // The buffer owns memory before the attach, so the test also covers replacing an owned block.
    ASSERT_TRUE(buffer.grow(8));
    buffer.attach(external, 16);
    EXPECT_FALSE(buffer.isOwned());
    EXPECT_EQ(buffer.data(), external);
    // On attached memory grow answers true although the size stays at 16, so a caller must check
    // size() before it writes 64 samples.
    EXPECT_TRUE(buffer.grow(64));
    EXPECT_EQ(buffer.data(), external);
    EXPECT_EQ(buffer.size(), 16);
    buffer.release();
    EXPECT_TRUE(buffer.isEmpty());
    EXPECT_TRUE(buffer.isOwned());
}

TYPED_TEST(kwxcAlignedBufferTest, ClearZeroesTheCapacity)
{
    kwxcAlignedBuffer<TypeParam> buffer;
    ASSERT_TRUE(buffer.grow(40));
    for (int i = 0; i < 40; ++i)
        buffer[i] = TypeParam(3);
    buffer.clear();
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(buffer[i], TypeParam(0));
}

TYPED_TEST(kwxcAlignedBufferTest, GrowingWithoutMemoryKeepsTheBufferAsItWas)
{
    kwxcAlignedBuffer<TypeParam> buffer;
    ASSERT_TRUE(buffer.grow(64));
    for (int i = 0; i < 64; ++i)
        buffer[i] = TypeParam(i);
    // The address is kept to show that a failed grow leaves the same block in place, not a copy of
    // it.
    const TypeParam* before = buffer.data();
    {
        // The braces limit the failing allocations to this one call, so the checks after them run
        // with memory available again.
        kwxAllocationFailure noMemory;
        EXPECT_FALSE(buffer.grow(1024));
    }
    EXPECT_EQ(buffer.data(), before);
    EXPECT_EQ(buffer.size(), 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(buffer[i], TypeParam(i));
    // A failed first grow must not leave a size without memory behind it.
    kwxcAlignedBuffer<TypeParam> empty;
    {
        kwxAllocationFailure noMemory;
        EXPECT_FALSE(empty.grow(16));
    }
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.size(), 0);
}
