// The program chunk writer and its checked reader.
#include "kwxProgramChunk.h"

#include "kwxByteCursor/kwxByteCursor.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr std::int32_t kHeaderWord2 = 1;
constexpr std::int32_t kHeaderWord14 = 1;
constexpr int kReservedWordsAfterMono = 8; // words 6 to 13
constexpr int kReservedWordsAfterWord14 = 3; // words 15 to 17

// Writes 19 four-byte words, 76 bytes: id, version, word 2, two gains, the mono flag as word 5,
// then the reserved words, and the map entry count last as word 18. The reader finds the count by
// its distance from the header's end, so it must stay last.
void writeHeader(kwxByteWriter& out, const kwxProgramChunkContent& content, std::int32_t iMapEntries)
{
    out.writeBytes(content.id, 4);
    out.writeInt32(kProgramChunkVersion);
    out.writeInt32(kHeaderWord2);
    out.writeFloat(content.fInputGainDb);
    out.writeFloat(content.fOutputGainDb);
    out.writeInt32(content.bMono ? kProgramChunkOnFlag : 0);
    for (int i = 0; i < kReservedWordsAfterMono; ++i)
        out.writeInt32(0);
    out.writeInt32(kHeaderWord14);
    for (int i = 0; i < kReservedWordsAfterWord14; ++i)
        out.writeInt32(0);
    out.writeInt32(iMapEntries);
}

void writeMap(kwxByteWriter& out, const std::list<ParamMapEntry>* pMap)
{
    if (pMap == nullptr)
        return;
    for (const ParamMapEntry& entry : *pMap) {
        out.writeInt32(entry.iModuleIndex);
        out.writeInt32(entry.iStockParameterIndex);
        out.writeInt32(entry.iMidiStatus);
        out.writeInt32(entry.iMidiData1);
    }
}

void writeModule(kwxByteWriter& out, const kwxProgramChunkModuleOut& module)
{
    char name[kProgramChunkNameBytes] = {};
    // At most 31 bytes are copied into the zeroed field, so a longer name is cut and a terminating
    // zero remains.
    std::memcpy(name, module.name.data(), std::min(module.name.size(), kProgramChunkNameBytes - 1));
    out.writeBytes(name, sizeof name);
    // A null record or a negative size is written as size 0. programChunkLength applies the same
    // rule; if the two differed, the final length check in writeProgramChunk would fail.
    const std::int32_t size = module.pRecord != nullptr ? std::max(module.iRecordSize, 0) : 0;
    // The size is stored twice on purpose of the format: readModules compares the two and marks a
    // record whose sizes differ as Corrupt.
    out.writeInt32(size);
    out.writeInt32(size);
    if (size > 0)
        out.writeBytes(module.pRecord, static_cast<std::size_t>(size));
}

// The name field up to its first zero, never past its 32 bytes.
std::string readName(const std::uint8_t* pField)
{
    const void* pZero = std::memchr(pField, 0, kProgramChunkNameBytes);
    const std::size_t length =
        pZero != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(pZero) - pField)
                         : kProgramChunkNameBytes;
    return std::string(reinterpret_cast<const char*>(pField), length);
}

void readMap(kwxByteReader& in, std::int32_t iStored, kwxProgramChunkView& view)
{
    const std::size_t fit = in.remaining() / kProgramChunkMapEntryBytes;
    const std::size_t wanted = iStored > 0 ? static_cast<std::size_t>(iStored) : 0;
    // The count is capped by what the remaining bytes can hold before anything is reserved, so a
    // damaged count cannot cause a huge allocation. With 16-byte entries, 100 bytes left and a
    // stored count of 10, six are read and the chunk is marked as running past its end.
    const std::size_t count = std::min(wanted, fit);
    // A negative count gives an empty map and only sets this flag; the records are then taken to
    // start right behind the header.
    view.bMapCut = iStored < 0;
    view.bRecordPastEnd = wanted > fit;
    view.map.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        ParamMapEntry entry{};
        in.readInt32(entry.iModuleIndex);
        in.readInt32(entry.iStockParameterIndex);
        in.readInt32(entry.iMidiStatus);
        in.readInt32(entry.iMidiData1);
        view.map.push_back(entry);
    }
}

// Walks the records from offset to the end; a negative or past-the-end stored size ends the walk (past the end
// marks the chunk as cut short).
void readModules(const std::uint8_t* pBytes, std::size_t size, std::uint64_t offset, std::int32_t iVersion,
                 kwxProgramChunkView& view)
{
    // The smallest record this version allows, not to be confused with the name and two sizes that
    // precede each record in the chunk.
    const std::int32_t head = programChunkRecordHeadBytes(iVersion);
    while (offset < size) {
        // Leftover bytes too few for a name and two sizes mean a cut chunk; ending exactly at size
        // is the normal way out of the loop.
        if (size - offset < kProgramChunkRecordHeadBytes) {
            view.bRecordHeadCut = true;
            return;
        }
        kwxByteReader in(pBytes + offset, size - offset);
        kwxProgramChunkModuleIn module{};
        module.name = readName(pBytes + offset);
        in.skip(kProgramChunkNameBytes);
        in.readInt32(module.iRecordSize);
        in.readInt32(module.iStoredSize);
        module.pRecord = nullptr;
        // Cannot wrap, because the test above has shown that a whole record head fits.
        const std::uint64_t left = size - offset - kProgramChunkRecordHeadBytes;
        if (module.iStoredSize >= 0 && static_cast<std::uint64_t>(module.iStoredSize) > left) {
            view.bRecordPastEnd = true;
            return;
        }
        // Without a usable size the next record cannot be located, so this module is listed by
        // name and the walk ends. The chunk as a whole still reads successfully.
        if (module.iStoredSize < 0) {
            module.state = kwxChunkRecordState::Unsized;
            view.modules.push_back(std::move(module));
            return;
        }
        // A record that fails here is listed without data, but its stored size fits the chunk, so
        // the walk can step over it and still read the modules behind it. A module written with
        // size 0 also ends up here, as 0 is below either minimum.
        if (module.iRecordSize != module.iStoredSize || module.iStoredSize < head) {
            module.state = kwxChunkRecordState::Corrupt;
        } else {
            module.state = kwxChunkRecordState::Intact;
            // Points into the caller's buffer without a copy, so the view must not be used after
            // that buffer is freed.
            module.pRecord = pBytes + offset + kProgramChunkRecordHeadBytes;
        }
        offset += kProgramChunkRecordHeadBytes + static_cast<std::uint64_t>(module.iStoredSize);
        view.modules.push_back(std::move(module));
    }
}

} // namespace

