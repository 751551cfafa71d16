#include "kwxChunkTestEngine.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxProgramChunk.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>

namespace {

void putInt32(std::vector<unsigned char>& bytes, std::size_t offset, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> (8 * i)); // a short record throws
}

void putFloat(std::vector<unsigned char>& bytes, std::size_t offset, float value)
{
    std::uint32_t u = 0;
    std::memcpy(&u, &value, 4);
    putInt32(bytes, offset, static_cast<std::int32_t>(u));
}

template <typename E>
class ProgramChunkEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        kwxMessageSetAnswerHook([this](long, const char*, const char* text) {
            messages.push_back(text);
            return wxID_OK;
        });
    }
    void TearDown() override { kwxMessageSetAnswerHook({}); }

    // Chain a, b, c with distinct blocks, b switched off and mono, a learned mapping and both gains set.
    void buildRack()
    {
        for (int k : {0, 1, 2})
            engine.insertModuleLast(k);
        for (int p = 0; p < 3; ++p)
            for (int i = 0; i < 16; ++i)
                engine.module(p)->block[i] = static_cast<unsigned char>(16 * p + i);
        engine.module(1)->setStockParameterBool(KWX_STOCK_PARAMETER_ENABLE_MODULE, false);
        engine.module(1)->setChannelMode(KWX_CHANNEL_MODE_MONO);
        engine.setParameterMidiMapping(0, 0, 0xB0, 7);
        engine.setGain(-4.5f, true, false);
        engine.setGain(3.25f, false, false);
    }

    kwxDataDirScope m_data;
    E engine;
    std::vector<std::string> messages;
};

using EngineTypes = ::testing::Types<ChunkEngine<float, 0>, ChunkEngine<double, 1>>;
TYPED_TEST_SUITE(ProgramChunkEngine, EngineTypes);

TYPED_TEST(ProgramChunkEngine, EmptyRackIs76Bytes)
{
    EXPECT_EQ(this->engine.chunk().size(), 76u);
}

TYPED_TEST(ProgramChunkEngine, RoundTripRebuildsTheRack)
{
    this->buildRack();
    const std::vector<unsigned char> bytes = this->engine.chunk();
    const std::list<ParamMapEntry> map = this->engine.m_paramMap;
    ASSERT_EQ(map.size(), 3u); // ids 0 and 4 of a, 23 of b
    EXPECT_EQ(this->engine.chunk(), bytes); // a second write is byte-identical

    TypeParam other;
    ASSERT_TRUE(other.load(bytes));
    EXPECT_EQ(other.chainNames(), (std::vector<std::string>{"chunk_a", "chunk_b", "chunk_c"}));
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(std::memcmp(other.module(p)->block, this->engine.module(p)->block, kPayload[p]), 0) << p;
    bool on = true;
    other.module(1)->getStockParameterBool(KWX_STOCK_PARAMETER_ENABLE_MODULE, on);
    EXPECT_FALSE(on);
    EXPECT_EQ(other.module(1)->getChannelMode(), KWX_CHANNEL_MODE_MONO);
    EXPECT_EQ(other.module(0)->getChannelMode(), KWX_CHANNEL_MODE_STEREO);
    EXPECT_EQ(other.m_inputGainDb, -4.5f);
    EXPECT_EQ(other.m_outputGainDb, 3.25f);
    ASSERT_EQ(other.m_paramMap.size(), map.size());
    auto it = map.begin();
    for (const ParamMapEntry& e : other.m_paramMap) {
        EXPECT_EQ(std::make_tuple(e.iModuleIndex, e.iStockParameterIndex, e.iMidiStatus, e.iMidiData1),
                  std::make_tuple(it->iModuleIndex, it->iStockParameterIndex, it->iMidiStatus, it->iMidiData1));
        ++it;
    }
    EXPECT_EQ(other.chunk(), bytes);
    EXPECT_TRUE(this->messages.empty());
}

