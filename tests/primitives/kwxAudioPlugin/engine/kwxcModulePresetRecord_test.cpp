// Module preset records written and read by the module core: heads of types 10 and 11, size mismatches,
// short and hostile records, in both precisions.
#include "kwxcModuleCore.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxFakeEngine.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A module with an 80-byte block that records every OnSetPreset call; defaults fill the block with 0xDD.
template <class T, int N>
class kwxPresetProbe : public kwxcModuleCore<T, N> {
public:
    explicit kwxPresetProbe(Vo_miscNativeAccess* pEngine) : kwxcModuleCore<T, N>(pEngine)
    {
        // The same fill that OnSetPreset uses for defaults. A test that wants to see defaults
        // arrive must change the block first.
        std::memset(m_block, 0xDD, sizeof m_block);
    }
    const char* getModuleName() override { return "preset_probe"; }
    int getCategory() override { return 6; }
    kwxModulePanel* createGUI(wxWindow*, const wxPoint&) override { return nullptr; }
    // A null block asks for defaults. Otherwise at most 80 bytes are copied, so a longer payload
    // cannot overrun m_block, while the size recorded in m_calls is the one the core passed.
    int OnSetPreset(const void* pBlock, int iSize) override
    {
        m_calls.push_back({pBlock != nullptr, iSize});
        if (pBlock == nullptr)
            std::memset(m_block, 0xDD, sizeof m_block);
        else
            std::memcpy(m_block, pBlock, static_cast<std::size_t>(iSize < 80 ? iSize : 80));
        // A value the core does not use itself: its own answers in these tests are 0 and 1, so 7
        // shows that the hook's answer was handed through.
        return 7;
    }
    int getPresetPayloadSize() override { return 80; }
    unsigned char* OnGetPreset() override { return this->copyParameterBlock(m_block); }

    struct Call {
        bool bData;
        int iSize;
    };
    unsigned char m_block[80];
    std::vector<Call> m_calls;
};

// A record of the given type: head words, then a payload of payloadSize bytes counting 0, 1, 2 ...
std::vector<unsigned char> record(int type, std::int32_t enabled, std::int32_t mono, int payloadSize)
{
    // Both heads begin with the same two 4-byte words. Type 11 has 36 more bytes, 8 + 36 = 44,
    // which stay zero from the vector's fill.
    const int head = type == 11 ? 44 : 8;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(head + payloadSize), 0);
    kwxByteWriter writer(bytes.data(), bytes.size());
    writer.writeInt32(enabled);
    writer.writeInt32(mono);
    for (int i = 0; i < payloadSize; ++i)
        bytes[static_cast<std::size_t>(head + i)] = static_cast<unsigned char>(i);
    return bytes;
}

std::int32_t wordAt(const unsigned char* p, int offset)
{
    // Reads through the byte cursor and not through a cast pointer, so the offset needs no
    // alignment. The caller must make sure that 4 bytes exist there.
    kwxByteReader reader(p + offset, 4);
    std::int32_t value = 0;
    reader.readInt32(value);
    return value;
}

template <class T>
class kwxModulePresetRecordTest : public ::testing::Test {
protected:
    kwxModulePresetRecordTest()
    {
        m_path = m_dir.file("Session.htm");
        kwxLogStartSession("Presets", m_path);
        // Answers each message box at once. It captures nothing, as these tests check the log and
        // not the texts of the boxes.
        kwxMessageSetAnswerHook([](long, const char*, const char*) { return wxID_OK; });
    }
    ~kwxModulePresetRecordTest() override
    {
        kwxMessageSetAnswerHook({});
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
    }
    int logCount(const std::string& what) const { return kwxCountOccurrences(kwxReadFileText(m_path), what); }

    using Probe = kwxPresetProbe<T, sizeof(T) == 8 ? 1 : 0>;
    kwxFakeEngine m_engine;
    kwxTempDir m_dir;
    std::string m_path;
};
using kwxSampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(kwxModulePresetRecordTest, kwxSampleTypes);

const char* const kDiffers =
    "Module preset size differs from current version, probably an old version. Applying default values first.";
const char* const kRefused = "Module does not accept older version presets";

} // namespace

