// Text and ini files: encoding detection and byte-exact rewriting, line ends, key lines, sections,
// quotes, numbers, and writes that fail without touching the old file.
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxTextFile/kwxTextFile.h"
#include "kwxTestSupport.h"
#include "kwxUnprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Gives each test its own folder and its own log session, so that a message found by log() was
// written during that test. Helpers write files byte for byte, which lets the tests compare line
// ends and encodings exactly.
class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_log = m_dir.file("Session.htm");
        kwxLogStartSession("Lintwick", m_log);
    }
    void TearDown() override
    {
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
    }
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = m_dir.file(name);
        kwxWriteFileText(path, text);
        return path;
    }
    // Reads the log anew on each call. The log is HTML, so an apostrophe in a message has to be
    // searched for as its character reference.
    std::string log() const { return kwxReadFileText(m_log); }
    kwxTempDir m_dir;
    std::string m_log;
};

// The text "a=é\n" in each form the reader recognises.
TEST_F(TextFileTest, EachDetectionRuleReadsTheTextAndRewritesTheSameBytes)
{
    struct Row {
        const char* name;
        Bytes bytes;
        bool bForceUtf8;
        kwxTextEncoding encoding;
        bool bMark;
        const char* logged;
    };
    // The é is C3 A9 in UTF-8 and E9 in the other forms. The UTF-32LE mark FF FE 00 00 begins with
    // the UTF-16LE mark FF FE, so the longer one has to be tested first. Without a mark, the place
    // of the zero bytes gives UTF-16 away: 00 61 is big endian, 61 00 little endian.
    const Row table[] = {
        {"forced UTF-8", {0x61, 0x3D, 0xC3, 0xA9, 0x0A}, true, KWX_TEXT_UTF8, false, "File is forcebly read as UTF8"},
        {"UTF-32BE", {0, 0, 0xFE, 0xFF, 0, 0, 0, 0x61, 0, 0, 0, 0x3D, 0, 0, 0, 0xE9, 0, 0, 0, 0x0A}, false,
         KWX_TEXT_UTF32BE, true, "File is aparently UTF32BE"},
        {"UTF-32LE", {0xFF, 0xFE, 0, 0, 0x61, 0, 0, 0, 0x3D, 0, 0, 0, 0xE9, 0, 0, 0, 0x0A, 0, 0, 0}, false,
         KWX_TEXT_UTF32LE, true, "File is aparently UTF32LE"},
        {"UTF-16BE", {0xFE, 0xFF, 0, 0x61, 0, 0x3D, 0, 0xE9, 0, 0x0A}, false, KWX_TEXT_UTF16BE, true,
         "File is aparently UTF16BE"},
        {"UTF-16BE without mark", {0, 0x61, 0, 0x3D, 0, 0xE9, 0, 0x0A}, false, KWX_TEXT_UTF16BE, false,
         "File is aparently UTF16BE (no header!)"},
        {"UTF-16LE", {0xFF, 0xFE, 0x61, 0, 0x3D, 0, 0xE9, 0, 0x0A, 0}, false, KWX_TEXT_UTF16LE, true,
         "File is aparently UTF16LE"},
        {"UTF-16LE without mark", {0x61, 0, 0x3D, 0, 0xE9, 0, 0x0A, 0}, false, KWX_TEXT_UTF16LE, false,
         "File is aparently UTF16LE (no header!)"},
        {"UTF-8", {0xEF, 0xBB, 0xBF, 0x61, 0x3D, 0xC3, 0xA9, 0x0A}, false, KWX_TEXT_UTF8, true,
         "File is aparently UTF8"},
        {"8-bit", {0x61, 0x3D, 0xE9, 0x0A}, false, KWX_TEXT_8BIT, false, "File is aparently ANSI"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        const std::string path = m_dir.file("detect.ini");
        kwxWriteFileBytes(path, row.bytes);
        kwxTextFile file;
        // Has to come before Open, because the encoding is settled while the file is read.
        file.setForceUtf8(row.bForceUtf8);
        ASSERT_TRUE(file.Open(path));
        EXPECT_EQ(file.getEncoding(), row.encoding);
        EXPECT_EQ(file.hasByteOrderMark(), row.bMark);
        ASSERT_EQ(file.GetLineCount(), 1u);
        // Values come back as UTF-8 whatever the file's encoding. A mark left in the line would
        // become part of the key, and the lookup for "a" would then give "missing".
        EXPECT_EQ(file.getValue("a", "missing"), "\xC3\xA9") << "the line holds no mark";
        EXPECT_EQ(file.GetLineType(0), wxTextFileType_Unix);
        EXPECT_NE(log().find(row.logged), std::string::npos);
        ASSERT_TRUE(file.Write());
        // Encoding, mark and line end are all remembered from reading, so a plain Write gives back
        // the same bytes.
        EXPECT_EQ(kwxReadFileBytes(path), row.bytes);
    }
    // The log grows over all rows; these four bytes are those of the 8-bit row.
    EXPECT_NE(log().find("First 4 bytes in file: 0x61 0x3d 0xe9 0x0a"), std::string::npos);
}

TEST_F(TextFileTest, LineEndsAndTheirOrderSurviveARewrite)
{
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
        std::vector<wxTextFileType> types;
    };
    // Each line carries its own end, and a last line without one has the type None. Two CRs in a
    // row are two ends with an empty line between them, while CR LF counts as one. An empty file
    // has no lines at all, not one empty line.
    const Row table[] = {
        {"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"},
         {wxTextFileType_Dos, wxTextFileType_Unix, wxTextFileType_Mac, wxTextFileType_None}},
        {"two CRs in a row", "a\r\rb\r", {"a", "", "b"}, {wxTextFileType_Mac, wxTextFileType_Mac, wxTextFileType_Mac}},
        {"no final line end", "k = v\r\nlast", {"k = v", "last"}, {wxTextFileType_Dos, wxTextFileType_None}},
        {"empty lines", "\n\r\n", {"", ""}, {wxTextFileType_Unix, wxTextFileType_Dos}},
        {"empty file", "", {}, {}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        const std::string path = write("lines.ini", row.text);
        kwxTextFile file(path);
        ASSERT_TRUE(file.Open());
        ASSERT_EQ(file.GetLineCount(), row.lines.size());
        for (size_t i = 0; i < row.lines.size(); ++i) {
            EXPECT_EQ(file.GetLine(i).utf8_string(), row.lines[i]) << i;
            EXPECT_EQ(file.GetLineType(i), row.types[i]) << i;
        }
        ASSERT_TRUE(file.Write());
        // A line of type None is written without an end, so the rewrite does not add one at the
        // end of the file.
        EXPECT_EQ(kwxReadFileText(path), row.text);
    }
}

