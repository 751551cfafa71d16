/*
 * Checks the writer and the reader of program chunks against each other and against byte offsets
 * spelled out by hand. A chunk is a 76-byte header, map entries of 16 bytes each, and module
 * records made of a 40-byte head and their data. Most damage tests write a good chunk, overwrite
 * single fields in a copy and read that back. Two kinds of outcome have to be kept apart: a
 * refused chunk leaves the caller's view untouched, while a chunk that is read may still hold
 * records marked as damaged, which carry no data pointer.
 */
#include "kwxProgramChunk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <tuple>

namespace {

// Passed to the reader to decide which chunk ids it takes. It compares four characters and no
// more, because the id is followed directly by the version and has no terminator. The comparison
// is case-sensitive, which the lower-case test relies on.
bool acceptKs(const char* p, void*)
{
    return std::strncmp(p, "KS2a", 4) == 0 || std::strncmp(p, "KS3a", 4) == 0;
}

// Puts four bytes together, lowest first: D6 07 00 00 gives 0xD6 + 0x07 * 256 = 2006. Each byte is
// made unsigned before the shift, as a plain byte would become a signed int and 24 places could
// reach its sign bit.
std::int32_t int32At(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return static_cast<std::int32_t>(std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
                                     std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24);
}

// Overwrites four bytes that must already exist; it does not lengthen the vector. Going through
// the unsigned type gives negative values a fixed pattern, so -1 becomes FF FF FF FF.
void putInt32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// The writer hands back an array that the caller owns, and the size through the pointer. The
// unique_ptr of char[] frees it with delete[] once the bytes have been copied into the vector.
std::vector<std::uint8_t> write(const kwxProgramChunkContent& content)
{
    int size = -1;
    std::unique_ptr<char[]> chunk(writeProgramChunk(content, &size));
    EXPECT_NE(chunk, nullptr);
    const auto* p = reinterpret_cast<const std::uint8_t*>(chunk.get());
    return std::vector<std::uint8_t>(p, p + size);
}

// A rack of two modules with type-10 records and a map of three entries.
struct SampleRack {
    // The entries differ in every field and include -1, so a swapped field or a lost sign shows
    // up.
    std::list<ParamMapEntry> map{{0, 5, 0xB0, 7}, {1, 9, -1, -1}, {-1, 28, 0x90, 60}};
    std::vector<std::uint8_t> recordA{0xD6, 0x07, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    // Exactly 8 bytes, the length of the record head in version 10, so this is the shortest record
    // that still counts as intact.
    std::vector<std::uint8_t> recordB{0, 0, 0, 0, 0xD6, 0x07, 0, 0};
    // The content points into this rack's map and record vectors and copies neither, so the rack
    // has to outlive it.
    kwxProgramChunkContent content() const
    {
        kwxProgramChunkContent c{{'K', 'S', '2', 'a'}, -3.5f, 6.25f, true, &map, {}};
        c.modules.push_back({"amp_first", recordA.data(), static_cast<std::int32_t>(recordA.size())});
        c.modules.push_back({"fx_second", recordB.data(), static_cast<std::int32_t>(recordB.size())});
        return c;
    }
};

TEST(ProgramChunk, EmptyRackWritesTheHeaderAlone)
{
    kwxProgramChunkContent content{{'K', 'S', '2', 'a'}, 1.5f, -2.0f, true, nullptr, {}};
    const std::vector<std::uint8_t> bytes = write(content);
    // A null map and no modules leave nothing after the header, whose last word, at offset 72, is
    // the number of map entries.
    ASSERT_EQ(bytes.size(), 76u);
    EXPECT_EQ(std::memcmp(bytes.data(), "KS2a", 4), 0);
    struct Word {
        std::size_t offset;
        std::int32_t value;
    };
    const Word words[] = {{4, 10}, {8, 1}, {20, 2006}, {56, 1}, {72, 0}};
    for (const Word& w : words)
        EXPECT_EQ(int32At(bytes, w.offset), w.value) << "offset " << w.offset;
    // Together with the words above and the two gains at 12 and 16, these offsets cover the header
    // after the id.
    for (std::size_t offset : {24, 28, 32, 36, 40, 44, 48, 52, 60, 64, 68})
        EXPECT_EQ(int32At(bytes, offset), 0) << "reserved offset " << offset;
    // Copied byte by byte, since a float must not be read through a pointer to bytes of another
    // type. The value 1.5 has an exact binary form, so it can be compared for equality.
    float gain = 0.0f;
    std::memcpy(&gain, bytes.data() + 12, 4);
    EXPECT_EQ(gain, 1.5f);
}

TEST(ProgramChunk, RoundTripKeepsMapAndRecordsInOrder)
{
    SampleRack rack;
    const std::vector<std::uint8_t> bytes = write(rack.content());
    // That is 76 + 48 + 52 + 48 = 224 bytes: header, three map entries, and two records with 12
    // and 8 bytes of data.
    ASSERT_EQ(bytes.size(), 76u + 3 * 16 + (40 + 12) + (40 + 8));
    kwxProgramChunkView view;
    ASSERT_EQ(readProgramChunk(bytes.data(), bytes.size(), acceptKs, nullptr, view), kwxChunkReadResult::Read);
    EXPECT_EQ(view.iVersion, 10);
    EXPECT_EQ(view.fInputGainDb, -3.5f);
    EXPECT_EQ(view.fOutputGainDb, 6.25f);
    ASSERT_EQ(view.map.size(), 3u);
    // The rack keeps its map in a list, which has no index, so an iterator walks beside the loop.
    // The size check above keeps it from running past the end.
    auto it = rack.map.begin();
    for (const ParamMapEntry& e : view.map) {
        EXPECT_EQ(e.iModuleIndex, it->iModuleIndex);
        EXPECT_EQ(e.iStockParameterIndex, it->iStockParameterIndex);
        EXPECT_EQ(e.iMidiStatus, it->iMidiStatus);
        EXPECT_EQ(e.iMidiData1, it->iMidiData1);
        ++it;
    }
    ASSERT_EQ(view.modules.size(), 2u);
    EXPECT_EQ(view.modules[0].name, "amp_first");
    EXPECT_EQ(view.modules[1].name, "fx_second");
    EXPECT_EQ(view.modules[0].state, kwxChunkRecordState::Intact);
    ASSERT_EQ(view.modules[1].iStoredSize, 8);
    EXPECT_EQ(std::memcmp(view.modules[1].pRecord, rack.recordB.data(), 8), 0);
    // Both flags stay false when the map count is usable and the bytes end exactly with the last
    // record.
    EXPECT_FALSE(view.bMapCut);
    EXPECT_FALSE(view.bRecordHeadCut);
}

// The map entries and the module records at the byte offsets of the format, written out here field by field.
TEST(ProgramChunk, MapEntriesAndRecordsLieAtTheirOffsets)
{
    SampleRack rack;
    const std::vector<std::uint8_t> bytes = write(rack.content());
    EXPECT_EQ(int32At(bytes, 72), 3);
    const std::int32_t entries[3][4] = {{0, 5, 0xB0, 7}, {1, 9, -1, -1}, {-1, 28, 0x90, 60}};
    // The last field of the last entry lies at 76 + 32 + 12 = 120, so the first record begins at
    // 124.
    for (std::size_t e = 0; e < 3; ++e)
        for (std::size_t f = 0; f < 4; ++f)
            EXPECT_EQ(int32At(bytes, 76 + 16 * e + 4 * f), entries[e][f]) << "entry " << e << " field " << f;
    struct Record {
        std::size_t at;
        const char* name;
        const std::vector<std::uint8_t>* record;
    };
    // The second record follows the first without a gap: 124 + 40 + 12 = 176. Records of odd
    // lengths are not at play here, as 12 and 8 are both multiples of 4.
    const Record records[] = {{124, "amp_first", &rack.recordA}, {124 + 40 + 12, "fx_second", &rack.recordB}};
    for (const Record& r : records) {
        SCOPED_TRACE(r.name);
        const std::size_t length = std::strlen(r.name);
        EXPECT_EQ(std::memcmp(bytes.data() + r.at, r.name, length), 0);
        // The rest of the 32-byte name field must be zero, so no leftover memory gets into the
        // chunk.
        for (std::size_t i = length; i < 32; ++i)
            EXPECT_EQ(bytes[r.at + i], 0) << "name byte " << i;
        // The head holds the size twice, at 32 and at 36. A good chunk has the same number in
        // both, and the damage tests further down make them differ.
        EXPECT_EQ(int32At(bytes, r.at + 32), static_cast<std::int32_t>(r.record->size()));
        EXPECT_EQ(int32At(bytes, r.at + 36), static_cast<std::int32_t>(r.record->size()));
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(r.at + 40),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(r.at + 40 + r.record->size())),
                  *r.record);
    }
}

