// The byte image of one program (gains, parameter map, module records) and its field-by-field writer and
// checked reader. The engine's chunk hooks call them under the engine lock, on any thread; no state.
#pragma once

#include "ParamMapEntry.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

// Layout, all integers int32 and reals float32, little-endian, no padding:
//   header, 76 bytes: 0 id (4 chars), 4 version (10 written; 10 or 11 read; also the type of every module
//   record), 8 word 2 (1), 12 input gain dB, 16 output gain dB, 20 mono flag (2006 or 0), 24..55 reserved,
//   56 word 14 (1), 60..71 reserved, 72 N (map entries);
//   76: N map entries of 16 bytes {module index, stock id, MIDI status, MIDI data 1};
//   76 + 16 N: module records to the end: 0 name (32 bytes, zero-terminated), 32 record size, 36 stored
//   size, 40 the module's preset record (stored size bytes).
constexpr std::size_t kProgramChunkHeaderBytes = 76;
constexpr std::size_t kProgramChunkMapEntryBytes = 16;
constexpr std::size_t kProgramChunkRecordHeadBytes = 40;
constexpr std::size_t kProgramChunkNameBytes = 32;
constexpr std::int32_t kProgramChunkVersion = 10;
constexpr std::int32_t kProgramChunkVersionLong = 11; // module records with a 44-byte head, read only
constexpr std::int32_t kProgramChunkOnFlag = 2006;
static_assert(kProgramChunkHeaderBytes == 19 * 4, "the header is 19 words");
static_assert(kProgramChunkMapEntryBytes == 4 * sizeof(std::int32_t), "a map entry is four int32");
static_assert(kProgramChunkRecordHeadBytes == kProgramChunkNameBytes + 2 * sizeof(std::int32_t),
              "a record head is the name and two sizes");

// One module as the writer stores it: the record belongs to the caller.
struct kwxProgramChunkModuleOut {
    std::string name; // catalogue name, at most 31 bytes are stored
    const std::uint8_t* pRecord;
    std::int32_t iRecordSize;
};

struct kwxProgramChunkContent {
    char id[4];
    float fInputGainDb;
    float fOutputGainDb;
    bool bMono;
    const std::list<ParamMapEntry>* pMap; // null: no entries
    std::vector<kwxProgramChunkModuleOut> modules;
};

// The exact length of the chunk for content, computed in 64 bits.
std::int64_t programChunkLength(const kwxProgramChunkContent& content);
// Writes content into a new array that the caller frees with delete[]; *pSize receives the length.
// Null (and *pSize 0) when the chunk would not fit an int32 length or memory cannot be had.
char* writeProgramChunk(const kwxProgramChunkContent& content, int* pSize);

// How the reader found one module record.
enum class kwxChunkRecordState {
    Intact,    // sizes agree and the record lies inside the chunk
    Corrupt,   // record size and stored size differ, or the record is shorter than its head: use defaults
    Unsized,   // the stored size is negative, so no record can follow: use defaults, the walk ends
};

// One module record as read: pRecord points into the caller's chunk (null unless Intact).
struct kwxProgramChunkModuleIn {
    std::string name;
    std::int32_t iRecordSize;
    std::int32_t iStoredSize;
    const std::uint8_t* pRecord;
    kwxChunkRecordState state;
};

enum class kwxChunkReadResult {
    Read,
    TooShort,     // fewer bytes than the header
    WrongId,      // the id predicate refused the first four bytes
    WrongVersion, // version neither 10 nor 11
    Truncated,    // the map, a record head or a record reaches past the end: the chunk was cut short
};

struct kwxProgramChunkView {
    std::int32_t iVersion = 0;
    float fInputGainDb = 0.0f; // as stored, not sanitised
    float fOutputGainDb = 0.0f;
    std::int32_t iStoredMapEntries = 0; // N as stored
    std::vector<ParamMapEntry> map;     // the entries that lie wholly inside the chunk
    std::vector<kwxProgramChunkModuleIn> modules;
    bool bMapCut = false;        // N was negative: no entry is read (more than the chunk holds is Truncated)
    bool bRecordHeadCut = false; // bytes after the last record too few for a record head (then Truncated)
    bool bRecordPastEnd = false; // a record's stored size reaches past the end (then Truncated)
};

using kwxChunkIdPredicate = bool (*)(const char* pFirstFourBytes, void* pContext);

// Reads a chunk of size bytes. Nothing is read outside (data, size); the header is checked (length, id,
// version) before anything else is taken, and a chunk cut short is refused whole (a session file cut short must
// not load as a different sound), so a refused chunk leaves view as it was. The format has no module count: a
// cut exactly at the end of a record reads as a shorter chunk.
kwxChunkReadResult readProgramChunk(const void* pData, std::size_t size, kwxChunkIdPredicate idAccepted,
                                    void* pContext, kwxProgramChunkView& view);

// The head length of a module preset record of the chunk version's type (8 for 10, 44 for 11).
std::int32_t programChunkRecordHeadBytes(std::int32_t iVersion);
