/*
 * Exercises bank editing through the files it leaves on disk. The fixture gives a test its own
 * temporary folder, an editor working in it and a hook that collects message texts. A typical test
 * writes a bank with makeBank, calls the editor, then reads the file back as records or raw bytes
 * and compares. Write failures are produced by installing a replacer that returns false. Later
 * tests build bank bytes by hand, so the layout is checked without relying on the program's own
 * writer.
 */
#include "kwxBankEditing.h"

#include "kwxMessage/kwxMessage.h"
#include "kwxTestSupport.h"
#include "kwxmmFileHandling/kwxUtf32Field.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

// Reads four bytes with the lowest first. They are widened to unsigned before shifting, so a top
// byte of 0x80 or more does not shift into a sign bit. The caller must make sure offset + 3 lies
// inside the vector.
std::int32_t int32At(const std::vector<unsigned char>& bytes, std::size_t offset)
{
    return static_cast<std::int32_t>(std::uint32_t(bytes[offset]) | std::uint32_t(bytes[offset + 1]) << 8 |
                                     std::uint32_t(bytes[offset + 2]) << 16 | std::uint32_t(bytes[offset + 3]) << 24);
}

class BankEditing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // makeBank writes bank files directly, so the folder has to exist before a test body runs.
        std::filesystem::create_directories(m_dir.path() / "banks");
        // The hook answers OK and keeps the text, which lets a test check both how many messages
        // were raised and what they said. It captures this, so it must not outlive the fixture.
        kwxMessageSetAnswerHook([this](long, const char*, const char* text) {
            m_messages.push_back(text);
            return wxID_OK;
        });
    }
    void TearDown() override
    {
        // The hook and the replacer are set through free functions and are not owned by the
        // fixture. Clearing them here stops a later test from calling into a destroyed fixture or
        // inheriting a failing writer.
        kwxMessageSetAnswerHook({});
        setBankFileReplacer(nullptr);
    }

    // A bank file with the given programs; program n holds n + 1 bytes of the value n.
    void makeBank(int id, const std::string& name, const std::vector<int>& programs)
    {
        BankFileHeader header{};
        header.iVersion = kBankFileVersion;
        header.iBankID = id;
        stringToUtf32BE(name, header.name, kBankNameWrittenBytes);
        kwxBankRecords records;
        // Records are written in the order given, not sorted, so a test can start from an unsorted
        // file such as {5, 2}.
        for (int n : programs) {
            BankRecord r{};
            r.head.iPresetID = n;
            stringToUtf32BE("Program " + std::to_string(n), r.head.name, 512);
            r.data.assign(static_cast<std::size_t>(n + 1), static_cast<std::uint8_t>(n));
            r.head.iDataSize = n + 1;
            records.push_back(r);
        }
        kwxWriteFileBytes(editor.bankFilePath(id), bankFileBytes(header, &records));
    }
    std::vector<int> programsIn(int id)
    {
        // The null header pointer tells the reader that only the records are wanted. The numbers
        // come back in file order, which is what lets callers check sorting.
        kwxBankRecords records;
        EXPECT_TRUE(readBankFile(editor.bankFilePath(id), nullptr, &records));
        std::vector<int> numbers;
        for (const BankRecord& r : records)
            numbers.push_back(r.head.iPresetID);
        return numbers;
    }
    std::string bankName(int id)
    {
        BankFileHeader header{};
        EXPECT_TRUE(readBankFile(editor.bankFilePath(id), &header, nullptr));
        return stringFromUtf32BE(header.name, kBankNameFieldBytes);
    }

    // Must stay declared before editor, whose initializer uses this folder's path; members are
    // constructed in declaration order.
    kwxTempDir m_dir;
    kwxBankEditor editor{m_dir.path().string(), 0};
    std::vector<std::string> m_messages;
};

// Program number -1 asks the editor to choose. With 0, 1, 2 and 5 taken it returns 3, and the
// record lands at index 3, between 2 and 5. The empty bank name leaves "Mine" in place.
TEST_F(BankEditing, SavingWithoutNumberTakesTheLowestFreeSlotAndKeepsTheFileSorted)
{
    makeBank(1, "Mine", {0, 1, 2, 5});
    const std::uint8_t chunk[80] = {7};
    EXPECT_EQ(editor.savePresetToBank("", 1, "New one", -1, chunk, sizeof chunk), 3);
    EXPECT_EQ(programsIn(1), (std::vector<int>{0, 1, 2, 3, 5}));
    EXPECT_EQ(bankName(1), "Mine");
    kwxBankRecords records;
    readBankFile(editor.bankFilePath(1), nullptr, &records);
    EXPECT_EQ(stringFromUtf32BE(records[3].head.name, 512), "New one");
    EXPECT_EQ(records[3].data.size(), 80u);
}

