// The preferences store and its file: the byte layout of a record, defaults, cutting of names and texts,
// memory-only records, version mismatches, hostile files and saves that fail without losing the old file.
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxPref/kwxPref.h"
#include "kwxTestSupport.h"
#include "kwxUnprivileged.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace {

using Bytes = std::vector<unsigned char>;

// Stores the value low byte first on every host: byte i takes bits 8i to 8i + 7, so 1692 (0x069C)
// becomes 9C 06 00 00. The buffer must already reach at + 4, since nothing is grown or checked
// here.
void putInt(Bytes& bytes, size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A record made by hand: size, name as UTF-32BE, type, storage and the first value field.
Bytes record(std::uint32_t size, const char* name, std::uint32_t type, std::uint32_t storage, std::uint32_t value)
{
    // The fields below reach up to byte 1691, so the buffer is at least that long while they are
    // filled in, even for a deliberately short record of size 1000. The resize at the end then
    // cuts or keeps it at exactly the stated size.
    Bytes bytes(size >= 1692 ? size : 1692, 0);
    putInt(bytes, 0, size);
    // Each ASCII character goes into the last of its four big-endian bytes: the first lands at
    // byte 7, the second at byte 11. The other three stay zero from the constructor, and so does
    // the rest of the name field.
    for (size_t i = 0; name[i]; ++i)
        bytes[4 + 4 * i + 3] = static_cast<unsigned char>(name[i]);
    putInt(bytes, 1544, type);
    putInt(bytes, 1548, storage);
    putInt(bytes, 1680, value);
    // An integer record also carries its range. Read as signed 32-bit numbers these are INT_MIN
    // and INT_MAX, what setInt stores for a key that was given no bounds. Other types leave the
    // two fields zero.
    if (type == 1) {
        putInt(bytes, 1684, 0x80000000u);
        putInt(bytes, 1688, 0x7FFFFFFFu);
    }
    bytes.resize(size);
    return bytes;
}

Bytes header(const char* magic = "kvzpref", std::uint32_t version = 6)
{
    Bytes bytes(12, 0);
    // Copies no terminator. The seven characters of the default magic leave byte 7 at zero, which
    // pads the field to its 8 bytes; the version follows at byte 8.
    std::memcpy(bytes.data(), magic, std::min<size_t>(std::strlen(magic), 8));
    putInt(bytes, 8, version);
    return bytes;
}

// Puts the parts one behind the other in the order given. An empty part adds nothing, which lets a
// caller leave one out with a conditional expression.
Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Gives each test its own temporary folder and log session. The preferences file is only named
// here, not created, so a test starts without one unless it writes it first.
class PrefTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_log = m_dir.file("Session.htm");
        kwxLogStartSession("Lintwick", m_log);
        m_path = m_dir.file("preferences.dat");
    }
    void TearDown() override
    {
        // Runs even when a fatal assertion ended the test early, so the session opened in SetUp
        // does not stay open into the next test.
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
    }
    // Reads the log file again at each call, so a check sees what has been logged up to that
    // moment.
    std::string log() const { return kwxReadFileText(m_log); }
    kwxTempDir m_dir;
    std::string m_log;
    std::string m_path;
};

TEST_F(PrefTest, AnIntegerRecordHasItsByteLayout)
{
    {
        // No save is asked for: the destructor at the end of the inner scope writes the file, and
        // only then is it read back.
        kwxPref prefs(m_path);
        EXPECT_TRUE(prefs.setInt("audio tech", 1));
    }
    const Bytes expected = join({header(), record(1692, "audio tech", 1, 1, 1)});
    const Bytes written = kwxReadFileBytes(m_path);
    // Fatal on purpose: the iterators used below reach to byte 24 and need a file of full length.
    ASSERT_EQ(written.size(), 12u + 1692);
    EXPECT_EQ(written, expected);
    // Byte 16 is the 12 bytes of the header plus the 4 of the size field, hence where the name
    // starts.
    EXPECT_EQ(Bytes(written.begin() + 16, written.begin() + 24), (Bytes{0, 0, 0, 'a', 0, 0, 0, 'u'}));
    kwxPref again(m_path);
    // The default 3 differs from the stored 1, so a 1 can only have come from the file.
    EXPECT_EQ(again.getInt("audio tech", 3), 1);
    again.setFileName("");
}

