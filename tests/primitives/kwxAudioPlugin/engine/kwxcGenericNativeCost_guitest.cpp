// The module cost measurement with the product engine and its rack editor: every catalogue module documented
// from its panel beside the installation folder, the costs written, the user's rack (modules, settings, MIDI map)
// loaded again afterwards, and nothing dispatched while the run holds the engine.
#include "../../../KestruneOrtus/kwxRackTestRig.h"

#include "kwxModuleCatalogue.h"
#include "kwxTextFile/kwxTextFile.h"

#include <gtest/gtest.h>
#include <wx/event.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the module cost measurement on an engine with its editor open, using folders under the
// rig's data directory. SetUp redirects the global installation folder and builds a three-module
// rack with changed parameters and one MIDI mapping. Each test then compares the preset bytes from
// before and after the run. costsWritten() reads the resulting cost file back, while pages() and
// registers() name the folders where the generated documentation is looked for.
class CostDocs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the first assertion, because TearDown also runs when SetUp fails and would
        // otherwise put an empty path into the global.
        m_savedInstallation = kwxInstallationDir;
        kwxInstallationDir = rig.data.file("inst") + "/";
        fs::create_directories(rig.data.file("inst"));
        fs::create_directories(registers());
        fs::create_directories(pages());
        ASSERT_NE(rig.open(), nullptr);
        rig.append({"compressor_simple", "ped_screamer", "delay2"});
        ASSERT_EQ(rig.engine->getModuleCount(), 3);
        rig.engine->chain()[0]->setStockParameterFloat(110, 0.25f);
        rig.engine->setStockParameterFloat(202, -3.0f);
        rig.engine->setParameterMidiMapping(1, 110, 0xB0, 7);
        ASSERT_FALSE(rig.engine->getParamMap().empty());
    }
    void TearDown() override { kwxInstallationDir = m_savedInstallation; }
    fs::path pages() const { return fs::path(rig.data.file("docs")) / "skins"; }
    fs::path registers() const { return fs::path(rig.data.file("docs")) / "registerfiles"; }
    std::string chunk()
    {
        // getPreset hands over an array that the caller frees with delete[]; a null pointer
        // becomes an empty string here.
        char* p = nullptr;
        int n = 0;
        EXPECT_TRUE(rig.engine->getPreset(&p, &n));
        const std::string bytes(p != nullptr ? p : "", p != nullptr ? static_cast<size_t>(n) : 0);
        delete[] p;
        return bytes;
    }
    bool costsWritten()
    {
        kwxTextFile file;
        if (!file.Open(rig.data.file("performance.ini")))
            return false;
        // A module passes only when both its keys exist, so delay2 needs "delay2 mono" and "delay2
        // stereo"; "absent" is the fallback returned for a missing key.
        for (const MODULE_CORE_INFO* entry : rig.engine->getModuleCoreList())
            for (const char* suffix : {" mono", " stereo"})
                if (file.getValue(std::string(entry->name.utf8_str()) + suffix, "absent") == "absent")
                    return false;
        return file.getValue("Mean CPU load", "absent") != "absent";
    }

    std::string m_savedInstallation;
    kwxRackRig rig{16};
};

TEST_F(CostDocs, EveryModuleIsDocumentedAndTheRackComesBackUntouched)
{
    const std::string before = chunk();
    const std::vector<std::string> names = rig.chainNames();
    // -1 means the handler has not run. The queued event waits until something dispatches it, so a
    // later 3 shows both the late delivery and a full rack at that moment.
    int iHandledWithModules = -1;
    wxEvtHandler queued;
    queued.Bind(wxEVT_THREAD, [&](wxThreadEvent&) { iHandledWithModules = rig.engine->getModuleCount(); });
    wxQueueEvent(&queued, new wxThreadEvent);

    rig.engine->measureModulePerformance();
    EXPECT_EQ(iHandledWithModules, -1); // nothing was dispatched during the run
    EXPECT_EQ(chunk(), before);
    EXPECT_EQ(rig.chainNames(), names);
    EXPECT_TRUE(costsWritten());
    rig.settle();
    EXPECT_EQ(iHandledWithModules, 3);
    EXPECT_EQ(rig.chainNames(), names);

    for (const MODULE_CORE_INFO* entry : rig.engine->getModuleCoreList()) {
        const std::string name(entry->name.utf8_str());
        SCOPED_TRACE(name);
        const fs::path page = pages() / ("module_" + std::to_string(entry->category) + "_" + name + ".php");
        ASSERT_TRUE(fs::exists(page));
        const std::string text = kwxReadFileText(page.string());
        const size_t at = text.find("$module_large_image = \"full_");
        ASSERT_NE(at, std::string::npos);
        // Cuts out what follows the prefix up to the closing quote: "full_x.png" gives x.png, and
        // the page folder must then hold full_x.png and logo_x.png.
        const size_t start = at + std::string("$module_large_image = \"full_").size();
        const std::string background = text.substr(start, text.find('"', start) - start);
        EXPECT_TRUE(fs::exists(pages() / ("full_" + background)));
        EXPECT_TRUE(fs::exists(pages() / ("logo_" + background)));
        EXPECT_TRUE(fs::exists(registers() / (name + "_register.cpp")));
        EXPECT_TRUE(fs::exists(registers() / (name + "_register.h")));
    }
}

TEST_F(CostDocs, WithoutThePageFolderOnlyTheCostsAreWritten)
{
    // Only the page folder goes. The register folder stays, since is_empty throws on a missing
    // path, and finding it empty shows that register files are not written without the page folder
    // either.
    fs::remove_all(pages());
    const std::string before = chunk();
    rig.engine->measureModulePerformance();
    EXPECT_TRUE(costsWritten());
    EXPECT_FALSE(fs::exists(pages()));
    EXPECT_TRUE(fs::is_empty(registers()));
    EXPECT_EQ(chunk(), before);
}

} // namespace