// A chunk built here byte by byte (not by the writer) is read field by field.
TEST(ProgramChunk, AHandBuiltChunkIsReadFieldByField)
{
    // Header, one map entry, one record head and 10 bytes of data, 142 in all. The zero fill
    // supplies the reserved words and the end of the module name.
    std::vector<std::uint8_t> bytes(76 + 16 + 40 + 10, 0);
    std::memcpy(bytes.data(), "KS3a", 4);
    putInt32(bytes, 4, 10);
    const float in = -12.5f;
    const float out = 0.75f;
    std::uint32_t u = 0;
    // Moves the bit pattern of the float into an integer so that putInt32 can store it lowest byte
    // first. A cast would convert the value instead and lose the fraction.
    std::memcpy(&u, &in, 4);
    putInt32(bytes, 12, static_cast<std::int32_t>(u));
    std::memcpy(&u, &out, 4);
    putInt32(bytes, 16, static_cast<std::int32_t>(u));
    putInt32(bytes, 72, 1);
    const std::int32_t entry[4] = {2, 250, 0xC0, -1};
    for (int f = 0; f < 4; ++f)
        putInt32(bytes, 76 + 4 * f, entry[f]);
    // The record starts at 92, which is 76 for the header plus 16 for the single map entry.
    std::memcpy(bytes.data() + 92, "cab", 3);
    putInt32(bytes, 92 + 32, 10);
    putInt32(bytes, 92 + 36, 10);
    // Ten bytes are no multiple of 4, so this also shows that a record's length needs no rounding.
    for (std::size_t i = 0; i < 10; ++i)
        bytes[92 + 40 + i] = static_cast<std::uint8_t>(0xA0 + i);
    kwxProgramChunkView view;
    ASSERT_EQ(readProgramChunk(bytes.data(), bytes.size(), acceptKs, nullptr, view), kwxChunkReadResult::Read);
    EXPECT_EQ(view.fInputGainDb, in);
    EXPECT_EQ(view.fOutputGainDb, out);
    ASSERT_EQ(view.map.size(), 1u);
    EXPECT_EQ(std::make_tuple(view.map[0].iModuleIndex, view.map[0].iStockParameterIndex, view.map[0].iMidiStatus,
                              view.map[0].iMidiData1),
              std::make_tuple(2, 250, 0xC0, -1));
    ASSERT_EQ(view.modules.size(), 1u);
    EXPECT_EQ(view.modules[0].name, "cab");
    EXPECT_EQ(view.modules[0].state, kwxChunkRecordState::Intact);
    ASSERT_EQ(view.modules[0].iStoredSize, 10);
    // The record pointer leads into the caller's own bytes at 92 + 40 = 132. Nothing is copied, so
    // the chunk must stay alive and unchanged in size for as long as the view's records are used.
    EXPECT_EQ(view.modules[0].pRecord, bytes.data() + 92 + 40);
}

