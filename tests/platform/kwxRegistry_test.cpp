// The platform layer: registry reads from the registry file (sections as keys, names without regard to letter
// case, the processor key from /proc/cpuinfo), the running module's file name and thread ids.
#include "kwxModuleFile.h"
#include "kwxProcessorInfo.h"
#include "kwxRegistry.h"
#include "kwxThreadId.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

// Checks registry lookups against a file in a temporary directory, then the module name and thread
// ids. SetUp points KWX_REGISTRY_FILE at that file without creating it, so a test that writes
// nothing sees a missing registry. TearDown removes the variable again so that it does not leak
// into later tests.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = m_dir.file("registry.ini");
        setenv("KWX_REGISTRY_FILE", m_path.c_str(), 1);
    }
    void TearDown() override { unsetenv("KWX_REGISTRY_FILE"); }

    kwxTempDir m_dir;
    std::string m_path;
};

TEST_F(RegistryTest, ReadsValuesOfTheirOwnKeyOnly)
{
    // The wanted section comes second and has the same value name as the first, so a reader that
    // ignores sections would return /wrong. Indents, padded brackets, CR line ends and both
    // comment signs are mixed in on purpose.
    kwxWriteFileText(m_path, "; written by the build\n"
                             "[SOFTWARE\\Other\\Product]\n"
                             "InstallationDir=/wrong\n"
                             "  [ SOFTWARE\\Maker\\Product ]  \r\n"
                             "# a comment\n"
                             "  installationdir =  /opt/maker/data  \r\n"
                             "Formula = a=b\n"
                             "Empty =\n");
    EXPECT_EQ(kwxRegistryFilePath(), m_path);
    struct Row {
        const char* key;
        const char* name;
        bool found;
        const char* value;
    };
    const Row table[] = {
        {"SOFTWARE\\Maker\\Product", "InstallationDir", true, "/opt/maker/data"}, // trimmed, CR dropped
        {"software\\maker\\PRODUCT", "INSTALLATIONDIR", true, "/opt/maker/data"}, // letter case is ignored
        {"SOFTWARE\\Maker\\Product", "Formula", true, "a=b"},                    // the first '=' splits
        {"SOFTWARE\\Maker\\Product", "Empty", true, ""},
        {"SOFTWARE\\Maker\\Product", "Missing", false, "unchanged"},
        {"SOFTWARE\\Maker", "InstallationDir", false, "unchanged"},
        {"SOFTWARE\\Other\\Product", "InstallationDir", true, "/wrong"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(std::string(row.key) + " / " + row.name);
        // The preset text shows that a failed lookup leaves the caller's string alone, while an
        // empty value that is found does replace it.
        std::string value = "unchanged";
        EXPECT_EQ(kwxRegistryReadString(row.key, row.name, value), row.found);
        EXPECT_EQ(value, row.value);
    }
}

TEST_F(RegistryTest, MissingFileFindsNothingButTheProcessorKey)
{
    std::string value;
    EXPECT_FALSE(kwxRegistryReadString("SOFTWARE\\Maker\\Product", "InstallationDir", value));
    const char* processor = "Hardware\\Description\\System\\CentralProcessor\\0";
    // A machine may give no processor name, so the lookup is checked just where there is one; the
    // identifier below is handled alike.
    if (!kwxProcessorNameString().empty()) {
        EXPECT_TRUE(kwxRegistryReadString(processor, "ProcessorNameString", value));
        EXPECT_EQ(value, kwxProcessorNameString());
    }
    if (!kwxProcessorIdentifier().empty()) {
        EXPECT_TRUE(kwxRegistryReadString(processor, "identifier", value));
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(value.rfind("family ", 0), 0u);
    }
    // The processor key does not answer for every value name: this one is not found even with the
    // key present.
    EXPECT_FALSE(kwxRegistryReadString(processor, "~MHz", value));
}

// An entry in the file wins over what the processor key would answer by itself.
TEST_F(RegistryTest, RegistryFileOverridesTheProcessorKey)
{
    kwxWriteFileText(m_path, "[Hardware\\Description\\System\\CentralProcessor\\0]\nIdentifier=test cpu\n");
    std::string value;
    EXPECT_TRUE(kwxRegistryReadString("Hardware\\Description\\System\\CentralProcessor\\0", "Identifier", value));
    EXPECT_EQ(value, "test cpu");
}

TEST(ModuleFile, NamesTheRunningExecutableByItsAbsolutePath)
{
    const std::string path = kwxGetModuleFileName();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // equivalent() compares the files and not the spelling of the paths, so a path through a
    // symbolic link passes too.
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

TEST(ThreadId, IsStablePerThreadAndDiffersBetweenThreads)
{
    const std::uint32_t here = kwxGetCurrentThreadId();
    EXPECT_EQ(kwxGetCurrentThreadId(), here);
    EXPECT_NE(here, 0u);
    // Starting from this thread's id makes the last check fail if the other thread never stores
    // its own.
    std::uint32_t other = here;
    std::thread([&] { other = kwxGetCurrentThreadId(); }).join();
    EXPECT_NE(other, here);
}

} // namespace
