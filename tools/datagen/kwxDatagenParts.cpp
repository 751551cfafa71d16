/*
 * Fills a data folder from a table of named parts, each a function that takes the same context and
 * shares no other state with the rest. A part creates its output through staged folders and
 * commits at the end, so an exception on the way leaves before the commit. The guide part first
 * joins Markdown from the docs folder into one text, then parses it and writes a PDF.
 */
#include "kwxDatagenParts.h"

#include "kwxGuidePdf.h"
#include "kwxImpulseFiles.h"
#include "kwxModuleTexts.h"
#include "kwxStagedFolder.h"
#include "kwxTextFile/kwxTextFile.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Returns the whole file as raw bytes, line endings unchanged. A file that cannot be opened throws
// when required and otherwise gives an empty string, which callers cannot tell from an empty file.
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

std::string moduleSections(const fs::path& docsFolder)
{
    std::string sections;
    for (const kwxModuleText& module : kwxCatalogueModuleTexts()) {
        std::string text = readText(docsFolder / "modules" / (module.catalogueName + ".md"), false);
        // Covers a missing section file as well as an empty one, so every catalogue module gets a
        // section.
        if (text.empty())
            text = fallbackSection(module);
        sections += "\n" + text + "\n";
    }
    return sections;
}

} // namespace

const std::vector<kwxDatagenPart>& kwxDatagenParts()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<kwxDatagenPart> parts = {
        {"impulses", kwxDatagenImpulses},
        {"reverbs", kwxDatagenReverbs},
        {"guide", kwxDatagenGuide},
        {"options", kwxDatagenOptions},
        {"skin", kwxDatagenSkin},
    };
    return parts;
}

void kwxDatagenImpulses(const kwxDatagenContext& context)
{
    kwxStagedFolder data(context.dataFolder, "impulses");
    kwxStagedFolder plain(kwxPlainTwinFolder(context.dataFolder), "impulses");
    kwxWriteCabinetImpulses(data, plain);
    // Both commits wait until the impulses are written to both folders: if writing throws, neither
    // is reached.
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

std::string kwxAssembleGuideMarkdown(const fs::path& docsFolder)
{
    // The main guide is required, so its absence throws here, before any section is read.
    const std::string guide = readText(docsFolder / "userguide.md", true);
    const std::string sections = moduleSections(docsFolder);
    const std::size_t marker = guide.find(KWX_GUIDE_MODULES_MARKER);
    if (marker == std::string::npos)
        return guide + "\n# The modules\n" + sections;
    // Only the first marker is replaced. With a marker of 20 characters at position 100, the text
    // before 100 is kept, the sections follow, and the guide resumes at 120.
    return guide.substr(0, marker) + sections + guide.substr(marker + std::string(KWX_GUIDE_MODULES_MARKER).size());
}

void kwxDatagenGuide(const kwxDatagenContext& context)
{
    kwxGuideDocument document;
    kwxParseGuideMarkdown(kwxAssembleGuideMarkdown(context.docsFolder), document);
    if (document.title.empty())
        document.title = "Kestrune Nimbse user guide";
    // Staging starts only after the guide has been read and parsed, so a missing source throws
    // before this folder is set up.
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
    // Closed before the commit, so the file is no longer being written when its folder is
    // committed.
    file.Close();
    data.commit();
}
