// Wave files: the float export byte by byte, chunk placement in RIFF and Wave64, rewriting, the data
// encoding marker, round trips of every sample format, files made by sox, and damaged or hostile files.
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxmmFileHandling/kwxDitherSamples.h"
#include "kwxmmFileHandling/kwxmmFileHandling.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low bytes of value, lowest first, as RIFF stores its numbers: 44 in four bytes
// becomes 2C 00 00 00. Higher bits are dropped, and bytes may be at most 8.
void put(Bytes& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The reverse of put. The bounds-checked at() throws when a file is shorter than expected, so the
// test fails instead of reading past the end.
std::uint64_t get(const Bytes& in, size_t at, int bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= std::uint64_t(in.at(at + i)) << (8 * i);
    return value;
}

// The terminating zero is left out, because chunk ids and marker texts are stored without one.
Bytes text(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

// Builds RIFF files by hand: chunks with their true or a false declared size, and the pad byte.
struct RiffBuilder {
    // Holds the chunks alone; file() puts the 12-byte head in front. Tests may shorten it to cut a
    // chunk off.
    Bytes body;
    // The id must have at least four characters, of which four are taken. A declared size of -1
    // stands for the true one; another value changes the size field and leaves the payload as it
    // is, which is how the tests make files that lie about their length.
    void chunk(const char* id, const Bytes& payload, std::int64_t declared = -1, bool bPad = true)
    {
        body.insert(body.end(), id, id + 4);
        put(body, declared >= 0 ? std::uint64_t(declared) : payload.size(), 4);
        body.insert(body.end(), payload.begin(), payload.end());
        // Chunks start on even offsets. The pad byte depends on the true payload length and is not
        // counted in the size field.
        if (bPad && payload.size() % 2)
            body.push_back(0);
    }
    Bytes file(std::int64_t topSize = -1) const
    {
        Bytes out = text("RIFF");
        // The top size leaves out its own 8-byte header but counts the four bytes of "WAVE". With
        // 40 bytes of chunks it is 44, and the file is 52 bytes long.
        put(out, topSize >= 0 ? std::uint64_t(topSize) : body.size() + 4, 4);
        Bytes wave = text("WAVE");
        out.insert(out.end(), wave.begin(), wave.end());
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

// Gives the 16 common bytes without an extension size. The casts wrap into the field, so a channel
// count of -2 is stored as 0xFFFE and damaged headers can be built with the same function.
Bytes formatPayload(int tag, int channels, int rate, int bits)
{
    Bytes out;
    // Rounds up to whole bytes: 20, 22 and 24 bits all take 3 bytes per sample.
    const int bytesPerSample = (bits + 7) / 8;
    put(out, static_cast<std::uint16_t>(tag), 2);
    put(out, static_cast<std::uint16_t>(channels), 2);
    put(out, static_cast<std::uint32_t>(rate), 4);
    put(out, static_cast<std::uint32_t>(rate * channels * bytesPerSample), 4);
    put(out, static_cast<std::uint16_t>(channels * bytesPerSample), 2);
    put(out, static_cast<std::uint16_t>(bits), 2);
    return out;
}

// A WAVE_FORMAT_EXTENSIBLE format payload (40 bytes): the 16 common bytes with tag 0xFFFE, the extension
// size 22, valid bits, the channel mask and the sub-format GUID, whose first two bytes name the format
// (1 PCM, 3 IEEE float) and whose other 14 are the common base. A false base gives another GUID.
Bytes extensiblePayload(int subFormat, int channels, int rate, int bits, int validBits, bool bBaseGuid = true)
{
    Bytes out = formatPayload(0xFFFE, channels, rate, bits);
    // The 22 bytes are 2 for the valid bits, 4 for the mask and 16 for the GUID. With the 16
    // common bytes and this 2-byte field they make 40.
    put(out, 22, 2);
    put(out, static_cast<std::uint16_t>(validBits), 2);
    // The speaker mask: 4 is front centre for mono, 3 is front left and front right.
    put(out, channels == 1 ? 4 : 3, 4);
    put(out, static_cast<std::uint16_t>(subFormat), 2);
    const Bytes base = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    for (std::uint8_t b : base)
        out.push_back(bBaseGuid ? b : static_cast<std::uint8_t>(b ^ 0x5A));
    return out;
}

// Negative values wrap to two's complement: -1000 is 0xFC18 and is stored as 18 FC.
Bytes int16Samples(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        put(out, static_cast<std::uint16_t>(v), 2);
    return out;
}

// A full disk as the file-size limit makes it: writes that grow a file past bytes fail.
class FileSizeLimit {
public:
    // The limit applies to the whole process, the log file included, so an object of this class
    // should live just as long as the write under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // By default SIGXFSZ ends the process. Once it is ignored, the write that passes the limit
        // returns an error, which is what the writer has to cope with.
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Lowering the soft limit alone lets the destructor raise it again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is lifted before the signal handler comes back, so no write can meet the low limit
    // while the signal would end the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }

private:
    rlimit m_old{};
    void (*m_oldSignal)(int) = SIG_DFL;
};

// Counts the names in this one folder that contain "~kwx", the mark of the temporary files a
// writer works in. Zero after a test means that no half-written file was left behind.
int temporaryFilesIn(const std::string& folder)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.path().filename().string().find("~kwx") != std::string::npos;
    return count;
}

// Gives each test its own folder, a running log session and a list of the boxes shown. The reader
// and writer report trouble through return values, the log and the boxes, and the tests check all
// three.
class WaveFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_log = m_dir.file("Session.htm");
        kwxLogStartSession("Lintwick", m_log);
        kwxMessageSetAnswerHook([this](long, const char*, const char* text) {
            m_boxes.push_back(text);
            return wxID_OK;
        });
    }
    void TearDown() override
    {
        // The hook points at this fixture and has to go before the fixture does.
        kwxMessageSetAnswerHook({});
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
    }
    // Writes the bytes under the temporary folder and returns the full path, ready for a reader.
    // Using a name again replaces the earlier file, as the table loops do.
    std::string file(const std::string& name, const Bytes& bytes)
    {
        const std::string path = m_dir.file(name);
        kwxWriteFileBytes(path, bytes);
        return path;
    }
    // Reads the file anew at each call, so it sees the latest messages. The log is HTML: quotes
    // and apostrophes in a message appear as &quot; and &#39;, and the texts searched for must be
    // written that way.
    std::string log() const { return kwxReadFileText(m_log); }
    // Owns the array that readSamplesAsFloat returns. Samples are interleaved, so data holds
    // frames times channels values; data is null when nothing could be read.
    struct Samples {
        std::unique_ptr<float[]> data;
        int frames = 0;
    };
    static Samples readAll(kwxmmFileHandling& wave, int maxFrames = 1000000, int chunk = KWX_CHUNK_DATA)
    {
        Samples s;
        // The reader allocates the array with new[] and hands it over, hence the array form of
        // unique_ptr. The frame count comes back through the pointer.
        s.data.reset(wave.readSamplesAsFloat(maxFrames, &s.frames, chunk));
        return s;
    }
    kwxTempDir m_dir;
    std::string m_log;
    std::vector<std::string> m_boxes;
};

// ---------------------------------------------------------------------------------------------------------
// Writing

TEST_F(WaveFileTest, FloatExportOfOneStereoFrameIsThe52ByteFile)
{
    const std::string path = m_dir.file("ir.wav");
    const float frame[2] = {0.5f, -1.0f};
    {
        // The inner block matters: the file appears under its name when the writer is closed or
        // destroyed, so the bytes can be compared after the closing brace.
        kwxmmFileHandling wave(path, KWX_MM_RIFF, true);
        ASSERT_TRUE(wave.isOpen());
        EXPECT_TRUE(wave.writeFloatWav(frame, 1, 2, 44100));
    }
    Bytes expected = text("RIFF");
    // The top size is the file length without its first 8 bytes: 52 - 8 = 44.
    put(expected, 44, 4);
    for (const char* s : {"WAVE", "fmt "})
        for (char c : std::string(s))
            expected.push_back(static_cast<std::uint8_t>(c));
    // The 16-byte format payload: tag 3 for float, 2 channels, the rate, then 44100 * 8 = 352800
    // bytes per second, 8 bytes per frame and 32 bits per sample.
    put(expected, 16, 4);
    put(expected, 3, 2);
    put(expected, 2, 2);
    put(expected, 44100, 4);
    put(expected, 352800, 4);
    put(expected, 8, 2);
    put(expected, 32, 2);
    for (char c : std::string("data"))
        expected.push_back(static_cast<std::uint8_t>(c));
    put(expected, 8, 4);
    // The bit patterns of 0.5f and -1.0f, written as integers so that the comparison covers the
    // byte order too.
    put(expected, 0x3F000000, 4);
    put(expected, 0xBF800000, 4);
    EXPECT_EQ(kwxReadFileBytes(path), expected);
}

TEST_F(WaveFileTest, OddChunkIsFollowedByOnePadByte)
{
    const std::string path = m_dir.file("odd.wav");
    {
        kwxmmFileHandling wave(path, KWX_MM_RIFF, true);
        EXPECT_TRUE(wave.writeCompleteChunk(KWX_CHUNK_LIST, "abc", 3));
        // The chunk starts with size 0 because its length is not known yet. The size field must
        // still hold 3 once endChunk has run.
        EXPECT_TRUE(wave.beginChunk(KWX_CHUNK_DATA, 0));
        // The payload arrives in two pieces, so padding has to follow the total of 3 bytes;
        // padding after a piece would put a zero between them.
        EXPECT_TRUE(wave.writePayload("xy", 2, KWX_CHUNK_DATA));
        EXPECT_TRUE(wave.writePayload("z", 1, KWX_CHUNK_DATA));
        EXPECT_TRUE(wave.endChunk());
    }
    const Bytes bytes = kwxReadFileBytes(path);
    // The 12-byte head, then twice 8 bytes of chunk header, 3 of payload and 1 of padding: 36
    // bytes.
    ASSERT_EQ(bytes.size(), 12u + 12 + 12);
    // Unlike the chunk sizes, the top size does count the pad bytes: 36 - 8 = 28.
    EXPECT_EQ(get(bytes, 4, 4), bytes.size() - 8);
    EXPECT_EQ(get(bytes, 16, 4), 3u);
    EXPECT_EQ(bytes[23], 0) << "pad byte";
    EXPECT_EQ(Bytes(bytes.begin() + 24, bytes.begin() + 28), text("data"));
    EXPECT_EQ(get(bytes, 28, 4), 3u) << "the size counts payload bytes only";
    EXPECT_EQ(bytes[35], 0);
}

TEST_F(WaveFileTest, Wave64ChunksStartOnMultiplesOfEightAndCountTheirHeaders)
{
    const std::string path = m_dir.file("ir.w64");
    const float samples[3] = {0.25f, -0.25f, 0.125f};
    {
        kwxmmFileHandling wave(path, KWX_MM_WAVE64, true);
        ASSERT_TRUE(wave.isOpen());
        // Five bytes are not a multiple of eight, so the next chunk needs padding: 24 of header
        // and 5 of payload give a size of 29, and the format chunk starts at 40 + 32 = 72.
        EXPECT_TRUE(wave.writeCompleteChunk(KWX_CHUNK_LIST, "abcde", 5));
        EXPECT_TRUE(wave.writeFloatWav(samples, 3, 1, 48000));
    }
    const Bytes bytes = kwxReadFileBytes(path);
    const Bytes riffGuid = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                            0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
    const Bytes guidTail = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    ASSERT_GE(bytes.size(), 40u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 16), riffGuid);
    EXPECT_EQ(get(bytes, 16, 8), bytes.size()) << "the top size is the file length";
    EXPECT_EQ(Bytes(bytes.begin() + 24, bytes.begin() + 28), text("wave"));
    EXPECT_EQ(Bytes(bytes.begin() + 28, bytes.begin() + 40), guidTail);
    std::vector<std::string> ids;
    // The walk starts behind the 40-byte head: two 16-byte GUIDs and the 8-byte top size between
    // them.
    for (size_t at = 40; at < bytes.size();) {
        SCOPED_TRACE(at);
        EXPECT_EQ(at % 8, 0u);
        // A chunk GUID is the four-letter id followed by 12 bytes that the chunk ids share with
        // the "wave" form.
        EXPECT_EQ(Bytes(bytes.begin() + at + 4, bytes.begin() + at + 16), guidTail);
        ids.emplace_back(bytes.begin() + at, bytes.begin() + at + 4);
        const std::uint64_t size = get(bytes, at + 16, 8);
        // A size counts the 24-byte header, so less is impossible in a sound file. Stopping here
        // also keeps the loop moving forward.
        ASSERT_GE(size, 24u);
        // Sizes are stored without padding and have to be rounded up to find the next chunk: 29
        // leads 32 bytes on.
        at += (size + 7) / 8 * 8;
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"LIST", "fmt ", "data"}));
    kwxmmFileHandling back(path, KWX_MM_WAVE64, false);
    EXPECT_EQ(back.getChannels(), 1);
    EXPECT_EQ(back.getSampleRate(), 48000);
    const Samples read = readAll(back);
    ASSERT_EQ(read.frames, 3);
    EXPECT_EQ(read.data[2], 0.125f);
}

