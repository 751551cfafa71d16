// Growth, alignment and ownership of the aligned sample buffer, in both precisions.
#include "kwxcAlignedBuffer.h"

#include "kwxAllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdint>

// Checks what the aligned sample buffer promises about its size, contents, alignment and ownership
// when it grows, is attached to outside memory, is cleared or runs out of memory. The typed tests
// run once for float and once for double; the last test covers the separate allocate call on
// double samples. Slack samples lie past size(): they are writable but not part of the contents.
// Failed allocations are provoked by a guard object that acts for as long as it is in scope.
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
    // Owned does not mean that a block exists: an empty buffer with a null pointer counts as
    // owned.
    EXPECT_TRUE(buffer.isOwned());
}

TYPED_TEST(kwxcAlignedBufferTest, GrowingKeepsOldSamplesZeroesTheRestAndStaysAligned)
{
    kwxcAlignedBuffer<TypeParam> buffer;
    ASSERT_TRUE(buffer.grow(256));
    for (int i = 0; i < 256; ++i)
        buffer[i] = static_cast<TypeParam>(i + 1);
    // Fill the slack too: vector code may write there, and it must not leak into a grown buffer.
    for (int i = 256; i < 256 + kwxcAlignedBuffer<TypeParam>::kSlackSamples; ++i)
        buffer[i] = TypeParam(-7);
    ASSERT_TRUE(buffer.grow(1024));
    ASSERT_EQ(buffer.size(), 1024);
    // 32 bytes is the width of one AVX register, 8 floats or 4 doubles.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % 32, 0u);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(buffer[i], static_cast<TypeParam>(i + 1)) << "sample " << i;
    // The old slack began at sample 256, so a growth that copied the whole old block would show -7
    // here.
    for (int i = 256; i < 1024; ++i)
        ASSERT_EQ(buffer[i], TypeParam(0)) << "sample " << i;
}

TYPED_TEST(kwxcAlignedBufferTest, NeverShrinksAndAlignsEverySize)
{
    kwxcAlignedBuffer<TypeParam> buffer;
    // The sizes rise to 500 and then fall, so the last two calls must succeed without changing
    // anything.
    for (int frames : {1, 7, 33, 500, 64, 3}) {
        SCOPED_TRACE(frames);
        ASSERT_TRUE(buffer.grow(frames));
        EXPECT_GE(buffer.size(), frames);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % 32, 0u);
    }
    // The size is exactly the largest request, not rounded up to a whole vector.
    EXPECT_EQ(buffer.size(), 500);
    // The whole slack is writable (the sanitizer tree checks this).
    for (int i = 0; i < 500 + kwxcAlignedBuffer<TypeParam>::kSlackSamples; ++i)
        buffer[i] = TypeParam(1);
}

TYPED_TEST(kwxcAlignedBufferTest, AttachedMemoryIsNeitherGrownNorFreed)
{
    TypeParam external[16] = {};
    kwxcAlignedBuffer<TypeParam> buffer;
    // Growing first means attach has an owned block to replace. The external array lives on the
    // stack, so the buffer must never free it.
    ASSERT_TRUE(buffer.grow(8));
    buffer.attach(external, 16);
    EXPECT_FALSE(buffer.isOwned());
    EXPECT_EQ(buffer.data(), external);
    // On attached memory grow reports success although the size stays 16, so a true result alone
    // does not promise 64 samples.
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
    const TypeParam* before = buffer.data();
    {
        // The inner scope limits the failure to this one call; the checks after it run with memory
        // available again.
        kwxAllocationFailure noMemory;
        EXPECT_FALSE(buffer.grow(1024));
    }
    // Same pointer and same samples: the old block may be given up only once the new one has been
    // obtained.
    EXPECT_EQ(buffer.data(), before);
    EXPECT_EQ(buffer.size(), 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(buffer[i], TypeParam(i));
    kwxcAlignedBuffer<TypeParam> empty;
    {
        kwxAllocationFailure noMemory;
        EXPECT_FALSE(empty.grow(16));
    }
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.size(), 0);
}

TYPED_TEST(kwxcAlignedBufferTest, CountConstructorGivesZeroedAlignedSamplesAndNoneForCountZero)
{
    {
        kwxcAlignedBuffer<TypeParam> none(0);
        EXPECT_EQ(none.size(), 0);
        EXPECT_TRUE(none.isOwned());
    }
    kwxcAlignedBuffer<TypeParam> buffer(1000);
    ASSERT_EQ(buffer.size(), 1000);
    EXPECT_TRUE(buffer.isOwned());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % 32, 0u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(buffer[i], TypeParam(0)) << "sample " << i;
    kwxAllocationFailure noMemory;
    // A constructor has no result to return, so failure shows as size 0 and a null pointer, and
    // callers have to check for it.
    kwxcAlignedBuffer<TypeParam> failed(1000);
    EXPECT_EQ(failed.size(), 0);
    EXPECT_EQ(failed.data(), nullptr);
}

TYPED_TEST(kwxcAlignedBufferTest, PartialClearZeroesOnlyItsClippedRange)
{
    struct Row {
        const char* name;
        int first, count;
        // Equal bounds, as in the 0, 0 rows, mean that nothing is zeroed.
        int zeroFrom, zeroTo; // zeroed: [zeroFrom, zeroTo)
    };
    // A count of -1 means up to the end. A range that runs over is cut: 1000 + 100 stops at 1024
    // and clears 24 samples. A negative first is not cut to 0 but rejects the call, so -3 with
    // count 10 leaves samples 0 to 6 alone.
    const Row rows[] = {{"to the end", 512, -1, 512, 1024},
                        {"clipped at the end", 1000, 100, 1000, 1024},
                        {"inside", 10, 5, 10, 15},
                        {"first past the end", 1024, 10, 0, 0},
                        {"negative first", -3, 10, 0, 0},
                        {"count below -1", 0, -2, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kwxcAlignedBuffer<TypeParam> buffer(1024);
        // The constructor already gives zeros, so the ones are needed to make the cleared range
        // visible.
        for (int i = 0; i < 1024; ++i)
            buffer[i] = TypeParam(1);
        buffer.clear(row.first, row.count);
        for (int i = 0; i < 1024; ++i) {
            const bool bZeroed = i >= row.zeroFrom && i < row.zeroTo;
            ASSERT_EQ(buffer[i], bZeroed ? TypeParam(0) : TypeParam(1)) << "sample " << i;
        }
    }
}

TEST(kwxAlignedBufferTest, AllocateDropsTheOldBlockAndGivesZeroedSamples)
{
    kwxAlignedBuffer buffer;
    ASSERT_TRUE(buffer.allocate(64));
    buffer[3] = 5.0;
    double foreign[8] = {};
    buffer.attach(foreign, 8);
    // Where grow leaves attached memory in place, allocate lets go of it and makes the buffer
    // owned again.
    ASSERT_TRUE(buffer.allocate(32768));
    EXPECT_TRUE(buffer.isOwned());
    ASSERT_EQ(buffer.size(), 32768);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % 32, 0u);
    EXPECT_NE(buffer.data(), foreign);
    for (int i = 0; i < 32768; ++i)
        ASSERT_EQ(buffer[i], 0.0) << "sample " << i;
    // A smaller request really reduces the size, from 32768 to 16, which grow would not do.
    ASSERT_TRUE(buffer.allocate(16));
    EXPECT_EQ(buffer.size(), 16);
    EXPECT_EQ(buffer[3], 0.0);
}
