// The factory bank as the build writes it: its header and program names, each program loaded into both
// engines at 48000 Hz, the start-up program, a MIDI program change, and the generator's refusals of programs
// it cannot build as written.
#include "KortusNative_nimbse.h"
#include "kwxAudioPlugin/engine/kwxBankEditing.h"
#include "kwxEngineTestSupport.h"
#include "kwxFactoryBank.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxStagedFolder.h"
#include "kwxTestSupport.h"
#include "kwxmmFileHandling/kwxUtf32Field.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kDataFolder = KWX_TEST_DATA_DIR;
const std::string kBankFile = kDataFolder + "/banks/0.bank";

struct ExpectedProgram {
    const char* name;
    std::vector<const char*> chain;
};

const std::vector<ExpectedProgram>& expectedPrograms()
{
    static const std::vector<ExpectedProgram> programs = {
        {"Clean", {"compressor_simple", "amp_tolvekEmberlin", "convolver"}},
        {"Clean chorus", {"compressor_simple", "amp_tolvekEmberlin", "convolver", "chorus"}},
        {"Crunch", {"amp_tolvekEmberlin", "convolver"}},
        {"Lead", {"ped_screamer", "amp_tolvekVarnok", "convolver", "delay2", "reverb_2"}},
        {"Blues", {"pre_tolvekEmberlin", "power_tolvekEmberlin", "convolver"}},
        {"Wah lead", {"wah", "amp_tolvekEmberlin", "convolver"}},
        {"Phaser rhythm", {"fx_03", "amp_tolvekVarnok", "convolver"}},
        {"Tuner", {"utl_tuner"}},
    };
    return programs;
}

// Counts every message box instead of showing it.
class BoxCounter {
public:
    BoxCounter()
    {
        kwxMessageSetAnswerHook([this](long, const char*, const char* pText) {
            texts.push_back(pText != nullptr ? pText : "");
            return wxID_OK;
        });
    }
    ~BoxCounter() { kwxMessageSetAnswerHook({}); }
    std::vector<std::string> texts;
};

// A data folder as a new installation has it: the build's factory bank and nothing else of a user's. The
// modules read impulses and reverbs from the build's data folder.
class FreshDataFolder {
public:
    FreshDataFolder() : m_savedInstallation(kwxInstallationDir)
    {
        fs::create_directories(m_data.dir().path() / "banks");
        fs::copy_file(kBankFile, m_data.file("banks/0.bank"));
        kwxInstallationDir = kDataFolder;
    }
    ~FreshDataFolder() { kwxInstallationDir = m_savedInstallation; }

private:
    kwxDataDirScope m_data;
    std::string m_savedInstallation;
};

template <typename Engine>
std::unique_ptr<Engine> startEngine()
{
    auto engine = std::make_unique<Engine>(nullptr);
    engine->postCtor(-1, -1);
    engine->setExternalSampleRate(48000.0f);
    engine->prepareProcessing();
    return engine;
}

std::vector<std::string> chainNames(const std::vector<Vo_miscCoreAccess*>& chain)
{
    std::vector<std::string> names;
    for (Vo_miscCoreAccess* module : chain)
        names.emplace_back(module->getModuleName());
    return names;
}

std::vector<std::string> strings(const std::vector<const char*>& texts)
{
    return {texts.begin(), texts.end()};
}

template <typename Engine>
void expectEveryProgramLoadsAsStored(const kwxBankRecords& records, bool bCompareChunks)
{
    BoxCounter boxes;
    auto engine = startEngine<Engine>();
    for (std::size_t n = 0; n < expectedPrograms().size(); ++n) {
        const ExpectedProgram& expected = expectedPrograms()[n];
        SCOPED_TRACE(expected.name);
        ASSERT_TRUE(engine->loadProgram(static_cast<int>(n)));
        EXPECT_EQ(engine->getCurrentProgramId(), static_cast<int>(n));
        EXPECT_EQ(engine->getProgramNameString(), wxString::FromUTF8(expected.name));
        EXPECT_EQ(chainNames(engine->chain()), strings(expected.chain));
        if (!bCompareChunks)
            continue;
        char* pData = nullptr;
        int iSize = 0;
        ASSERT_TRUE(engine->getPreset(&pData, &iSize));
        const std::vector<std::uint8_t> chunk(pData, pData + iSize);
        delete[] pData;
        EXPECT_TRUE(chunk == records[n].data) << "the stored record and the loaded program's chunk differ";
    }
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
}

} // namespace