TEST(ProgramChunk, NameOf31CharactersFillsTheFieldUpToItsTerminator)
{
    const std::string name(31, 'n');
    std::vector<std::uint8_t> record(8, 0);
    kwxProgramChunkContent content{{'K', 'S', '2', 'a'}, 0, 0, false, nullptr, {}};
    // The name has 39 characters, of which the writer keeps 31 and ends the field with a zero.
    content.modules.push_back({name + "overlong", record.data(), 8});
    std::vector<std::uint8_t> bytes = write(content);
    // Without a map the record begins right at 76, which puts the last byte of its name field at
    // 107.
    EXPECT_EQ(bytes[76 + 31], 0);
    kwxProgramChunkView view;
    ASSERT_EQ(readProgramChunk(bytes.data(), bytes.size(), acceptKs, nullptr, view), kwxChunkReadResult::Read);
    EXPECT_EQ(view.modules.at(0).name, name);
    // A name field without a terminator is read as its 32 bytes, nothing past them.
    bytes[76 + 31] = 'x';
    // The terminator has just been overwritten, so the field is 32 characters with the record size
    // directly behind it. The reader must stop at the field's end by itself.
    ASSERT_EQ(readProgramChunk(bytes.data(), bytes.size(), acceptKs, nullptr, view), kwxChunkReadResult::Read);
    EXPECT_EQ(view.modules.at(0).name, name + "x");
}