TYPED_TEST(kwxModulePresetRecordTest, WritersProduceTheHeadAndTheBlock)
{
    struct Row {
        const char* name;
        bool bEnabled;
        int iChannelMode;
        int iType;
        int iSize;
        std::int32_t enabledWord;
        std::int32_t monoWord;
    };
    // The sizes are head plus block: 8 + 80 = 88 and 44 + 80 = 124. A set word is 2006 and a
    // cleared one 0; the second word is set for channel mode 1 and cleared for mode 2.
    const Row rows[] = {
        {"type 10, on, mono", true, 1, 10, 88, 2006, 2006},
        {"type 10, off, stereo", false, 2, 10, 88, 0, 0},
        {"type 11, on, stereo", true, 2, 11, 124, 2006, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        typename TestFixture::Probe module(&this->m_engine);
        module.setEnabled(row.bEnabled);
        module.setChannelMode(row.iChannelMode);
        // Values 100 to 179 differ from both the 0xDD fill and the zeros of the head, so a block
        // copied to the wrong offset would show.
        for (int i = 0; i < 80; ++i)
            module.m_block[i] = static_cast<unsigned char>(100 + i);
        ASSERT_EQ(module.getPresetSize(row.iType), row.iSize);
        unsigned char* pRecord = module.getPreset(row.iType);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(wordAt(pRecord, 0), row.enabledWord);
        EXPECT_EQ(wordAt(pRecord, 4), row.monoWord);
        const int head = row.iType == 11 ? 44 : 8;
        // Covers bytes 8 to 43 of a type 11 record. For type 10 the head ends at 8 and the loop
        // does not run.
        for (int i = 8; i < head; ++i)
            EXPECT_EQ(pRecord[i], 0) << i; // float 0.0 and reserved bytes
        EXPECT_EQ(std::memcmp(pRecord + head, module.m_block, 80), 0);
        // The record is a new array that belongs to the caller, one for each getPreset call.
        delete[] pRecord;
    }
}

TYPED_TEST(kwxModulePresetRecordTest, ReadersApplyHeadsAndPayloadsAsTheSizeAllows)
{
    struct Row {
        const char* name;
        int iType;
        std::int32_t enabledWord;
        std::int32_t monoWord;
        int iPayload;          // bytes after the head
        int iAnswer;           // setPreset's answer
        bool bEnabledAfter;
        int iModeAfter;
        bool bPayloadLoaded;   // OnSetPreset saw the payload
        int iDefaultsCalls;    // OnSetPreset(null) calls
        int iDiffersLines;
        int iRefusedLines;
    };
    // A wrong payload size does not discard the head: the switch and the mode are still applied,
    // then defaults are loaded in place of the payload and the answer is 1. The short record is
    // also logged as refused, the long one is not. An unknown type changes nothing and answers 0.
    const Row rows[] = {
        {"exact type 10", 10, 2006, 2006, 80, 7, true, 1, true, 0, 0, 0},
        {"exact type 11", 11, 2006, 0, 80, 7, true, 2, true, 0, 0, 0},
        {"enabled word 1 is off", 10, 1, 0, 80, 7, false, 2, true, 0, 0, 0},
        {"4 bytes short", 10, 2006, 2006, 76, 1, true, 1, false, 1, 1, 1},
        {"4 bytes long", 10, 0, 2006, 84, 1, false, 1, false, 1, 1, 0},
        {"type 12", 12, 2006, 2006, 80, 0, false, 2, false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows write to one session log, so each row compares the totals before and after its
        // own call.
        const int differsBefore = this->logCount(kDiffers);
        const int refusedBefore = this->logCount(kRefused);
        typename TestFixture::Probe module(&this->m_engine);
        // Off and mode 2 are the starting state, so a row that ends switched on or in mode 1
        // proves that the head was applied, and the type 12 row proves that it was not.
        module.setEnabled(false);
        module.setChannelMode(2);
        // The type 12 row gets a well-formed type 10 record, so the type number alone must cause
        // the refusal.
        const std::vector<unsigned char> bytes = record(row.iType == 11 ? 11 : 10, row.enabledWord, row.monoWord,
                                                        row.iPayload);
        EXPECT_EQ(module.setPreset(bytes.data(), int(bytes.size()), row.iType), row.iAnswer);
        bool bEnabled = !row.bEnabledAfter;
        module.getStockParameterBool(KWX_STOCK_PARAMETER_ENABLE_MODULE, bEnabled);
        EXPECT_EQ(bEnabled, row.bEnabledAfter);
        EXPECT_EQ(module.getChannelMode(), row.iModeAfter);
        int defaults = 0;
        bool bLoaded = false;
        for (const auto& call : module.m_calls) {
            defaults += call.bData ? 0 : 1;
            // The size must equal the bytes after the head, so passing on the whole record, head
            // included, would not count as loaded.
            bLoaded = bLoaded || (call.bData && call.iSize == row.iPayload);
        }
        EXPECT_EQ(defaults, row.iDefaultsCalls);
        EXPECT_EQ(bLoaded, row.bPayloadLoaded);
        if (row.bPayloadLoaded) {
            // Payload byte i has the value i, so 79 in the last place shows that the full block
            // arrived, starting at the right offset.
            EXPECT_EQ(module.m_block[79], 79);
        } else if (row.iDefaultsCalls > 0) {
            EXPECT_EQ(module.m_block[0], 0xDD);
        }
        EXPECT_EQ(this->logCount(kDiffers) - differsBefore, row.iDiffersLines);
        EXPECT_EQ(this->logCount(kRefused) - refusedBefore, row.iRefusedLines);
    }
}

TYPED_TEST(kwxModulePresetRecordTest, ATypeElevenRecordLoadsTheSamePayloadAsTypeTen)
{
    typename TestFixture::Probe ten(&this->m_engine), eleven(&this->m_engine);
    const std::vector<unsigned char> a = record(10, 2006, 0, 80);
    const std::vector<unsigned char> b = record(11, 2006, 0, 80);
    ten.setPreset(a.data(), int(a.size()), 10);
    eleven.setPreset(b.data(), int(b.size()), 11);
    // The payload starts at byte 8 in one record and at byte 44 in the other. Since neighbouring
    // bytes differ, a wrong start in either would make the blocks unequal.
    EXPECT_EQ(std::memcmp(ten.m_block, eleven.m_block, 80), 0);
}

TYPED_TEST(kwxModulePresetRecordTest, RecordsShorterThanTheirHeadAreRefusedBeforeReading)
{
    // A 4-byte record cannot hold the mono word; null data holds nothing.
    for (int size : {0, 4, 7}) {
        SCOPED_TRACE(size);
        typename TestFixture::Probe module(&this->m_engine);
        module.setEnabled(false);
        module.setChannelMode(1);
        const std::vector<unsigned char> bytes = record(10, 2006, 0, 0);
        EXPECT_EQ(module.setPreset(bytes.data(), size, 10), 1);
        bool bEnabled = true;
        module.getStockParameterBool(KWX_STOCK_PARAMETER_ENABLE_MODULE, bEnabled);
        // At size 4 the first word is complete and says on, yet the module stays off: a head is
        // applied whole or not at all. Likewise the mode stays 1, though the second word would
        // give 2.
        EXPECT_FALSE(bEnabled);
        EXPECT_EQ(module.getChannelMode(), 1);
        ASSERT_EQ(module.m_calls.size(), 1u);
        EXPECT_FALSE(module.m_calls[0].bData);
    }
    typename TestFixture::Probe module(&this->m_engine);
    // The size would fit a type 10 record exactly, so the null pointer itself must lead to the
    // refusal.
    EXPECT_EQ(module.setPreset(nullptr, 88, 10), 1);
    // Three short records and the null one give at least 4 lines of each kind.
    EXPECT_GE(this->logCount(kDiffers), 4);
    EXPECT_GE(this->logCount(kRefused), 4);
}

TYPED_TEST(kwxModulePresetRecordTest, OtherTypesAreNeitherWrittenNorRead)
{
    typename TestFixture::Probe module(&this->m_engine);
    EXPECT_EQ(module.getPresetSize(12), 0);
    EXPECT_EQ(module.getPreset(12), nullptr);
    const std::vector<unsigned char> bytes = record(10, 2006, 2006, 80);
    EXPECT_EQ(module.setPreset(bytes.data(), int(bytes.size()), 12), 0);
    EXPECT_TRUE(module.m_calls.empty());
    // 2 is the mode a new module starts with here. The record's second word would have set it to 1
    // had it been read.
    EXPECT_EQ(module.getChannelMode(), 2);
}

TYPED_TEST(kwxModulePresetRecordTest, ResetSwitchesOnAndLoadsDefaultsKeepingTheChannelMode)
{
    typename TestFixture::Probe module(&this->m_engine);
    module.setEnabled(false);
    module.setChannelMode(1);
    // Moves the block away from its default fill, so that finding 0xDD afterwards proves that the
    // reset loaded the defaults.
    module.m_block[0] = 1;
    // The 7 comes from OnSetPreset, which the reset calls with a null block.
    EXPECT_EQ(module.resetPreset(), 7);
    bool bEnabled = false;
    module.getStockParameterBool(KWX_STOCK_PARAMETER_ENABLE_MODULE, bEnabled);
    EXPECT_TRUE(bEnabled);
    EXPECT_EQ(module.getChannelMode(), 1);
    EXPECT_EQ(module.m_block[0], 0xDD);
}