TEST(FactoryBank, FileHoldsTheFactoryBankWithItsProgramsInOrder)
{
    BankFileHeader header{};
    kwxBankRecords records;
    ASSERT_TRUE(readBankFile(kBankFile, &header, &records));
    EXPECT_EQ(header.iVersion, 2);
    EXPECT_EQ(header.iBankID, 0);
    EXPECT_EQ(stringFromUtf32BE(header.name, sizeof header.name), "Factory");
    ASSERT_EQ(records.size(), expectedPrograms().size());
    for (std::size_t n = 0; n < records.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(records[n].head.iPresetID, static_cast<int>(n));
        EXPECT_EQ(stringFromUtf32BE(records[n].head.name, sizeof records[n].head.name), expectedPrograms()[n].name);
        EXPECT_EQ(records[n].head.iDataSize, static_cast<std::int32_t>(records[n].data.size()));
    }
}

TEST(FactoryBank, ANewInstallationStartsOnTheFactoryBanksFirstProgram)
{
    FreshDataFolder folder;
    BoxCounter boxes;
    auto engine = startEngine<KortusNative_nimbse<float, 0>>();
    EXPECT_EQ(engine->getCurrentBank(), 0);
    EXPECT_EQ(engine->getCurrentProgramId(), 0);
    EXPECT_EQ(engine->getProgramNameString(), wxString("Clean"));
    EXPECT_EQ(chainNames(engine->chain()), strings(expectedPrograms()[0].chain));
    EXPECT_TRUE(boxes.texts.empty());
}

// The float engine writes each loaded program as the generator stored it; the double engine builds the same
// chains (its chunks are compared by what they play, in the audio tests).
TEST(FactoryBank, EveryProgramLoadsInBothEnginesWithItsChainAndName)
{
    FreshDataFolder folder;
    BankFileHeader header{};
    kwxBankRecords records;
    ASSERT_TRUE(readBankFile(kBankFile, &header, &records));
    ASSERT_EQ(records.size(), expectedPrograms().size());
    expectEveryProgramLoadsAsStored<KortusNative_nimbse<float, 0>>(records, true);
    expectEveryProgramLoadsAsStored<KortusNative_nimbse<double, 1>>(records, false);
}

TEST(FactoryBank, ProgramChangeThreeLoadsTheLeadProgram)
{
    FreshDataFolder folder;
    BoxCounter boxes;
    auto engine = startEngine<KortusNative_nimbse<float, 0>>();
    EXPECT_TRUE(engine->receiveMidiMessage(0xC0, 3, 0));
    // A change that arrives off the GUI thread is loaded by the engine's loader thread.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (engine->getCurrentProgramId() != 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    engine->stopProgramLoader();
    EXPECT_EQ(engine->getCurrentProgramId(), 3);
    EXPECT_EQ(engine->getProgramNameString(), wxString("Lead"));
    EXPECT_EQ(chainNames(engine->chain()), strings(expectedPrograms()[3].chain));
    EXPECT_TRUE(boxes.texts.empty());
}

