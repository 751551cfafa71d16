// Installation and data folders from the registry stand-in, path composition, the missing-folder box,
// the application and user folders, and the build date text.
#include "kwxMessage/kwxMessage.h"
#include "kwxmmFileHandling/kwxBuildDateText.h"
#include "kwxmmFileHandling/kwxInstallation.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <utility>
#include <vector>

namespace {

// Isolates each test from the machine: the environment variables that steer the folder lookup
// point into a temporary folder, and the global path strings start out empty. Both are
// process-wide, so TearDown has to put them back for the tests that run later in the same program.
class InstallationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value is copied into a string before setenv runs, because a pointer from getenv
        // may not survive a change of the environment. The flag keeps "not set" apart from "set to
        // an empty text".
        const char* previous = std::getenv("KWX_REGISTRY_FILE");
        m_hadRegistry = previous != nullptr;
        if (previous)
            m_previousRegistry = previous;
        // This is just a name so far; the registry file appears when a test writes it.
        m_registry = m_dir.file("registry.ini");
        ::setenv("KWX_REGISTRY_FILE", m_registry.c_str(), 1);
        // The installed data folders of this machine stay out of the tests.
        saveVariable("XDG_DATA_HOME", m_dir.file("xdg-home"));
        // No test creates this folder, so the XDG search finds nothing until a test fills xdg-home
        // or sets its own list.
        saveVariable("XDG_DATA_DIRS", m_dir.file("xdg-none"));
        kwxInstallationDir.clear();
        kwxDataDir.clear();
        // The hook answers message boxes in place, so no test waits for a user. It notes the text
        // and style for later checks.
        kwxMessageSetAnswerHook([this](long style, const char*, const char* text) {
            m_boxes.push_back(text);
            m_lStyle = style;
            return wxID_OK;
        });
    }
    void TearDown() override
    {
        // The hook holds a pointer to this fixture, so it goes before the fixture does.
        kwxMessageSetAnswerHook({});
        if (m_hadRegistry)
            ::setenv("KWX_REGISTRY_FILE", m_previousRegistry.c_str(), 1);
        else
            ::unsetenv("KWX_REGISTRY_FILE");
        // Values are restored in the order they were saved. A name saved twice would end with its
        // second, already redirected value, so save a name once per test.
        for (const auto& [name, value] : m_savedVariables) {
            if (value.has_value())
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        kwxInstallationDir.clear();
        kwxDataDir.clear();
    }
    // Remembers the present value, or nullopt when the variable is not set, and then overwrites
    // it. TearDown needs that difference to choose between setenv and unsetenv.
    void saveVariable(const std::string& name, const std::string& value)
    {
        const char* previous = std::getenv(name.c_str());
        m_savedVariables.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Takes a path relative to the temporary folder, creates it with its parents and returns it in
    // full, without adding a slash at the end.
    std::string makeFolder(const std::string& path)
    {
        std::filesystem::create_directories(m_dir.path() / path);
        return (m_dir.path() / path).string();
    }
    // Writes a registry file with a single section and value. The folder goes in as given, so a
    // trailing slash or a folder that does not exist reaches the lookup unchanged.
    void registerFolder(const std::string& folder)
    {
        kwxWriteFileText(m_registry, "[SOFTWARE\\Tolvek Electronics\\Kestrune Nimbse]\nInstallationDir=" + folder + "\n");
    }
    kwxTempDir m_dir;
    std::string m_registry;
    std::string m_previousRegistry;
    bool m_hadRegistry = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_savedVariables;
    std::vector<std::string> m_boxes;
    long m_lStyle = 0;
};

TEST_F(InstallationTest, TrailingSeparatorStaysInInstallationDirButNotInDataDir)
{
    const std::string folder = m_dir.path().string();
    registerFolder(folder + "/");
    EXPECT_EQ(getInstallationDir("Kestrune Nimbse", "Tolvek Electronics"), folder + "/");
    EXPECT_EQ(kwxInstallationDir, folder + "/");
    EXPECT_EQ(kwxInstallationRegistryKey(), "SOFTWARE\\Tolvek Electronics\\Kestrune Nimbse");
    EXPECT_TRUE(m_boxes.empty());
    // Composing a path also stores it in kwxDataDir. It builds on kwxInstallationDir, so
    // getInstallationDir has to run first.
    EXPECT_EQ(makeInstallationPath(""), folder);
    EXPECT_EQ(kwxDataDir, folder);
}

TEST_F(InstallationTest, SubPathsJoinWithOneSlashAndLoseTheirTrailingOne)
{
    const std::string folder = m_dir.path().string();
    // Setting the global directly leaves the registry out of this test.
    kwxInstallationDir = folder;
    struct Row {
        const char* subPath;
        std::string expected;
    };
    const Row table[] = {
        {"skins/", folder + "/skins"},
        {"/skins", folder + "/skins"},
        {"skins/knobs", folder + "/skins/knobs"},
        {"", folder},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.subPath);
        EXPECT_EQ(makeInstallationPath(row.subPath), row.expected);
        // The stored folder follows the latest call, sub-path included; it does not stay at the
        // installation root.
        EXPECT_EQ(kwxDataDir, row.expected);
    }
}

