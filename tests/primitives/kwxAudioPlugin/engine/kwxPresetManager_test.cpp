// The shared preset manager over bank files made by hand: which files are banks, program lists and names,
// next and previous programs, program data and bank images, damaged and hostile files, the shared instance.
#include "kwxAudioPlugin/engine/kwxPresetManager.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxmmFileHandling/kwxInstallation.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the lowest byte first, so 0x01020304 goes out as 04 03 02 01.
void putInt(Bytes& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A UTF-32BE field of the given size holding an ASCII text (no terminator when the text fills it).
void putName(Bytes& out, const std::string& name, size_t bytes)
{
    // The field starts wherever the bytes so far end, so several fields can be appended one after
    // another.
    const size_t start = out.size();
    // The zero fill comes first, so the loop has to set just the last byte of each four-byte
    // character. What it leaves untouched serves as padding and, for a shorter text, as the
    // terminator.
    out.resize(start + bytes, 0);
    // The second condition cuts a name that is too long: a field of 512 bytes takes i up to 127,
    // which is 128 characters, and one of 1024 bytes takes 256.
    for (size_t i = 0; i < name.size() && 4 * i + 3 < bytes; ++i)
        out[start + 4 * i + 3] = static_cast<std::uint8_t>(name[i]);
}

// Makes the 1032 bytes that precede the records: two integers of 4 bytes and a name field of 1024.
// Version 2 is the default because banks of version 1 and 3 are expected to be refused.
Bytes bankHeader(const std::string& name, std::uint32_t version = 2, std::uint32_t id = 0)
{
    Bytes out;
    putInt(out, version);
    putInt(out, id);
    putName(out, name, 1024);
    return out;
}

// Makes a record head of 4 + 512 + 4 = 520 bytes followed by the data. A declared size of 0 or
// more goes into the size field in place of the real one, while the data stays as given, which is
// how the damaged files are made. The parameter has 64 bits so that a value such as 0xFFFFFFF0
// arrives as a positive number and not as the -1 that stands for the real size.
Bytes bankRecord(std::uint32_t number, const std::string& name, const Bytes& data, std::int64_t declared = -1)
{
    Bytes out;
    putInt(out, number);
    putName(out, name, 512);
    putInt(out, static_cast<std::uint32_t>(declared >= 0 ? declared : static_cast<std::int64_t>(data.size())));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Gives each test its own data directory with an empty banks folder and its own session log. The
// manager is one counted instance for the whole process, so a test writes its files before asking
// for it, or calls buildCache() afterwards, and the teardown must bring the count back to zero.
class PresetManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_log = m_dir.file("Session.htm");
        kwxLogStartSession("Lintwick", m_log);
        kwxDataDir = m_dir.path().string();
        std::filesystem::create_directory(m_dir.path() / "banks");
    }
    void TearDown() override
    {
        // A test may hold several users, or stop early at a failed ASSERT. Releasing until none is
        // left keeps its instance and cached banks from reaching the next test.
        while (presetManagerUsers() > 0)
            releasePresetManager(nullptr);
        // The data directory is a global, so it would otherwise still name this test's folder
        // after the test has ended.
        kwxDataDir.clear();
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
    }
    void bank(const std::string& fileName, const Bytes& bytes)
    {
        kwxWriteFileBytes((m_dir.path() / "banks" / fileName).string(), bytes);
    }
    // Every call adds a user, which the teardown gives back if the test does not. The 0 is the id
    // of the bank that may be written besides the ordinary ones.
    kwxPresetManager* manager() { return createPresetManager(0); }
    std::string log() const { return kwxReadFileText(m_log); }
    kwxTempDir m_dir;
    std::string m_log;
};