TEST_F(WaveFileTest, RewritingTheDataChunkKeepsEverySize)
{
    const std::string path = m_dir.file("rewrite.wav");
    const float before[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float after[4] = {-0.1f, -0.2f, -0.3f, -0.4f};
    // The writer stays open for the whole test, because rewriteChunk goes back into the file it is
    // still writing.
    kwxmmFileHandling wave(path, KWX_MM_RIFF, true);
    ASSERT_TRUE(wave.writeFloatWav(before, 2, 2, 44100));
    // No length is passed: the chunk keeps the size it was written with, so the buffer must hold
    // that many bytes, here four floats or 16 bytes.
    EXPECT_TRUE(wave.rewriteChunk(KWX_CHUNK_DATA, after));
    // No such chunk was written. The call fails with a log entry and leaves the writer usable.
    EXPECT_FALSE(wave.rewriteChunk(KWX_CHUNK_CART, after));
    EXPECT_NE(log().find("Chunk to be re-written was not found in file"), std::string::npos);
    EXPECT_FALSE(wave.rewriteChunk(KWX_CHUNK_DATA, nullptr));
    EXPECT_NE(log().find("Chunk payload to be re-written is not 100% readble"), std::string::npos);
    // The file has to be closed before its bytes are read under the final name.
    wave.Close();
    const Bytes bytes = kwxReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 44u + 16);
    // The sizes are those of the first write: 60 - 8 = 52 at the top, 16 for the format and 16 for
    // the data.
    EXPECT_EQ(get(bytes, 4, 4), 52u);
    EXPECT_EQ(get(bytes, 16, 4), 16u);
    EXPECT_EQ(get(bytes, 40, 4), 16u);
    kwxmmFileHandling back(path, KWX_MM_RIFF, false);
    const Samples read = readAll(back);
    ASSERT_EQ(read.frames, 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(read.data[i], after[i]);
}

TEST_F(WaveFileTest, AWriterWhoseFileWasReadBackTakesNoMoreWrites)
{
    const std::string path = m_dir.file("readback.wav");
    const float frame[1] = {0.5f};
    kwxmmFileHandling wave(path, KWX_MM_RIFF, true);
    ASSERT_TRUE(wave.writeCompleteChunk(KWX_CHUNK_LIST, "abc", 3));
    ASSERT_TRUE(wave.writeFloatWav(frame, 1, 1, 22050));
    // Asking a writer for its format makes it walk through its own file. From then on it refuses
    // to write, as the calls below show.
    EXPECT_EQ(wave.getChannels(), 1) << "the read-back walk skips the pad byte after the odd chunk";
    EXPECT_EQ(wave.getSampleRate(), 22050);
    EXPECT_FALSE(wave.writeCompleteChunk(KWX_CHUNK_LIST, "ab", 2));
    EXPECT_FALSE(wave.writeFloatWav(frame, 1, 1, 22050));
    wave.Close();
    // The refused writes added nothing: 12 bytes of head, 12 of padded LIST chunk, 24 of format
    // and 12 of data make 60.
    EXPECT_EQ(kwxReadFileBytes(path).size(), 48u + 12);
}

TEST_F(WaveFileTest, ACreateThatFailsLeavesTheObjectFailed)
{
    kwxmmFileHandling wave(m_dir.file("no/such/folder/ir.wav"), KWX_MM_RIFF, true);
    EXPECT_FALSE(wave.isOpen());
    const float frame[1] = {0.5f};
    // A failed create is not repeated by later calls; writes on such an object just return false.
    EXPECT_FALSE(wave.writeFloatWav(frame, 1, 1, 44100));
    EXPECT_NE(log().find("Could not create"), std::string::npos);

    const std::string folder = m_dir.file("impulses");
    std::filesystem::create_directory(folder);
    // The target name is taken by a folder. The object must fail without touching it, and Close
    // then has nothing to do and returns true.
    kwxmmFileHandling onFolder(folder, KWX_MM_RIFF, true);
    EXPECT_FALSE(onFolder.isOpen());
    EXPECT_TRUE(onFolder.Close());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(temporaryFilesIn(m_dir.path()), 0);
}

TEST_F(WaveFileTest, AnExportThatFailsPartWayLeavesTheOldFile)
{
    const std::string path = m_dir.file("ir.wav");
    const float frame[2] = {0.5f, -1.0f};
    {
        kwxmmFileHandling wave(path, KWX_MM_RIFF, true);
        ASSERT_TRUE(wave.writeFloatWav(frame, 1, 2, 44100));
    }
    // Kept to compare with later: the same 52-byte file must survive the failed export unchanged.
    const Bytes old = kwxReadFileBytes(path);
    ASSERT_EQ(old.size(), 52u);
    // Twice the limit set below, so the write breaks off part way through the data chunk and not
    // at the headers.
    const int frames = 256 * 1024; // 2 MiB of stereo floats
    const std::vector<float> samples(2 * frames, 0.25f);
    {
        kwxmmFileHandling wave(path, KWX_MM_RIFF, true);
        ASSERT_TRUE(wave.isOpen());
        EXPECT_EQ(kwxReadFileBytes(path), old) << "the old file stands until the new one is complete";
        // Declared after the writer and therefore destroyed before it, so the limit is lifted by
        // the time the writer's destructor runs. One MiB leaves ample room for the log.
        const FileSizeLimit full(1 << 20);
        EXPECT_FALSE(wave.writeFloatWav(samples.data(), frames, 2, 44100));
        // Close reports the failure again, so a caller that looks at nothing but its result still
        // learns that the file was not replaced.
        EXPECT_FALSE(wave.Close());
    }
    EXPECT_EQ(kwxReadFileBytes(path), old);
    EXPECT_EQ(temporaryFilesIn(m_dir.path()), 0);
    EXPECT_NE(log().find("Writing " + path + " failed; the file is left as it was"), std::string::npos);

    {
        kwxmmFileHandling wave(path, KWX_MM_RIFF, true);
        // The same path is tried again without the limit. The new rate of 48000 tells this file
        // from the old one, which had 44100.
        ASSERT_TRUE(wave.writeFloatWav(samples.data(), 2, 2, 48000));
        EXPECT_TRUE(wave.Close());
    }
    kwxmmFileHandling back(path, KWX_MM_RIFF, false);
    EXPECT_EQ(back.getSampleRate(), 48000) << "a complete export replaces the old file";
    EXPECT_EQ(temporaryFilesIn(m_dir.path()), 0);
}

// ---------------------------------------------------------------------------------------------------------
// The data encoding marker

TEST_F(WaveFileTest, MarkerWithIntegerZeroAndNoTextWritesNothing)
{
    const std::string path = m_dir.file("plain.wav");
    {
        kwxmmFileHandling wave(path, KWX_MM_RIFF, true);
        // Nothing to mark counts as success: the call returns true, adds no chunk, and the file
        // consists of its 12-byte head.
        EXPECT_TRUE(wave.writeDataEncodingMarker(0, ""));
    }
    EXPECT_EQ(kwxReadFileBytes(path).size(), 12u);
}

TEST_F(WaveFileTest, EncodedDataReadsBackAsWrittenAndIsStoredCombinedWithItsKey)
{
    const std::string path = m_dir.file("cab.ewav");
    const Bytes samples = int16Samples({1000, -1000, 32767, -32768});
    {
        kwxmmFileHandling wave(path, KWX_MM_RIFF, true);
        // The marker goes in before the data, because the payload written after it is combined
        // with the key it selects. With an integer other than zero the text is not stored: the
        // marker holds "5" and a zero.
        ASSERT_TRUE(wave.writeDataEncodingMarker(5, "ignored"));
        const Bytes format = formatPayload(1, 1, 44100, 16);
        ASSERT_TRUE(wave.writeCompleteChunk(KWX_CHUNK_FMT, format.data(), 16));
        ASSERT_TRUE(wave.writeCompleteChunk(KWX_CHUNK_DATA, samples.data(), samples.size()));
    }
    const Bytes bytes = kwxReadFileBytes(path);
    // The 12-byte head, the marker with 8 + 128, the format with 8 + 16 and the data with 8 + 8
    // bytes: 188 in all.
    ASSERT_EQ(bytes.size(), 12u + 8 + 128 + 8 + 16 + 8 + 8);
    EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 16), text("kwxe"));
    EXPECT_EQ(get(bytes, 16, 4), 128u);
    EXPECT_EQ(bytes[20], '5');
    EXPECT_EQ(bytes[21], 0);
    std::uint8_t key = 0;
    ASSERT_TRUE(kwxmmEncodingKey(5, key));
    // A key of zero would store the samples unchanged, and the comparison below would prove
    // nothing.
    ASSERT_NE(key, 0);
    // The data chunk ends the file, so its payload is the last 8 bytes. The same key byte is
    // applied to all of them with XOR, which also undoes itself on reading.
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(bytes[bytes.size() - samples.size() + i], samples[i] ^ key) << i;

    kwxmmFileHandling back(path, KWX_MM_RIFF, false);
    EXPECT_EQ(back.getEncodingInteger(), 5);
    const Samples read = readAll(back);
    ASSERT_EQ(read.frames, 4);
    // 16-bit samples are divided by 32767, so 32767 reads as exactly 1.
    EXPECT_FLOAT_EQ(read.data[0], 1000.0f / 32767);
    EXPECT_FLOAT_EQ(read.data[2], 1.0f);
    EXPECT_NE(log().find("The file is using kwx data encoding: Integer = 5, String = "), std::string::npos);
}

