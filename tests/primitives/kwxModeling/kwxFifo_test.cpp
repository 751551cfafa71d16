// The sample FIFO holder: a new one is empty and owns its (absent) storage; storage grows keeping its contents.
#include "kwxFifo.h"

#include <gtest/gtest.h>

namespace {

template <typename T>
class FifoTest : public ::testing::Test {};
using Samples = ::testing::Types<float, double>;
TYPED_TEST_SUITE(FifoTest, Samples);

TYPED_TEST(FifoTest, StartsEmptyAndOwnedAndKeepsContentsOnGrowth)
{
    kwxFifo<TypeParam> fifo;
    EXPECT_EQ(fifo.m_iCount, 0);
    EXPECT_FALSE(fifo.m_bChanged);
    EXPECT_FALSE(fifo.m_bSettled);
    EXPECT_TRUE(fifo.m_storage.isEmpty());
    EXPECT_TRUE(fifo.m_storage.isOwned());
    EXPECT_TRUE(fifo.m_spare.isEmpty());
    ASSERT_TRUE(fifo.m_storage.grow(4));
    for (int i = 0; i < 4; ++i)
        fifo.m_storage[i] = static_cast<TypeParam>(i + 1);
    fifo.m_iCount = 4;
    ASSERT_TRUE(fifo.m_storage.grow(64));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fifo.m_storage[i], static_cast<TypeParam>(i + 1));
    EXPECT_EQ(fifo.m_storage[10], TypeParam(0));
}

} // namespace
