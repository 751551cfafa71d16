// The user guide as the build writes it, read back with the poppler tools: page size and title, the fonts of the
// families the generator names, embedded, contents entries on their pages, a section per catalogue module naming
// its controls, every word inside the margins.
#include "KortusNative_nimbse.h"
#include "KortusStockParameters.h"
#include "kwxEngineTestSupport.h"
#include "kwxGuideDocument.h"
#include "kwxNimbseCatalogue.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kGuide = std::string(KWX_TEST_DATA_DIR) + "/userguide.pdf";

// Returns what the command wrote to standard output; its error output is dropped and its exit
// status is not examined. A tool that cannot run therefore looks like empty text, which is why the
// tests demand minimum numbers of fonts, entries and words.
std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[4096];
    std::size_t n;
    // Appends by the byte count of each read, so the output may be longer than the buffer and may
    // contain zero bytes.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Extracts a single page, counted from 1, by giving it as both first and last. The default -raw
// suits heading and word searches; contentsEntries asks for -layout because it depends on the
// indent and the wide gap before the page number.
std::string pageText(int page, const char* mode = "-raw")
{
    return run("pdftotext " + std::string(mode) + " -f " + std::to_string(page) + " -l " + std::to_string(page) +
               " \"" + kGuide + "\" -");
}

// Gives 0 when pdfinfo prints no page line, so a page range check against it fails rather than
// passes.
int pageCount()
{
    std::smatch match;
    const std::string info = run("pdfinfo \"" + kGuide + "\"");
    return std::regex_search(info, match, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(match[1]) : 0;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Trailing blanks go, and with them the form feed pdftotext puts at the end of a page, so
        // that lines can be compared whole with headings. Empty lines are kept as empty strings.
        const auto end = line.find_last_not_of(" \t\f\r");
        out.push_back(end == std::string::npos ? "" : line.substr(0, end + 1));
    }
    return out;
}

// Turns each run of white space into one space, so a name that the page breaks over two lines is
// still found: "Low\n  pass" becomes "Low pass". Leading space disappears, while one trailing
// space can remain.
std::string collapseSpaces(const std::string& text)
{
    std::string out;
    for (char c : text) {
        const bool bSpace = c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
        if (bSpace && (out.empty() || out.back() == ' '))
            continue;
        out += bSpace ? ' ' : c;
    }
    return out;
}

struct Entry {
    std::string text;
    bool bChapter;
    int page;
};

// Contents lines "Heading    12" from the first pages, up to the first page that holds none.
std::vector<Entry> contentsEntries()
{
    std::vector<Entry> entries;
    // The three groups are indent, heading and page. "  MIDI learn    14" gives an indent of 2,
    // "MIDI learn" and 14; a line with no indent is a chapter. At least two spaces must precede
    // the number, so a heading that itself ends in a number keeps it.
    const std::regex entry("^( *)(\\S.*\\S)\\s{2,}(\\d+)$");
    for (int page = 1; page <= 3; ++page) {
        std::size_t before = entries.size();
        for (const std::string& line : lines(pageText(page, "-layout"))) {
            std::smatch match;
            if (std::regex_match(line, match, entry))
                entries.push_back({match[2], match[1].length() == 0, std::stoi(match[3])});
        }
        if (entries.size() == before)
            break;
    }
    return entries;
}

} // namespace

