// The checked binary file: open kinds, whole-file and checked reads, explained open failures and
// whole-file replacement that keeps the old file when anything fails.
#include "kwxMessage/kwxMessage.h"
#include "kwxmmFileHandling/kwxFile.h"
#include "kwxTestSupport.h"
#include "kwxUnprivileged.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Message boxes are caught by a hook that answers OK, so explainOpenFailure can run without a user
// and its texts can be compared. The tests also count the entries of m_dir to find leftover
// temporary files, so a test that does this must know what it put there itself.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook captures this fixture, so TearDown has to remove it: a box shown after the
        // fixture is gone would write into destroyed members.
        kwxMessageSetAnswerHook([this](long style, const char*, const char* text) {
            m_boxes.push_back(text);
            m_lStyle = style;
            return wxID_OK;
        });
    }
    void TearDown() override { kwxMessageSetAnswerHook({}); }
    kwxTempDir m_dir;
    std::vector<std::string> m_boxes;
    long m_lStyle = 0;
};

TEST_F(FileTest, OpenKindsBehaveAsTheirTableSays)
{
    struct Row {
        int kind;
        bool bExisting;
        bool bOpens;
        const char* contentAfterWritingX; // file content after writing "X" (or trying to)
    };
    // The text after writing "X" to "abc" tells the kinds apart: "abc" means the write had no
    // effect, "X" that opening emptied the file, "Xbc" that writing began at the start of the kept
    // content, and "abcX" that it was appended. nullptr stands for a file that must not come into
    // being. Kind 4 refuses an existing file and leaves it alone, and the unlisted kind 99 behaves
    // like kind 0 on an existing file.
    const Row table[] = {
        {0, true, true, "abc"},  {0, false, false, nullptr}, {1, true, true, "X"},    {1, false, true, "X"},
        {2, true, true, "Xbc"},  {2, false, false, nullptr}, {3, true, true, "abcX"}, {3, false, true, "X"},
        {4, true, false, "abc"}, {4, false, true, "X"},      {5, true, true, "X"},    {5, false, true, "X"},
        {99, true, true, "abc"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE("kind " + std::to_string(row.kind) + (row.bExisting ? " on an existing file" : " on a new file"));
        // Existing and new cases get different names, such as kind4e and kind4n, so that the file
        // made by one row cannot turn up as an existing file in another.
        const std::string path = m_dir.file("kind" + std::to_string(row.kind) + (row.bExisting ? "e" : "n"));
        if (row.bExisting)
            kwxWriteFileText(path, "abc");
        {
            // The file object lives in its own block, so it is closed before the content is read
            // back below.
            kwxFile file(path.c_str(), row.kind);
            EXPECT_EQ(file.IsOpened(), row.bOpens);
            if (file.IsOpened())
                file.Write("X", 1);
        }
        if (row.contentAfterWritingX)
            EXPECT_EQ(kwxReadFileText(path), row.contentAfterWritingX);
        else
            EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// A folder is no file: no open kind opens it (reading one would only give short reads).
TEST_F(FileTest, AFolderOpensWithNoKind)
{
    const std::string folder = m_dir.file("impulses");
    std::filesystem::create_directory(folder);
    for (int kind : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE(kind);
        kwxFile file(folder.c_str(), kind);
        EXPECT_FALSE(file.IsOpened());
    }
    kwxFile byMode(folder.c_str(), wxFile::read);
    EXPECT_FALSE(byMode.IsOpened());
    // The kinds that create or empty a file must not have put one in the folder's place.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(FileTest, KindFiveEmptiesAnExistingFileAndReadsBackWhatItWrote)
{
    const std::string path = m_dir.file("update.bin");
    kwxWriteFileText(path, "old content");
    // The old content is gone as soon as the file is open, before anything is written, hence the
    // length of 0.
    kwxFile file(path.c_str(), kwxFile::KIND_CREATE_UPDATE);
    ASSERT_TRUE(file.IsOpened());
    EXPECT_EQ(file.Length(), 0);
    ASSERT_TRUE(file.writeExactly("1234", 4));
    // Writing leaves the position behind the fourth byte, where a read would give 0 bytes, so it
    // has to go back to the start first.
    file.Seek(0);
    char back[4] = {};
    EXPECT_EQ(file.readChecked(back, 4), 4);
    EXPECT_EQ(std::string(back, 4), "1234");
    EXPECT_EQ(file.readChecked(back, 4), 0) << "at the end of the file";
}

TEST_F(FileTest, ReadAllGivesTheWholeFileAndAnEmptyArrayForAnEmptyFile)
{
    const std::string empty = m_dir.file("empty.bin");
    kwxWriteFileText(empty, "");
    kwxFile emptyFile(empty.c_str(), kwxFile::KIND_READ);
    int length = -1;
    // An empty file gives an array that is not null with length 0, while a file that is not open
    // gives null. Callers can tell the two apart only by the pointer. The array belongs to the
    // caller, who frees it with delete[].
    char* bytes = emptyFile.readAll(&length);
    EXPECT_NE(bytes, nullptr);
    EXPECT_EQ(length, 0);
    delete[] bytes;

    const std::string full = m_dir.file("full.bin");
    // The length is passed explicitly because the content holds a zero byte; taken as a plain C
    // string it would end after "a".
    kwxWriteFileText(full, std::string("a\0b", 3));
    kwxFile fullFile(full.c_str(), kwxFile::KIND_READ);
    // The position is moved away from the start on purpose: readAll must return all three bytes,
    // not just the one behind the position.
    fullFile.Seek(2);
    bytes = fullFile.readAll(&length);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, length), std::string("a\0b", 3));
    delete[] bytes;

    kwxFile closed(m_dir.file("missing").c_str(), kwxFile::KIND_READ);
    // The 7 shows that readAll sets the length to 0 on failure too, so a caller does not go on
    // with an old value.
    length = 7;
    EXPECT_EQ(closed.readAll(&length), nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(closed.readChecked(&length, 4), 0);
}

TEST_F(FileTest, GrowableBufferReadsAndWrites)
{
    const std::string path = m_dir.file("buffer.bin");
    std::vector<std::uint8_t> data(3000);
    // Multiplying by 7 and keeping the low byte runs through all 256 byte values before repeating,
    // so bytes that are shifted or lost change the comparison.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    {
        kwxFile out(path.c_str(), kwxFile::KIND_WRITE);
        // With true the data is preceded by its length in 4 bytes, and the returned count includes
        // them: 4 + 3000 = 3004.
        EXPECT_EQ(out.writeBuffer(data, true), 3004);
    }
    EXPECT_EQ(kwxFile::getLength(path), 3004);
    EXPECT_EQ(kwxFile::getLength(m_dir.file("missing")), 0);
    kwxFile in(path.c_str(), kwxFile::KIND_READ);
    std::vector<std::uint8_t> buffer;
    // Reads just the length in front of the data: 3000 is 0x0BB8, stored as B8 0B 00 00. The
    // position then stands at the first data byte, which the next read relies on.
    EXPECT_EQ(in.readIntoBuffer(buffer, 4, false), 4);
    EXPECT_EQ(buffer, (std::vector<std::uint8_t>{0xB8, 0x0B, 0, 0})) << "3000 little-endian";
    buffer.clear();
    // A count of -1 reads everything from the position to the end, here 3004 - 4 = 3000 bytes.
    EXPECT_EQ(in.readIntoBuffer(buffer, -1, false), 3000);
    EXPECT_EQ(buffer, data);
    // From position 3000 only 4 of the 10 requested bytes are left. The result is 4 in both calls,
    // but with false the buffer keeps its 3000 bytes, and with true the 4 bytes are appended. A
    // caller passing false must therefore compare the count with its request.
    in.Seek(3000);
    EXPECT_EQ(in.readIntoBuffer(buffer, 10, false), 4);
    EXPECT_EQ(buffer.size(), 3000u) << "a short count is not appended";
    in.Seek(3000);
    EXPECT_EQ(in.readIntoBuffer(buffer, 10, true), 4);
    EXPECT_EQ(buffer.size(), 3004u);
}

TEST_F(FileTest, OpenFailuresAreExplained)
{
    const std::string folder = m_dir.file("a folder");
    std::filesystem::create_directory(folder);
    const std::string readable = m_dir.file("readable.bin");
    kwxWriteFileText(readable, "x");
    // A socket exists and is readable by its rights, but open(2) refuses it.
    const std::string socketPath = m_dir.file("socket");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path has to fit into the fixed array sun_path. snprintf would cut a longer one, and bind
    // would then create the socket under a different name than the row looks for.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Row {
        std::string name;
        std::string text;
    };
    // explainOpenFailure gets only the name and works out the reason from the file system. The
    // last row names a file that can be opened without trouble, so none of the specific reasons
    // applies and the general text is left.
    const Row table[] = {
        {folder, "Tried to open file " + folder + "\nbut it is really a directory."},
        {m_dir.file("missing.bin"), "The file " + m_dir.file("missing.bin") + "\ndoes not seem to exist."},
        {socketPath, "The file " + socketPath + "\ncan't be opened. Please check the file permissions."},
        {readable, "Unknown error opening file " + readable},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        // Boxes of the previous row are dropped, so that the count below proves exactly one box
        // for this name.
        m_boxes.clear();
        kwxFile::explainOpenFailure(row.name);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0], row.text);
        EXPECT_EQ(m_lStyle, 0x204);
    }
    ::close(sock);
}