TYPED_TEST(ProgramChunkEngine, AnUnknownModuleIsSkippedAndTheMapRebuiltUnmapped)
{
    this->buildRack();
    std::vector<unsigned char> bytes = this->engine.chunk();
    const std::size_t second = 76 + 3 * 16 + 40 + 16; // record of b
    std::memcpy(&bytes[second], "chunk_x", 8);
    // Make the last record too long for c, so that its message names it.
    putInt32(bytes, bytes.size() - 12 - 8, 8 + 20);
    TypeParam other;
    ASSERT_TRUE(other.load(bytes));
    EXPECT_EQ(other.chainNames(), (std::vector<std::string>{"chunk_a", "chunk_c"}));
    ASSERT_EQ(this->messages.size(), 1u);
    EXPECT_NE(this->messages[0].find("module number 2"), std::string::npos) << this->messages[0];
    ASSERT_EQ(other.m_paramMap.size(), 2u);
    for (const ParamMapEntry& e : other.m_paramMap) {
        EXPECT_EQ(e.iModuleIndex, 0);
        EXPECT_EQ(e.iMidiStatus, -1);
    }
}

// A last record that claims more bytes than the chunk holds is proof of a cut: the whole chunk is refused,
// the rack stays as it was and no box is shown.
TYPED_TEST(ProgramChunkEngine, ALastRecordClaimingTooMuchRefusesTheWholeChunk)
{
    this->buildRack();
    std::vector<unsigned char> bytes = this->engine.chunk();
    const std::size_t last = bytes.size() - (40 + 12);
    putInt32(bytes, last + 36, 13);
    TypeParam other;
    other.insertModuleLast(1);
    const std::vector<unsigned char> before = other.chunk();
    EXPECT_FALSE(other.load(bytes));
    EXPECT_EQ(other.chunk(), before);
    EXPECT_TRUE(this->messages.empty());
}

// A record whose sizes agree but whose parameter block is larger than the module's own comes from a newer
// program: that module runs on its defaults with the box about a newer version, and the walk goes on.
TYPED_TEST(ProgramChunkEngine, ARecordLargerThanTheModulesBlockGivesDefaultsAndTheWalkGoesOn)
{
    this->engine.insertModuleLast(0);
    this->engine.insertModuleLast(1);
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < 16; ++i)
            this->engine.module(p)->block[i] = static_cast<unsigned char>(0x10 * (p + 1) + i);
    std::vector<unsigned char> bytes = this->engine.chunk();
    const std::int32_t n = static_cast<std::int32_t>(bytes[72] | bytes[73] << 8 | bytes[74] << 16 | bytes[75] << 24);
    const std::size_t first = 76 + 16 * static_cast<std::size_t>(n);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&bytes[first])), "chunk_a");
    const std::size_t end = first + 40 + 8 + kPayload[0];
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(end), 4, 0x77);
    putInt32(bytes, first + 32, 8 + kPayload[0] + 4);
    putInt32(bytes, first + 36, 8 + kPayload[0] + 4);

    TypeParam other;
    ASSERT_TRUE(other.load(bytes));
    EXPECT_EQ(other.chainNames(), (std::vector<std::string>{"chunk_a", "chunk_b"}));
    for (int i = 0; i < kPayload[0]; ++i)
        EXPECT_EQ(other.module(0)->block[i], 0xEE) << i;
    EXPECT_EQ(std::memcmp(other.module(1)->block, this->engine.module(1)->block, kPayload[1]), 0);
    ASSERT_EQ(this->messages.size(), 1u);
    EXPECT_EQ(this->messages[0], "Preset information may belong to a newer version of this program.\n"
                                 "The settings for module number 1 have been reset to default values.");
}