TEST_F(PrefTest, AbsentKeysGiveTheirDefaultAndAreNotWritten)
{
    {
        kwxPref prefs(m_path);
        EXPECT_EQ(prefs.getInt("audio samplerate", 44100), 44100);
        EXPECT_EQ(prefs.getText("audio configuration md5", "none"), "none");
    }
    // Asking for two absent keys made no records: the destructor wrote the 12 header bytes and
    // nothing else.
    EXPECT_EQ(kwxReadFileBytes(m_path), header());
    EXPECT_NE(log().find("No preferences file " + m_path + ". First run of program?"), std::string::npos);
}

TEST_F(PrefTest, LongNamesAndTextsAreCut)
{
    kwxPref prefs;
    const std::string longName(64, 'k');
    prefs.setInt(longName, 5);
    EXPECT_EQ(prefs.getInt(longName.substr(0, 63), 0), 5) << "stored under 63 characters";
    // The search compares all 64 characters with a stored name of 63 and finds nothing, so this
    // adds a second record instead of updating the first.
    prefs.setInt(longName, 6);
    EXPECT_EQ(prefs.getEntryCount(), 2u) << "the full name does not find the cut record";
    prefs.setText("t", std::string(600, 'x'));
    EXPECT_EQ(prefs.getText("t", ""), std::string(511, 'x'));
    // A shorter text replaces the whole earlier one; nothing of the 511 characters may show behind
    // it.
    prefs.setText("t", "short");
    EXPECT_EQ(prefs.getText("t", ""), "short");
}

TEST_F(PrefTest, TypesAreKeptApartAndValuesClamped)
{
    kwxPref prefs;
    prefs.setInt("x", 7);
    EXPECT_EQ(prefs.getText("x", "default"), "default");
    EXPECT_NE(log().find("Requested preference had wrong type"), std::string::npos);
    // The integer under this name is not converted. A text record is added beside it, so one name
    // can hold one value of each type, and the getters pick by type.
    prefs.setText("x", "seven");
    EXPECT_EQ(prefs.getInt("x", 0), 7);
    EXPECT_EQ(prefs.getText("x", ""), "seven");

    // 50 is cut to the upper bound 10 of the range 0 to 10, and true reports a new record. The
    // range stays with the record, so the later setInt of -5 is raised to 0.
    EXPECT_TRUE(prefs.addIntEntry("bounded", "", "", 50, 0, 0, 10, 1, ""));
    EXPECT_EQ(prefs.getInt("bounded", 0), 10);
    prefs.setInt("bounded", -5);
    EXPECT_EQ(prefs.getInt("bounded", 99), 0);
    prefs.setInt("bounded", 4);
    // The range becomes 5 to 8. The stored 4 is raised to 5, whereas the passed 99 would have been
    // cut to 8, so the result tells which of the two was used.
    EXPECT_FALSE(prefs.addIntEntry("bounded", "a", "b", 99, 1, 5, 8, 1, "c")) << "an existing record is updated";
    EXPECT_EQ(prefs.getInt("bounded", 0), 5) << "the old value re-clamped, the new one not used";
    EXPECT_FALSE(prefs.addTextEntry("x", "", "", "other", 0, 1, ""));
    EXPECT_EQ(prefs.getText("x", ""), "seven");
}

TEST_F(PrefTest, MemoryOnlyRecordsAreNeitherWrittenNorRead)
{
    // Storage 6 marks a record as memory-only, storage 1 as one to keep. A file that holds a
    // memory-only record anyway has it skipped at load, without ending the load: the record behind
    // it is still read.
    kwxWriteFileBytes(m_path, join({header(), record(1692, "volatile", 1, 6, 9), record(1692, "kept", 1, 1, 4)}));
    kwxPref prefs(m_path);
    EXPECT_EQ(prefs.getEntryCount(), 1u);
    EXPECT_EQ(prefs.getInt("kept", 0), 4);
    EXPECT_EQ(prefs.getInt("volatile", -1), -1);
    // Lives in the store but is left out by save, so the file afterwards holds the header and
    // "kept" alone.
    prefs.addIntEntry("session only", "", "", 1, 0, INT_MIN, INT_MAX, 6, "");
    EXPECT_TRUE(prefs.save());
    EXPECT_EQ(kwxReadFileBytes(m_path), join({header(), record(1692, "kept", 1, 1, 4)}));
    prefs.setFileName("");
}