TEST_F(FileTest, MissingReadPermissionIsExplained)
{
    ::chmod(m_dir.path().c_str(), 0755);
    const std::string locked = m_dir.file("locked.bin");
    kwxWriteFileText(locked, "x");
    ::chmod(locked.c_str(), 0200);
    // Root may read a file whatever its permission bits say, so the check has to run as an
    // ordinary user. The folder was opened to others with 0755 so that this user can reach the
    // file and fails on the file's own rights, 0200.
    const auto result = kwxRunUnprivileged([&] {
        kwxFile::explainOpenFailure(locked);
        return m_boxes.size() == 1 && m_boxes[0] == "You do not have read permission to the file\n" + locked;
    });
    if (result == kwxUnprivilegedResult::NotRun)
        GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(result, kwxUnprivilegedResult::Passed);
}

TEST_F(FileTest, ReplaceContentsKeepsRightsAndLeavesNoTemporaryFile)
{
    const std::string path = m_dir.file("prefs.dat");
    kwxWriteFileText(path, "old");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(kwxFile::replaceContents(path, "new!", 4));
    EXPECT_EQ(kwxReadFileText(path), "new!");
    struct stat info{};
    ::stat(path.c_str(), &info);
    // st_mode also holds the file type; the mask leaves just the permission bits.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // The folder holds nothing but prefs.dat; a forgotten temporary file would make the count 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 1);
}