TEST(ProgramChunk, RefusedHeadersLeaveTheViewAsItWas)
{
    SampleRack rack;
    const std::vector<std::uint8_t> good = write(rack.content());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        kwxChunkReadResult expected;
    };
    // Every case but the bank image starts from the good chunk and changes one thing, so the
    // expected result can have just that cause.
    std::vector<Case> cases;
    cases.push_back({"75 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 75),
                     kwxChunkReadResult::TooShort});
    cases.push_back({"lower-case id", good, kwxChunkReadResult::WrongId});
    cases.back().bytes[0] = 'k';
    cases.push_back({"KS4a", good, kwxChunkReadResult::WrongId});
    cases.back().bytes[2] = '4';
    cases.push_back({"version 9", good, kwxChunkReadResult::WrongVersion});
    putInt32(cases.back().bytes, 4, 9);
    // A bank file starts with its version as an integer, so the first four bytes are 02 00 00 00
    // and match no id. With 1032 bytes it is long enough for the header, and the id is what turns
    // it away.
    cases.push_back({"bank image (version 2 first)", std::vector<std::uint8_t>(1032, 0),
                     kwxChunkReadResult::WrongId});
    putInt32(cases.back().bytes, 0, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kwxProgramChunkView view;
        // Marks the view with values that no case could produce, so that any write to it before
        // the refusal is noticed.
        view.iVersion = 77;
        view.map.push_back({1, 2, 3, 4});
        EXPECT_EQ(readProgramChunk(c.bytes.data(), c.bytes.size(), acceptKs, nullptr, view), c.expected);
        EXPECT_EQ(view.iVersion, 77);
        EXPECT_EQ(view.map.size(), 1u);
    }
}