TEST_F(PrefTest, AnotherVersionKeepsTheRecordsInMemory)
{
    kwxPref prefs;
    prefs.setInt("audio tech", 2);
    struct Row {
        const char* name;
        Bytes file;
    };
    // Three numbers tell the outcomes apart: 2 is in memory, 9 is in the files that have a record,
    // and 3 is the default. Getting 2 means the file was not taken over and the memory was not
    // emptied.
    const Row table[] = {
        {"version 5", join({header("kvzpref", 5), record(1692, "audio tech", 1, 1, 9)})},
        {"wrong magic", join({header("kvzprex"), record(1692, "audio tech", 1, 1, 9)})},
        {"truncated header", Bytes{'k', 'v', 'z', 'p', 'r'}},
        {"empty file", Bytes{}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        kwxWriteFileBytes(m_path, row.file);
        prefs.setFileName(m_path);
        // A file of another version still counts as a successful load; only the log tells of it.
        EXPECT_TRUE(prefs.load());
        EXPECT_EQ(prefs.getInt("audio tech", 3), 2);
        EXPECT_NE(log().find("Preferences file wrong version"), std::string::npos);
    }
    prefs.setFileName("");
}

TEST_F(PrefTest, HostileRecordsEndTheLoadWithoutReadingOutsideThem)
{
    const Bytes good = record(1692, "good", 1, 1, 1);
    struct Row {
        const char* name;
        Bytes tail;
        const char* logged;
        // Needed for the rows that are too short: a following record would supply the missing
        // bytes. 1000 bytes of a cut record plus 1692 more would look like a complete one.
        bool bLast = false; // nothing follows the tail
    };
    Bytes intSizedText = record(1692, "liar", 7, 1, 0);
    Bytes textSizedInt = record(3728, "liar", 1, 1, 0);
    // Only the size field is changed. Added to the current position in 32-bit signed arithmetic
    // this size would overflow, so it tests the bounds check as well as the range check.
    Bytes hugeSize = good;
    putInt(hugeSize, 0, 0x7FFFFFFFu);
    // An integer record takes 1692 bytes and a text record 3728, and the type must match. Size 0
    // matters most for the loop: a loader that believed it would never move on.
    const Row table[] = {
        {"size 0", Bytes{0, 0, 0, 0, 1, 2, 3}, "has the size 0"},
        {"size 3", Bytes{3, 0, 0, 0}, "has the size 3"},
        {"size 1000", record(1000, "small", 1, 1, 1), "has the size 1000"},
        {"size 2^31 - 1", hugeSize, "has the size 2147483647"},
        {"integer size with a text type", intSizedText, "a type that does not fit its size"},
        {"text size with an integer type", textSizedInt, "a type that does not fit its size"},
        {"cut record", Bytes(good.begin(), good.begin() + 1000), "is cut short", true},
        {"three stray bytes", Bytes{1, 2, 3}, "", true},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // The bad bytes stand between two good records. A count of 1 below shows that loading
        // stops at them and does not search for the next record.
        kwxWriteFileBytes(m_path, join({header(), good, row.tail, row.bLast ? Bytes{} : record(1692, "after", 1, 1, 2)}));
        kwxPref prefs(m_path);
        EXPECT_EQ(prefs.getInt("good", 0), 1) << "records before the bad one stay loaded";
        EXPECT_EQ(prefs.getEntryCount(), 1u);
        if (*row.logged) {
            EXPECT_NE(log().find(row.logged), std::string::npos);
        }
        prefs.setFileName("");
    }
}

TEST_F(PrefTest, AFailedSaveKeepsTheOldFile)
{
    kwxPref missingFolder(m_dir.file("no/such/folder/preferences.dat"));
    missingFolder.setInt("a", 1);
    EXPECT_FALSE(missingFolder.save());
    missingFolder.setFileName("");

    ::chmod(m_dir.path().c_str(), 0755);
    // The file itself stays writable and only its folder is not, so overwriting it in place would
    // work. A failing save therefore shows that saving needs to change the folder. The outer
    // folder is opened to 0755 so that another user can get here.
    const std::string folder = m_dir.file("readonly");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/preferences.dat";
    const Bytes old = join({header(), record(1692, "audio tech", 1, 1, 1)});
    kwxWriteFileBytes(path, old);
    ::chmod(path.c_str(), 0666);
    ::chmod(folder.c_str(), 0555);
    // Root is not held back by permission bits, so the save has to be tried as an ordinary user
    // for the read-only folder to count.
    const auto result = kwxRunUnprivileged([&] {
        kwxPref prefs(path);
        prefs.setInt("audio tech", 2);
        const bool bFailed = !prefs.save();
        prefs.setFileName("");
        return bFailed;
    });
    ::chmod(folder.c_str(), 0755);
    // The folder is writable again by now, before this early return, so that the temporary folder
    // can be cleaned up in either case.
    if (result == kwxUnprivilegedResult::NotRun)
        GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(result, kwxUnprivilegedResult::Passed);
    EXPECT_EQ(kwxReadFileBytes(path), old);
}

// A preferences file that exists but cannot be read (here far larger than any preferences file) is kept:
// neither a save nor the destructor replaces it with the few settings made since.
TEST_F(PrefTest, AFileThatCouldNotBeReadIsNotReplaced)
{
    kwxWriteFileBytes(m_path, join({header(), record(1692, "audio tech", 1, 1, 1)}));
    // 17 << 20 adds 17825792 bytes to the 1704 of the header and one record. Growing the file only
    // appends, so the record at its start stays intact.
    const auto big = std::filesystem::file_size(m_path) + (17u << 20);
    std::filesystem::resize_file(m_path, big);
    {
        kwxPref prefs(m_path);
        EXPECT_EQ(prefs.getEntryCount(), 0u);
        prefs.setInt("audio samplerate", 48000);
        EXPECT_FALSE(prefs.save());
    }
    EXPECT_EQ(std::filesystem::file_size(m_path), big);
    EXPECT_NE(log().find("could not be read and is not replaced"), std::string::npos);

    // Cutting back to 1704 bytes restores the original file. It then loads, and saving is allowed
    // again because the refusal belonged to the store that failed to read.
    std::filesystem::resize_file(m_path, 12 + 1692);
    kwxPref again(m_path);
    EXPECT_EQ(again.getInt("audio tech", 3), 1);
    again.setInt("audio tech", 2);
    EXPECT_TRUE(again.save());
    again.setFileName("");
}

TEST_F(PrefTest, ThreadsSettingValuesAtOnceLoseNothing)
{
    kwxPref prefs;
    // There is no lock here, so the store has to guard its own records. The threads use different
    // keys, which makes adding a record in one collide with updates in the other; each writes its
    // values in order, so 500 must be the last.
    auto writer = [&prefs](const std::string& key) {
        for (int i = 1; i <= 500; ++i)
            prefs.setInt(key, i);
    };
    std::thread a(writer, "audio device in"), b(writer, "audio device out");
    a.join();
    b.join();
    EXPECT_EQ(prefs.getEntryCount(), 2u);
    EXPECT_EQ(prefs.getInt("audio device in", 0), 500);
    EXPECT_EQ(prefs.getInt("audio device out", 0), 500);
}

TEST_F(PrefTest, TextRecordsRoundTripThroughTheFile)
{
    {
        kwxPref prefs(m_path);
        prefs.setText("audio configuration md5", "0123456789abcdef0123456789abcdef");
        prefs.setInt("midi device in", 3);
        // The two escaped bytes are one character in UTF-8. The h after them is no hex digit and
        // so ends the second escape.
        prefs.setText("name", "Dr\xC3\xB6hn");
    }
    // Two text records of 3728 bytes and one integer record of 1692 behind the 12-byte header make
    // 9160 bytes.
    EXPECT_EQ(kwxReadFileBytes(m_path).size(), 12u + 3728 + 1692 + 3728);
    kwxPref again(m_path);
    EXPECT_EQ(again.getText("audio configuration md5", ""), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(again.getInt("midi device in", -1), 3);
    EXPECT_EQ(again.getText("name", ""), "Dr\xC3\xB6hn");
    again.setFileName("");
}

} // namespace