TEST(UserGuide, IsAnA4DocumentTitledWithEmbeddedFonts)
{
    const std::string info = run("pdfinfo \"" + kGuide + "\"");
    EXPECT_NE(info.find("Title:           Kestrune Nimbse user guide"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(pageText(1).find("Kestrune Nimbse user guide"), std::string::npos);
    // The outline (bookmarks) of the chapters and sections.
    const std::vector<unsigned char> bytes = kwxReadFileBytes(kGuide);
    // This searches the raw bytes of the file, so it finds the outline entry only where the PDF
    // stores it uncompressed.
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("/Outlines"), std::string::npos);
    // The fonts set are of the families the generator names and of no other (a generic family is whichever font
    // the machine prefers, another monospace font installed beside them, say), each of those families is used,
    // and every font is embedded. A font's name is a subset tag, its family without spaces and its style:
    // "ABCDEF+DejaVuSansMono-Bold".
    std::set<std::string> asked;
    // Font names inside a PDF carry no spaces, so the family names lose theirs before the
    // comparison.
    for (std::string family : {KWX_GUIDE_TEXT_FAMILY, KWX_GUIDE_CODE_FAMILY}) {
        family.erase(std::remove(family.begin(), family.end(), ' '), family.end());
        asked.insert(family);
    }
    std::set<std::string> set;
    const std::vector<std::string> fonts = lines(run("pdffonts \"" + kGuide + "\""));
    ASSERT_GT(fonts.size(), 2u);
    // pdffonts prints a heading line and a ruled line first, so the fonts start at index 2.
    for (std::size_t i = 2; i < fonts.size(); ++i) {
        if (fonts[i].empty())
            continue;
        SCOPED_TRACE(fonts[i]);
        std::string name = fonts[i].substr(0, fonts[i].find(' '));
        // Cuts the subset tag off. Without a plus sign find() gives npos, and npos + 1 wraps to 0,
        // so an untagged name stays whole.
        name = name.substr(name.find('+') + 1);
        const std::string family = name.substr(0, name.find('-'));
        EXPECT_EQ(asked.count(family), 1u) << family << " is not a family the guide names";
        set.insert(family);
        std::istringstream columns(fonts[i].substr(fonts[i].find("  ")));
        std::vector<std::string> words;
        for (std::string w; columns >> w;)
            words.push_back(w);
        ASSERT_GE(words.size(), 5u);
        // The columns are counted from the end because the font type may be several words, as in
        // "CID TrueType". The last five words are embedded, subset, unicode and the two numbers of
        // the object id, for example "yes yes yes 12 0".
        EXPECT_EQ(words[words.size() - 5], "yes") << "not embedded";
    }
    // The loop rejects foreign families; equality of the sets adds that each named family really
    // occurs.
    EXPECT_EQ(set, asked);
}

TEST(UserGuide, EveryContentsEntryStandsOnThePageItGives)
{
    const std::vector<Entry> entries = contentsEntries();
    ASSERT_GE(entries.size(), 8u);
    const int pages = pageCount();
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.text);
        // Page 1 holds contents lines itself, so no entry may point before page 2.
        ASSERT_GE(entry.page, 2);
        ASSERT_LE(entry.page, pages);
        bool bFound = false;
        // The whole line must equal the heading, so a mention of the same words in running text
        // does not count.
        for (const std::string& line : lines(pageText(entry.page)))
            bFound = bFound || line == entry.text;
        EXPECT_TRUE(bFound);
    }
    for (const char* chapter : {"Getting started", "Audio and MIDI set-up", "The rack", "The modules",
                                "Programs and banks", "MIDI learn", "Options", "The plug-in in a host"}) {
        SCOPED_TRACE(chapter);
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [&](const Entry& e) { return e.bChapter && e.text == chapter; }));
    }
}