// A save with data replaces the program of that number, while null data with size 0 removes it.
// The file starts as 5, 2 and is sorted by the first save. A non-empty bank name renames the bank
// in the same call.
TEST_F(BankEditing, ReplacingAndRemovingPrograms)
{
    makeBank(0, "Mine", {5, 2});
    const std::uint8_t chunk[100] = {};
    EXPECT_EQ(editor.savePresetToBank("Renamed", 0, "Replaced", 5, chunk, sizeof chunk), 5);
    EXPECT_EQ(programsIn(0), (std::vector<int>{2, 5}));
    EXPECT_EQ(bankName(0), "Renamed");
    EXPECT_EQ(editor.savePresetToBank("", 0, "", 2, nullptr, 0), 2);
    EXPECT_EQ(programsIn(0), (std::vector<int>{5}));
    EXPECT_EQ(editor.savePresetToBank("", 0, "", 9, nullptr, 0), 9); // not held: rewritten unchanged
    EXPECT_EQ(programsIn(0), (std::vector<int>{5}));
}

// Numbers 0 to 127 are all taken, so there is no free slot for -1 to resolve to. The byte
// comparison shows that the refusal happens without changing the file.
TEST_F(BankEditing, AFullBankRefusesAndStaysByteIdentical)
{
    std::vector<int> all;
    for (int n = 0; n < 128; ++n)
        all.push_back(n);
    makeBank(3, "Full", all);
    const std::vector<unsigned char> before = kwxReadFileBytes(editor.bankFilePath(3));
    const std::uint8_t chunk[76] = {};
    EXPECT_EQ(editor.savePresetToBank("", 3, "x", -1, chunk, sizeof chunk), -1);
    EXPECT_EQ(kwxReadFileBytes(editor.bankFilePath(3)), before);
}

// Bank id -1 is refused by both saving and deleting, and each call raises one message.
TEST_F(BankEditing, NoBankSelectedGetsTheFactoryBankMessage)
{
    const std::uint8_t chunk[76] = {};
    EXPECT_EQ(editor.savePresetToBank("", -1, "x", -1, chunk, sizeof chunk), -1);
    EXPECT_EQ(editor.deleteBank(-1), -1);
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_NE(m_messages[0].find("is a factory bank"), std::string::npos);
}

TEST_F(BankEditing, AFailedRewriteKeepsTheOldBankAndReportsIt)
{
    makeBank(2, "Mine", {0, 1});
    const std::vector<unsigned char> before = kwxReadFileBytes(editor.bankFilePath(2));
    // Stands in for a write that fails. Saving, removing and creating a bank all report -1 under
    // it, and since id 0 is free, a bank 0 file would be the trace of a half-done newBank.
    setBankFileReplacer([](const std::string&, const void*, std::size_t) { return false; });
    const std::uint8_t chunk[76] = {};
    EXPECT_EQ(editor.savePresetToBank("", 2, "x", -1, chunk, sizeof chunk), -1);
    EXPECT_EQ(editor.savePresetToBank("", 2, "", 0, nullptr, 0), -1);
    EXPECT_EQ(kwxReadFileBytes(editor.bankFilePath(2)), before);
    EXPECT_EQ(editor.newBank(), -1);
    EXPECT_FALSE(std::filesystem::exists(editor.bankFilePath(0)));
}

// A rename rewrites the header only: the programs after it stay byte for byte, and a refused rename keeps the
// file as it was.
TEST_F(BankEditing, RenamingABankKeepsItsProgramsByteForByte)
{
    makeBank(2, "Mine", {0, 3, 7});
    const std::vector<unsigned char> before = kwxReadFileBytes(editor.bankFilePath(2));
    ASSERT_TRUE(editor.renameBank(2, "Gig set"));
    const std::vector<unsigned char> after = kwxReadFileBytes(editor.bankFilePath(2));
    EXPECT_EQ(bankName(2), "Gig set");
    // Has to be an ASSERT: the std::equal below takes its length from before and would read past
    // the end of after if that were shorter.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin() + kBankHeaderBytes, before.end(), after.begin() + kBankHeaderBytes));

    // An empty name counts as success and changes nothing.
    EXPECT_TRUE(editor.renameBank(2, ""));
    EXPECT_EQ(bankName(2), "Gig set");
    setBankFileReplacer([](const std::string&, const void*, std::size_t) { return false; });
    EXPECT_FALSE(editor.renameBank(2, "Other"));
    EXPECT_FALSE(editor.renameBank(4, "Missing"));
    // Compared with the bytes after the first rename, since that one succeeded. The single message
    // expected below belongs to bank -1; the failed write and the missing bank 4 raise none.
    EXPECT_EQ(kwxReadFileBytes(editor.bankFilePath(2)), after);
    EXPECT_FALSE(editor.renameBank(-1, "Factory"));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("is a factory bank"), std::string::npos);
}