TEST_F(InstallationTest, MissingFolderIsReportedAndExecutionGoesOn)
{
    const std::string missing = m_dir.file("not-there");
    registerFolder(missing);
    // The folder is returned although it does not exist; the box is a warning and does not stop
    // the caller.
    EXPECT_EQ(getInstallationDir("Kestrune Nimbse", "Tolvek Electronics"), missing);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_lStyle, 0x204);
    EXPECT_EQ(m_boxes[0], "Could not find directory \"" + missing + "\"\nKestrune Nimbse may not be installed properly.");
    EXPECT_EQ(makeInstallationPath(""), missing);
}

TEST_F(InstallationTest, MissingRegistryValueLeavesEveryPathEmpty)
{
    kwxWriteFileText(m_registry, "[SOFTWARE\\Other\\Product]\nInstallationDir=/tmp\n");
    // A marker value: it shows that a composition that fails leaves the stored folder alone
    // instead of clearing it.
    kwxDataDir = "unchanged";
    EXPECT_EQ(getInstallationDir("Kestrune Nimbse", "Tolvek Electronics"), "");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Could not find directory \"\"\nKestrune Nimbse may not be installed properly.");
    // An empty installation folder gives an empty path and not "/skins", which would point at the
    // root of the file system.
    EXPECT_EQ(makeInstallationPath("skins"), "");
    EXPECT_EQ(kwxDataDir, "unchanged");
}

// A plug-in copied alone into a host's folder has no registry file: the installed data folder is found under
// the XDG data folders, $XDG_DATA_HOME first, then $XDG_DATA_DIRS in order (relative entries do not count).
TEST_F(InstallationTest, WithoutARegistryValueTheInstalledDataFolderIsFoundInXdgOrder)
{
    kwxWriteFileText(m_registry, "[SOFTWARE\\Other\\Product]\nInstallationDir=/tmp\n");
    // The product name "Kestrune Nimbse" is looked up as the folder name "kestrune-nimbse".
    const std::string second = makeFolder("dirs-b/kestrune-nimbse");
    makeFolder("relative/kestrune-nimbse");
    ::setenv("XDG_DATA_DIRS", ("relative:" + m_dir.file("dirs-a") + ":" + m_dir.file("dirs-b") + "/").c_str(), 1);
    // dirs-a was not created, so the search passes on to dirs-b. Its entry ends in a slash, yet
    // the result has a single one at the end.
    EXPECT_EQ(getInstallationDir("Kestrune Nimbse", "Tolvek Electronics"), second + "/");
    EXPECT_EQ(makeInstallationPath(""), second);
    EXPECT_EQ(kwxDataPath("options.ini"), second + "/options.ini");

    // XDG_DATA_DIRS still leads to dirs-b, so this shows that the home folder wins, and that a
    // repeated call searches again.
    const std::string home = makeFolder("xdg-home/kestrune-nimbse");
    EXPECT_EQ(getInstallationDir("Kestrune Nimbse", "Tolvek Electronics"), home + "/");
    // A registry file that names a folder that is gone gives way to the installed one.
    registerFolder(m_dir.file("gone"));
    EXPECT_EQ(getInstallationDir("Kestrune Nimbse", "Tolvek Electronics"), home + "/");
    EXPECT_TRUE(m_boxes.empty());
    // An existing folder in the registry file comes first.
    const std::string registered = makeFolder("registered");
    registerFolder(registered);
    // A registry folder comes back as written, without the slash that folders found through XDG
    // receive.
    EXPECT_EQ(getInstallationDir("Kestrune Nimbse", "Tolvek Electronics"), registered);
    EXPECT_TRUE(m_boxes.empty());
}

// With no data folder at all every data path is empty, and an engine reads and writes no file at the root.
TEST_F(InstallationTest, WithoutADataFolderNothingIsOpenedAtTheRoot)
{
    kwxWriteFileText(m_registry, "[SOFTWARE\\Other\\Product]\nInstallationDir=/tmp\n");
    EXPECT_EQ(getInstallationDir("Kestrune Nimbse", "Tolvek Electronics"), "");
    EXPECT_EQ(makeInstallationPath(""), "");
    EXPECT_EQ(kwxDataPath("options.ini"), "");
    EXPECT_EQ(kwxDataPath(""), "");
}