std::int32_t programChunkRecordHeadBytes(std::int32_t iVersion)
{
    return iVersion == kProgramChunkVersionLong ? 44 : 8;
}

std::int64_t programChunkLength(const kwxProgramChunkContent& content)
{
    // Summed in 64 bits so that many large records cannot wrap before writeProgramChunk compares
    // the total with the 32-bit limit.
    std::int64_t total = static_cast<std::int64_t>(kProgramChunkHeaderBytes);
    if (content.pMap != nullptr)
        total += static_cast<std::int64_t>(kProgramChunkMapEntryBytes) * static_cast<std::int64_t>(content.pMap->size());
    for (const kwxProgramChunkModuleOut& module : content.modules) {
        total += static_cast<std::int64_t>(kProgramChunkRecordHeadBytes);
        if (module.pRecord != nullptr && module.iRecordSize > 0)
            total += module.iRecordSize;
    }
    return total;
}

char* writeProgramChunk(const kwxProgramChunkContent& content, int* pSize)
{
    // Set first, so every failing return leaves the size at 0.
    if (pSize != nullptr)
        *pSize = 0;
    const std::int64_t total = programChunkLength(content);
    if (total > std::numeric_limits<std::int32_t>::max())
        return nullptr;
    // On success the caller owns this array and must free it with delete[].
    char* pChunk = new (std::nothrow) char[static_cast<std::size_t>(total)];
    if (pChunk == nullptr)
        return nullptr;
    kwxByteWriter out(pChunk, static_cast<std::size_t>(total));
    const std::int32_t entries = content.pMap != nullptr ? static_cast<std::int32_t>(content.pMap->size()) : 0;
    writeHeader(out, content, entries);
    writeMap(out, content.pMap);
    for (const kwxProgramChunkModuleOut& module : content.modules)
        writeModule(out, module);
    // The buffer has to be filled exactly. This catches any difference between programChunkLength
    // and the write functions, which must be changed together.
    if (out.failed() || out.remaining() != 0) {
        delete[] pChunk;
        return nullptr;
    }
    if (pSize != nullptr)
        *pSize = static_cast<int>(total);
    return pChunk;
}

kwxChunkReadResult readProgramChunk(const void* pData, std::size_t size, kwxChunkIdPredicate idAccepted,
                                    void* pContext, kwxProgramChunkView& view)
{
    if (pData == nullptr || size < kProgramChunkHeaderBytes)
        return kwxChunkReadResult::TooShort;
    const auto* pBytes = static_cast<const std::uint8_t*>(pData);
    // A null predicate accepts any id. The pointer passed is the start of the chunk, whose four id
    // bytes have no terminating zero.
    if (idAccepted != nullptr && !idAccepted(static_cast<const char*>(pData), pContext))
        return kwxChunkReadResult::WrongId;
    kwxByteReader in(pBytes, size);
    in.skip(4);
    std::int32_t version = 0;
    in.readInt32(version);
    if (version != kProgramChunkVersion && version != kProgramChunkVersionLong)
        return kwxChunkReadResult::WrongVersion;

    // Everything is read into a local view and moved out at the end, so the caller's view is
    // unchanged unless the result is Read.
    kwxProgramChunkView read;
    read.iVersion = version;
    in.skip(4);
    in.readFloat(read.fInputGainDb);
    in.readFloat(read.fOutputGainDb);
    // Five words have been passed and the count is the last one: 76 - 20 - 4 skips 52 bytes and
    // lands on byte 72.
    in.skip(kProgramChunkHeaderBytes - 5 * 4 - 4); // mono flag and reserved words: not read
    in.readInt32(read.iStoredMapEntries);
    readMap(in, read.iStoredMapEntries, read);
    // The records follow the map: with two entries they start at 76 + 2 * 16 = 108. The sum is
    // 64-bit, so a large stored count cannot wrap it, and a negative one counts as 0.
    const std::uint64_t records = kProgramChunkHeaderBytes +
                                  kProgramChunkMapEntryBytes *
                                      static_cast<std::uint64_t>(std::max<std::int32_t>(read.iStoredMapEntries, 0));
    if (!read.bRecordPastEnd)
        readModules(pBytes, size, records, version, read);
    // Only a chunk that ends too early is refused; Corrupt and Unsized modules are left for the
    // caller to judge by their state.
    if (read.bRecordPastEnd || read.bRecordHeadCut)
        return kwxChunkReadResult::Truncated;
    view = std::move(read);
    return kwxChunkReadResult::Read;
}