TEST_F(FileTest, FailedReplacementLeavesTheOldFile)
{
    // The target is a folder: the rename fails after the temporary file was written.
    const std::string folder = m_dir.file("banks");
    std::filesystem::create_directory(folder);
    kwxWriteFileText(folder + "/5.bank", "kept");
    EXPECT_FALSE(kwxFile::replaceContents(folder, "x", 1));
    EXPECT_EQ(kwxReadFileText(folder + "/5.bank"), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 1);
    // No folder to hold the temporary file.
    EXPECT_FALSE(kwxFile::replaceContents(m_dir.file("no/such/folder/file"), "x", 1));
}

TEST_F(FileTest, ReplacementWritesThroughASymbolicLinkAndKeepsIt)
{
    // A user keeps the file in another folder (a synchronised one) and links it here.
    const std::string elsewhere = m_dir.file("synced");
    std::filesystem::create_directory(elsewhere);
    const std::string target = elsewhere + "/options.ini";
    kwxWriteFileText(target, "old");
    ::chmod(target.c_str(), 0640);
    const std::string link = m_dir.file("options.ini");
    // The link text is relative and is resolved from the folder that holds the link, not from the
    // working directory of the test. Replacing the link itself would leave a plain file here and
    // the old text in the synced folder.
    std::filesystem::create_symlink("synced/options.ini", link);
    ASSERT_TRUE(kwxFile::replaceContents(link, "new", 3));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(kwxReadFileText(target), "new");
    struct stat info{};
    ::stat(target.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(elsewhere), {}), 1) << "no temporary file left";
}

TEST_F(FileTest, DanglingOrForeignSymbolicLinksAreNotReplaced)
{
    const std::string dangling = m_dir.file("dangling.bank");
    // The folder unmounted does not exist, so the link leads nowhere. The replacement must fail
    // without turning the link into a file or leaving anything beside it.
    std::filesystem::create_symlink(m_dir.file("unmounted/5.bank"), dangling);
    EXPECT_FALSE(kwxFile::replaceContents(dangling, "x", 1));
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 1);

    // The part above needs no special rights and has already run when the test is skipped here.
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs root to make";
    const std::string victim = m_dir.file("victim");
    kwxWriteFileText(victim, "keep me");
    const std::string planted = m_dir.file("planted.ini");
    std::filesystem::create_symlink(victim, planted);
    // lchown changes the owner of the link itself, where chown would follow it and change the
    // victim. The link then belongs to user 1 while the test runs as root, and replaceContents
    // must refuse to write through it.
    ASSERT_EQ(::lchown(planted.c_str(), 1, 1), 0);
    EXPECT_FALSE(kwxFile::replaceContents(planted, "x", 1));
    EXPECT_EQ(kwxReadFileText(victim), "keep me");
}

TEST_F(FileTest, ReplacementInAReadOnlyFolderFailsAndKeepsTheOldFile)
{
    ::chmod(m_dir.path().c_str(), 0755);
    const std::string folder = m_dir.file("readonly");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/options.ini";
    kwxWriteFileText(path, "old");
    ::chmod(path.c_str(), 0666);
    ::chmod(folder.c_str(), 0555);
    // The old file is writable for everyone (0666), but the folder allows no new entries (0555).
    // Overwriting in place would work, so the expected failure shows that replaceContents does not
    // fall back to it. Root would not be held back by these rights, hence the ordinary user.
    const auto result = kwxRunUnprivileged([&] { return !kwxFile::replaceContents(path, "new", 3); });
    ::chmod(folder.c_str(), 0755);
    // The folder has its write permission back before this point, so that a skipped test also
    // leaves a folder whose content can be deleted.
    if (result == kwxUnprivilegedResult::NotRun)
        GTEST_SKIP() << "no unprivileged user to run as";
    EXPECT_EQ(result, kwxUnprivilegedResult::Passed);
    EXPECT_EQ(kwxReadFileText(path), "old");
}

} // namespace
