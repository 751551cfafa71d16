// Chunked wave files in RIFF and Wave64 layout: reading the format and the sample data as float frames,
// walking and rewriting chunks, writing 32-bit float files, and the "kwxe" data-encoding marker.
// One thread per object (impulse loading, impulse-response export); the key table is shared read-only.
#pragma once

#include "kwxFile.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string>

// File kinds given at construction.
enum kwxmmFileKind : std::int32_t {
    KWX_MM_RIFF = 1,
    KWX_MM_WAVE64 = 2,
    KWX_MM_RIFF_ALT = 3, // behaves as KWX_MM_RIFF
};

// Indices of the chunk-id table.
enum : int {
    KWX_CHUNK_RIFF = 0,
    KWX_CHUNK_WAVE = 1,
    KWX_CHUNK_FMT = 2,
    KWX_CHUNK_FACT = 3,
    KWX_CHUNK_DATA = 4,
    KWX_CHUNK_CART = 5,
    KWX_CHUNK_PSMK = 6,
    KWX_CHUNK_MEXT = 7,
    KWX_CHUNK_BEXT = 8,
    KWX_CHUNK_LIST = 9,
    KWX_CHUNK_BLANK = 10,
    KWX_CHUNK_EDAT = 11,
    KWX_CHUNK_EKEY = 12,
    KWX_CHUNK_KWXE = 13,
    KWX_CHUNK_COUNT = 14,
};

// A chunk id: four characters (RIFF) or a 16-byte GUID in its stored byte order (Wave64).
struct MMID {
    std::uint8_t bytes[16];
};

// The table's id of index for a file kind; index 0..13.
MMID kwxmmChunkId(int index, int kind);

// The data encoding of ".ewav" files XORs the payload of "data" and "edat" with one key byte chosen by the
// file's encoding integer. It only keeps the samples from casual editing and protects nothing. The data
// folder's generators use this same table. Encoding integer 0 stores data unchanged.
constexpr int KWX_MM_ENCODING_KEYS = 64;
// The key byte of an encoding integer; false outside 0..KWX_MM_ENCODING_KEYS-1.
bool kwxmmEncodingKey(int encodingInteger, std::uint8_t& key);
void kwxmmApplyEncoding(std::uint8_t key, void* bytes, std::size_t count);

class kwxmmFileHandling {
public:
    // create: a new file with its top chunk; else the file is opened for reading and its marker read.
    kwxmmFileHandling(const wxString& path, int kind, bool create);
    kwxmmFileHandling(const std::string& path, int kind, bool create)
        : kwxmmFileHandling(wxString::FromUTF8(path), kind, create) {}
    kwxmmFileHandling(const char* path, int kind, bool create)
        : kwxmmFileHandling(wxString::FromUTF8(path ? path : ""), kind, create) {}
    ~kwxmmFileHandling();

    bool Open(const wxString& path, bool checkEncoding);
    // Write mode: the top chunk gets its final size first, then the new file takes the place of the old one
    // (see Create); false when that failed (logged), the old file then left as it was.
    bool Close();
    bool isOpen() const;

    // Format queries: 0 while the object has failed.
    int getChannels();
    int getSampleRate();
    void getFrameCount(std::int64_t* frames);
    int getBitsPerSample() const { return m_iBitsPerSample; }
    // The tag the samples are read by: 1 PCM, 3 float (also for an extensible format of those sub-formats).
    int getFormatTag() const { return m_iFormatTag; }
    int getEncodingInteger() const { return m_iEncodingInteger; }
    const wxString& getEncodingString() const { return m_strEncodingString; }

    // At most maxFrames frames of the chunk as interleaved floats (array delete by the caller); null on failure.
    float* readSamplesAsFloat(int maxFrames, int* framesRead, int chunkIndex);
    bool readDataEncodingMarker(int* encodingInteger, wxString* encodingString);
    // Enters the next chunk and hands out its payload (array delete by the caller), size and table index;
    // an unknown chunk gives a null payload of size 0.
    bool readNextChunk(char** payload, int* size, int* index);