// The cut is made at the last separator of either kind, and the separator goes too. A name without
// a separator has no folder and becomes empty.
TEST(InstallationPaths, StripFileNameRemovesTheLastComponent)
{
    struct Row {
        std::string path;
        std::string expected;
    };
    const Row table[] = {
        {"/opt/kestrune/KestruneNIMBSE.so", "/opt/kestrune"},
        {"C:\\Program Files\\Kestrune\\KestruneNIMBSE.dll", "C:\\Program Files\\Kestrune"},
        {"/opt/kestrune/", "/opt/kestrune"},
        {"KestruneNIMBSE.so", ""},
        {"", ""},
    };
    // The row is taken by value because stripFileName changes its argument in place.
    for (Row row : table) {
        SCOPED_TRACE(row.path);
        stripFileName(row.path);
        EXPECT_EQ(row.path, row.expected);
    }
}

TEST(InstallationPaths, ApplicationDirIsTheFolderOfTheRunningProgram)
{
    const std::string expected = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    EXPECT_EQ(getApplicationDir(), expected);
    EXPECT_EQ(kwxApplicationDir(), expected);
}

TEST(InstallationPaths, UserConfigPathFollowsXdgConfigHome)
{
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // Copied before the variable changes; afterwards the old pointer is just tested for null.
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_CONFIG_HOME", "/home/lintwick/.config", 1);
    EXPECT_EQ(getUserConfigPath("Kestrune/"), "/home/lintwick/.config/Kestrune");
    EXPECT_EQ(kwxUserConfigPath(), "/home/lintwick/.config/Kestrune");
    ::setenv("XDG_CONFIG_HOME", "relative/not/allowed", 1);
    ::setenv("HOME", ::getenv("HOME") ? ::getenv("HOME") : "/root", 1);
    // A relative XDG_CONFIG_HOME is ignored, and the path falls back to .config under HOME.
    EXPECT_EQ(getUserConfigPath("x"), std::string(::getenv("HOME")) + "/.config/x");
    if (previous)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST(BuildDate, CompilerDatesBecomeYearMonthDay)
{
    std::vector<std::string> boxes;
    // The hook refers to a local vector, so it has to be removed before this function returns.
    kwxMessageSetAnswerHook([&boxes](long, const char*, const char* text) {
        boxes.push_back(text);
        return wxID_OK;
    });
    struct Row {
        const char* date;
        const char* expected;
        bool bBox;
    };
    // The result is year, month and day with two digits each. A one-digit day is padded with a
    // space in __DATE__, so "Mar  5 2005" becomes "05.03.05". Month names must match in case.
    const Row table[] = {
        {"Jul 15 2011", "11.07.15", false},
        {"Mar  5 2005", "05.03.05", false},
        {"Dec 31 2026", "26.12.31", false},
        {"jul 15 2011", "Unknown build date", true},
        {"Jul 15", "Unknown build date", true},
        {"", "Unknown build date", true},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.date);
        boxes.clear();
        EXPECT_EQ(kwxDecodeBuildDate(row.date), row.expected);
        // Stops here on a wrong count, so that boxes[0] below exists.
        ASSERT_EQ(boxes.size(), row.bBox ? 1u : 0u);
        if (row.bBox) {
            EXPECT_EQ(boxes[0], std::string("Could not decode __DATE__ : ") + row.date);
        }
    }
    // The real date changes with the build, so its shape is all that can be checked.
    EXPECT_TRUE(std::regex_match(getProgramBuildDate(), std::regex(R"(\d\d\.\d\d\.\d\d)")));
    kwxMessageSetAnswerHook({});
}

} // namespace

// What the about box and the start-up picture show: an ISO date no reader takes for another year, and the
// audio library's packed version as its dotted release.
TEST(BuildDateText, IsoDateAndDottedVersion)
{
    const struct {
        const char* date;
        const char* expected;
    } dates[] = {{"Dec 19 2026", "2026-12-19"}, {"Mar  5 2005", "2005-03-05"}, {"jul 15 2011", "Unknown build date"},
                 {"Jul 15", "Unknown build date"}, {"", "Unknown build date"}, {nullptr, "Unknown build date"}};
    for (const auto& row : dates)
        EXPECT_EQ(kwxIsoDateOf(row.date), row.expected) << (row.date ? row.date : "(null)");
    EXPECT_TRUE(std::regex_match(kwxIsoBuildDate(), std::regex(R"(20\d\d-\d\d-\d\d)")));
    // The packed number holds one part per byte: 0x13, 0x06, 0x00 give 19, 6 and 0. The plain 1899
    // is 0x76B, with nothing in the third byte, and is shown as a decimal number.
    EXPECT_EQ(kwxDottedVersion(0x130600), "19.6.0");
    EXPECT_EQ(kwxDottedVersion(0x130704), "19.7.4");
    EXPECT_EQ(kwxDottedVersion(1899), "1899");
}
