/*
 * Reads and writes RIFF WAVE and Wave64 files as a flat run of chunks inside one top chunk;
 * m_CurrentHeader and the chunk offsets are the shared cursor. Reading starts with Open, and the
 * chunk searches then move forward only, so the format, marker and sample readers reopen the file
 * to start from the top. Writing runs from Create through the chunk writers to Close, into a
 * temporary file that takes the target's place only if no write failed. Sample chunks may be XORed
 * with a key that the marker chunk selects, so the marker has to be handled before the samples.
 */
#include "kwxmmFileHandling.h"

#include "kwxDitherSamples.h"
#include "kwxFile.h"
#include "kwxLog/kwxLog.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

static_assert(std::endian::native == std::endian::little, "stored floats are written as the host holds them");

// Indexed by the KWX_CHUNK_ constants, so the order of the entries must follow theirs. The fifth
// byte is the terminator and is not compared or written.
const char kRiffIds[KWX_CHUNK_COUNT][5] = {"RIFF", "WAVE", "fmt ", "fact", "data", "cart", "PSMK",
                                           "MEXT", "bext", "LIST", "    ", "edat", "ekey", "kwxe"};
const std::uint8_t kWave64Riff[16] = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                                      0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
const std::uint8_t kWave64Suffix[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

// The data-encoding keys. Entry 0 leaves data unchanged.
const std::uint8_t kEncodingKeys[KWX_MM_ENCODING_KEYS] = {
    0x00, 0x5A, 0xC3, 0x17, 0x8E, 0x29, 0xB4, 0x6D, 0xF1, 0x3C, 0x92, 0x47, 0xD8, 0x0B, 0x7E, 0xA5,
    0x36, 0xE9, 0x54, 0x1F, 0xCA, 0x83, 0x68, 0xBD, 0x02, 0x9F, 0x4B, 0xE6, 0x71, 0x2C, 0xD5, 0x88,
    0x13, 0xAE, 0x65, 0xF8, 0x39, 0xC0, 0x5F, 0x94, 0x27, 0xDA, 0x8B, 0x46, 0xED, 0x10, 0xB7, 0x7A,
    0xC9, 0x34, 0x9D, 0x62, 0xFF, 0x0E, 0xA3, 0x58, 0x85, 0x1A, 0xEC, 0x77, 0x2E, 0xD1, 0x4C, 0xB9,
};

// Sizes of a marker payload the writer makes, and of the most the reader looks at.
constexpr int kMarkerBytes = 128;
constexpr std::int64_t kMarkerReadLimit = 64 * 1024;

std::string utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Sizes read from a file can be near the limits of 64 bits. Clamping instead of wrapping keeps a
// huge chunk size from giving a negative end offset, which would send the chunk walk backwards.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b)
{
    if (b > 0 && a > INT64_MAX - b)
        return INT64_MAX;
    if (b < 0 && a < INT64_MIN - b)
        return INT64_MIN;
    return a + b;
}

std::uint8_t upperAscii(std::uint8_t c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

bool isIdCharacter(std::uint8_t c)
{
    return c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The two bytes are joined first and then taken as signed, so FE FF gives 0xFFFE and then -2, the
// form in which kFormatExtensible is compared.
std::int16_t int16At(const std::uint8_t* p)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

std::uint32_t uint32At(const std::uint8_t* p)
{
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by
    // 24 would reach the sign bit.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// Stores the low bytes of value, lowest first, and drops higher ones without notice; callers check
// the range where it matters. 384000 (0x0005DC00) in 4 bytes gives 00 DC 05 00.
void putLittleEndian(std::uint8_t* p, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::string decimal(std::int64_t value)
{
    return std::to_string(value);
}

// WAVE_FORMAT_EXTENSIBLE, which many tools write for more than 16 bits or 2 channels: after the 16 common
// bytes come the extension size, the valid bits, the channel mask and, at 24..39, the sub-format GUID, whose
// first two bytes are the format tag it stands for and whose other 14 are the common base below.
constexpr int kFormatExtensible = -2; // 0xFFFE, sign-extended like the other 16-bit fields
constexpr std::int64_t kExtensibleFormatBytes = 40;
const std::uint8_t kSubFormatBase[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The tag an extensible format stands for, read from the file just after the 16 common bytes: 1 or 3 for
// a PCM or IEEE float sub-format, else the extensible tag, which no sample format reads.
int extensibleSubFormat(kwxFile& file, std::int64_t chunkBytes)
{
    std::uint8_t extension[kExtensibleFormatBytes - 16];
    // The file must stand at offset 16 of the chunk, where readFormatChunk leaves it. The 24 bytes
    // read are offsets 16 to 39, so the GUID at chunk offset 24 is at extension + 8.
    if (chunkBytes < kExtensibleFormatBytes || !file.readExactly(extension, sizeof extension)) {
        KWX_LOG(KWX_LOG_WARNING, "The extensible format chunk holds no sub-format");
        return kFormatExtensible;
    }
    const std::uint8_t* guid = extension + 8;
    const int subFormat = guid[0] | (guid[1] << 8);
    if (std::memcmp(guid + 2, kSubFormatBase, sizeof kSubFormatBase) != 0 || (subFormat != 1 && subFormat != 3)) {
        KWX_LOG(KWX_LOG_WARNING, "The extensible format's sub-format is neither PCM nor float");
        return kFormatExtensible;
    }
    return subFormat;
}

// The sample format of a format tag and bit depth, 0 when there is none.
int sampleFormatOf(int formatTag, int bits)
{
    if (formatTag == 1) {
        switch (bits) {
        case 8: return KWX_SAMPLE_UINT8;
        case 16: return KWX_SAMPLE_INT16;
        case 20: return KWX_SAMPLE_INT20;
        case 22: return KWX_SAMPLE_INT22;
        case 24: return KWX_SAMPLE_INT24;
        case 32: return KWX_SAMPLE_INT32;
        }
    } else if (formatTag == 3) {
        if (bits == 32)
            return KWX_SAMPLE_FLOAT32;
        if (bits == 64)
            return KWX_SAMPLE_FLOAT64;
    }
    return 0;
}

// A writer replaces a file that is missing, or a regular file we may write (as opening it to write would).
bool isReplaceable(const std::string& target)
{
    // stat follows symbolic links, so a link to a regular file counts as regular. Only ENOENT
    // means that the file is missing; another error, such as a folder that may not be searched,
    // refuses the target.
    struct stat info{};
    if (::stat(target.c_str(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode) && ::access(target.c_str(), W_OK) == 0;
}

} // namespace

// Builds the id as it is stored in the file. RIFF kinds use the four characters and leave the
// other 12 bytes zero. Wave64 puts the same characters before a common suffix, except for the top
// chunk, which has a GUID of its own, and the form id, which is in lower case. An index out of
// range gives an all-zero id.
MMID kwxmmChunkId(int index, int kind)
{
    MMID id{};
    if (index < 0 || index >= KWX_CHUNK_COUNT)
        return id;
    if (kind != KWX_MM_WAVE64) {
        std::memcpy(id.bytes, kRiffIds[index], 4);
        return id;
    }
    if (index == KWX_CHUNK_RIFF) {
        std::memcpy(id.bytes, kWave64Riff, 16);
        return id;
    }
    std::memcpy(id.bytes, index == KWX_CHUNK_WAVE ? "wave" : kRiffIds[index], 4);
    std::memcpy(id.bytes + 4, kWave64Suffix, 12);
    return id;
}

// Gives the key for an encoding number and leaves key untouched when the number is outside the
// table. Number 0 is valid and stands for unencoded data, so a file without a marker passes this
// check too.
bool kwxmmEncodingKey(int encodingInteger, std::uint8_t& key)
{
    if (encodingInteger < 0 || encodingInteger >= KWX_MM_ENCODING_KEYS)
        return false;
    key = kEncodingKeys[encodingInteger];
    return true;
}

// XOR is its own inverse, so the same call encodes and decodes: 0x41 with key 0x0F gives 0x4E, and
// 0x4E with 0x0F gives 0x41 again. Applying it twice to one buffer therefore undoes it.
void kwxmmApplyEncoding(std::uint8_t key, void* bytes, std::size_t count)
{
    auto* p = static_cast<std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < count; ++i)
        p[i] ^= key;
}

// ---------------------------------------------------------------------------------------------------------
// Construction and state

kwxmmFileHandling::kwxmmFileHandling(const wxString& path, int kind, bool create)
    : m_strPath(path), m_iKind(kind), m_bWriting(create)
{
    if (create)
        Create(path);
    else
        Open(path, true);
}

kwxmmFileHandling::~kwxmmFileHandling()
{
    // For a writer this also puts the finished file in place, and the result is lost here. Code
    // that needs to know whether the file was saved has to call Close itself; code that wants to
    // drop the file calls discardWriting first.
    Close();
}

int kwxmmFileHandling::getSizeofMMSUBCHUNKHEADER() const
{
    return isWave64() ? 24 : 8;
}

int kwxmmFileHandling::getSizeofMMID() const
{
    return isWave64() ? 16 : 4;
}

// Chunks start at multiples of this, counted from the start of the file: 2 bytes in RIFF, 8 in
// Wave64.
int kwxmmFileHandling::alignment() const
{
    return isWave64() ? 8 : 2;
}

std::int64_t kwxmmFileHandling::position() const
{
    return m_pFile ? static_cast<std::int64_t>(m_pFile->Tell()) : -1;
}

bool kwxmmFileHandling::seekTo(std::int64_t where)
{
    return m_pFile && where >= 0 && m_pFile->Seek(static_cast<wxFileOffset>(where)) == where;
}

void kwxmmFileHandling::clearCurrentChunk()
{
    m_CurrentHeader = Header{};
}

// An empty chunk that was really entered does not count as none, because its id is not zero. Right
// after Open the header is cleared, which tells skipToChunkEnd that the file already stands at the
// first chunk.
bool kwxmmFileHandling::currentChunkIsNone() const
{
    static const MMID none{};
    return m_CurrentHeader.size == 0 && std::memcmp(m_CurrentHeader.id.bytes, none.bytes, 16) == 0;
}

bool kwxmmFileHandling::isOpen() const
{
    return !m_bFailed && m_pFile && m_pFile->IsOpened();
}

// Reads one chunk header at the file position and gives the payload size for both formats. It
// returns false and leaves header unchanged when fewer bytes than a full header remain.
bool kwxmmFileHandling::readHeader(Header& header)
{
    std::uint8_t bytes[24] = {};
    const int size = getSizeofMMSUBCHUNKHEADER();
    if (!m_pFile || m_pFile->readChecked(bytes, size) != size)
        return false;
    header = Header{};
    if (isWave64()) {
        std::memcpy(header.id.bytes, bytes, 16);
        std::uint64_t raw = 0;
        for (int i = 0; i < 8; ++i)
            raw |= std::uint64_t(bytes[16 + i]) << (8 * i);
        // The stored Wave64 size counts its own 24-byte header: 124 means 100 payload bytes. A
        // stored value below 24 becomes negative, and enterNextChunk rejects it.
        header.size = saturatingAdd(static_cast<std::int64_t>(raw), -24);
    } else {
        std::memcpy(header.id.bytes, bytes, 4);
        header.size = uint32At(bytes + 4);
    }
    return true;
}

bool kwxmmFileHandling::idsMatch(const MMID& a, const MMID& b) const
{
    const int size = getSizeofMMID();
    if (std::memcmp(a.bytes, b.bytes, size) == 0)
        return true;
    // Only the first four bytes are compared without regard to case, so "DATA" matches "data". The
    // other 12 bytes of a Wave64 id must be equal as they stand.
    MMID ua = a, ub = b;
    for (int i = 0; i < 4; ++i) {
        ua.bytes[i] = upperAscii(ua.bytes[i]);
        ub.bytes[i] = upperAscii(ub.bytes[i]);
    }
    return std::memcmp(ua.bytes, ub.bytes, size) == 0;
}

// Opens the file for reading, checks the top header and leaves the position behind the form id, at
// the first chunk. m_bFailed is set at the start and cleared only after these checks, so an early
// return leaves the object refusing reads. The form id is read but not compared.
bool kwxmmFileHandling::Open(const wxString& path, bool checkEncoding)
{
    if (m_bReplacing)
        Close(); // a file being written is completed before it is read
    m_bFailed = true;
    m_bWritable = false;
    m_strPath = path;
    const std::string name = utf8(path);
    m_pFile = std::make_unique<kwxFile>(name.c_str(), kwxFile::KIND_READ);
    if (!m_pFile->IsOpened()) {
        kwxFile::explainOpenFailure(name);
        KWX_LOG(KWX_LOG_ERROR, "Could not open file %s", name.c_str());
        m_pFile.reset();
        return false;
    }
    if (!readHeader(m_TopHeader)) {
        KWX_LOG(KWX_LOG_ERROR, "kwxmmFileHandling::Open iReadBytes != getSizeofMMSUBCHUNKHEADER()");
        return false;
    }
    const MMID riff = kwxmmChunkId(KWX_CHUNK_RIFF, m_iKind);
    if (!idsMatch(m_TopHeader.id, riff)) {
        KWX_LOG(KWX_LOG_WARNING, "File %s is not a riff file...", name.c_str());
        return false;
    }
    clearCurrentChunk();
    m_llChunkEnd = m_llChunkHeaderStart = m_llChunkPayloadStart = 0;
    // The position is now just behind the top header, so this is the end of the top chunk's
    // payload: in a RIFF file of 144 bytes with a size field of 136 it is 8 + 136 = 144.
    m_llParentEnd = saturatingAdd(position(), std::max<std::int64_t>(m_TopHeader.size, 0));
    MMID form{};
    if (m_pFile->readChecked(form.bytes, getSizeofMMID()) != getSizeofMMID()) {
        KWX_LOG(KWX_LOG_ERROR, "kwxmmFileHandling::Open iReadBytes != getSizeofMMID()");
        return false;
    }
    m_llFileLength = static_cast<std::int64_t>(m_pFile->Length());
    if (m_llParentEnd > m_llFileLength) {
        KWX_LOG(KWX_LOG_WARNING, "Riff chunk is 'bigger' than total size of file. File is definitly corrupt! "
                                 "Patching internal data to match");
        const std::int64_t excess = m_llParentEnd - m_llFileLength;
        m_llParentEnd -= excess;
        m_TopHeader.size -= excess;
    }
    // A rejected encoding outlasts the reopening that the readers do: Open does not clear
    // m_bEncodingRejected, so later calls on this object fail as well.
    m_bFailed = m_bEncodingRejected;
    if (m_bFailed)
        return false;
    // readDataEncodingMarker reopens the file itself with checkEncoding false, which ends the
    // recursion. Its result is ignored because a file without a marker is valid; only a rejected
    // key makes Open fail.
    if (checkEncoding && (readDataEncodingMarker(&m_iEncodingInteger, &m_strEncodingString), m_bEncodingRejected))
        return false;
    return true;
}

// Finishes a written file, or just releases one being read. The top header must be written while
// the file is still open, before finishReplacement hands it over. Without an open file this does
// nothing and returns true, so a second call does no harm.
bool kwxmmFileHandling::Close()
{
    if (!m_pFile)
        return true;
    if (m_bWritable && m_pFile->IsOpened()) {
        const std::int64_t length = static_cast<std::int64_t>(m_pFile->Length());
        const MMID riff = kwxmmChunkId(KWX_CHUNK_RIFF, m_iKind);
        // Create wrote the top header with the size of the form id only; the real size is known
        // now. A RIFF file of 144 bytes gets 136. A RIFF size beyond 32 bits is refused by
        // writeChunkHeader, and the whole file is then discarded.
        if (!seekTo(0) || !writeChunkHeader(&riff, length - getSizeofMMSUBCHUNKHEADER())) {
            KWX_LOG(KWX_LOG_ERROR, "Could not write the final size of %s", utf8(m_strPath).c_str());
            m_bWriteFailed = true;
        }
    }
    m_bWritable = false;
    const bool bOk = finishReplacement();
    m_pFile.reset();
    return bOk;
}

// The written file takes the target's place, unless a write to it failed.
bool kwxmmFileHandling::finishReplacement()
{
    if (!m_bReplacing)
        return true;
    m_bReplacing = false;
    // Only m_bWriteFailed decides. A call that returned false for a bad argument does not set it,
    // so a caller that wants to give up after such a result has to call discardWriting.
    if (m_bWriteFailed) {
        KWX_LOG(KWX_LOG_ERROR, "Writing %s failed; the file is left as it was", utf8(m_strPath).c_str());
        kwxFile::discardReplacement(std::move(m_pFile), m_Replacement);
        return false;
    }
    return kwxFile::commitReplacement(std::move(m_pFile), m_Replacement);
}

// Drops the file being written: the temporary file goes, the target stays as it was.
void kwxmmFileHandling::abandonReplacement()
{
    m_bReplacing = m_bWritable = false;
    kwxFile::discardReplacement(std::move(m_pFile), m_Replacement);
}

// Every write of the writer; a short one marks the file as not to be kept.
std::size_t kwxmmFileHandling::writeToFile(const void* bytes, std::size_t count)
{
    const std::size_t written = m_pFile->writeChecked(bytes, count);
    if (written < count)
        m_bWriteFailed = true;
    return written;
}

// ---------------------------------------------------------------------------------------------------------
// Chunk walking

bool kwxmmFileHandling::skipToChunkEnd()
{
    if (m_bFailed)
        return false;
    if (currentChunkIsNone())
        return true;
    // A chunk that claims more bytes than the file holds ends the walk at the end of the file.
    std::int64_t target = m_llChunkEnd;
    if (!m_bWritable && target > m_llFileLength)
        target = m_llFileLength;
    if (!seekTo(target)) {
        KWX_LOG(KWX_LOG_ERROR, "Could not seek to end of chunk");
        m_bFailed = true;
    }
    clearCurrentChunk();
    return !m_bFailed;
}

// Moves to the next multiple of the alignment and returns the number of bytes passed. At position
// 45 that is 1 byte in RIFF and 3 in Wave64. 0 means either aligned already or, for a writer, that
// the padding failed.
int kwxmmFileHandling::alignFilePointer()
{
    const std::int64_t at = position();
    if (at < 0)
        return 0;
    const int r = static_cast<int>(at % alignment());
    if (r == 0)
        return 0;
    const int pad = alignment() - r;
    // A writer pads; a reader, also a writer whose file was reopened read-only, skips.
    if (!m_bWritable) {
        KWX_LOG(KWX_LOG_WARNING, "File pointer is not aligned. Jumping forward %d bytes", pad);
        seekTo(at + pad);
        return pad;
    }
    static const std::uint8_t zeros[8] = {};
    const std::size_t written = writeToFile(zeros, static_cast<std::size_t>(pad));
    if (written < static_cast<std::size_t>(pad)) {
        KWX_LOG(KWX_LOG_ERROR, "Could not pad with zeroes, rewinding...");
        seekTo(at);
        return 0;
    }
    return pad;
}

// Leaves the current chunk and reads the next header, so that the position is at the payload.
// Reaching the parent's end or a cut-off header just ends the walk, while a negative size or an
// impossible id also sets m_bFailed, since the following offsets could not be relied on.
bool kwxmmFileHandling::enterNextChunk()
{
    if (!skipToChunkEnd() || m_bFailed)
        return false;
    // The size in a header leaves out the padding, so the pad bytes have to be passed before the
    // next header is read.
    alignFilePointer();
    const std::int64_t at = position();
    if (at >= m_llParentEnd) {
        KWX_LOG(KWX_LOG_STATUS, "Reached end of parent chunk");
        if (at < m_llFileLength)
            KWX_LOG(KWX_LOG_STATUS, "We have NOT reached the end of FILE so there lies data unread");
        else
            KWX_LOG(KWX_LOG_STATUS, "We have read all data in the file");
        return false;
    }
    clearCurrentChunk();
    Header header;
    if (!readHeader(header)) {
        KWX_LOG(KWX_LOG_ERROR, "Could not enter chunk. May have reached end of file");
        return false;
    }
    if (header.size < 0) {
        m_bFailed = true;
        KWX_LOG(KWX_LOG_ERROR, "Invalid chunk length");
        return false;
    }
    for (int i = 0; i < 4; ++i)
        if (!isIdCharacter(header.id.bytes[i])) {
            m_bFailed = true;
            KWX_LOG(KWX_LOG_ERROR, "Invalid chunk id");
            return false;
        }
    m_CurrentHeader = header;
    m_llChunkPayloadStart = position();
    m_llChunkHeaderStart = m_llChunkPayloadStart - getSizeofMMSUBCHUNKHEADER();
    m_llChunkEnd = saturatingAdd(m_llChunkPayloadStart, header.size);
    return true;
}

bool kwxmmFileHandling::findChunk(int index)
{
    if (index < 0 || index >= KWX_CHUNK_COUNT)
        return false;
    const MMID id = kwxmmChunkId(index, m_iKind);
    return findChunk(&id);
}

// Searches forward from the current chunk, which itself is left behind first. A chunk that lies
// earlier is not found, so callers either ask in file order or reopen the file. On success the
// position is at the start of the payload; on failure the walk is used up or the object has
// failed.
bool kwxmmFileHandling::findChunk(const MMID* id)
{
    if (id == nullptr)
        return false;
    KWX_LOG(KWX_LOG_VERBOSE, "Trying to find chunk \"%s\"", chunkName(id).c_str());
    while (enterNextChunk()) {
        if (idsMatch(m_CurrentHeader.id, *id)) {
            KWX_LOG(KWX_LOG_STATUS, "Chunk found!");
            return true;
        }
    }
    KWX_LOG(KWX_LOG_WARNING, "Chunk not found...");
    return false;
}

// Puts the four characters, with a terminator, into out and returns the index of the matching
// table entry, or -1. Case is ignored and the Wave64 suffix is not looked at, so both formats give
// the same index.
int kwxmmFileHandling::identifyCurrentChunk(char out[5]) const
{
    std::uint8_t upper[4];
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>(m_CurrentHeader.id.bytes[i]);
        upper[i] = upperAscii(m_CurrentHeader.id.bytes[i]);
    }
    out[4] = 0;
    for (int index = 0; index < KWX_CHUNK_COUNT; ++index) {
        bool bSame = true;
        for (int i = 0; i < 4 && bSame; ++i)
            bSame = upper[i] == upperAscii(static_cast<std::uint8_t>(kRiffIds[index][i]));
        if (bSame)
            return index;
    }
    return -1;
}

// Gives the file offset of the payload, not of the header, or -1. The search moves the shared
// cursor.
std::int64_t kwxmmFileHandling::getChunkPosition(int index)
{
    return findChunk(index) ? position() : -1;
}

std::uint32_t kwxmmFileHandling::getCurrentChunkId() const
{
    // The first character ends up in the lowest byte: "fmt " gives 0x20746D66.
    return uint32At(m_CurrentHeader.id.bytes);
}

std::string kwxmmFileHandling::chunkName(const MMID* id) const
{
    const MMID& which = id ? *id : m_CurrentHeader.id;
    if (which.bytes[0] == 0)
        return "Unknown!";
    std::string name(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t c = which.bytes[i];
        name[i] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return name;
}

// Cuts the current chunk down to what the file holds and returns false if it had to. With a chunk
// end of 1000, a file of 900 bytes and a size of 500, the size becomes 400 and the end 900.
// Callers do this before they allocate, so a false size cannot ask for more memory than the file
// is long.
bool kwxmmFileHandling::trimTruncatedChunk()
{
    if (m_llChunkEnd <= m_llFileLength)
        return true;
    const std::int64_t missing = m_llChunkEnd - m_llFileLength;
    KWX_LOG(KWX_LOG_WARNING, "Unexpected end of file. Chunk \"%s\" may be corrupt. (%s bytes are missing)",
            chunkName(nullptr).c_str(), decimal(missing).c_str());
    m_CurrentHeader.size = std::max<std::int64_t>(m_CurrentHeader.size - missing, 0);
    m_llChunkEnd -= missing;
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Reading

int kwxmmFileHandling::parseLeadingInteger(const char* text, int length)
{
    if (text == nullptr)
        return 0;
    long long value = 0;
    for (int i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}

// The "fmt " chunk's first 16 bytes (offsets 0 tag, 2 channels, 4 rate, 8 byte rate, 12 block align,
// 14 bits; 16-bit fields sign-extended). A shorter chunk leaves the format empty, so the file has no frames.
// An extensible format takes its sub-format's tag; its channels and container bits are read as for any tag.
bool kwxmmFileHandling::readFormatChunk()
{
    std::uint8_t format[16];
    if (m_CurrentHeader.size < 16 || !m_pFile->readExactly(format, sizeof format)) {
        KWX_LOG(KWX_LOG_ERROR, "The format chunk holds %s bytes; 16 are needed",
                decimal(std::min<std::int64_t>(m_CurrentHeader.size, m_llFileLength - m_llChunkPayloadStart)).c_str());
        return false;
    }
    m_iFormatTag = int16At(format);
    m_iChannels = int16At(format + 2);
    m_iSampleRate = static_cast<std::int32_t>(uint32At(format + 4));
    m_iBitsPerSample = int16At(format + 14);
    if (m_iFormatTag == kFormatExtensible)
        m_iFormatTag = extensibleSubFormat(*m_pFile, m_CurrentHeader.size);
    return true;
}

// Fills in channels, rate and frame count on first need. It closes and reopens the file, so a
// chunk walk in progress is lost and the cursor ends up at the data chunk. A file whose values are
// still zero is read again on each call.
void kwxmmFileHandling::readFormatInfo()
{
    if (m_bFailed || (m_iChannels != 0 && m_iSampleRate != 0 && m_llFrameCount != 0))
        return;
    Close();
    if (!Open(m_strPath, false))
        return;
    if (findChunk(KWX_CHUNK_FMT))
        readFormatChunk();
    // The search goes on from the format chunk, so the data chunk has to follow it.
    if (findChunk(KWX_CHUNK_DATA)) {
        // Bits are rounded up to whole bytes: 2 channels of 20 bits take 3 bytes each, 6 per
        // frame, so 600 bytes are 100 frames. A zero or negative channel count gives no frames
        // instead of a division by zero.
        const std::int64_t frameBytes = static_cast<std::int64_t>(m_iChannels) * ((m_iBitsPerSample + 7) / 8);
        m_llFrameCount = frameBytes > 0 ? m_CurrentHeader.size / frameBytes : 0;
    }
}

int kwxmmFileHandling::getChannels()
{
    if (m_bFailed)
        return 0;
    readFormatInfo();
    return m_bFailed ? 0 : m_iChannels;
}

int kwxmmFileHandling::getSampleRate()
{
    if (m_bFailed)
        return 0;
    readFormatInfo();
    return m_bFailed ? 0 : m_iSampleRate;
}

// Gives 0 for a failed file. The count comes from the size in the data chunk's header, so a
// truncated file may hold fewer frames.
void kwxmmFileHandling::getFrameCount(std::int64_t* frames)
{
    std::int64_t count = 0;
    if (!m_bFailed) {
        readFormatInfo();
        if (!m_bFailed)
            count = m_llFrameCount;
    }
    if (frames)
        *frames = count;
}

// Applies the key to the two sample chunk kinds and leaves others as they are. writePayload uses
// it for encoding as well. False means that the number has no key, and the bytes are then
// unchanged.
bool kwxmmFileHandling::decode(int index, void* bytes, std::size_t count) const
{
    if ((index != KWX_CHUNK_DATA && index != KWX_CHUNK_EDAT) || m_iEncodingInteger == 0)
        return true;
    std::uint8_t key;
    if (!kwxmmEncodingKey(m_iEncodingInteger, key))
        return false;
    kwxmmApplyEncoding(key, bytes, count);
    return true;
}

// Reads up to maxFrames frames from the start of the given chunk and converts them to interleaved
// floats. The caller owns the array and frees it with delete[]. Failure gives null and 0 frames; a
// partial read is not returned.
float* kwxmmFileHandling::readSamplesAsFloat(int maxFrames, int* framesRead, int chunkIndex)
{
    KWX_TRACE_SCOPE("kwxmmFileHandling::readSamplesAsFloat");
    if (framesRead)
        *framesRead = 0;
    if (m_bFailed)
        return nullptr;
    readFormatInfo();
    if (m_bFailed || m_llFrameCount == 0)
        return nullptr;
    // readFormatInfo may have left the cursor at the data chunk or not moved it at all; reopening
    // gives the forward search a known start.
    Close();
    if (!Open(m_strPath, false))
        return nullptr;
    if (!findChunk(chunkIndex)) {
        KWX_LOG(KWX_LOG_ERROR, "Could not find chunk");
        return nullptr;
    }
    const int format = sampleFormatOf(m_iFormatTag, m_iBitsPerSample);
    if (format == 0) {
        KWX_LOG(KWX_LOG_ERROR, "Wrong m_iFormatTag, %d, %d bps", m_iFormatTag, m_iBitsPerSample);
        return nullptr;
    }
    const std::int64_t frames = std::min<std::int64_t>(m_llFrameCount, maxFrames);
    if (frames < 1 || m_iChannels < 1)
        return nullptr;
    const std::int64_t wanted = frames * m_iChannels * kwxDitherSamples::bytesPerSample(format);
    // Nothing is allocated for bytes the chunk or the file does not hold.
    const std::int64_t available =
        std::max<std::int64_t>(0, std::min(m_CurrentHeader.size, m_llFileLength - m_llChunkPayloadStart));
    // The second limit is there because readChecked takes the byte count as an int. A chunk cut
    // short is refused only if the wanted frames go beyond it: with 400 bytes left, 50 stereo
    // 16-bit frames (200 bytes) can still be read.
    if (wanted > available || wanted > INT_MAX) {
        KWX_LOG(KWX_LOG_ERROR, "Read %s of %s bytes of data", decimal(std::min(available, wanted)).c_str(),
                decimal(wanted).c_str());
        return nullptr;
    }
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(wanted));
    const int got = m_pFile->readChecked(raw.data(), static_cast<int>(wanted));
    if (got != wanted) {
        KWX_LOG(KWX_LOG_ERROR, "Read %d of %d bytes of data", got, static_cast<int>(wanted));
        return nullptr;
    }
    if (!decode(chunkIndex, raw.data(), raw.size()))
        return nullptr;
    auto* samples = new float[static_cast<std::size_t>(frames) * m_iChannels];
    kwxDitherSamples converter(format, KWX_SAMPLE_FLOAT32);
    converter.convert(raw.data(), samples, static_cast<int>(frames), m_iChannels);
    if (framesRead)
        *framesRead = static_cast<int>(frames);
    return samples;
}

// Looks for the marker chunk and gives its number or, when it does not start with a positive
// number, its text. It returns whether a marker was found; without one the results are 0 and an
// empty text. The cursor is back at the first chunk afterwards.
bool kwxmmFileHandling::readDataEncodingMarker(int* encodingInteger, wxString* encodingString)
{
    int value = 0;
    wxString text;
    bool bFound = false;
    Close();
    if (Open(m_strPath, false) && findChunk(KWX_CHUNK_KWXE)) {
        trimTruncatedChunk();
        const std::int64_t size = std::clamp<std::int64_t>(m_CurrentHeader.size, 0, kMarkerReadLimit);
        std::vector<char> payload(static_cast<std::size_t>(size));
        const int got = m_pFile->readChecked(payload.data(), static_cast<int>(size));
        value = parseLeadingInteger(payload.data(), got);
        if (value < 1 && got > 0) {
            const std::string raw(payload.data(), strnlen(payload.data(), static_cast<std::size_t>(got)));
            text = wxString::FromUTF8(raw);
            // FromUTF8 gives an empty string for bytes that are not valid UTF-8; such a text is
            // then taken as Latin-1, where each byte is a character.
            if (text.empty() && !raw.empty())
                text = wxString(raw.data(), wxConvISO8859_1, raw.size());
        }
        KWX_LOG(KWX_LOG_STATUS, "The file is using kwx data encoding: Integer = %d, String = %s", value,
                utf8(text).c_str());
        bFound = true;
    } else {
        KWX_LOG(KWX_LOG_STATUS, "The file is not using kwx data encoding");
    }
    Close();
    Open(m_strPath, false);
    std::uint8_t key;
    // An unknown number blocks the file, because its samples could not be decoded and would be
    // returned as noise.
    if (!kwxmmEncodingKey(value, key)) {
        KWX_LOG(KWX_LOG_ERROR, "The data encoding %d of %s is not known; the file is not read", value,
                utf8(m_strPath).c_str());
        m_bEncodingRejected = true;
        m_bFailed = true;
    }
    if (encodingInteger)
        *encodingInteger = value;
    if (encodingString)
        *encodingString = text;
    return bFound;
}

// Steps to the next chunk and returns its payload, decoded if it holds samples. The caller frees
// the payload with delete[]. An unknown chunk still returns true, with a null payload and index
// -1, so that a loop can go on; false means the end, a failed file or a missing key.
bool kwxmmFileHandling::readNextChunk(char** payload, int* size, int* index)
{
    if (payload)
        *payload = nullptr;
    if (size)
        *size = 0;
    if (index)
        *index = -1;
    if (!isOpen() || !enterNextChunk())
        return false;
    trimTruncatedChunk();
    // A larger chunk is read only up to INT_MAX bytes; the next call still continues at its real
    // end, because m_llChunkEnd keeps the full size.
    const std::int64_t bytes = std::min<std::int64_t>(m_CurrentHeader.size, INT_MAX);
    auto* data = new char[static_cast<std::size_t>(bytes)];
    const int got = m_pFile->readChecked(data, static_cast<int>(bytes));
    char name[5];
    const int which = identifyCurrentChunk(name);
    if (which == -1) {
        KWX_LOG(KWX_LOG_WARNING, "Unknown chunk \"%s\"", chunkName(nullptr).c_str());
        delete[] data;
        return true;
    }
    if (!decode(which, data, static_cast<std::size_t>(got))) {
        delete[] data;
        return false;
    }
    if (payload)
        *payload = data;
    else
        delete[] data;
    if (size)
        *size = got;
    if (index)
        *index = which;
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Writing

bool kwxmmFileHandling::Create(const wxString& path)
{
    m_strPath = path;
    m_bWriting = true;
    m_iEncodingInteger = 0;
    m_strEncodingString.clear();
    m_bFailed = true;
    const std::string name = utf8(path);
    KWX_LOG(KWX_LOG_VERBOSE, "Creating file %s", name.c_str());
    if (m_bReplacing)
        abandonReplacement();
    m_bWritable = false;
    m_bWriteFailed = false;
    m_pFile = kwxFile::beginReplacement(name, m_Replacement);
    if (!m_pFile || !isReplaceable(m_Replacement.target)) {
        KWX_LOG(KWX_LOG_ERROR, "Could not create %s", name.c_str());
        abandonReplacement();
        return false;
    }
    m_bReplacing = true;
    m_bWritable = true;
    const MMID form = kwxmmChunkId(KWX_CHUNK_WAVE, m_iKind);
    if (!writeCompleteChunk(KWX_CHUNK_RIFF, form.bytes, getSizeofMMID())) {
        abandonReplacement();
        return false;
    }
    m_bFailed = false;
    return true;
}

// Opens a chunk for a payload written in pieces. The size may be provisional, since endChunk
// replaces it with the measured one. There is only one cursor, so chunks cannot be nested: each
// needs its endChunk before the next begins.
bool kwxmmFileHandling::beginChunk(int index, std::int64_t size)
{
    if (index < 0 || index >= KWX_CHUNK_COUNT)
        return false;
    const MMID id = kwxmmChunkId(index, m_iKind);
    return writeChunkHeader(&id, size);
}

// RIFF header: 4-byte id, uint32 payload size. Wave64 header: 16-byte GUID, int64 size counting the header.
bool kwxmmFileHandling::writeChunkHeader(const MMID* id, std::int64_t size)
{
    if (!m_pFile) {
        m_bFailed = true;
        return false;
    }
    // RIFF has 32 bits for the size, and Wave64 needs room to add its 24 header bytes without
    // overflow.
    if (id == nullptr || size < 0 || (!isWave64() && size > static_cast<std::int64_t>(UINT32_MAX)) ||
        size > INT64_MAX - 24)
        return false;
    std::uint8_t bytes[24] = {};
    const int headerSize = getSizeofMMSUBCHUNKHEADER();
    std::memcpy(bytes, id->bytes, static_cast<std::size_t>(getSizeofMMID()));
    if (isWave64())
        putLittleEndian(bytes + 16, static_cast<std::uint64_t>(size + 24), 8);
    else
        putLittleEndian(bytes + 4, static_cast<std::uint64_t>(size), 4);
    if (position() % alignment() != 0)
        alignFilePointer();
    m_llChunkHeaderStart = position();
    const std::size_t written = writeToFile(bytes, static_cast<std::size_t>(headerSize));
    if (written < static_cast<std::size_t>(headerSize)) {
        seekTo(m_llChunkHeaderStart);
        return false;
    }
    m_llChunkPayloadStart = position();
    m_CurrentHeader = Header{*id, size};
    return true;
}

// Appends bytes to the chunk that was begun. One call takes less than 4 GiB, so more has to be
// split over several calls. A length of 0 succeeds even with null data.
bool kwxmmFileHandling::writePayload(const void* data, std::int64_t length, int index)
{
    if (!m_pFile || length < 0 || length >= (std::int64_t(1) << 32))
        return false;
    if (length == 0)
        return true;
    if (data == nullptr)
        return false;
    const void* from = data;
    std::vector<std::uint8_t> encoded;
    if ((index == KWX_CHUNK_DATA || index == KWX_CHUNK_EDAT) && m_iEncodingInteger != 0) {
        // The encoding is done on a copy, because the caller's buffer is const and must stay as it
        // is. This needs as much extra memory as the payload is long.
        encoded.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + length);
        if (!decode(index, encoded.data(), encoded.size()))
            return false;
        from = encoded.data();
    }
    const std::int64_t at = position();
    const std::size_t written = writeToFile(from, static_cast<std::size_t>(length));
    if (written < static_cast<std::size_t>(length)) {
        seekTo(at);
        return false;
    }
    return true;
}

// Closes the chunk: measures the payload, pads, goes back to correct the header and returns to the
// end, ready for the next chunk.
bool kwxmmFileHandling::endChunk()
{
    if (!m_pFile)
        return false;
    // Measured before the padding, which the size must not include. A RIFF payload from 44 to 89
    // has size 45; one pad byte follows and the next chunk starts at 90.
    const std::int64_t size = position() - m_llChunkPayloadStart;
    const bool bNeedsPad = position() % alignment() != 0;
    bool bOk = size >= 0;
    if (bNeedsPad && alignFilePointer() == 0)
        bOk = false;
    const std::int64_t after = position();
    // Copied because writeChunkHeader replaces m_CurrentHeader, and the name is still needed for
    // the log line.
    const MMID id = m_CurrentHeader.id;
    if (!seekTo(m_llChunkHeaderStart)) {
        // After a failed seek the header would land in the wrong place, so the file is marked to
        // be discarded at Close.
        m_bWriteFailed = true;
        bOk = false;
    }
    bOk = writeChunkHeader(&id, std::max<std::int64_t>(size, 0)) && bOk;
    if (!seekTo(after)) {
        m_bWriteFailed = true;
        bOk = false;
    }
    KWX_LOG(KWX_LOG_VERBOSE, "Done with chunk \"%s\" (%s bytes)", chunkName(&id).c_str(), decimal(size).c_str());
    return bOk;
}

bool kwxmmFileHandling::writeCompleteChunk(int index, const void* data, std::int64_t size)
{
    if (index < 0 || index >= KWX_CHUNK_COUNT)
        return false;
    const MMID id = kwxmmChunkId(index, m_iKind);
    return writeCompleteChunk(&id, data, size, index);
}

bool kwxmmFileHandling::writeCompleteChunk(const MMID* id, const void* data, std::int64_t size, int index)
{
    if (id == nullptr)
        return false;
    KWX_LOG(KWX_LOG_VERBOSE, "Writing complete chunk \"%s\" (%s bytes)", chunkName(id).c_str(), decimal(size).c_str());
    return writeChunkHeader(id, size) && writePayload(data, size, index) && endChunk();
}

bool kwxmmFileHandling::rewriteChunk(int index, const void* data)
{
    if (index < 0 || index >= KWX_CHUNK_COUNT)
        return false;
    const MMID id = kwxmmChunkId(index, m_iKind);
    return rewriteChunk(&id, data, index);
}

// Overwrites the payload of an existing chunk in place and then returns to the old position. The
// data must be as long as that chunk, whose size is kept. Call it only between chunks: the cursor
// stays on the rewritten chunk, so a later endChunk would correct the wrong header.
bool kwxmmFileHandling::rewriteChunk(const MMID* id, const void* data, int index)
{
    if (!m_pFile)
        return false;
    const std::int64_t remembered = position();
    bool bResult = false;
    // The first chunk comes after the top header and the form id: 8 + 4 = 12 bytes in RIFF, 24 +
    // 16 = 40 in Wave64.
    if (seekTo(isWave64() ? 40 : 12)) {
        clearCurrentChunk();
        // A file being written has no valid limits from Open, so the walk gets the present length
        // as its end.
        m_llParentEnd = m_llFileLength = static_cast<std::int64_t>(m_pFile->Length());
        if (!findChunk(id)) {
            KWX_LOG(KWX_LOG_BUG, "Chunk to be re-written was not found in file");
        } else if (!isMemoryBlockValid(data, static_cast<int>(std::min<std::int64_t>(m_CurrentHeader.size, INT_MAX)))) {
            KWX_LOG(KWX_LOG_BUG, "Chunk payload to be re-written is not 100%% readble");
        } else {
            bResult = writePayload(data, m_CurrentHeader.size, index);
        }
    }
    seekTo(remembered);
    return bResult;
}

// 16-byte format: tag 3 (float), channels, rate, bytes per second, block align, 32 bits.
bool kwxmmFileHandling::writeFloatWav(const float* samples, int frames, int channels, int sampleRate)
{
    if (!m_pFile || frames < 0 || channels < 1 || channels > 32767 || sampleRate < 0 ||
        (samples == nullptr && frames > 0))
        return false;
    std::uint8_t format[16];
    putLittleEndian(format, 3, 2);
    putLittleEndian(format + 2, static_cast<std::uint64_t>(channels), 2);
    putLittleEndian(format + 4, static_cast<std::uint64_t>(sampleRate), 4);
    putLittleEndian(format + 8, static_cast<std::uint64_t>(sampleRate) * channels * 4, 4);
    putLittleEndian(format + 12, static_cast<std::uint64_t>(channels) * 4, 2);
    putLittleEndian(format + 14, 32, 2);
    bool bOk = writeCompleteChunk(KWX_CHUNK_FMT, format, sizeof format);
    const std::int64_t bytes = static_cast<std::int64_t>(frames) * channels * 4;
    bOk = beginChunk(KWX_CHUNK_DATA, bytes) && bOk;
    const bool bSamples = writeToFile(samples, static_cast<std::size_t>(bytes)) == static_cast<std::size_t>(bytes);
    // Called even after a failed step, so that the header gets the size really written; the
    // separate flag still makes the result false.
    bOk = endChunk() && bOk;
    return bOk && bSamples;
}

// Chooses the encoding and records it in a chunk. Call it before the sample chunks: writePayload
// uses the number from here on, and samples already written are not changed.
bool kwxmmFileHandling::writeDataEncodingMarker(int encodingInteger, const wxString& encodingString)
{
    std::uint8_t key;
    if (!kwxmmEncodingKey(encodingInteger, key)) {
        KWX_LOG(KWX_LOG_BUG, "The data encoding %d is not in the key table", encodingInteger);
        return false;
    }
    m_iEncodingInteger = encodingInteger;
    m_strEncodingString = encodingString;
    char payload[kMarkerBytes] = {};
    if (encodingInteger != 0) {
        std::snprintf(payload, sizeof payload, "%d", encodingInteger);
    } else {
        const std::string text = utf8(encodingString);
        // Number 0 without a text means plain data, and a missing marker says the same to the
        // reader, so no chunk is written.
        if (text.empty())
            return true;
        // At most 127 bytes are copied, which leaves at least one zero at the end, where the
        // reader stops.
        std::memcpy(payload, text.data(), std::min<std::size_t>(text.size(), kMarkerBytes - 1));
    }
    return writeCompleteChunk(KWX_CHUNK_KWXE, payload, kMarkerBytes);
}

// Linux gives no portable way to catch a fault on reading: a block is valid unless it is null, and the
// caller's size is trusted.
bool kwxmmFileHandling::isMemoryBlockValid(const void* block, int size)
{
    KWX_TRACE_SCOPE("isMemoryBlockValid");
    KWX_LOG(KWX_LOG_ERROR, "Testing memory block 0x%08lx (%d bytes)",
            static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(block)), size);
    if (block == nullptr) {
        KWX_LOG(KWX_LOG_ERROR, "Memory block was not valid");
        return false;
    }
    return true;
}

// Drops the unfinished file and leaves the target as it was. After this, Close and the destructor
// have nothing to put in place. On a reader it does nothing.
void kwxmmFileHandling::discardWriting()
{
    if (m_bReplacing)
        abandonReplacement();
}

void kwxmmFileHandling::deleteFile()
{
    const std::string name = utf8(m_strPath);
    KWX_LOG(KWX_LOG_WARNING, "Deleting file %s", name.c_str());
    // Dropped first so that Close does not put the written file in place just before the path is
    // removed.
    if (m_bReplacing)
        abandonReplacement();
    Close();
    ::unlink(name.c_str());
}