    bool findChunk(int index);
    bool findChunk(const MMID* id);
    bool enterNextChunk();
    bool skipToChunkEnd();
    int identifyCurrentChunk(char out[5]) const;
    std::int64_t getChunkPosition(int index);
    std::uint32_t getCurrentChunkId() const;
    // The text of an id's first four bytes (null: the current chunk), "Unknown!" when its first byte is 0.
    std::string chunkName(const MMID* id) const;
    // Clamps the current chunk to the bytes the file holds; false when it had to.
    bool trimTruncatedChunk();

    // Writing (after construction with create). The file is written beside path under a temporary name and
    // takes path's place (a symbolic link's target's, as kwxFile::replaceContents) on Close, only when every
    // write succeeded; a failed write leaves the old file as it was.
    bool Create(const wxString& path);
    bool beginChunk(int index, std::int64_t size);
    bool writeChunkHeader(const MMID* id, std::int64_t size);
    bool writePayload(const void* data, std::int64_t length, int index);
    bool endChunk();
    bool writeCompleteChunk(int index, const void* data, std::int64_t size);
    bool writeCompleteChunk(const MMID* id, const void* data, std::int64_t size, int index);
    bool rewriteChunk(int index, const void* data);
    bool rewriteChunk(const MMID* id, const void* data, int index);
    bool writeFloatWav(const float* samples, int frames, int channels, int sampleRate);
    // Gives up a file being written: its temporary goes and an earlier file at the path stays as it was.
    void discardWriting();
    // false (nothing written or stored) for an integer outside the key table.
    bool writeDataEncodingMarker(int encodingInteger, const wxString& encodingString);
    static bool isMemoryBlockValid(const void* block, int size);
    void deleteFile();

    int alignFilePointer();
    static int parseLeadingInteger(const char* text, int length);
    int getSizeofMMSUBCHUNKHEADER() const;
    int getSizeofMMID() const;

    kwxmmFileHandling(const kwxmmFileHandling&) = delete;
    kwxmmFileHandling& operator=(const kwxmmFileHandling&) = delete;

private:
    struct Header {
        MMID id;
        std::int64_t size; // payload bytes (a Wave64 header on disk counts its own 24 bytes as well)
    };

    int alignment() const;
    bool isWave64() const { return m_iKind == KWX_MM_WAVE64; }
    bool readHeader(Header& header);
    bool idsMatch(const MMID& a, const MMID& b) const;
    void readFormatInfo();
    bool readFormatChunk();
    std::int64_t position() const;
    bool seekTo(std::int64_t where);
    void clearCurrentChunk();
    bool currentChunkIsNone() const;
    bool decode(int index, void* bytes, std::size_t count) const;
    std::size_t writeToFile(const void* bytes, std::size_t count);
    bool finishReplacement();
    void abandonReplacement();

    std::int64_t m_llFileLength = 0;
    wxString m_strPath;
    std::unique_ptr<kwxFile> m_pFile;
    std::int32_t m_iKind;
    bool m_bWriting = false;
    // The file object was made by Create and still accepts writes (a reopening makes it read-only).
    bool m_bWritable = false;
    // The temporary file Create writes, until Close moves it onto the target or discards it.
    kwxFile::Replacement m_Replacement;
    bool m_bReplacing = false;
    // A write to the temporary file came up short: Close discards it.
    bool m_bWriteFailed = false;
    std::int32_t m_iEncodingInteger = 0;
    wxString m_strEncodingString;
    // An encoding integer outside the key table: the file stays failed for every later reopening.
    bool m_bEncodingRejected = false;
    bool m_bFailed = true;
    Header m_CurrentHeader{};
    std::int64_t m_llChunkEnd = 0;
    std::int64_t m_llChunkHeaderStart = 0;
    std::int64_t m_llChunkPayloadStart = 0;
    Header m_TopHeader{};
    std::int64_t m_llParentEnd = 0;
    std::int32_t m_iChannels = 0;
    std::int32_t m_iSampleRate = 0;
    std::int64_t m_llFrameCount = 0;
    std::int32_t m_iBitsPerSample = 0;
    std::int32_t m_iFormatTag = 0;
};