// From banks 2, 5 and 9, deleting 5 returns 2, and deleting 2 then returns 9, the lowest id still
// present.
TEST_F(BankEditing, DeletingBanksReturnsTheLowestLeft)
{
    makeBank(2, "a", {});
    makeBank(5, "b", {});
    makeBank(9, "c", {});
    EXPECT_EQ(editor.deleteBank(5), 2);
    EXPECT_FALSE(std::filesystem::exists(editor.bankFilePath(5)));
    EXPECT_EQ(editor.deleteBank(2), 9);
}

// Asking for bank 7, which does not exist, returns 4 and leaves bank 4 alone. Asking for 4 itself
// keeps the file but reduces it to a bare header named "Empty bank".
TEST_F(BankEditing, TheLastBankIsEmptiedOnlyWhenItIsTheOneAskedFor)
{
    makeBank(4, "Only", {1, 2});
    EXPECT_EQ(editor.deleteBank(7), 4);
    EXPECT_EQ(programsIn(4), (std::vector<int>{1, 2}));
    EXPECT_EQ(bankName(4), "Only");
    EXPECT_EQ(editor.deleteBank(4), 4);
    // 1032 bytes is a header with no records: two 4-byte integers and a 1024-byte name field.
    EXPECT_EQ(std::filesystem::file_size(editor.bankFilePath(4)), 1032u);
    EXPECT_EQ(bankName(4), "Empty bank");
}

// With 0 to 3 present the new bank gets id 4. Once ids 0 to 255 are all in use, the result is -1.
TEST_F(BankEditing, NewBankTakesTheLowestFreeIdUntilAll256Exist)
{
    for (int id = 0; id < 4; ++id)
        makeBank(id, "x", {});
    EXPECT_EQ(editor.newBank(), 4);
    EXPECT_EQ(std::filesystem::file_size(editor.bankFilePath(4)), 1032u);
    EXPECT_EQ(bankName(4), "Empty bank");
    for (int id = 5; id <= 255; ++id)
        makeBank(id, "x", {});
    EXPECT_EQ(editor.newBank(), -1);
}

TEST_F(BankEditing, ImportKeepsNameAndSourceOrderUnderTheNewId)
{
    makeBank(0, "x", {});
    const std::string source = m_dir.file("source.bank");
    makeBank(200, "Imported", {7, 3});
    // Moving the file out of the bank folder frees id 200 again and leaves a source whose header
    // still says 200.
    std::filesystem::rename(editor.bankFilePath(200), source);
    EXPECT_EQ(editor.importBank(source), 1);
    // Import keeps the order 7, 3, unlike a save, which sorts.
    EXPECT_EQ(programsIn(1), (std::vector<int>{7, 3}));
    EXPECT_EQ(bankName(1), "Imported");
    // The id sits at byte 4 of the header and is rewritten from 200 to the new id 1.
    EXPECT_EQ(int32At(kwxReadFileBytes(editor.bankFilePath(1)), 4), 1);

    std::vector<unsigned char> old = kwxReadFileBytes(source);
    // Changes the low byte of the version from 2 to 1, which import refuses without creating bank
    // 2.
    old[0] = 1;
    kwxWriteFileBytes(source, old);
    EXPECT_EQ(editor.importBank(source), -1);
    EXPECT_FALSE(std::filesystem::exists(editor.bankFilePath(2)));
}