TEST_F(TextFileTest, WriteWithALineTypeUsesItForEveryLine)
{
    const std::string path = write("unix.ini", "a\r\nb\rc");
    kwxTextFile file(path);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.Write(wxTextFileType_Unix));
    // Unlike the plain Write, this also ends the last line, which had no end before: "c" becomes
    // "c\n".
    EXPECT_EQ(kwxReadFileText(path), "a\nb\nc\n");
}

TEST_F(TextFileTest, KeyLinesSplitAtTheirFirstEqualsSign)
{
    struct Row {
        const char* line;
        bool bKeyLine;
        const char* key;
        const char* value;
    };
    // Key and value are trimmed and both must have something left, so "a=" and " =x" are not key
    // lines. Only the first equals sign splits: "a = b = c" gives "a" and "b = c". Blanks inside a
    // value stay.
    const Row table[] = {
        {"k=v", true, "k", "v"},          {"=x", false, "", ""},
        {"a=", false, "", ""},            {"a = b = c", true, "a", "b = c"},
        {"  key  =  v w  ", true, "key", "v w"}, {"[options]", false, "", ""},
        {" =x", false, "", ""},           {"no equals", false, "", ""},
    };
    kwxTextFile file;
    for (const Row& row : table)
        file.AddLine(wxString::FromUTF8(row.line));
    for (size_t i = 0; i < std::size(table); ++i) {
        const Row& row = table[i];
        SCOPED_TRACE(row.line);
        std::string key = "-", value = "-";
        EXPECT_EQ(file.splitKeyValue(static_cast<int>(i), &key, &value), row.bKeyLine);
        if (row.bKeyLine) {
            EXPECT_EQ(key, row.key);
            EXPECT_EQ(value, row.value);
        }
    }
    // An index outside the lines is answered with false, below zero as well as past the end.
    EXPECT_FALSE(file.splitKeyValue(-1, nullptr, nullptr));
    EXPECT_FALSE(file.splitKeyValue(99, nullptr, nullptr));
}