TEST_F(PresetManagerTest, OnlyValidFilesNamedByTheirIdAreBanks)
{
    bank("0.bank", bankHeader("Empty bank"));
    // One byte off the full header leaves 1031 bytes, the longest file that is still too short to
    // be a bank.
    Bytes shortHeader = bankHeader("short");
    shortHeader.pop_back();
    bank("1.bank", shortHeader);
    bank("2.bank", bankHeader("old", 1));
    bank("3.bank", bankHeader("new", 3));
    // The header claims id 9 while the file is named 5, so the two sources of the id can be told
    // apart below.
    bank("5.bank", join({bankHeader("Crunch", 2, 9), bankRecord(0, "Lead", Bytes(80, 1))}));
    // Read as a number this name would give 7, yet bank 7 is expected to be missing: the name has
    // to be the plain decimal form of the id.
    bank("007.bank", bankHeader("leading zeros"));
    bank("256.bank", bankHeader("beyond"));
    bank("12.txt", bankHeader("text"));
    kwxPresetManager* pManager = manager();
    const std::vector<BankCacheEntry> banks = pManager->getCachedBankNames();
    ASSERT_EQ(banks.size(), 2u);
    EXPECT_EQ(banks[0].iBankID, 0);
    EXPECT_EQ(banks[0].name, "Empty bank");
    EXPECT_EQ(banks[1].iBankID, 5) << "the file name decides the id, not the header";
    EXPECT_EQ(banks[1].name, "Crunch");
    struct Row {
        int iBankID;
        bool bValid;
    };
    // Besides the damaged files, the rows ask for 9, which stands just in a header, 12, whose file
    // has another extension, 256, which is one past the highest id used for a bank, and ids that
    // have no file at all.
    for (Row row : {Row{0, true}, Row{1, false}, Row{2, false}, Row{3, false}, Row{5, true}, Row{7, false},
                    Row{9, false}, Row{12, false}, Row{256, false}, Row{300, false}, Row{-1, false}}) {
        SCOPED_TRACE(row.iBankID);
        EXPECT_EQ(pManager->checkBankID(row.iBankID), row.bValid);
    }
    EXPECT_EQ(pManager->getPresetsInBank(0), 0);
    // A valid bank without records still answers for all 128 program numbers, with the same text
    // that a missing bank gives below.
    for (int n = 0; n < 128; ++n)
        ASSERT_EQ(pManager->getPresetName(0, n), "<EMPTY>") << n;
    EXPECT_EQ(pManager->getPresetName(5, 0), "Lead");
    EXPECT_EQ(pManager->getPresetName(4, 0), "<EMPTY>");
    EXPECT_NE(log().find("corrupt or outdated"), std::string::npos);
    std::vector<std::uint8_t> data;
    EXPECT_FALSE(pManager->getPresetContent(2, 0, data, nullptr)) << "an old bank loads nothing";
}

TEST_F(PresetManagerTest, ABankListsAtMost128Programs)
{
    Bytes file = bankHeader("Many");
    // Two records more than a bank may list, numbered 0 to 129. The list has to end with number
    // 127, the last one a program can have.
    for (int n = 0; n < 130; ++n) {
        std::string name = "P"; // appended, not "P" + ..., which GCC 12 warns about wrongly
        name += std::to_string(n);
        const Bytes record = bankRecord(static_cast<std::uint32_t>(n), name, Bytes(4, 7));
        file.insert(file.end(), record.begin(), record.end());
    }
    bank("3.bank", file);
    kwxPresetManager* pManager = manager();
    EXPECT_EQ(pManager->getPresetsInBank(3), 128);
    EXPECT_EQ(pManager->getPresetName(3, 127), "P127");
    const std::vector<PresetNameEntry> names = pManager->getCachedPresetNames(3);
    ASSERT_EQ(names.size(), 128u);
    EXPECT_EQ(names[5].iPresetID, 5);
    EXPECT_EQ(names[5].name, "P5");
}