TEST_F(BankEditing, ExportedProgramFilesAreNamedSafelyInsideTheFolder)
{
    makeBank(0, "x", {3, 4, 6});
    // Program 4 is named with separators, program 6 has no data.
    kwxBankRecords records;
    BankFileHeader header{};
    readBankFile(editor.bankFilePath(0), &header, &records);
    stringToUtf32BE("Clean", records[0].head.name, 512);
    stringToUtf32BE("../a/b\\c:d", records[1].head.name, 512);
    records[2].data.clear();
    kwxWriteFileBytes(editor.bankFilePath(0), bankFileBytes(header, &records));

    const std::filesystem::path out = m_dir.path() / "out";
    std::filesystem::create_directories(out);
    // File names are the prefix, the number padded to two digits, an underscore, the cleaned name
    // and the extension. The call succeeds even though program 6 is skipped.
    EXPECT_TRUE(editor.exportPresetsInBank(0, (out / "mine_").string(), "Kortusprogram"));
    const std::vector<unsigned char> clean = kwxReadFileBytes((out / "mine_03_Clean.Kortusprogram").string());
    // A 520-byte head followed by the four data bytes of program 3.
    ASSERT_EQ(clean.size(), 520u + 4);
    // The first integer of an exported program file is 1 here, not the program number 3 that the
    // bank record holds in that place.
    EXPECT_EQ(int32At(clean, 0), 1);
    EXPECT_EQ(int32At(clean, 516), 4);
    // Each separator becomes one underscore, and the leading dots stay because they are only part
    // of a longer name.
    EXPECT_TRUE(std::filesystem::exists(out / "mine_04_.._a_b_c_d.Kortusprogram"));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2); // program 6 has no data and is not written
    // Exporting a single program reports failure both for one without data and for one the bank
    // does not hold.
    EXPECT_FALSE(editor.exportPreset(0, 6, (out / "six").string()));
    EXPECT_FALSE(editor.exportPreset(0, 50, (out / "fifty").string()));
    EXPECT_FALSE(std::filesystem::exists(out / "fifty"));
}

// An export over a file of that name that fails on the way keeps the old file whole.
TEST_F(BankEditing, AFailedProgramExportKeepsTheFileItWouldReplace)
{
    makeBank(0, "x", {3});
    const std::string path = m_dir.file("kept.Kortusprogram");
    const std::vector<unsigned char> old{1, 2, 3, 4, 5};
    kwxWriteFileBytes(path, old);
    setBankFileReplacer([](const std::string&, const void*, std::size_t) { return false; });
    EXPECT_FALSE(editor.exportPreset(0, 3, path));
    EXPECT_EQ(kwxReadFileBytes(path), old);
    // Null brings the normal writer back, so the same export now replaces the five old bytes.
    setBankFileReplacer(nullptr);
    EXPECT_TRUE(editor.exportPreset(0, 3, path));
    EXPECT_EQ(kwxReadFileBytes(path).size(), 520u + 4);
}

// A data size that is negative or runs past the end of the file ends the list at that record. The
// records before it are kept and the read still succeeds.
TEST_F(BankEditing, HostileBankFilesAreReadWithinTheirBytes)
{
    struct Case {
        const char* name;
        std::int32_t dataSize;
        std::size_t recordsExpected;
    };
    const Case cases[] = {{"negative data size", -4, 1}, {"data size past the end", 0x7FFFFFF0, 1},
                          {"exact", 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeBank(1, "x", {0, 2});
        std::vector<unsigned char> bytes = kwxReadFileBytes(editor.bankFilePath(1));
        // Offset of the second record's data size: the header, then program 0 with its 520-byte
        // head and one data byte, then 516 bytes into the next head, 2069 in all. Program 2 holds
        // three bytes, so 3 is the matching size.
        const std::size_t second = 1032 + 520 + 1 + 516;
        for (int i = 0; i < 4; ++i)
            bytes[second + i] = static_cast<unsigned char>(static_cast<std::uint32_t>(c.dataSize) >> (8 * i));
        kwxWriteFileBytes(editor.bankFilePath(1), bytes);
        kwxBankRecords records;
        EXPECT_TRUE(readBankFile(editor.bankFilePath(1), nullptr, &records));
        EXPECT_EQ(records.size(), c.recordsExpected);
    }
    // One byte short of a full header. Both output pointers may be null when only the verdict
    // matters.
    kwxWriteFileBytes(editor.bankFilePath(1), std::vector<unsigned char>(1031, 0));
    EXPECT_FALSE(readBankFile(editor.bankFilePath(1), nullptr, nullptr));
}

// Bank bytes written out here field by field: int32 little-endian, names UTF-32 big-endian.
void putInt32(std::vector<unsigned char>& bytes, std::size_t offset, std::int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> (8 * i));
}