TEST_F(WaveFileTest, MarkerTextAndMissingMarkerLeaveDataUnchanged)
{
    struct Row {
        const char* name;
        bool bMarker;
        const char* marker;
        const char* string;
        const char* logged;
    };
    // A marker that does not start with a number gives integer 0 and keeps its text. Integer 0
    // means no encoding, so the sample must read the same with such a marker as without one.
    const Row table[] = {
        {"text marker", true, "abc", "abc", "Integer = 0, String = abc"},
        {"no marker", false, "", "", "The file is not using kwx data encoding"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        RiffBuilder riff;
        if (row.bMarker)
            riff.chunk("kwxe", text(row.marker));
        riff.chunk("fmt ", formatPayload(1, 1, 8000, 16));
        riff.chunk("data", int16Samples({16384}));
        const std::string path = file("marker.wav", riff.file());
        kwxmmFileHandling wave(path, KWX_MM_RIFF, false);
        // Starts at -1 to show that 0 is really written, also when the call returns false because
        // there is no marker.
        int integer = -1;
        wxString string;
        EXPECT_EQ(wave.readDataEncodingMarker(&integer, &string), row.bMarker);
        EXPECT_EQ(integer, 0);
        EXPECT_EQ(string.utf8_string(), row.string);
        const Samples read = readAll(wave);
        ASSERT_EQ(read.frames, 1);
        EXPECT_FLOAT_EQ(read.data[0], 16384.0f / 32767);
        EXPECT_NE(log().find(row.logged), std::string::npos);
    }
}

TEST_F(WaveFileTest, EncodingOutsideTheKeyTableRejectsTheFile)
{
    RiffBuilder riff;
    riff.chunk("kwxe", text("99"));
    riff.chunk("fmt ", formatPayload(1, 1, 8000, 16));
    riff.chunk("data", int16Samples({1, 2}));
    // The marker is checked while the file is opened, so the object has already failed before a
    // sample is asked for. Otherwise data would be read with a key that does not exist.
    kwxmmFileHandling wave(file("far.ewav", riff.file()), KWX_MM_RIFF, false);
    EXPECT_FALSE(wave.isOpen());
    EXPECT_EQ(wave.getChannels(), 0);
    EXPECT_EQ(readAll(wave).data, nullptr);
    EXPECT_NE(log().find("The data encoding 99 of"), std::string::npos);

    kwxmmFileHandling writer(m_dir.file("w.ewav"), KWX_MM_RIFF, true);
    // KWX_MM_ENCODING_KEYS is the first number beyond the table and is refused for writing, as
    // negative numbers are. A file the reader would reject cannot be made this way.
    EXPECT_FALSE(writer.writeDataEncodingMarker(KWX_MM_ENCODING_KEYS, ""));
    EXPECT_FALSE(writer.writeDataEncodingMarker(-1, ""));
}

// ---------------------------------------------------------------------------------------------------------
// Round trips

TEST_F(WaveFileTest, EveryStoredFormatRoundTripsInEachContainer)
{
    struct Format {
        int tag;
        int bits;
        int code;
        float tolerance; // one or two steps of the stored format (see the conversion tests)
    };
    const Format formats[] = {
        {1, 8, KWX_SAMPLE_UINT8, 1.0f / 128}, {1, 16, KWX_SAMPLE_INT16, 2.0f / 32767},
        {1, 20, KWX_SAMPLE_INT20, 1e-6f},     {1, 22, KWX_SAMPLE_INT22, 1e-6f},
        {1, 24, KWX_SAMPLE_INT24, 1e-6f},     {1, 32, KWX_SAMPLE_INT32, 1e-6f},
        {3, 32, KWX_SAMPLE_FLOAT32, 0.0f},    {3, 64, KWX_SAMPLE_FLOAT64, 0.0f},
    };
    const int kinds[] = {KWX_MM_RIFF, KWX_MM_WAVE64, KWX_MM_RIFF_ALT};
    const int frames = 301;
    std::vector<float> signal(frames * 2);
    // Peaks at 0.8, below full scale, so no format has to clip. Odd indexes are the second channel
    // and have the opposite sign, so swapped channels would show.
    for (int i = 0; i < frames * 2; ++i)
        signal[i] = 0.8f * std::sin(0.05f * i) * (i % 2 ? -1.0f : 1.0f);
    for (int kind : kinds)
        for (const Format& format : formats) {
            SCOPED_TRACE("kind " + std::to_string(kind) + ", " + std::to_string(format.bits) + " bits, tag " +
                         std::to_string(format.tag));
            // One name serves all containers: the kind argument decides the layout, not the
            // extension. Each writer replaces the file of the round before.
            const std::string path = m_dir.file("round.wav");
            // Sized by the converter's own bytes per sample, which must agree with formatPayload:
            // 3 bytes for 20, 22 and 24 bits.
            Bytes stored(signal.size() * kwxDitherSamples::bytesPerSample(format.code));
            kwxDitherSamples toStored(KWX_SAMPLE_FLOAT32, format.code);
            // The stored samples are made by the converter and written raw, so the test covers the
            // reader's choice of format from tag and bits, and the conversion back to float.
            ASSERT_TRUE(toStored.convert(signal.data(), stored.data(), frames, 2));
            {
                kwxmmFileHandling wave(path, kind, true);
                const Bytes fmt = formatPayload(format.tag, 2, 96000, format.bits);
                ASSERT_TRUE(wave.writeCompleteChunk(KWX_CHUNK_FMT, fmt.data(), 16));
                ASSERT_TRUE(wave.writeCompleteChunk(KWX_CHUNK_DATA, stored.data(), stored.size()));
            }
            kwxmmFileHandling wave(path, kind, false);
            std::int64_t count = 0;
            wave.getFrameCount(&count);
            EXPECT_EQ(count, frames);
            EXPECT_EQ(wave.getSampleRate(), 96000);
            const Samples read = readAll(wave);
            ASSERT_EQ(read.frames, frames);
            // The small extras allow for rounding in float arithmetic. For the two float formats
            // the tolerance is 0 and just 1e-7 remains.
            for (int i = 0; i < frames * 2; ++i)
                ASSERT_NEAR(read.data[i], signal[i], format.tolerance * 1.01f + 1e-7f) << i;
        }
}

TEST_F(WaveFileTest, FilesMadeBySoxReadAsTheSamplesSoxWrote)
{
    // The shell returns a value other than zero when it finds no such command; the test is then
    // skipped, not failed.
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed";
    struct Row {
        const char* name;
        const char* options;  // sox output options for the wave file
        const char* extension;
        int kind;
        const char* raw;      // sox options of the reference raw samples
        int rawBytes;
        // Mostly the reader's own divisor: 32767 for 16 bits, and 32767 * 65536 = 2147418112 for
        // 24 and 32 bits. 8-bit samples are divided by 128, and sox widens them by 256 for the
        // 16-bit reference, hence 128 * 256 = 32768.
        double scale;         // raw value per float full scale
        double tolerance;
        int channels = 2;
        bool bExtensible = false; // sox writes format tag 0xFFFE (plain "wav" above 16 bits or 2 channels)
    };
    const Row table[] = {
        {"16-bit RIFF", "-e signed -b 16", "wav", KWX_MM_RIFF, "-e signed -b 16", 2, 32767.0, 1e-6},
        {"unsigned 8-bit RIFF", "-e unsigned -b 8", "wav", KWX_MM_RIFF, "-e signed -b 16", 2, 32768.0, 1e-6},
        {"24-bit RIFF", "-e signed -b 24 -t wavpcm", "wav", KWX_MM_RIFF, "-e signed -b 32", 4, 2147418112.0, 1e-6},
        {"32-bit float RIFF", "-e floating-point -b 32 -t wavpcm", "wav", KWX_MM_RIFF, "-e floating-point -b 32", 4, 1.0,
         0},
        {"16-bit Wave64", "-e signed -b 16 -t w64", "w64", KWX_MM_WAVE64, "-e signed -b 16", 2, 32767.0, 1e-6},
        {"24-bit extensible RIFF", "-e signed -b 24", "wav", KWX_MM_RIFF, "-e signed -b 32", 4, 2147418112.0, 1e-6,
         2, true},
        {"32-bit extensible mono RIFF", "-e signed -b 32", "wav", KWX_MM_RIFF, "-e signed -b 32", 4, 2147418112.0,
         1e-6, 1, true},
        {"16-bit extensible four-channel RIFF", "-e signed -b 16", "wav", KWX_MM_RIFF, "-e signed -b 16", 2, 32767.0,
         1e-6, 4, true},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        const std::string wave = m_dir.file(std::string("sox.") + row.extension);
        const std::string raw = m_dir.file("sox.raw");
        // -D switches dithering off, so that no random noise gets between the wave file and its
        // reference. At 44100 Hz, 0.02 seconds give 882 frames, and the two tones differ so that
        // swapped channels show.
        const std::string make = "sox -D -n -r 44100 -c " + std::to_string(row.channels) + " " + row.options + " '" +
                                 wave + "' synth 0.02 sine 997 sine 300 vol 0.7 2>/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        // sox reads its own wave file back and writes headerless samples. These are the values the
        // reader has to match.
        const std::string reference = "sox -D '" + wave + "' -t raw " + row.raw + " '" + raw + "' 2>/dev/null";
        ASSERT_EQ(std::system(reference.c_str()), 0) << reference;
        const Bytes waveBytes = kwxReadFileBytes(wave);
        if (row.kind == KWX_MM_RIFF) {
            ASSERT_GE(waveBytes.size(), 22u);
            // The tag is at offset 20 when the format chunk comes first: 12 bytes of head and 8 of
            // chunk header. The check makes sure that the rows meant for extensible files really
            // get one from sox.
            EXPECT_EQ(get(waveBytes, 20, 2) == 0xFFFE, row.bExtensible) << "format tag as sox wrote it";
        }
        const Bytes rawBytes = kwxReadFileBytes(raw);
        kwxmmFileHandling file(wave, row.kind, false);
        EXPECT_EQ(file.getChannels(), row.channels);
        EXPECT_EQ(file.getSampleRate(), 44100);
        const Samples read = readAll(file);
        // Stops on a wrong frame count, so the loop below cannot run past the end of either
        // buffer.
        ASSERT_EQ(static_cast<size_t>(read.frames) * row.channels * row.rawBytes, rawBytes.size());
        for (size_t i = 0; i < rawBytes.size() / row.rawBytes; ++i) {
            double expected;
            // A scale of 1 marks the float row. Its reference holds float bit patterns, which are
            // copied and not converted from an integer.
            if (row.scale == 1.0) {
                float f;
                std::memcpy(&f, &rawBytes[i * 4], 4);
                expected = f;
            } else if (row.rawBytes == 2) {
                // get returns an unsigned number; the cast to 16 bits brings the sign back before
                // the division.
                expected = static_cast<std::int16_t>(get(rawBytes, i * 2, 2)) / row.scale;
            } else {
                expected = static_cast<std::int32_t>(get(rawBytes, i * 4, 4)) / row.scale;
            }
            ASSERT_NEAR(read.data[i], expected, row.tolerance) << i;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Reading damaged and unusual files

TEST_F(WaveFileTest, ExtensibleFormatsReadByTheirSubFormatOrAreRefused)
{
    struct Row {
        const char* name;
        Bytes format;
        Bytes data;
        float expected[2]; // the first two samples; NaN: no samples are read
        const char* logged;
    };
    Bytes floats;
    for (float f : {0.25f, -0.75f}) {
        // Copying the bits through an integer lets put store the float lowest byte first, whatever
        // the byte order of the machine.
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put(floats, bits, 4);
    }
    Bytes in32; // 24 valid bits in a 32-bit container: the container's 32 bits are read
    // 0x40000000 is 1073741824, which gives about 0.50002 when divided by 2147418112. A reader
    // that used the 24 valid bits as the sample size would get other values.
    put(in32, 0x40000000u, 4);
    put(in32, 0xC0000000u, 4);
    const float none = std::nanf("");
    Bytes shortExtension = extensiblePayload(1, 1, 8000, 16, 16);
    // 30 bytes end inside the GUID: it starts at 24, so the number of the sub-format is there but
    // 10 of its 16 bytes are missing. A partly stored GUID must not be accepted.
    shortExtension.resize(30);
    // The tag 0xFFFE reads as -2 in a signed 16-bit field. A recognised sub-format takes its
    // place; otherwise the -2 stays and appears in the log when samples are asked for.
    const Row table[] = {
        {"PCM sub-format", extensiblePayload(1, 1, 8000, 16, 16), int16Samples({16384, -32768}),
         {16384.0f / 32767, -32768.0f / 32767}, ""},
        {"float sub-format", extensiblePayload(3, 1, 8000, 32, 32), floats, {0.25f, -0.75f}, ""},
        {"PCM in a wider container", extensiblePayload(1, 1, 8000, 32, 24), in32,
         {1073741824.0f / 2147418112.0f, -1073741824.0f / 2147418112.0f}, ""},
        {"ADPCM sub-format", extensiblePayload(2, 1, 8000, 16, 16), int16Samples({1, 2}), {none, none},
         "Wrong m_iFormatTag, -2, 16 bps"},
        {"unknown GUID", extensiblePayload(1, 1, 8000, 16, 16, false), int16Samples({1, 2}), {none, none},
         "Wrong m_iFormatTag, -2, 16 bps"},
        {"no extension", formatPayload(0xFFFE, 1, 8000, 16), int16Samples({1, 2}), {none, none},
         "Wrong m_iFormatTag, -2, 16 bps"},
        {"extension cut short", shortExtension, int16Samples({1, 2}), {none, none}, "Wrong m_iFormatTag, -2, 16 bps"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        RiffBuilder riff;
        riff.chunk("fmt ", row.format);
        riff.chunk("data", row.data);
        kwxmmFileHandling wave(file("extensible.wav", riff.file()), KWX_MM_RIFF, false);
        // Channels and rate stand in the 16 common bytes, so they are known even for rows whose
        // samples are refused.
        EXPECT_EQ(wave.getChannels(), 1);
        EXPECT_EQ(wave.getSampleRate(), 8000);
        const Samples read = readAll(wave);
        if (std::isnan(row.expected[0])) {
            EXPECT_EQ(read.data, nullptr);
            EXPECT_NE(log().find(row.logged), std::string::npos);
            continue;
        }
        ASSERT_EQ(read.frames, 2);
        EXPECT_FLOAT_EQ(read.data[0], row.expected[0]);
        EXPECT_FLOAT_EQ(read.data[1], row.expected[1]);
    }

    // The format chunk claims its 40 bytes, but the file ends inside the extension.
    RiffBuilder cut;
    cut.chunk("fmt ", extensiblePayload(1, 1, 8000, 16, 16));
    Bytes bytes = cut.file();
    // Keeps the 12-byte head, the 8-byte chunk header and 20 of the 40 payload bytes, which leaves
    // 4 bytes of the extension.
    bytes.resize(12 + 8 + 20);
    kwxmmFileHandling wave(file("cut.wav", bytes), KWX_MM_RIFF, false);
    EXPECT_EQ(wave.getChannels(), 1);
    EXPECT_EQ(wave.getFormatTag(), -2) << "stays the extensible tag, which no sample format reads";
    EXPECT_EQ(readAll(wave).data, nullptr);
}

TEST_F(WaveFileTest, OddChunkBeforeTheFormatIsSkippedWithItsPadByte)
{
    RiffBuilder riff;
    // The chunk ends at 12 + 8 + 3 = 23. The walk has to step over one more byte to find the next
    // header at 24; without that step all later ids would be read one byte off.
    riff.chunk("junk", text("abc"));
    riff.chunk("FMT ", formatPayload(1, 1, 8000, 16));
    riff.chunk("data", int16Samples({100, 200}));
    kwxmmFileHandling wave(file("odd.wav", riff.file()), KWX_MM_RIFF, false);
    EXPECT_EQ(wave.getChannels(), 1) << "FMT in capitals is the format chunk";
    const Samples read = readAll(wave);
    ASSERT_EQ(read.frames, 2);
    EXPECT_FLOAT_EQ(read.data[1], 200.0f / 32767);
    EXPECT_NE(log().find("File pointer is not aligned. Jumping forward 1 bytes"), std::string::npos);
}

TEST_F(WaveFileTest, TopSizeBeyondTheFileEndsTheWalkAtTheEnd)
{
    RiffBuilder riff;
    riff.chunk("fmt ", formatPayload(1, 2, 8000, 16));
    riff.chunk("data", int16Samples({1, 2, 3, 4}));
    // The top size claims almost 4 GiB. The reader notes it in the log and goes by the real length
    // of the file.
    kwxmmFileHandling wave(file("big.wav", riff.file(0xFFFFFFF0)), KWX_MM_RIFF, false);
    EXPECT_TRUE(wave.isOpen());
    const Samples read = readAll(wave);
    EXPECT_EQ(read.frames, 2);
    // Looking for a chunk that is not there walks to the end of the file and returns false, which
    // the log records as having read everything.
    EXPECT_FALSE(wave.findChunk(KWX_CHUNK_CART));
    EXPECT_NE(log().find("Riff chunk is &#39;bigger&#39; than total size of file"), std::string::npos);
    EXPECT_NE(log().find("We have read all data in the file"), std::string::npos);
}

TEST_F(WaveFileTest, DataBeforeTheFormatGivesNoFrames)
{
    RiffBuilder riff;
    // The size of a frame comes from the format chunk. Here the data comes first, so its bytes
    // cannot be counted in frames.
    riff.chunk("data", int16Samples({1, 2}));
    riff.chunk("fmt ", formatPayload(1, 1, 8000, 16));
    kwxmmFileHandling wave(file("order.wav", riff.file()), KWX_MM_RIFF, false);
    // Starts at -1 so that the 0 checked below must come from the call.
    std::int64_t frames = -1;
    wave.getFrameCount(&frames);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(readAll(wave).data, nullptr);
}

TEST_F(WaveFileTest, FrameCountsAndLimits)
{
    RiffBuilder riff;
    riff.chunk("fmt ", formatPayload(1, 2, 8000, 20));
    // A 20-bit sample takes 3 bytes, so a stereo frame has 6. 64 bytes make 10 whole frames, and
    // the last 4 bytes are dropped.
    riff.chunk("data", Bytes(2 * 3 * 10 + 4, 0)); // 10 frames of 20-bit stereo and 4 odd bytes
    kwxmmFileHandling wave(file("twenty.wav", riff.file()), KWX_MM_RIFF, false);
    std::int64_t frames = 0;
    wave.getFrameCount(&frames);
    EXPECT_EQ(frames, 10);
    int read = 0;
    // The first argument is an upper limit in frames: 7 of the 10 are read. The caller owns the
    // returned array.
    std::unique_ptr<float[]> samples(wave.readSamplesAsFloat(7, &read, KWX_CHUNK_DATA));
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(read, 7);
}

TEST_F(WaveFileTest, MissingFileShowsTheBoxAndReadsNothing)
{
    const std::string path = m_dir.file("missing.wav");
    kwxmmFileHandling wave(path, KWX_MM_RIFF, false);
    EXPECT_FALSE(wave.isOpen());
    // The box comes from opening the file in the constructor. The later calls on the failed object
    // add to neither the boxes nor the samples.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "The file " + path + "\ndoes not seem to exist.");
    EXPECT_EQ(wave.getChannels(), 0);
    EXPECT_EQ(readAll(wave).data, nullptr);
    EXPECT_NE(log().find("Could not open file " + path), std::string::npos);
}

TEST_F(WaveFileTest, AFolderNameShowsTheFolderBox)
{
    const std::string folder = m_dir.file("impulses");
    std::filesystem::create_directory(folder);
    // A folder can exist under the name and still not be a file, so it gets a box of its own
    // instead of the one for missing files.
    kwxmmFileHandling wave(folder, KWX_MM_RIFF, false);
    EXPECT_FALSE(wave.isOpen());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Tried to open file " + folder + "\nbut it is really a directory.");
    EXPECT_EQ(readAll(wave).data, nullptr);
}

TEST_F(WaveFileTest, ChunksAreHandedOutOneByOne)
{
    RiffBuilder riff;
    riff.chunk("fmt ", formatPayload(1, 1, 8000, 16));
    riff.chunk("zz!z", text("xx"));
    riff.chunk("data", int16Samples({7}));
    riff.chunk("LIST", text("abc"), 1000); // runs past the end of the file
    kwxmmFileHandling wave(file("walk.wav", riff.file()), KWX_MM_RIFF, false);
    char* payload = nullptr;
    int size = 0, index = 0;
    // Each successful call moves on by one chunk and hands its payload to the caller, who releases
    // it with delete[].
    ASSERT_TRUE(wave.readNextChunk(&payload, &size, &index));
    EXPECT_EQ(index, KWX_CHUNK_FMT);
    EXPECT_EQ(size, 16);
    delete[] payload;
    // Behind a damaged id there is no telling where the next chunk starts, so the whole object
    // fails and the data chunk after it is not reached.
    EXPECT_FALSE(wave.readNextChunk(&payload, &size, &index)) << "'!' is no id character";
    EXPECT_FALSE(wave.isOpen());
    EXPECT_NE(log().find("Invalid chunk id"), std::string::npos);

    RiffBuilder second;
    second.chunk("junk", text("xx"));
    second.chunk("LIST", text("abc"), 1000);
    kwxmmFileHandling other(file("walk2.wav", second.file()), KWX_MM_RIFF, false);
    ASSERT_TRUE(other.readNextChunk(&payload, &size, &index));
    // A true result does not promise a payload: an unknown chunk is skipped and gives a null
    // pointer and size 0. Callers have to allow for that.
    EXPECT_EQ(payload, nullptr) << "an unknown chunk";
    EXPECT_EQ(size, 0);
    ASSERT_TRUE(other.readNextChunk(&payload, &size, &index));
    EXPECT_EQ(index, KWX_CHUNK_LIST);
    // Three payload bytes and the pad byte are left in the file. The chunk claims 1000, so the log
    // reports 996 missing.
    EXPECT_EQ(size, 4) << "clamped to the bytes the file holds";
    delete[] payload;
    // The end of the file also gives false, which is how a walk over all chunks stops.
    EXPECT_FALSE(other.readNextChunk(&payload, &size, &index));
    EXPECT_NE(log().find("Unexpected end of file. Chunk &quot;LIST&quot; may be corrupt. (996 bytes are missing)"),
              std::string::npos);
}

TEST_F(WaveFileTest, HostileFilesAreRefusedWithoutOverrun)
{
    RiffBuilder good;
    good.chunk("fmt ", formatPayload(1, 2, 44100, 16));
    good.chunk("data", int16Samples({1, 2, 3, 4}));
    const Bytes valid = good.file();

    struct Row {
        const char* name;
        Bytes bytes;
        int kind;
        bool bOpen;
        // The count a reader must report; 0 when the format chunk could not be used. The next
        // field tells whether samples may be returned at all.
        int channels;
        bool bSamples;
        const char* logged;
    };
    // Below 12 bytes the head is incomplete and opening fails; from 36 on the format chunk is
    // whole and the 2 channels are known. Even 47 gives no samples, since 3 of the 4 bytes of a
    // stereo frame are there.
    std::vector<Row> table;
    // 12 bytes of top header and form, the format chunk to 36, the data header to 44, samples to 52.
    for (size_t cut : {0, 3, 8, 11, 12, 19, 30, 36, 43, 47})
        table.push_back({"truncated", Bytes(valid.begin(), valid.begin() + cut), KWX_MM_RIFF, cut >= 12,
                         cut >= 36 ? 2 : 0, false,
                         cut < 8 ? "iReadBytes != getSizeofMMSUBCHUNKHEADER()"
                         : cut < 12 ? "iReadBytes != getSizeofMMID()" : ""});
    {
        RiffBuilder r;
        r.chunk("fmt ", formatPayload(1, 2, 44100, 16));
        // The size claims almost 4 GiB for 4 bytes of data. The request is first capped at 1000000
        // frames of 4 bytes, and the read then falls short, so nothing is returned, not even the
        // one whole frame.
        r.chunk("data", int16Samples({1, 2}), 0xFFFFFFF0);
        table.push_back({"huge data size", r.file(), KWX_MM_RIFF, true, 2, false, "Read 4 of 4000000 bytes of data"});
    }
    {
        RiffBuilder r;
        r.chunk("fmt ", Bytes(8, 1));
        r.chunk("data", int16Samples({1, 2}));
        table.push_back({"short fmt", r.file(), KWX_MM_RIFF, true, 0, false, "The format chunk holds 8 bytes; 16 are needed"});
    }
    {
        RiffBuilder r;
        r.chunk("fmt ", Bytes(16, 1), 16);
        // What remains of the chunk is its 8-byte header and 8 bytes of payload. The check must go
        // by the bytes present, not by the claimed 16.
        r.body.resize(r.body.size() - 8); // the format chunk claims 16 bytes, 8 remain
        table.push_back({"cut fmt", r.file(), KWX_MM_RIFF, true, 0, false, "16 are needed"});
    }
    {
        RiffBuilder r;
        // With no channels a frame has 0 bytes, and a frame count would mean dividing by zero. The
        // reader must give up before that.
        r.chunk("fmt ", formatPayload(1, 0, 44100, 16));
        r.chunk("data", int16Samples({1, 2}));
        table.push_back({"zero channels", r.file(), KWX_MM_RIFF, true, 0, false, ""});
    }
    {
        RiffBuilder r;
        // Stored as 0xFFFE and read back as a signed number, so the getter reports -2. Such a
        // count must not reach the calculation of a buffer size.
        r.chunk("fmt ", formatPayload(1, -2, 44100, 16));
        r.chunk("data", int16Samples({1, 2}));
        table.push_back({"negative channels", r.file(), KWX_MM_RIFF, true, -2, false, ""});
    }
    {
        RiffBuilder r;
        // The rate plays no part in finding or converting samples, so they are still returned.
        r.chunk("fmt ", formatPayload(1, 1, 0, 16));
        r.chunk("data", int16Samples({1, 2}));
        table.push_back({"zero rate", r.file(), KWX_MM_RIFF, true, 1, true, ""});
    }
    {
        RiffBuilder r;
        r.chunk("fmt ", formatPayload(7, 1, 8000, 16));
        r.chunk("data", int16Samples({1, 2}));
        table.push_back({"unknown format tag", r.file(), KWX_MM_RIFF, true, 1, false, "Wrong m_iFormatTag, 7, 16 bps"});
    }
    {
        RiffBuilder r;
        // The marker claims about 2 GiB but has two bytes, "7" and the pad zero. The number is
        // taken from what is there, and no buffer of the claimed size may be relied on.
        r.chunk("kwxe", text("7"), 0x7FFFFFF0);
        table.push_back({"huge marker", r.file(), KWX_MM_RIFF, true, 0, false, "Integer = 7"});
    }
    {
        RiffBuilder r;
        // An empty marker counts as integer 0 with an empty text, so the samples that follow are
        // read unchanged.
        r.chunk("kwxe", Bytes{});
        r.chunk("fmt ", formatPayload(1, 1, 8000, 16));
        r.chunk("data", int16Samples({1, 2}));
        table.push_back({"empty marker", r.file(), KWX_MM_RIFF, true, 1, true, "Integer = 0, String = "});
    }
    {
        RiffBuilder r;
        // The number is held at the largest int, 2147483647, instead of wrapping round to one that
        // might fit the key table. It lies outside the table, so the file is refused.
        r.chunk("kwxe", text("99999999999999999999"));
        table.push_back({"marker beyond int", r.file(), KWX_MM_RIFF, false, 0, false, "The data encoding 2147483647"});
    }
    {
        Bytes w64 = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
        // The largest signed 64-bit value as the top size: adding a file position to it would
        // overflow, so the reader has to limit it to the file length.
        put(w64, 0x7FFFFFFFFFFFFFFFull, 8);
        const Bytes wave = {'w', 'a', 'v', 'e', 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
        w64.insert(w64.end(), wave.begin(), wave.end());
        // Both variants share this 40-byte head and differ in the size of the format chunk that
        // follows.
        Bytes small = w64;
        const Bytes fmtGuid = {'f', 'm', 't', ' ', 0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
        small.insert(small.end(), fmtGuid.begin(), fmtGuid.end());
        put(small, 3, 8); // less than its own header
        table.push_back({"Wave64 chunk size below its header", small, KWX_MM_WAVE64, true, 0, false, "Invalid chunk length"});
        Bytes huge = w64;
        huge.insert(huge.end(), fmtGuid.begin(), fmtGuid.end());
        // The chunk starts at 40, so its start plus this size exceeds 64 bits signed. No payload
        // follows the header, so the format is reported as too short.
        put(huge, 0x7FFFFFFFFFFFFFFFull, 8);
        table.push_back({"Wave64 huge sizes", huge, KWX_MM_WAVE64, true, 0, false, "16 are needed"});
    }
    // One letter differs from "RIFF", and that is enough to refuse the file although the rest of
    // the head is in order.
    table.push_back({"not a riff file", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, KWX_MM_RIFF, false, 0,
                     false, "is not a riff file..."});

    for (const Row& row : table) {
        SCOPED_TRACE(std::string(row.name) + " (" + std::to_string(row.bytes.size()) + " bytes)");
        // Every buffer the reader fills is sized from checked counts, so an overrun shows under the address sanitizer.
        kwxmmFileHandling wave(file("hostile.wav", row.bytes), row.kind, false);
        EXPECT_EQ(wave.isOpen(), row.bOpen);
        EXPECT_EQ(wave.getChannels(), row.channels);
        // The channels were asked for first, so reading samples also has to work after an earlier
        // walk through the same object.
        const Samples read = readAll(wave);
        EXPECT_EQ(read.data != nullptr, row.bSamples);
        char* payload = nullptr;
        int size = 0, index = 0;
        // A second reader on the same file starts at the first chunk with no state from the calls
        // above, so the plain chunk walk meets the damage by itself.
        kwxmmFileHandling walker(m_dir.file("hostile.wav"), row.kind, false);
        // The payload is released after a successful call and not otherwise. The limit of 10 is
        // more than these files have chunks, and it ends the test should a walk fail to move
        // forward.
        for (int i = 0; i < 10 && walker.readNextChunk(&payload, &size, &index); ++i)
            delete[] payload;
        // An empty text marks a row for which no particular message is expected.
        if (*row.logged) {
            EXPECT_NE(log().find(row.logged), std::string::npos);
        }
    }
}

} // namespace