// A program the generator cannot build as written fails the step with a message naming the program and the
// cause, instead of storing a program that would load with defaults.
TEST(FactoryBankGenerator, RefusesAProgramItCannotBuildAsWritten)
{
    const kwxFactorySetting cabinet{116, kwxFactoryValueKind::Cabinet, 0.0f, nullptr};
    struct Row {
        const char* name;
        kwxFactoryProgram program;
        const char* expected;
    };
    const Row rows[] = {
        {"module missing from the catalogue", {"P", 0, 0, {{"no_such_module", {}}}}, "no such module"},
        {"stock id the module does not answer",
         {"P", 0, 0, {{"chorus", {{23, kwxFactoryValueKind::Float, 5.0f, nullptr}}}}},
         "refused or changed the value of stock id 23"},
        {"value outside the stock range",
         {"P", 0, 0, {{"compressor_simple", {{110, kwxFactoryValueKind::Float, 55.0f, nullptr}}}}},
         "of stock id 110 lies outside its range"},
        {"impulse that does not load",
         {"P", 0, 0, {{"convolver", {{116, kwxFactoryValueKind::Cabinet, 0.0f, "No such cabinet.ewav"}}}}},
         "No such cabinet.ewav did not load"},
        {"default cabinet of the amplifier", {"P", 0, 0, {{"amp_tolvekVarnok", {}}, {"convolver", {cabinet}}}},
         nullptr},
        {"engine gain outside its range", {"P", 0, 99.0f, {}}, "of stock id 28 lies outside its range"},
    };
    kwxTempDir scratch;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            const kwxBankRecords records =
                kwxBuildFactoryBank({row.program}, kDataFolder, scratch.path() / "engine");
            EXPECT_EQ(row.expected, nullptr);
            EXPECT_EQ(records.size(), 1u);
        } catch (const kwxDatagenError& error) {
            ASSERT_NE(row.expected, nullptr) << error.what();
            EXPECT_NE(std::string(error.what()).find(row.expected), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("factory program 0 \"P\""), std::string::npos) << error.what();
        }
    }
    EXPECT_FALSE(fs::exists(scratch.path() / "engine"));
}

namespace {

// A module's name as the user guide gives it: the title of its page in docs/modules.
std::string moduleTitle(const std::string& catalogueName)
{
    std::ifstream page(std::string(KWX_TEST_SOURCE_DIR) + "/docs/modules/" + catalogueName + ".md");
    std::string title;
    std::getline(page, title);
    return title.rfind("## ", 0) == 0 ? title.substr(3) : "(no page for " + catalogueName + ")";
}

// The rows of the guide's factory-bank table, each as its cells without the surrounding spaces.
std::vector<std::vector<std::string>> factoryTableRows()
{
    std::ifstream guide(std::string(KWX_TEST_SOURCE_DIR) + "/docs/userguide.md");
    std::vector<std::vector<std::string>> rows;
    bool bInSection = false;
    for (std::string line; std::getline(guide, line);) {
        if (line.rfind("#", 0) == 0)
            bInSection = line == "## The factory bank";
        if (!bInSection || line.rfind("| ", 0) != 0 || line.rfind("| ---", 0) == 0)
            continue;
        std::vector<std::string> cells;
        std::stringstream cellText(line.substr(1));
        for (std::string cell; std::getline(cellText, cell, '|');) {
            const auto first = cell.find_first_not_of(' ');
            if (first != std::string::npos)
                cells.push_back(cell.substr(first, cell.find_last_not_of(' ') - first + 1));
        }
        rows.push_back(cells);
    }
    return rows;
}

} // namespace

// The guide's table names every program in bank order with its modules in signal order, and says what it is for.
TEST(FactoryBank, TheUserGuideListsEachProgramWithItsModules)
{
    const std::vector<std::vector<std::string>> rows = factoryTableRows();
    const std::vector<kwxFactoryProgram>& programs = kwxFactoryPrograms();
    ASSERT_EQ(rows.size(), programs.size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Program", "Modules", "What it is for"}));
    for (std::size_t n = 0; n < programs.size(); ++n) {
        SCOPED_TRACE(programs[n].name);
        const std::vector<std::string>& row = rows[n + 1];
        ASSERT_EQ(row.size(), 3u);
        EXPECT_EQ(row[0], programs[n].name);
        std::string modules;
        for (const kwxFactoryModule& module : programs[n].chain)
            modules += (modules.empty() ? "" : ", ") + moduleTitle(module.catalogueName);
        EXPECT_EQ(row[1], modules);
        EXPECT_GE(row[2].size(), 20u);
    }
}