TEST(UserGuide, EachCatalogueModuleHasASectionNamingEveryControlItAnswers)
{
    const std::vector<Entry> entries = contentsEntries();
    std::size_t first = 0;
    while (first < entries.size() && !(entries[first].bChapter && entries[first].text == "The modules"))
        ++first;
    ASSERT_LT(first, entries.size());
    std::vector<Entry> sections;
    // The sections of the chapter are the indented entries that follow it, up to the next chapter
    // or the end of the contents.
    for (std::size_t i = first + 1; i < entries.size() && !entries[i].bChapter; ++i)
        sections.push_back(entries[i]);
    // The index is that of the entry right after the last section. With the chapter at 3 and 10
    // sections it is 14, the next chapter, whose page still counts because the last section may
    // end there.
    const int lastPage = first + 1 + sections.size() < entries.size() ? entries[first + 1 + sections.size()].page
                                                                      : pageCount();

    kwxDataDirScope data;
    KortusNative_nimbse<float, 0> engine(nullptr);
    std::vector<MODULE_CORE_INFO*> cores;
    kwxLoadNimbseCatalogue(cores);
    // Sections and modules are paired by index below, so equal numbers are required before the
    // loop starts.
    ASSERT_EQ(sections.size(), cores.size()) << "one section per catalogue module, in catalogue order";
    std::size_t rowCount = 0;
    const KortusStockParameterRow* rows = kortusStockParameterRows(rowCount);
    for (std::size_t m = 0; m < cores.size() && m < sections.size(); ++m) {
        const std::string name(cores[m]->name.utf8_str());
        SCOPED_TRACE(name + " in " + sections[m].text);
        // The section's text: from its heading to the next section's heading.
        std::string text;
        // The page of the next heading is read as well, since a section can end on the page where
        // its successor begins. The line search below then cuts the text to size.
        const int to = m + 1 < sections.size() ? sections[m + 1].page : lastPage;
        for (int page = sections[m].page; page <= to; ++page)
            text += pageText(page) + "\n";
        const std::vector<std::string> all = lines(text);
        // begin stops at the first line equal to the heading, and end stays at the end of the text
        // unless a later line matches the next heading.
        std::size_t begin = 0, end = all.size();
        while (begin < all.size() && all[begin] != sections[m].text)
            ++begin;
        for (std::size_t i = begin + 1; i < all.size(); ++i)
            if (m + 1 < sections.size() ? all[i] == sections[m + 1].text : all[i] == entries[first + 1 + sections.size()].text) {
                end = i;
                break;
            }
        ASSERT_LT(begin, all.size());
        std::string section;
        for (std::size_t i = begin; i < end; ++i)
            section += all[i] + "\n";
        section = collapseSpaces(section);

        // Builds the real module and asks it which stock parameters it answers, so the expected
        // names follow from the code and not from a list kept in this test.
        std::unique_ptr<Vo_miscCoreAccess> module(cores[m]->floatAllocator(&engine));
        ASSERT_TRUE(module);
        for (std::size_t r = 0; r < rowCount; ++r) {
            const int id = rows[r].iStockParameterIndex;
            float value = 0.0f;
            // The enable switch belongs to the framework: every module answers it.
            if (id == KWX_STOCK_PARAMETER_ENABLE_MODULE || module->getStockParameterFloat(id, value) == 0)
                continue;
            // The row name goes through the same space folding as the section, so that differences
            // in spacing alone do not hide a match.
            EXPECT_NE(section.find(collapseSpaces(rows[r].name)), std::string::npos) << rows[r].name;
        }
    }
    // The loader fills the vector with plain pointers, and this test deletes them once the modules
    // made from them are gone.
    for (MODULE_CORE_INFO* core : cores)
        delete core;
}

TEST(UserGuide, EveryWordLiesInsideTheMargins)
{
    // All in PDF points, 72 to the inch, so the margin is 20 mm. With the slack, a word may start
    // at 56.19 and must end by 539.086 across and by 785.7 down, as the box positions are measured
    // from the top left corner.
    const double margin = 56.69, width = 595.276, height = 841.89, slack = 0.5;
    const std::string boxes = run("pdftotext -bbox \"" + kGuide + "\" -");
    const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)<");
    int words = 0;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const double x0 = std::stod(m[1]), y0 = std::stod(m[2]), x1 = std::stod(m[3]), y1 = std::stod(m[4]);
        ++words;
        EXPECT_TRUE(x0 >= margin - slack && x1 <= width - margin + slack && y0 >= margin - slack &&
                    y1 <= height - margin + slack)
            << m[5] << " at " << x0 << " " << y0 << " " << x1 << " " << y1;
    }
    // Without any matched word the loop would check nothing and the test would pass, so a minimum
    // count is required.
    EXPECT_GT(words, 1000);
}
