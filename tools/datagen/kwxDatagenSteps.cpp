#include "kwxDatagenSteps.h"

#include "kwxFactoryBank.h"
#include "kwxGuidePdf.h"
#include "kwxImpulseFiles.h"
#include "kwxModuleTexts.h"
#include "kwxStagedFolder.h"
#include "kwxTextFile/kwxTextFile.h"

#include "KortusNative_nimbse.h"
#include "KortusStockParameters.h"
#include "kwxModuleCatalogue.h"
#include "kwxNimbseCatalogue.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <memory>

#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path, bool bRequired)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (bRequired)
            throw kwxDatagenError("cannot read " + path.string());
        return "";
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A module whose own section is not written yet still gets one, from the catalogue.
std::string fallbackSection(const kwxModuleText& module)
{
    return "## " + module.displayName + "\n\n" + module.description + " (catalogue name `" + module.catalogueName +
           "`).\n";
}

// The stock long names each catalogue module answers (the framework's enable switch left out: every
// module answers it), from modules made by a product engine that works in a folder of its own.
std::vector<std::vector<std::string>> answeredStockNames(const fs::path& scratch)
{
    const std::string savedDataDir = kwxDataDir;
    std::error_code error;
    fs::create_directories(scratch, error);
    kwxDataDir = scratch.string();
    std::vector<std::vector<std::string>> names;
    {
        KortusNative_nimbse<float, 0> engine(nullptr);
        std::vector<MODULE_CORE_INFO*> cores;
        kwxLoadNimbseCatalogue(cores);
        std::size_t rowCount = 0;
        const KortusStockParameterRow* rows = kortusStockParameterRows(rowCount);
        for (MODULE_CORE_INFO* core : cores) {
            names.emplace_back();
            std::unique_ptr<Vo_miscCoreAccess> module(core->floatAllocator(&engine));
            for (std::size_t r = 0; module && r < rowCount; ++r) {
                float value = 0.0f;
                if (rows[r].iStockParameterIndex != KWX_STOCK_PARAMETER_ENABLE_MODULE &&
                    module->getStockParameterFloat(rows[r].iStockParameterIndex, value) != 0)
                    names.back().push_back(rows[r].name);
            }
            delete core;
        }
    }
    kwxDataDir = savedDataDir;
    fs::remove_all(scratch, error);
    return names;
}

// The names a section's text does not mention yet, so that the MIDI map's and the host's names of every
// control can be found in the guide.
std::string otherNames(const std::string& text, const std::vector<std::string>& names)
{
    std::string missing;
    for (const std::string& name : names)
        if (text.find(name) == std::string::npos)
            missing += (missing.empty() ? "" : ", ") + name;
    if (missing.empty())
        return "";
    return "\nNames these controls also carry in the MIDI map and in the host's lists: " + missing + ".\n";
}

std::string moduleSections(const fs::path& docsFolder, const fs::path& scratch)
{
    const std::vector<std::vector<std::string>> names = answeredStockNames(scratch);
    std::string sections;
    const std::vector<kwxModuleText> modules = kwxCatalogueModuleTexts();
    for (std::size_t m = 0; m < modules.size(); ++m) {
        const kwxModuleText& module = modules[m];
        std::string text = readText(docsFolder / "modules" / (module.catalogueName + ".md"), false);
        if (text.empty())
            text = fallbackSection(module);
        if (m < names.size())
            text += otherNames(text, names[m]);
        sections += "\n" + text + "\n";
    }
    return sections;
}

} // namespace

const std::vector<kwxDatagenStep>& kwxDatagenSteps()
{
    static const std::vector<kwxDatagenStep> steps = {
        {"impulses", kwxDatagenImpulses},
        {"reverbs", kwxDatagenReverbs},
        {"guide", kwxDatagenGuide},
        {"options", kwxDatagenOptions},
        {"skin", kwxDatagenSkin},
        {"bank", kwxDatagenBank},
        {"tweak", kwxDatagenTweak},
        {"analysis", kwxDatagenTweakPictures},
    };
    return steps;
}

