// The data-folder generator as the build runs it: deterministic output, a second run that rewrites nothing,
// one line and status 1 on a write error, a user's options.ini kept; the engine reads the new options.ini
// as it reads no file at all.
#include "kwxEngineTestSupport.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// The tests start the built executable itself, so argument parsing, exit status and stderr text
// are exercised as a build step would meet them.
const std::string kGenerator = std::string(KWX_TEST_BINARY_DIR) + "/bin/kwx_datagen";

// What one run left behind. A status of -1 means that no exit code exists, because the pipe could
// not be opened or the process did not exit normally; errors holds the stderr text alone.
struct GeneratorRun {
    int status = -1;
    std::string errors;
};

// Runs the generator through the shell and blocks until it ends. The arguments are pasted into the
// command line as they stand, so paths have to go through quoted() first, while part names such as
// impulses are appended bare.
GeneratorRun runGenerator(const std::string& arguments)
{
    GeneratorRun run;
    // Headless, as the build runs it: no display to reach.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY \"" + kGenerator + "\" " + arguments +
                                " 2>&1 >/dev/null";
    // The shell applies redirections from left to right: stderr is pointed at the pipe first, then
    // stdout alone moves to /dev/null. Swapping the two would send both to /dev/null and leave
    // errors empty.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[512];
    // A line longer than 511 characters arrives in several pieces, which the appending joins
    // again. Reading to the end before pclose keeps the child from being cut off while it still
    // writes.
    while (fgets(buffer, sizeof buffer, pipe) != nullptr)
        run.errors += buffer;
    const int status = pclose(pipe);
    // pclose returns a wait status, not the exit code: an exit with 1 has to be unpacked to give
    // 1, and a process ended by a signal becomes -1, which no expectation here accepts.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Double quotes keep a path with spaces together as one shell argument.
std::string quoted(const fs::path& path)
{
    std::string text = path.string();
    text.insert(text.begin(), '"');
    text.push_back('"');
    return text;
}

// Every file below root by relative name: its bytes, or its inode and modification time.
std::map<std::string, std::vector<unsigned char>> contents(const fs::path& root)
{
    // Keys are relative to root so that maps of two different folders can be compared directly.
    // Directories are skipped, so an empty folder makes no difference.
    std::map<std::string, std::vector<unsigned char>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = kwxReadFileBytes(entry.path().string());
    return files;
}

// Tells a rewritten file from an untouched one even when the bytes are equal: replacing a file
// gives it another inode, writing in place moves its modification time.
std::map<std::string, std::pair<ino_t, long>> identities(const fs::path& root)
{
    std::map<std::string, std::pair<ino_t, long>> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        if (entry.is_regular_file() && stat(entry.path().c_str(), &info) == 0)
            files[fs::relative(entry.path(), root).string()] = {info.st_ino, info.st_mtim.tv_nsec + info.st_mtim.tv_sec};
    }
    return files;
}

} // namespace

TEST(DataFolderGenerator, TwoRunsGiveIdenticalBytesAndASecondRunRewritesNothing)
{
    kwxTempDir dir;
    const fs::path first = dir.path() / "first", second = dir.path() / "second";
    ASSERT_EQ(runGenerator(quoted(first)).status, 0);
    ASSERT_EQ(runGenerator(quoted(second)).status, 0);
    const auto bytes = contents(first);
    // Guards the comparison below, which two nearly empty folders would also pass.
    EXPECT_GT(bytes.size(), 15u);
    EXPECT_TRUE(bytes.count("userguide.pdf"));
    EXPECT_TRUE(bytes.count("options.ini"));
    EXPECT_TRUE(bytes.count("banks/0.bank"));
    EXPECT_EQ(bytes, contents(second));
    EXPECT_EQ(contents(dir.path() / "first-plain"), contents(dir.path() / "second-plain"));

    const auto before = identities(first);
    ASSERT_EQ(runGenerator(quoted(first)).status, 0);
    EXPECT_EQ(identities(first), before);
    // Nothing of the staging folders is left behind.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().extension(), "") << entry.path();
}

TEST(DataFolderGenerator, AChangedFileIsReplacedAndOnlyIt)
{
    kwxTempDir dir;
    const fs::path data = dir.path() / "data";
    ASSERT_EQ(runGenerator(quoted(data) + " impulses").status, 0);
    const fs::path spoilt = data / "impulses" / "Default 4x12.ewav";
    const auto good = kwxReadFileBytes(spoilt.string());
    kwxWriteFileText(spoilt.string(), "not a wave");
    // Taken after the spoiling, so that the only difference found later is the generator's own
    // work.
    const auto before = identities(data);
    ASSERT_EQ(runGenerator(quoted(data) + " impulses").status, 0);
    EXPECT_EQ(kwxReadFileBytes(spoilt.string()), good);
    auto after = identities(data);
    EXPECT_NE(after["impulses/Default 4x12.ewav"], before.at("impulses/Default 4x12.ewav"));
    after.erase("impulses/Default 4x12.ewav");
    auto unchanged = before;
    unchanged.erase("impulses/Default 4x12.ewav");
    // With the repaired file taken out of both maps, equality shows that the other files were left
    // alone and that none was added or removed.
    EXPECT_EQ(after, unchanged);
}