TEST_F(TextFileTest, ValuesInMemoryAreFoundReplacedRemovedAndAppended)
{
    const std::string path = write("mem.ini", "[one]\r\nk=v\r\n[two]\r\nk = second\r\n");
    kwxTextFile file(path);
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(file.getValue("k", "d"), "v") << "the first line of the key, sections ignored";
    EXPECT_EQ(file.getValue("K", "d"), "d") << "keys compare with their letter case";
    EXPECT_TRUE(file.replaceValue("k", "w"));
    // The line is written anew with blanks around the sign, even though it was read as "k=v", but
    // it keeps its own line end.
    EXPECT_EQ(file.GetLine(1).utf8_string(), "k = w");
    EXPECT_EQ(file.GetLineType(1), wxTextFileType_Dos);
    EXPECT_FALSE(file.replaceValue("missing", "x"));
    EXPECT_TRUE(file.removeValue("k"));
    // Only the first line of the key was removed, so the one in the second section now answers.
    EXPECT_EQ(file.getValue("k", "d"), "second");
    // A key holding an equals sign could not be read back: "a=b = c" would split into "a" and "b =
    // c". Such a key is refused and the lines stay as they were.
    EXPECT_FALSE(file.appendValue("a=b", "c"));
    EXPECT_NE(log().find("First string may not include a &#39;=&#39; character."), std::string::npos);
    EXPECT_TRUE(file.appendValue("n", "42"));
    EXPECT_EQ(file.getAllText(), "[one]\r\n[two]\r\nk = second\r\nn = 42\r\n");
    EXPECT_EQ(kwxReadFileText(path), "[one]\r\nk=v\r\n[two]\r\nk = second\r\n") << "memory only";
}

TEST_F(TextFileTest, IntegerValuesReadAsDecimal)
{
    kwxTextFile file;
    for (const char* line : {"a = 12", "b = -7", "c = x", "d = 99999999999", "e = 12abc", "f = +3"})
        file.AddLine(line);
    struct Row {
        const char* key;
        bool bRead;
        int value;
    };
    // Reading stops at the first character that is no digit, so "12abc" gives 12, but at least one
    // digit is needed. 99999999999 does not fit an int and counts as not read, not as a clipped
    // number.
    const Row table[] = {{"a", true, 12}, {"b", true, -7}, {"c", false, 55}, {"d", false, 55},
                         {"e", true, 12}, {"f", true, 3},  {"zz", false, 55}};
    for (const Row& row : table) {
        SCOPED_TRACE(row.key);
        // Set again for each row, to show that a failed read leaves the caller's default of 55
        // untouched.
        int value = 55;
        EXPECT_EQ(file.getIntValue(row.key, &value), row.bRead);
        EXPECT_EQ(value, row.value);
    }
}

TEST_F(TextFileTest, SectionValuesAndQuotes)
{
    const std::string path = write("sections.ini",
                                   "top = 0\r\n[Other]\r\nname = \"x\"\r\n[options]\r\nname = \"quoted text\"\r\n"
                                   "single = \"\r\nhalf = \"open\r\n");
    kwxTextFile file(path);
    ASSERT_TRUE(file.Open());
    struct Row {
        const char* section;
        const char* key;
        bool bStrip;
        bool bFound;
        const char* value;
    };
    // Section names compare without letter case. An empty section name searches the whole file
    // from the top, so "name" is found in [Other] first and gives "x". Stripping takes a quote
    // from either end by itself: the lone quote becomes empty and "open loses its only one.
    const Row table[] = {
        {"options", "name", true, true, "quoted text"}, {"OPTIONS", "name", false, true, "\"quoted text\""},
        {"options", "single", true, true, ""},          {"options", "half", true, true, "open"},
        {"options", "top", false, false, ""},           {"", "top", false, true, "0"},
        {"", "name", true, true, "x"},                  {"missing", "name", false, false, ""},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(std::string(row.section) + "/" + row.key);
        // The start value shows that a failed search empties the result, unlike getIntValue, which
        // leaves it alone.
        std::string value = "-";
        EXPECT_EQ(file.getSectionValue(row.section, row.key, &value, row.bStrip), row.bFound);
        EXPECT_EQ(value, row.value);
    }
    EXPECT_NE(log().find("Found our section options"), std::string::npos);
    EXPECT_NE(log().find("Found other section [Other]"), std::string::npos);
}

