// The splitter modules: types, category, their 80-byte parameter block in preset records, and stock parameters
// they do not answer, in both precisions.
#include "utl_splitter.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxFakeEngine.h"

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Runs every splitter test in float and in double, over a fixture that gives each test a fresh
// fake engine and derives the second template argument N from the sample size: 4 bytes give 0, 8
// bytes give 1. The tests build modules on that engine, load parameter blocks through OnSetPreset
// and read the result back through the getters or through getPreset. A record from getPreset is 88
// bytes, an 8-byte head followed by the 80-byte parameter block, so byte n of a block sits at byte
// n + 8 of the record.
template <class T>
class utlSplitterTest : public ::testing::Test {
protected:
    static constexpr int N = sizeof(T) == 8 ? 1 : 0;
    kwxFakeEngine m_engine;
};
using kwxSampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(utlSplitterTest, kwxSampleTypes);

} // namespace

TYPED_TEST(utlSplitterTest, NewSplittersWriteTheirDefaultRecord)
{
    utl_splitter_a<TypeParam, TestFixture::N> a(&this->m_engine);
    utl_splitter_b<TypeParam, TestFixture::N> b(&this->m_engine);
    for (Vo_miscCoreAccess* pModule : {static_cast<Vo_miscCoreAccess*>(&a), static_cast<Vo_miscCoreAccess*>(&b)}) {
        SCOPED_TRACE(pModule->getModuleName());
        pModule->applyDefaultChannelMode();
        ASSERT_EQ(pModule->getPresetSize(10), 88);
        unsigned char* pRecord = pModule->getPreset(10);
        ASSERT_NE(pRecord, nullptr);
        kwxByteReader reader(pRecord, 88);
        // Each variable starts at a value the record must not hold (0 against 2006, -1 against 0),
        // so a read that stores nothing fails the checks below.
        std::int32_t enabled = 0, mono = -1, sw = -1;
        float mix = 0, panA = 0, panB = 0;
        reader.readInt32(enabled);
        reader.readInt32(mono);
        reader.readFloat(mix);
        reader.readFloat(panA);
        reader.readFloat(panB);
        reader.readInt32(sw);
        EXPECT_EQ(enabled, 2006);
        EXPECT_EQ(mono, 0);
        EXPECT_EQ(mix, 50.0f);
        EXPECT_EQ(panA, 50.0f);
        EXPECT_EQ(panB, 50.0f);
        EXPECT_EQ(sw, 0);
        // The six fields of four bytes end at byte 24. The other 64 bytes are reserved and must be
        // zero in a new module.
        for (int i = 24; i < 88; ++i)
            ASSERT_EQ(pRecord[i], 0) << i;
        // getPreset hands out an array that the caller must free with delete[].
        delete[] pRecord;
    }
}

TYPED_TEST(utlSplitterTest, TypesNamesAndCategory)
{
    utl_splitter_a<TypeParam, TestFixture::N> a(&this->m_engine);
    utl_splitter_b<TypeParam, TestFixture::N> b(&this->m_engine);
    EXPECT_EQ(a.getModuleType(), 1);
    EXPECT_EQ(b.getModuleType(), 2);
    EXPECT_STREQ(a.getModuleName(), "utl_splitter_a");
    EXPECT_STREQ(b.getModuleName(), "utl_splitter_b");
    EXPECT_EQ(a.getCategory(), 6);
    EXPECT_EQ(b.getCategory(), 6);
    EXPECT_EQ(a.getDefaultChannelMode(), 2);
    EXPECT_EQ(a.getPresetPayloadSize(), 80);
}

TYPED_TEST(utlSplitterTest, ALargerBlockCopiesOnlyEightyBytes)
{
    utl_splitter_b<TypeParam, TestFixture::N> splitter(&this->m_engine);
    // The four writes cover bytes 0 to 15, so bytes 16 to 79 keep 0xAB and come back as record
    // bytes 24 to 87. The last 20 bytes lie beyond the parameter block.
    std::vector<unsigned char> block(100, 0xAB);
    kwxByteWriter writer(block.data(), block.size());
    writer.writeFloat(20.0f);
    writer.writeFloat(30.0f);
    writer.writeFloat(40.0f);
    writer.writeInt32(2006);
    EXPECT_EQ(splitter.OnSetPreset(block.data(), 100), 1);
    EXPECT_EQ(splitter.getMix(), 20.0f);
    EXPECT_EQ(splitter.getPanA(), 30.0f);
    EXPECT_EQ(splitter.getPanB(), 40.0f);
    EXPECT_TRUE(splitter.isSwitchOn());
    unsigned char* pRecord = splitter.getPreset(10);
    ASSERT_NE(pRecord, nullptr);
    for (int i = 24; i < 88; ++i)
        ASSERT_EQ(pRecord[i], 0xAB) << i;
    delete[] pRecord;
    // Defaults reset the four fields and leave the reserved bytes.
    EXPECT_EQ(splitter.OnSetPreset(nullptr, 0), 1);
    EXPECT_EQ(splitter.getMix(), 50.0f);
    EXPECT_FALSE(splitter.isSwitchOn());
    pRecord = splitter.getPreset(10);
    EXPECT_EQ(pRecord[87], 0xAB);
    delete[] pRecord;
}

TYPED_TEST(utlSplitterTest, StockParametersAreNotAnsweredAndPrepareChangesNothing)
{
    utl_splitter_a<TypeParam, TestFixture::N> splitter(&this->m_engine);
    EXPECT_EQ(splitter.setStockParameterFloat(141, 20.0f), 0);
    EXPECT_EQ(splitter.getMix(), 50.0f);
    // A parameter that is not answered must leave the output argument alone, and -1 would show a
    // write.
    float value = -1.0f;
    EXPECT_EQ(splitter.getStockParameterFloat(230, value), 0);
    EXPECT_EQ(value, -1.0f);
    // A hostile block: prepare sanitises what it passes on, and the block itself stays as loaded.
    std::vector<unsigned char> block(80, 0);
    kwxByteWriter writer(block.data(), block.size());
    writer.writeFloat(std::numeric_limits<float>::quiet_NaN());
    writer.writeFloat(std::numeric_limits<float>::infinity());
    writer.writeFloat(std::numeric_limits<float>::denorm_min());
    splitter.OnSetPreset(block.data(), 80);
    splitter.prepare();
    EXPECT_TRUE(splitter.isActive());
    // NaN is unequal to itself, so an equality check could not prove that it was kept.
    EXPECT_TRUE(std::isnan(splitter.getMix()));
    EXPECT_EQ(splitter.createGUI(nullptr, wxPoint(0, 0)), nullptr);
}