TEST(ProgramChunk, Ks3aAndVersion11AreReadWithTheLongRecordHead)
{
    std::vector<std::uint8_t> record(44 + 4, 0);
    kwxProgramChunkContent content{{'K', 'S', '3', 'a'}, 0, 0, false, nullptr, {}};
    // The size of 48 is the 44-byte head of version 11 plus 4 bytes of data.
    content.modules.push_back({"m", record.data(), 48});
    // Both sizes in the chunk say 20 and the bytes are all there. The record is corrupt purely
    // because 20 is less than 44; in version 10, with a head of 8, it would pass that check.
    content.modules.push_back({"short", record.data(), 20}); // a type-10 size, below the 44-byte head
    std::vector<std::uint8_t> bytes = write(content);
    // The writer puts 10 into the version field, so version 11 has to be set by hand afterwards.
    putInt32(bytes, 4, 11);
    kwxProgramChunkView view;
    ASSERT_EQ(readProgramChunk(bytes.data(), bytes.size(), acceptKs, nullptr, view), kwxChunkReadResult::Read);
    EXPECT_EQ(view.iVersion, 11);
    EXPECT_EQ(programChunkRecordHeadBytes(11), 44);
    EXPECT_EQ(programChunkRecordHeadBytes(10), 8);
    ASSERT_EQ(view.modules.size(), 2u);
    EXPECT_EQ(view.modules[0].state, kwxChunkRecordState::Intact);
    EXPECT_EQ(view.modules[1].state, kwxChunkRecordState::Corrupt);
}