// Writes only the last byte of each four-byte character, so the field must already be zero. "Rock"
// at offset 8 puts its R at byte 11.
void putName(std::vector<unsigned char>& bytes, std::size_t offset, const std::string& ascii)
{
    for (std::size_t i = 0; i < ascii.size(); ++i)
        bytes[offset + 4 * i + 3] = static_cast<unsigned char>(ascii[i]);
}

void appendRecord(std::vector<unsigned char>& bytes, std::int32_t number, const std::string& name,
                  const std::vector<unsigned char>& data)
{
    // Taken before the resize, so it marks where the new record starts. The resize fills with
    // zeros, which putName relies on.
    const std::size_t at = bytes.size();
    bytes.resize(at + 520 + data.size(), 0);
    putInt32(bytes, at, number);
    putName(bytes, at + 4, name);
    putInt32(bytes, at + 516, static_cast<std::int32_t>(data.size()));
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 520));
}

TEST_F(BankEditing, AHandWrittenBankIsReadAndRewrittenAtTheFormatsOffsets)
{
    std::vector<unsigned char> bytes(1032, 0);
    putInt32(bytes, 0, 2);
    putInt32(bytes, 4, 9); // the id in the header never decides which bank a file is
    putName(bytes, 8, "Rock");
    bytes[8 + 700] = 0x5A; // second half of the name field: kept by writers
    appendRecord(bytes, 4, "Four", {1, 2, 3});
    appendRecord(bytes, 1, "One", {9});
    kwxWriteFileBytes(editor.bankFilePath(6), bytes);

    BankFileHeader header{};
    kwxBankRecords records;
    ASSERT_TRUE(readBankFile(editor.bankFilePath(6), &header, &records));
    EXPECT_EQ(header.iBankID, 9);
    ASSERT_EQ(records.size(), 2u); // source order
    EXPECT_EQ(records[0].head.iPresetID, 4);
    EXPECT_EQ(stringFromUtf32BE(records[0].head.name, 512), "Four");
    EXPECT_EQ(records[0].data, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(records[1].head.iPresetID, 1);

    const std::vector<unsigned char> data(80, 0x33);
    EXPECT_EQ(editor.savePresetToBank("", 6, "Lead", 2, data.data(), static_cast<int>(data.size())), 2);
    const std::vector<unsigned char> after = kwxReadFileBytes(editor.bankFilePath(6));
    // The expected header is the original one unchanged, including id 9 and the byte at 708,
    // because the save passes an empty bank name. The records are expected as 1, 2, 4 although the
    // file held 4, 1.
    std::vector<unsigned char> expected(bytes.begin(), bytes.begin() + 1032);
    appendRecord(expected, 1, "One", {9});
    appendRecord(expected, 2, "Lead", data);
    appendRecord(expected, 4, "Four", {1, 2, 3});
    EXPECT_EQ(after, expected);
}

// Of 130 records, numbers 0 to 127 are returned and the last two are ignored without failing the
// read. The same bytes with version 1 or 3 are refused, as only version 2 is accepted.
TEST_F(BankEditing, OnlyTheFirst128RecordsAreRead)
{
    std::vector<unsigned char> bytes(1032, 0);
    putInt32(bytes, 0, 2);
    for (int n = 0; n < 130; ++n)
        appendRecord(bytes, n, "p", {static_cast<unsigned char>(n)});
    kwxWriteFileBytes(editor.bankFilePath(1), bytes);
    kwxBankRecords records;
    ASSERT_TRUE(readBankFile(editor.bankFilePath(1), nullptr, &records));
    ASSERT_EQ(records.size(), 128u);
    EXPECT_EQ(records.back().head.iPresetID, 127);
    for (std::int32_t version : {1, 3}) {
        putInt32(bytes, 0, version);
        kwxWriteFileBytes(editor.bankFilePath(1), bytes);
        EXPECT_FALSE(readBankFile(editor.bankFilePath(1), nullptr, &records)) << version;
    }
}

// Nine characters are replaced one for one, so the length stays the same. A name of just two dots
// is changed as well, since alone it would mean the parent folder.
TEST(BankFileNames, UnsafeCharactersBecomeUnderscores)
{
    EXPECT_EQ(programFileNameSafe("a/b\\c:d*e?f\"g<h>i|j"), "a_b_c_d_e_f_g_h_i_j");
    EXPECT_EQ(programFileNameSafe(".."), "__");
    EXPECT_EQ(programFileNameSafe("Clean"), "Clean");
}

} // namespace