TYPED_TEST(ProgramChunkEngine, Version11RecordsCarryA44ByteHead)
{
    std::vector<unsigned char> record(44 + 8, 0);
    putInt32(record, 0, 2006);
    for (int i = 0; i < 8; ++i)
        record[44 + i] = static_cast<unsigned char>(0x40 + i);
    kwxProgramChunkContent content{{'K', 'S', '3', 'a'}, 0, 0, false, nullptr, {}};
    content.modules.push_back({"chunk_a", record.data(), static_cast<std::int32_t>(record.size())});
    int size = 0;
    std::unique_ptr<char[]> chunk(writeProgramChunk(content, &size));
    std::vector<unsigned char> bytes(chunk.get(), chunk.get() + size);
    putInt32(bytes, 4, 11);
    ASSERT_TRUE(this->engine.load(bytes));
    ASSERT_EQ(this->engine.chainNames().size(), 1u);
    EXPECT_EQ(this->engine.module(0)->block[0], 0x40);
    EXPECT_EQ(this->engine.module(0)->block[7], 0x47);
    EXPECT_TRUE(this->messages.empty());
}

TYPED_TEST(ProgramChunkEngine, RefusedChunksLeaveTheRackAsItWas)
{
    this->buildRack();
    const std::vector<unsigned char> before = this->engine.chunk();
    std::vector<unsigned char> bank(1032, 0);
    putInt32(bank, 0, 2);
    std::vector<unsigned char> version = before;
    putInt32(version, 4, 12);
    std::vector<unsigned char> lower = before;
    lower[0] = 'k';
    for (const std::vector<unsigned char>* p : {&bank, &version, &lower}) {
        EXPECT_FALSE(this->engine.load(*p));
        EXPECT_EQ(this->engine.chunk(), before);
    }
    for (std::size_t n = 1; n < 76; ++n) { // (no bytes at all is the empty program)
        EXPECT_FALSE(this->engine.load(std::vector<unsigned char>(before.begin(), before.begin() + n)));
    }
    EXPECT_EQ(this->engine.chunk(), before);
    EXPECT_EQ(this->engine.getSkipCounter(), 0);
}

// Every cut of a three-module chunk with a map, inside the map, a record head or a record, is refused whole:
// the rack stays byte for byte. The format has no module count, so a cut at the end of a record reads as the
// shorter program it then is.
TYPED_TEST(ProgramChunkEngine, EveryCutInsideAChunkIsRefusedWholeAndTheRackStays)
{
    this->buildRack();
    const std::vector<unsigned char> full = this->engine.chunk();
    std::int32_t entries = 0;
    std::memcpy(&entries, full.data() + 72, 4);
    ASSERT_EQ(entries, static_cast<std::int32_t>(this->engine.getParamMap().size()));
    ASSERT_GT(entries, 0);
    std::set<std::size_t> recordEnds{76 + 16 * static_cast<std::size_t>(entries)};
    for (std::size_t at = *recordEnds.begin(); at + 40 <= full.size();) {
        std::int32_t stored = 0;
        std::memcpy(&stored, full.data() + at + 36, 4);
        at += 40 + static_cast<std::size_t>(stored);
        recordEnds.insert(at);
    }
    ASSERT_EQ(recordEnds.size(), 4u); // after the map and after each of the three records
    ASSERT_EQ(*recordEnds.rbegin(), full.size());

    TypeParam other;
    other.insertModuleLast(2);
    other.setGain(1.5f, true, false);
    const std::vector<unsigned char> before = other.chunk();
    int refused = 0;
    for (std::size_t n = 76; n < full.size(); ++n) {
        if (recordEnds.count(n) != 0)
            continue;
        SCOPED_TRACE(n);
        EXPECT_FALSE(other.load(std::vector<unsigned char>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n))));
        ASSERT_EQ(other.chunk(), before);
        ++refused;
    }
    EXPECT_EQ(refused, static_cast<int>(full.size() - 76 - 3));
    EXPECT_TRUE(this->messages.empty());
    EXPECT_EQ(other.getSkipCounter(), 0);
    // A cut after the second record is the two-module program.
    const std::size_t two = *std::next(recordEnds.begin(), 2);
    ASSERT_TRUE(other.load(std::vector<unsigned char>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(two))));
    EXPECT_EQ(other.chainNames(), (std::vector<std::string>{"chunk_a", "chunk_b"}));
}

// The engine with its resume fade open to the test.
template <typename E>
class FadeEngine : public E {
public:
    using E::m_resumeGain;
};