TEST(ProgramChunk, DamagedRecordsAreMarkedAndARecordPastTheEndRefusesTheChunk)
{
    SampleRack rack;
    const std::vector<std::uint8_t> good = write(rack.content());
    // The record heads lie at 124 and 176. Within a head, +32 is the record size and +36 the
    // stored size, the one that leads to the next record.
    const std::size_t first = 76 + 3 * 16;
    const std::size_t second = first + 40 + 12;
    struct Case {
        const char* name;
        std::size_t offset;
        std::int32_t value;
        kwxChunkReadResult result;
        std::size_t modules;
        kwxChunkRecordState firstState;
        kwxChunkRecordState lastState;
    };
    // A wrong record size of 11 against 12 spoils that record alone, as the stored size still
    // finds the next one. A stored size of -1 gives no way onward, so the list ends with that
    // single record. A stored size past the end, even by one byte as with 9 for 8, refuses the
    // whole chunk.
    const Case cases[] = {
        {"first record size differs from stored size", first + 32, 11, kwxChunkReadResult::Read, 2,
         kwxChunkRecordState::Corrupt, kwxChunkRecordState::Intact},
        {"first stored size negative", first + 36, -1, kwxChunkReadResult::Read, 1, kwxChunkRecordState::Unsized,
         kwxChunkRecordState::Unsized},
        {"first stored size past the end", first + 36, 0x7FFFFFFF, kwxChunkReadResult::Truncated, 0,
         kwxChunkRecordState::Intact, kwxChunkRecordState::Intact},
        {"last record claims too many bytes", second + 36, 9, kwxChunkReadResult::Truncated, 0,
         kwxChunkRecordState::Intact, kwxChunkRecordState::Intact},
        {"record shorter than its head", second + 32, 4, kwxChunkReadResult::Read, 2, kwxChunkRecordState::Intact,
         kwxChunkRecordState::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = good;
        putInt32(bytes, c.offset, c.value);
        // This case needs two more changes: the stored size also becomes 4 and the data is cut to
        // 4 bytes. Sizes and chunk end then agree, and the one thing left wrong is that 4 is less
        // than the head of 8.
        if (std::string(c.name) == "record shorter than its head") {
            putInt32(bytes, second + 36, 4);
            bytes.resize(second + 40 + 4);
        }
        kwxProgramChunkView view;
        view.iVersion = -7; // a refused chunk leaves the view as it was
        ASSERT_EQ(readProgramChunk(bytes.data(), bytes.size(), acceptKs, nullptr, view), c.result);
        ASSERT_EQ(view.modules.size(), c.modules);
        // A refused chunk has no modules here, and front() or back() on an empty vector would be
        // undefined.
        if (c.result != kwxChunkReadResult::Read) {
            EXPECT_EQ(view.iVersion, -7);
            continue;
        }
        EXPECT_EQ(view.modules.front().state, c.firstState);
        EXPECT_EQ(view.modules.back().state, c.lastState);
        // The pointer and the state must agree in both directions, so a caller may test either
        // before touching the data.
        for (const kwxProgramChunkModuleIn& m : view.modules)
            EXPECT_EQ(m.pRecord != nullptr, m.state == kwxChunkRecordState::Intact);
    }
}

// A map count larger than the bytes that follow is a cut; a negative one reads no entry.
TEST(ProgramChunk, AMapCountBeyondTheBytesRefusesTheChunk)
{
    SampleRack rack;
    const std::vector<std::uint8_t> good = write(rack.content());
    // After the header 148 bytes are left, while 1000 entries need 16000. The largest count times
    // 16 does not fit into 32 bits, so it also shows that the check does not wrap around to a
    // small number.
    for (std::int32_t n : {1000, 0x7FFFFFFF}) {
        SCOPED_TRACE(n);
        std::vector<std::uint8_t> bytes = good;
        putInt32(bytes, 72, n);
        kwxProgramChunkView view;
        EXPECT_EQ(readProgramChunk(bytes.data(), bytes.size(), acceptKs, nullptr, view), kwxChunkReadResult::Truncated);
        EXPECT_TRUE(view.map.empty());
    }
    kwxProgramChunkContent content = rack.content();
    // Without a map the records follow the header directly. That is where the reader looks when a
    // negative count makes it skip no entries, so both modules are still found and the flag alone
    // reports the bad count.
    content.pMap = nullptr;
    std::vector<std::uint8_t> bytes = write(content);
    putInt32(bytes, 72, -5);
    kwxProgramChunkView view;
    ASSERT_EQ(readProgramChunk(bytes.data(), bytes.size(), acceptKs, nullptr, view), kwxChunkReadResult::Read);
    EXPECT_TRUE(view.bMapCut);
    EXPECT_TRUE(view.map.empty()); // records start after the header
    EXPECT_EQ(view.modules.size(), 2u);
}

// Every prefix and many random bit flips of a valid chunk: the reader stays inside the bytes (the sanitizer
// build checks) and every record it hands out lies wholly inside them.
TEST(ProgramChunk, PrefixesAndBitFlipsStayInsideTheChunk)
{
    SampleRack rack;
    const std::vector<std::uint8_t> good = write(rack.content());
    auto check = [](const std::vector<std::uint8_t>& bytes) {
        // A heap copy of exactly the chunk's length, so that a read past its end is caught.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
        if (!bytes.empty())
            std::memcpy(exact.get(), bytes.data(), bytes.size());
        kwxProgramChunkView view;
        const kwxChunkReadResult r = readProgramChunk(exact.get(), bytes.size(), acceptKs, nullptr, view);
        if (bytes.size() < 76) {
            EXPECT_EQ(r, kwxChunkReadResult::TooShort);
        }
        // Nothing is asked about the result of damaged bytes, as a flip may hit anything. A
        // refused chunk leaves the list empty, and the loop then has nothing to check.
        for (const kwxProgramChunkModuleIn& m : view.modules) {
            if (m.pRecord == nullptr)
                continue;
            // Start and end are compared with the copy, not with the original vector, because
            // record pointers lead into the bytes the reader was given.
            EXPECT_GE(m.pRecord, exact.get());
            EXPECT_LE(m.pRecord + m.iStoredSize, exact.get() + bytes.size());
        }
    };
    // Runs up to and including the full length, so the last round checks the undamaged chunk.
    for (std::size_t n = 0; n <= good.size(); ++n)
        check(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
    // The fixed seed gives the same flips in every run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int i = 0; i < 10000; ++i) {
        std::vector<std::uint8_t> bytes = good;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) {
            // Picks one bit out of the whole chunk: number 35 is bit 3 of byte 4, which lies in
            // the version field. Two flips may hit the same bit and cancel out, which just makes
            // that round milder.
            const std::size_t bit = random() % (bytes.size() * 8);
            bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        }
        check(bytes);
    }
}

} // namespace