TEST_F(PresetManagerTest, NextAndPreviousProgramsDoNotWrap)
{
    // The records are stored as 9, then 3, so that stepping by number and listing in file order
    // give different results.
    bank("1.bank", join({bankHeader("Two"), bankRecord(9, "Nine", Bytes(4)), bankRecord(3, "Three", Bytes(4))}));
    kwxPresetManager* pManager = manager();
    // The expected value is the nearest stored number in the asked direction, or the given number
    // itself when nothing lies that way. From 4 the next is 9 and the previous 3; from 9 the next
    // stays 9. INT_MAX and INT_MIN are included because adding or subtracting one there would
    // overflow.
    struct Row {
        int iPresetID;
        bool bNext;
        int expected;
    };
    // Numbers outside 0..127 (a caller's "none" or a damaged value) answer at once and never wrap.
    for (Row row : {Row{4, true, 9}, Row{4, false, 3}, Row{9, true, 9}, Row{3, false, 3}, Row{127, true, 127},
                    Row{0, false, 0}, Row{0, true, 3}, Row{127, false, 9}, Row{-1, true, 3}, Row{-1, false, -1},
                    Row{500, false, 9}, Row{500, true, 500}, Row{INT_MAX, true, INT_MAX}, Row{INT_MAX, false, 9},
                    Row{INT_MIN, false, INT_MIN}, Row{INT_MIN, true, 3}}) {
        SCOPED_TRACE(std::to_string(row.iPresetID) + (row.bNext ? " next" : " previous"));
        EXPECT_EQ(pManager->getPresetIDNextPrev(1, row.iPresetID, row.bNext), row.expected);
    }
    const std::vector<PresetNameEntry> names = pManager->getCachedPresetNames(1);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].iPresetID, 9) << "file order";
}

TEST_F(PresetManagerTest, FirstAvailableBankIsTheLowest)
{
    kwxPresetManager* pManager = manager();
    // No file has been written yet, and -1 is the answer for having no bank.
    EXPECT_EQ(pManager->getFirstAvailableBankID(), -1);
    bank("4.bank", bankHeader("Four"));
    bank("2.bank", bankHeader("Two"));
    // The files were written after the manager was made, so the cache has to be rebuilt before it
    // is asked again. Bank 4 was written first, which shows that the number counts and not the
    // order of creation.
    pManager->buildCache();
    EXPECT_EQ(pManager->getFirstAvailableBankID(), 2);
}

TEST_F(PresetManagerTest, TheInstanceIsSharedAndCounted)
{
    kwxPresetManager* first = createPresetManager(0);
    kwxPresetManager* second = createPresetManager(5);
    EXPECT_EQ(first, second);
    // The second call passed 5, but the instance already existed and keeps the id it was created
    // with.
    EXPECT_EQ(first->getWritePermissionBankID(), 0);
    EXPECT_EQ(presetManagerUsers(), 2);
    releasePresetManager(first);
    EXPECT_EQ(presetManagerUsers(), 1);
    // This call is itself a new user and raises the count from 1 to 2, which is why two releases
    // follow.
    EXPECT_EQ(createPresetManager(0), first) << "one release leaves it alive";
    // A null pointer gives back a user just as the instance pointer does; the teardown relies on
    // this too.
    releasePresetManager(nullptr);
    releasePresetManager(nullptr);
    EXPECT_EQ(presetManagerUsers(), 0);
    EXPECT_NE(log().find("Deleting preset manager"), std::string::npos);
    // When the first and the last position of a text are the same, it does not occur twice.
    EXPECT_EQ(log().find("Creating new manager"), log().rfind("Creating new manager")) << "created once";
}

TEST_F(PresetManagerTest, ThreadsCreatingAndReleasingAtOnceShareOneInstance)
{
    bank("0.bank", join({bankHeader("Shared"), bankRecord(0, "Clean", Bytes(8))}));
    auto user = [] {
        for (int i = 0; i < 50; ++i) {
            kwxPresetManager* pManager = createPresetManager(0);
            EXPECT_EQ(pManager->getPresetName(0, 0), "Clean");
            releasePresetManager(pManager);
        }
    };
    // This user is held while the threads run, so their 50 pairs of create and release cannot
    // bring the count to zero. The same instance must therefore still be there at the end, with a
    // count of 1.
    kwxPresetManager* pKeep = createPresetManager(0);
    std::thread a(user), b(user);
    a.join();
    b.join();
    EXPECT_EQ(presetManagerUsers(), 1);
    EXPECT_EQ(createPresetManager(0), pKeep);
}