TEST(DataFolderGenerator, AWriteErrorPrintsOneLineNamingTheFileAndFails)
{
    kwxTempDir dir;
    const fs::path data = dir.path() / "data";
    fs::create_directories(data);
    // A plain file where the reverbs folder belongs: nothing can be written below it.
    kwxWriteFileText((data / "reverbs").string(), "in the way");
    const GeneratorRun run = runGenerator(quoted(data) + " reverbs");
    EXPECT_EQ(run.status, 1);
    // One newline means one finished line: a second message, or a missing line end, fails here.
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_NE(run.errors.find((data / "reverbs").string()), std::string::npos) << run.errors;
    EXPECT_EQ(kwxReadFileText((data / "reverbs").string()), "in the way");

    // An unknown part name fails with the same status as a write error, and the message repeats
    // the name.
    const GeneratorRun unknown = runGenerator(quoted(data) + " no-such-part");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.errors.find("no-such-part"), std::string::npos);
}

TEST(DataFolderGenerator, AUsersOptionsFileSurvivesARun)
{
    kwxTempDir dir;
    const fs::path data = dir.path() / "data";
    fs::create_directories(data);
    // Both values differ from the generated file's (false and 0, as the last test reads them), so
    // an overwrite or a merge would show in the comparison.
    const std::string mine = "[options]\r\nqualitymode = true\r\nunit_height = 9\r\n";
    kwxWriteFileText((data / "options.ini").string(), mine);
    ASSERT_EQ(runGenerator(quoted(data) + " options").status, 0);
    EXPECT_EQ(kwxReadFileText((data / "options.ini").string()), mine);
}

// The factory bank is rewritten when it differs; a user's banks (other ids) and a changed factory bank's
// neighbours stay as they are.
TEST(DataFolderGenerator, TheFactoryBankIsRestoredAndAUsersBanksSurviveARun)
{
    kwxTempDir dir;
    const fs::path data = dir.path() / "data";
    ASSERT_EQ(runGenerator(quoted(data) + " impulses reverbs bank").status, 0);
    const auto factory = kwxReadFileBytes((data / "banks" / "0.bank").string());
    kwxWriteFileText((data / "banks" / "0.bank").string(), "spoilt");
    kwxWriteFileText((data / "banks" / "5.bank").string(), "a user's bank");
    ASSERT_EQ(runGenerator(quoted(data) + " bank").status, 0);
    EXPECT_EQ(kwxReadFileBytes((data / "banks" / "0.bank").string()), factory);
    EXPECT_EQ(kwxReadFileText((data / "banks" / "5.bank").string()), "a user's bank");
}

TEST(DataFolderGenerator, TheEngineReadsTheNewOptionsFileAsItReadsNoFile)
{
    const std::vector<unsigned char> written = kwxReadFileBytes(std::string(KWX_TEST_DATA_DIR) + "/options.ini");
    // Stops the test before the two bytes are indexed if the file is missing or too short.
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written[0], 0xFF); // UTF-16 little-endian with its mark, as the engine creates the file
    EXPECT_EQ(written[1], 0xFE);

    struct Values {
        bool qualityMode, autoSelectCabs, log, logOnce;
        int automation, unitHeight;
        bool operator==(const Values&) const = default;
    };
    // Each call gets its own data folder and engine, so the two calls below cannot influence each
    // other. The file is put in place before the engine is constructed.
    auto read = [](bool bWithFile) {
        kwxDataDirScope scope;
        if (bWithFile)
            kwxWriteFileBytes(scope.file("options.ini"),
                              kwxReadFileBytes(std::string(KWX_TEST_DATA_DIR) + "/options.ini"));
        kwxTestEngine<float, 0> engine;
        Values values{};
        values.qualityMode = engine.getOption("qualitymode", false);
        values.autoSelectCabs = engine.getOption("auto select cabs", true);
        values.log = engine.getOption("log", false);
        values.logOnce = engine.getOption("log once", false);
        kwxTextFile* pFile = engine.openOptions(false);
        values.automation = engine.getOptionInt(pFile, "enable automation", 1);
        values.unitHeight = engine.getOptionInt(pFile, "unit_height", 0);
        // Each key is really in the file: a reader with the opposite default gets the file's value.
        if (bWithFile) {
            // The fallback 7 would come back if the key were absent, so reading 1 proves that the
            // file supplies it.
            EXPECT_EQ(engine.getOptionInt(pFile, "enable automation", 7), 1);
            EXPECT_EQ(engine.getOptionInt(pFile, "unit_height", 7), 0);
            // Expecting "== false" to be false means that the option reads true, against a
            // fallback of false.
            EXPECT_FALSE(engine.getOptionBool(pFile, "auto select cabs", false) == false);
            EXPECT_FALSE(engine.getOptionBool(pFile, "qualitymode", true));
            EXPECT_FALSE(engine.getOptionBool(pFile, "log", true));
            EXPECT_FALSE(engine.getOptionBool(pFile, "log once", true));
        }
        engine.closeOptions(pFile);
        return values;
    };
    EXPECT_TRUE(read(true) == read(false));
}