void kwxDatagenImpulses(const kwxDatagenContext& context)
{
    kwxStagedFolder data(context.dataFolder, "impulses");
    kwxStagedFolder plain(kwxPlainTwinFolder(context.dataFolder), "impulses");
    kwxWriteCabinetImpulses(data, plain);
    data.commit();
    plain.commit();
}

void kwxDatagenReverbs(const kwxDatagenContext& context)
{
    kwxStagedFolder data(context.dataFolder, "reverbs");
    kwxStagedFolder plain(kwxPlainTwinFolder(context.dataFolder), "reverbs");
    kwxWriteReverbImpulses(data, plain);
    data.commit();
    plain.commit();
}

std::string kwxAssembleGuideMarkdown(const fs::path& docsFolder, const fs::path& scratch)
{
    const std::string guide = readText(docsFolder / "userguide.md", true);
    const std::string sections = moduleSections(docsFolder, scratch);
    const std::size_t marker = guide.find(KWX_GUIDE_MODULES_MARKER);
    if (marker == std::string::npos)
        return guide + "\n# The modules\n" + sections;
    return guide.substr(0, marker) + sections + guide.substr(marker + std::string(KWX_GUIDE_MODULES_MARKER).size());
}

void kwxDatagenGuide(const kwxDatagenContext& context)
{
    kwxGuideDocument document;
    std::string scratchName = ".";
    scratchName.append(context.dataFolder.filename().string()).append(".guide-engine.tmp");
    const fs::path scratch = context.dataFolder.parent_path() / scratchName;
    kwxParseGuideMarkdown(kwxAssembleGuideMarkdown(context.docsFolder, scratch), document);
    if (document.title.empty())
        document.title = "Kestrune Nimbse user guide";
    kwxStagedFolder data(context.dataFolder, "guide");
    kwxWriteGuidePdf(document, data.stage("userguide.pdf").string(), (context.dataFolder / "userguide.pdf").string());
    data.commit();
}

// The options a new installation starts with, written as the engine writes a new file: UTF-16
// little-endian with a byte order mark, keys under [options]. A user's file is never replaced.
void kwxDatagenOptions(const kwxDatagenContext& context)
{
    const fs::path target = context.dataFolder / "options.ini";
    if (fs::exists(target))
        return;
    kwxStagedFolder data(context.dataFolder, "options");
    const std::string path = data.stage("options.ini").string();
    kwxTextFile file;
    file.setEncoding(KWX_TEXT_UTF16LE, true);
    if (!file.Create(path))
        throw kwxDatagenError("cannot write " + target.string());
    const char* const rows[][2] = {{"qualitymode", "false"}, {"enable automation", "1"}, {"unit_height", "0"},
                                   {"auto select cabs", "true"}, {"log", "false"},      {"log once", "false"}};
    // Each new key goes right under the section line: written last to first, the file reads in table order.
    for (auto row = std::rbegin(rows); row != std::rend(rows); ++row)
        if (!file.setSectionValue("options", (*row)[0], (*row)[1], false))
            throw kwxDatagenError("cannot write " + target.string());
    file.Close();
    data.commit();
}

// The factory bank, written by the engine from the impulses and reverbs already in the data folder. Other banks
// (a user's, with other ids) are never touched.
void kwxDatagenBank(const kwxDatagenContext& context)
{
    std::string scratchName = ".";
    scratchName.append(context.dataFolder.filename().string()).append(".bank-engine.tmp");
    const kwxBankRecords records =
        kwxBuildFactoryBank(kwxFactoryPrograms(), context.dataFolder, context.dataFolder.parent_path() / scratchName);
    const std::string name = "banks/" + std::to_string(KWX_FACTORY_BANK_ID) + ".bank";
    kwxStagedFolder data(context.dataFolder, "bank");
    if (!writeBankFile(data.stage(name).string(), kwxFactoryBankHeader(), &records))
        throw kwxDatagenError("cannot write " + (context.dataFolder / name).string());
    data.commit();
}