// One thread edits and rebuilds while another asks: every answer comes from a whole cache, never from one
// that a rebuild has emptied and not yet filled again.
TEST_F(PresetManagerTest, ReadersOnOtherThreadsNeverSeeACacheHalfBuilt)
{
    // High ids: a rebuild reaches them last, so a half-built cache would lack them for most of its scan.
    const int ids[] = {200, 230, 254, 255};
    for (int id : ids)
        bank(std::to_string(id) + ".bank",
             join({bankHeader("Bank" + std::to_string(id)), bankRecord(0, "A", Bytes(8, 1)), bankRecord(1, "B", Bytes(8, 2))}));
    // The one bank that is edited has the lowest id, so the first available bank is 5 in every
    // whole cache, and the count of banks is 5 before and after each edit.
    bank("5.bank", bankHeader("Edited"));
    kwxPresetManager* pManager = manager();
    std::atomic<bool> bDone{false};
    std::atomic<int> halfBuilt{0};
    std::atomic<int> answers{0};
    std::thread reader([&] {
        // The second condition makes the reader ask at least once, even if the edits are over
        // before its thread gets going.
        while (!bDone.load() || answers.load() == 0) {
            // The questions are separate calls, and a rebuild may fall between two of them. That
            // does no harm, because the saves change programs in bank 5 and none of the values
            // compared here.
            bool bWhole = pManager->getCachedBankNames().size() == 5 && pManager->getFirstAvailableBankID() == 5;
            for (int id : ids)
                bWhole = bWhole && pManager->checkBankID(id) && pManager->getPresetsInBank(id) == 2 &&
                         pManager->getPresetName(id, 1) == "B" && pManager->getPresetIDNextPrev(id, 0, true) == 1;
            if (!bWhole)
                ++halfBuilt;
            ++answers;
        }
    });
    const Bytes chunk(40, 5);
    // Even rounds save and odd rounds rebuild. The ten saves use the numbers 0 to 7 and then 0 and
    // 1 again, so eight programs are left in bank 5 at the end.
    for (int i = 0; i < 20; ++i) {
        if (i % 2 == 0)
            pManager->savePresetToBank("Edited", 5, "P", (i / 2) % 8, chunk.data(), static_cast<int>(chunk.size()));
        else
            pManager->buildCache();
    }
    // Must be set before the join, since the reader loops until it sees it.
    bDone = true;
    reader.join();
    EXPECT_GT(answers.load(), 0);
    EXPECT_EQ(halfBuilt.load(), 0) << "of " << answers.load() << " answers";
    EXPECT_EQ(pManager->getPresetsInBank(5), 8);
}