TEST_F(TextFileTest, SettingASectionValueTwiceKeepsOneLineDirectlyAfterTheHeader)
{
    const std::string path = m_dir.file("options.ini");
    kwxTextFile file;
    // The failed Open still leaves the object with this path, which the next call writes to.
    EXPECT_FALSE(file.Open(path)) << "no file yet";
    EXPECT_TRUE(file.setSectionValue("options", "unit_height", "3", false));
    // No Write is called here: setSectionValue changes the lines and saves the file in one go.
    EXPECT_EQ(kwxReadFileText(path), "[options]\r\nunit_height = 3\r\n") << "a new file is UTF-8 without a mark";
    EXPECT_TRUE(file.setSectionValue("options", "unit_height", "4", false));
    // The second call replaces the line written by the first. Adding another would leave the old
    // value in the file as a duplicate.
    EXPECT_EQ(kwxReadFileText(path), "[options]\r\nunit_height = 4\r\n");
    EXPECT_NE(log().find("Inserting Section [options]"), std::string::npos);
    EXPECT_NE(log().find("Found section options"), std::string::npos);
}

TEST_F(TextFileTest, SetSectionValueRewritesTheFile)
{
    struct Row {
        const char* name;
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        bool bRemove;
        const char* after;
    };
    // The rule behind the rows: the key's old line is taken out of the section, wherever it
    // stands, and the new one goes directly after the section's first header. In the
    // repeated-header row "k = 2" therefore vanishes from the second [a] and "k = 3" appears under
    // the first. A missing section is added at the end of the file, but only when setting, not
    // when removing. New lines end in CR LF even in a file with other ends.
    const Row table[] = {
        {"key only in a later section", "[A]\r\nx = 1\r\n[B]\r\nk = old\r\n", "A", "k", "new", false,
         "[A]\r\nk = new\r\nx = 1\r\n[B]\r\nk = old\r\n"},
        {"header in capitals", "[OPTIONS]\r\nlog = false\r\n", "options", "log", "true", false,
         "[OPTIONS]\r\nlog = true\r\n"},
        {"header after a blank is not ours", " [options]\r\nlog = false\r\n", "options", "log", "true", false,
         " [options]\r\nlog = false\r\n[options]\r\nlog = true\r\n"},
        {"repeated header continues the section", "[a]\r\n[b]\r\nk = 1\r\n[a]\r\nk = 2\r\n", "a", "k", "3", false,
         "[a]\r\nk = 3\r\n[b]\r\nk = 1\r\n[a]\r\n"},
        {"key before any header is outside", "k = 0\r\n[a]\r\n", "a", "k", "1", false, "k = 0\r\n[a]\r\nk = 1\r\n"},
        {"remove", "[a]\r\nk = 1\r\nj = 2\r\n", "a", "k", "", true, "[a]\r\nj = 2\r\n"},
        {"remove from a missing section", "[b]\r\nk = 1\r\n", "a", "k", "", true, "[b]\r\nk = 1\r\n"},
        {"empty section is the whole file", "a = 1\r\nk = 1\r\n", "", "k", "2", false, "k = 2\r\na = 1\r\n"},
        {"empty section, remove", "[s]\r\nk = 1\r\n", "", "k", "", true, "[s]\r\n"},
        {"own line ends kept", "[a]\nk = 1\nz\n", "a", "k", "2", false, "[a]\nk = 2\r\nz\n"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        const std::string path = write("set.ini", row.before);
        kwxTextFile file(path);
        ASSERT_TRUE(file.Open());
        // True is expected for the rows with nothing to remove as well: having no such key is the
        // wanted state, not a failure.
        EXPECT_TRUE(file.setSectionValue(row.section, row.key, row.value, row.bRemove));
        EXPECT_EQ(kwxReadFileText(path), row.after);
    }
}

TEST_F(TextFileTest, AFileCanBeCreatedInUtf16LittleEndianWithAMark)
{
    const std::string path = m_dir.file("options.ini");
    kwxTextFile file;
    ASSERT_FALSE(file.Open(path));
    // There is no file to detect an encoding from, so the object is told which one to use before
    // the first write creates it.
    file.setEncoding(KWX_TEXT_UTF16LE, true);
    ASSERT_TRUE(file.setSectionValue("options", "log", "true", false));
    // The mark FF FE comes first, then each character with its low byte in front; the second byte
    // is 0 since the text is plain ASCII.
    EXPECT_EQ(kwxReadFileBytes(path), (Bytes{0xFF, 0xFE, '[', 0, 'o', 0, 'p', 0, 't', 0, 'i', 0, 'o', 0, 'n', 0,
                                             's', 0, ']', 0, '\r', 0, '\n', 0, 'l', 0, 'o', 0, 'g', 0, ' ', 0,
                                             '=', 0, ' ', 0, 't', 0, 'r', 0, 'u', 0, 'e', 0, '\r', 0, '\n', 0}));
    // A second object has to find the encoding from the bytes alone, which proves that the file
    // can be read without being told.
    kwxTextFile again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_EQ(again.getEncoding(), KWX_TEXT_UTF16LE);
    std::string value;
    EXPECT_TRUE(again.getSectionValue("options", "log", &value, false));
    EXPECT_EQ(value, "true");
}

TEST_F(TextFileTest, CharactersOutsideTheEightBitRangeAreMarkedInAnEightBitFile)
{
    const std::string path = write("latin.ini", "name = caf\xE9\n");
    kwxTextFile file(path);
    ASSERT_TRUE(file.Open());
    ASSERT_TRUE(file.setSectionValue("", "sign", "\xE2\x82\xAC", false)); // euro sign
    // The euro sign has no place in this 8-bit encoding and becomes a question mark, while the é
    // read from the file goes back as the same byte E9. The write still succeeds; the loss shows
    // only in the log.
    EXPECT_EQ(kwxReadFileText(path), "sign = ?\r\nname = caf\xE9\n");
    EXPECT_NE(log().find("1 characters of"), std::string::npos);
}

TEST_F(TextFileTest, BrokenAndSplitSequencesNeitherFailNorStop)
{
    // A UTF-8 file with a bad byte, a character across the 1024-byte mark and an odd UTF-16 tail.
    std::string text = "\xEF\xBB\xBF" + std::string(1020, 'a') + "\xC3\xA9" + "\xFF" + "\nk = v\n";
    // The mark takes 3 bytes and the letters 1020, so C3 is the last byte before the 1024 mark and
    // A9 the first after it. A reader working in blocks of that size must carry the half character
    // over.
    const std::string path = write("broken.ini", text);
    kwxTextFile file(path);
    ASSERT_TRUE(file.Open());
    ASSERT_EQ(file.GetLineCount(), 2u);
    // The split é is whole, and the bad byte FF becomes the replacement character EF BF BD.
    // Reading goes on behind it, so the second line is still found.
    EXPECT_EQ(file.GetLine(0).utf8_string(), std::string(1020, 'a') + "\xC3\xA9\xEF\xBF\xBD");
    EXPECT_EQ(file.getValue("k", ""), "v");

    // The unit D800 is half of a surrogate pair with no partner, and the final byte is half a
    // unit. Each gives one replacement character.
    kwxWriteFileBytes(path, Bytes{0xFF, 0xFE, 'k', 0, '=', 0, 'v', 0, 0x00, 0xD8, '\n'});
    ASSERT_TRUE(file.Open());
    // The same object is opened again. Had its earlier lines stayed, the old "k = v" would be
    // found first.
    EXPECT_EQ(file.getValue("k", ""), "v\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(TextFileTest, MissingFileGivesDefaults)
{
    kwxTextFile file;
    EXPECT_FALSE(file.Open(m_dir.file("missing.ini")));
    // After a failed Open the object is empty but usable, so callers can ask for values and get
    // their defaults.
    EXPECT_EQ(file.GetLineCount(), 0u);
    EXPECT_EQ(file.getValue("qualitymode", "false"), "false");
    kwxTextFile unnamed;
    EXPECT_FALSE(unnamed.Write()) << "an object without a name cannot be written";
}

TEST_F(TextFileTest, AFailedWriteLeavesTheOldFileAndIsReported)
{
    ::chmod(m_dir.path().c_str(), 0755);
    const std::string folder = m_dir.file("readonly");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/options.ini";
    kwxWriteFileText(path, "[options]\r\nlog = false\r\n");
    ::chmod(path.c_str(), 0666);
    ::chmod(folder.c_str(), 0555);
    // The file itself may be written by anyone but its folder may not, so a save that needs a new
    // file in the folder has to fail. A privileged user would ignore these permission bits, hence
    // the other user.
    const auto result = kwxRunUnprivileged([&] {
        kwxTextFile file(path);
        return file.Open() && !file.setSectionValue("options", "log", "true", false);
    });
    ::chmod(folder.c_str(), 0755);
    // The folder's permissions are restored before this point, so that skipping does not leave a
    // folder behind that cannot be emptied.
    if (result == kwxUnprivilegedResult::NotRun)
        GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(result, kwxUnprivilegedResult::Passed);
    EXPECT_EQ(kwxReadFileText(path), "[options]\r\nlog = false\r\n");
}

// A file that exists but cannot be read (here larger than any text file is read) is never replaced by the
// few lines the object holds; once the file can be read again, writing works as before.
TEST_F(TextFileTest, AnExistingFileThatCouldNotBeReadIsNotOverwritten)
{
    const std::string path = write("options.ini", "[options]\r\nlog = false\r\n");
    // Adds 65 MiB to the 24 bytes of text. resize_file fills the new part with zeros and keeps the
    // start, which is checked below.
    const auto big = std::filesystem::file_size(path) + (65u << 20);
    std::filesystem::resize_file(path, big);
    kwxTextFile file;
    EXPECT_FALSE(file.Open(path));
    EXPECT_FALSE(file.Create(path)) << "it exists";
    // The object remembers that its lines are not those of the file. Saving them would replace the
    // whole content with one section and one value.
    EXPECT_FALSE(file.setSectionValue("options", "log", "true", false));
    EXPECT_FALSE(file.Write());
    // The unchanged size shows that the file was not even truncated by the refused writes.
    EXPECT_EQ(std::filesystem::file_size(path), big);
    std::string start(24, '\0');
    std::ifstream(path, std::ios::binary).read(start.data(), 24);
    EXPECT_EQ(start, "[options]\r\nlog = false\r\n");
    EXPECT_NE(log().find("could not be read and is not overwritten"), std::string::npos);

    // Cuts the file back to its 24 bytes of text: 11 for the header line and 13 for the value
    // line, line ends included.
    std::filesystem::resize_file(path, 24);
    kwxTextFile again;
    ASSERT_TRUE(again.Open(path));
    EXPECT_TRUE(again.setSectionValue("options", "log", "true", false));
    EXPECT_EQ(kwxReadFileText(path), "[options]\r\nlog = true\r\n");
}

TEST_F(TextFileTest, AFailedWriteLogsTheToolkitText)
{
    // The folders on this path do not exist and writing does not create them, so the toolkit's own
    // error message is what has to reach the log.
    kwxTextFile file(m_dir.file("no/such/folder/options.ini"));
    file.AddLine("a = 1");
    EXPECT_FALSE(file.Write());
    EXPECT_NE(log().find("can&#39;t write buffer &#39;" + m_dir.file("no/such/folder/options.ini")), std::string::npos);
}

} // namespace