// A refused chunk does not suspend processing: no silence and no fade back in for a chunk that changes nothing.
TYPED_TEST(ProgramChunkEngine, RefusedChunksDoNotInterruptTheSound)
{
    FadeEngine<TypeParam> engine;
    engine.insertModuleLast(0);
    const std::vector<unsigned char> good = engine.chunk();
    std::vector<unsigned char> bank(1032, 0);
    putInt32(bank, 0, 2);
    std::vector<unsigned char> version = good;
    putInt32(version, 4, 9);
    std::vector<unsigned char> shortChunk(good.begin(), good.begin() + 40);
    for (const std::vector<unsigned char>* p : {&bank, &version, &shortChunk}) {
        engine.m_resumeGain.store(typename TypeParam::Sample(1));
        EXPECT_FALSE(engine.load(*p));
        EXPECT_EQ(engine.m_resumeGain.load(), typename TypeParam::Sample(1));
        EXPECT_EQ(engine.getSkipCounter(), 0);
    }
    EXPECT_EQ(engine.chainNames(), (std::vector<std::string>{"chunk_a"}));
}

TYPED_TEST(ProgramChunkEngine, StoredGainsAreSanitised)
{
    struct Row {
        float stored;
        float db;
        bool zeroFactor;
    };
    const Row rows[] = {{-3.4028235e38f, -3.4028235e38f, true},
                        {std::numeric_limits<float>::quiet_NaN(), 0.5f, false},
                        {std::numeric_limits<float>::infinity(), 0.5f, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        std::vector<unsigned char> bytes = this->engine.chunk();
        putFloat(bytes, 12, row.stored);
        ASSERT_TRUE(this->engine.load(bytes));
        EXPECT_EQ(static_cast<float>(this->engine.m_inputGainDb), row.db);
        if (row.zeroFactor) {
            EXPECT_EQ(this->engine.m_inputGainLinear, 0);
        } else {
            EXPECT_GT(this->engine.m_inputGainLinear, 0);
        }
    }
}

TYPED_TEST(ProgramChunkEngine, NoDataEmptiesTheRackAtZeroDecibels)
{
    this->buildRack();
    EXPECT_TRUE(this->engine.setPreset(nullptr, 0, true));
    EXPECT_TRUE(this->engine.chainNames().empty());
    EXPECT_TRUE(this->engine.m_paramMap.empty());
    EXPECT_EQ(this->engine.m_inputGainLinear, 1);
    EXPECT_EQ(this->engine.m_outputGainLinear, 1);
}

// Every prefix and random bit flips of a valid chunk: read without overrun (sanitizer build), never a crash;
// an accepted chunk always gives a chain of known modules.
TYPED_TEST(ProgramChunkEngine, PrefixesAndBitFlipsAreReadSafely)
{
    kwxMessageSetAnswerHook([](long, const char*, const char*) { return wxID_OK; });
    this->buildRack();
    const std::vector<unsigned char> good = this->engine.chunk();
    // A heap copy of exactly the chunk's length (a read one byte past it is caught by the sanitizer build); a
    // refused chunk must leave the rack as it was.
    int refused = 0;
    auto loadExact = [&](const std::vector<unsigned char>& bytes) {
        std::unique_ptr<char[]> exact(new char[bytes.size()]);
        if (!bytes.empty())
            std::memcpy(exact.get(), bytes.data(), bytes.size());
        const std::vector<unsigned char> before = this->engine.chunk();
        if (!this->engine.setPreset(exact.get(), static_cast<int>(bytes.size()), true)) {
            ++refused;
            EXPECT_EQ(this->engine.chunk(), before) << bytes.size() << " bytes";
        }
    };
    for (std::size_t n = 0; n <= good.size(); ++n)
        loadExact(std::vector<unsigned char>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
    std::mt19937 random(99);
    for (int i = 0; i < 10000; ++i) {
        std::vector<unsigned char> bytes = good;
        const std::size_t bit = random() % (bytes.size() * 8);
        bytes[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
        loadExact(bytes);
    }
    EXPECT_GT(refused, 75); // the short prefixes at least
    EXPECT_EQ(this->engine.getSkipCounter(), 0);
}

} // namespace