// The factory-bank box of a refused save or delete is shown with the manager's lock free: another thread (the
// GUI thread in a host) reads the programs while the box is up instead of waiting for it.
TEST_F(PresetManagerTest, FactoryBankBoxLeavesTheManagerFreeForOtherThreads)
{
    bank("0.bank", join({bankHeader("Factory"), bankRecord(3, "Three", {1, 2, 3, 4})}));
    // With 1 as the permitted id, bank 0 is refused. With 0, as in EditsRebuildTheCache, the same
    // bank can be edited.
    kwxPresetManager* pManager = createPresetManager(1);
    int boxes = 0;
    bool bReadWhileShown = true;
    std::atomic<bool> bRead{false};
    std::thread reader;
    // The hook answers in place of the box while the refused call is still running, so whatever
    // lock that call holds is held during the wait here.
    kwxMessageSetAnswerHook([&](long, const char*, const char*) {
        ++boxes;
        bRead = false;
        reader = std::thread([&] {
            pManager->getPresetName(0, 3);
            bRead = true;
        });
        // The time limit turns a held lock into a failed expectation. Without it the hook would
        // wait for the reader and the reader for the hook's caller, without end.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!bRead && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        bReadWhileShown = bReadWhileShown && bRead;
        return wxID_OK;
    });
    // A reader kept waiting by a held lock ends once the refused call has let it go.
    EXPECT_EQ(pManager->savePresetToBank("", 0, "Mine", 5, nullptr, 0), -1);
    // The hook assigns a new thread to the same variable at the next box, and assigning to a
    // std::thread that has not been joined ends the program.
    reader.join();
    EXPECT_EQ(pManager->deleteBank(0), -1);
    reader.join();
    // The hook refers to local variables of this test and must be gone before they are.
    kwxMessageSetAnswerHook({});
    EXPECT_EQ(boxes, 2);
    EXPECT_TRUE(bReadWhileShown);
    EXPECT_EQ(pManager->getPresetName(0, 3), "Three");
    releasePresetManager(pManager);
}

TEST_F(PresetManagerTest, ProgramDataAndHeadsAreRead)
{
    const Bytes chunk = {'K', 'S', '2', 'a', 1, 2, 3};
    // Number 2 has neither name nor data, and number 4 occurs twice with different data.
    bank("6.bank", join({bankHeader("Data"), bankRecord(2, "", Bytes{}), bankRecord(4, "Solo", chunk),
                         bankRecord(4, "Second", Bytes(3, 9))}));
    kwxPresetManager* pManager = manager();
    std::vector<std::uint8_t> data;
    BankRecordHead head{};
    EXPECT_TRUE(pManager->getPresetContent(6, 4, data, &head));
    EXPECT_EQ(data, chunk) << "the first record of the number counts";
    EXPECT_EQ(head.iPresetID, 4);
    EXPECT_EQ(head.iDataSize, 7);
    EXPECT_FALSE(pManager->getPresetContent(6, 2, data, nullptr)) << "no data reads as not found";
    // The vector held the 7 bytes of the previous read, so a failed read has to empty it.
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(pManager->getPresetContent(6, 5, data, nullptr));
    EXPECT_FALSE(pManager->getPresetContent(8, 0, data, nullptr));
    EXPECT_EQ(pManager->getPresetName(6, 2), "") << "an empty name is not an empty slot";
}

TEST_F(PresetManagerTest, BankImagesAreTheFileUnchanged)
{
    // Version 1 makes this no valid bank, and the three bytes after the header are no record. The
    // image is handed out all the same, byte for byte.
    const Bytes old = join({bankHeader("Old", 1), Bytes{1, 2, 3}});
    bank("7.bank", old);
    kwxPresetManager* pManager = manager();
    // The vector starts with one byte so that finding it empty shows that the failed call cleared
    // it.
    std::vector<std::uint8_t> data = {9};
    EXPECT_FALSE(pManager->getBankContent(3, data));
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(pManager->getBankContent(7, data));
    EXPECT_EQ(data, old);
}

TEST_F(PresetManagerTest, DamagedRecordsKeepThePrecedingPrograms)
{
    // Third record: a negative data size, so the seek over its data fails.
    bank("1.bank", join({bankHeader("Broken"), bankRecord(0, "A", Bytes(4)), bankRecord(1, "B", Bytes(4)),
                         bankRecord(2, "C", Bytes(4), 0xFFFFFFF0), bankRecord(3, "D", Bytes(4))}));
    // Last record: data running past the end of the file.
    bank("2.bank", join({bankHeader("Cut"), bankRecord(0, "A", Bytes(4)), bankRecord(1, "Long", Bytes(10), 5000)}));
    kwxPresetManager* pManager = manager();
    // The size 0xFFFFFFF0 is -16 as a signed number. Without a usable size the start of the next
    // record is unknown, so D is lost along with C although its own bytes are whole.
    EXPECT_EQ(pManager->getPresetsInBank(1), 2);
    EXPECT_EQ(pManager->getPresetName(1, 1), "B");
    EXPECT_NE(log().find("Bank " + kwxPresetManager::bankFilePath(1) + " may be corrupt"), std::string::npos);
    EXPECT_EQ(pManager->getPresetsInBank(2), 2) << "a record running past the end stays listed";
    std::vector<std::uint8_t> data;
    // The record declares 5000 bytes and has 10. Its head was complete, which is enough for the
    // list, but the data cannot be read in full and nothing partial is returned.
    EXPECT_FALSE(pManager->getPresetContent(2, 1, data, nullptr));
    EXPECT_TRUE(data.empty());
    EXPECT_NE(log().find("Bank " + kwxPresetManager::bankFilePath(2) + " may be corrupt"), std::string::npos);
    EXPECT_TRUE(pManager->getPresetContent(2, 0, data, nullptr));
    EXPECT_FALSE(pManager->getPresetContent(1, 2, data, nullptr));
}

TEST_F(PresetManagerTest, HostileFilesAreReadWithoutOverrun)
{
    struct Row {
        const char* name;
        Bytes file;
        int programs;
    };
    // The sizes sit at the edges: 519 bytes are one short of a record head and 1031 one short of
    // the header. Names of 256 and 128 characters fill their fields of 1024 and 512 bytes and
    // leave no room for a terminator.
    const Row table[] = {
        {"huge data size", join({bankHeader("H"), bankRecord(0, "A", Bytes(4), 0x7FFFFFFF)}), 1},
        {"cut record head", join({bankHeader("H"), Bytes(519, 1)}), 0},
        {"zero-length names", join({bankHeader(""), bankRecord(0, "", Bytes(4))}), 1},
        {"names without terminator", join({bankHeader(std::string(256, 'N')), bankRecord(0, std::string(128, 'P'), Bytes(4))}), 1},
        {"header only, cut", Bytes(1031, 0), 0},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // Exactly sized files on disk; the reads go through fixed-size heads and checked sizes.
        bank("9.bank", row.file);
        kwxPresetManager* pManager = manager();
        pManager->buildCache();
        EXPECT_EQ(pManager->getPresetsInBank(9), row.programs);
        std::vector<std::uint8_t> data;
        // The result is not compared, since the rows differ in it. What counts is the next line: a
        // declared size of 0x7FFFFFFF must not yield more bytes than the file has.
        pManager->getPresetContent(9, 0, data, nullptr);
        EXPECT_LE(data.size(), row.file.size());
        for (const BankCacheEntry& entry : pManager->getCachedBankNames())
            EXPECT_LE(entry.name.length(), 256u);
        for (const PresetNameEntry& entry : pManager->getCachedPresetNames(9))
            EXPECT_LE(entry.name.length(), 128u);
        releasePresetManager(pManager);
    }
}

TEST_F(PresetManagerTest, EditsRebuildTheCache)
{
    kwxPresetManager* pManager = manager();
    EXPECT_EQ(pManager->newBank(), 0);
    EXPECT_TRUE(pManager->checkBankID(0));
    const Bytes chunk(80, 3);
    // The program number -1 leaves the choice of the slot to the manager, and in the empty bank
    // the program lands in slot 0. The bank takes the name Mine from the same call.
    EXPECT_EQ(pManager->savePresetToBank("Mine", 0, "Clean", -1, chunk.data(), static_cast<int>(chunk.size())), 0);
    EXPECT_EQ(pManager->getPresetName(0, 0), "Clean");
    EXPECT_EQ(pManager->getCachedBankNames().at(0).name, "Mine");
    EXPECT_EQ(pManager->deleteBank(0), 0) << "the last bank is emptied, not removed";
    EXPECT_EQ(pManager->getPresetsInBank(0), 0);
}

} // namespace
