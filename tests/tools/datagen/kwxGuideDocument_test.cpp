// The guide's Markdown subset as module sections use it: inline emphasis, code (in the named code family, never a
// generic one) and links become markup that Pango accepts, unpaired markers stay text, and blocks come out with
// their kinds and levels.
#include "kwxGuideDocument.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <string>

// Both tests check the parser by exact comparison and share no state. The first turns single
// strings into inline markup and has Pango parse each result. The second parses one text into a
// document and compares its blocks by position, so a block added to that text shifts the fixed
// indices checked at its end.
TEST(GuideDocument, InlineMarkdownBecomesValidMarkup)
{
    struct Row {
        const char* text;
        const char* markup;
    };
    // An asterisk with spaces on both sides and an underscore inside a word stay literal, a link
    // keeps its label and drops its target, and &, < and > come out as entities.
    const Row rows[] = {
        {"**Gain**: more drive", "<b>Gain</b>: more drive"},
        {"*soft* and **hard**", "<i>soft</i> and <b>hard</b>"},
        {"a * b * c", "a * b * c"},
        {"2 * 3", "2 * 3"},
        {"`x<y & z`", "<span font_family=\"DejaVu Sans Mono\">x&lt;y &amp; z</span>"},
        {"**bold `code` bold**", "<b>bold <span font_family=\"DejaVu Sans Mono\">code</span> bold</b>"},
        {"[the guide](http://example.invalid)", "the guide"},
        {"unit_height and _italic_", "unit_height and <i>italic</i>"},
        {"R&D <b>", "R&amp;D &lt;b&gt;"},
        {"\\*not emphasis\\*", "*not emphasis*"},
        {"**unclosed", "**unclosed"},
        {"`unclosed code", "`unclosed code"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string markup = kwxGuideInlineMarkup(row.text);
        EXPECT_EQ(markup, row.markup);
        // The comparison above would accept a malformed string if the table held the same one;
        // this parse catches that. Length -1 means null-terminated, and the null outputs leave
        // just the verdict.
        EXPECT_TRUE(pango_parse_markup(markup.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr)) << markup;
    }
}

TEST(GuideDocument, BlocksKeepTheirKindsLevelsAndContinuationLines)
{
    kwxGuideDocument document;
    kwxParseGuideMarkdown("% A title\n"
                          "# Chapter\n"
                          "First line\n"
                          "second line.\n"
                          "\n"
                          "## Section\n"
                          "- **Bass**: boost\n"
                          "  and cut\n"
                          "  - nested\n"
                          "3. third\n"
                          "<!-- modules -->\n"
                          "| control | range |\n"
                          "|---|---|\n"
                          "| Gain | 0 to 10 |\n"
                          "| a \\| b | x |\n"
                          "\n"
                          "```\n"
                          "raw <text>\n"
                          "```\n"
                          "#### Deep\n",
                          document);
    EXPECT_EQ(document.title, "A title");
    using K = kwxGuideBlockKind;
    struct Expected {
        K kind;
        int level;
        std::string markup;
    };
    // Four table lines give three rows, as the |---| line makes no block, and neither does the
    // HTML comment. "#### Deep" is expected at level 3, not 4.
    const Expected expected[] = {
        {K::Heading, 1, "Chapter"},
        {K::Paragraph, 0, "First line second line."},
        {K::Heading, 2, "Section"},
        {K::Bullet, 1, "<b>Bass</b>: boost and cut"},
        {K::Bullet, 2, "nested"},
        {K::Numbered, 1, "third"},
        {K::TableRow, 0, ""},
        {K::TableRow, 0, ""},
        {K::TableRow, 0, ""},
        {K::Code, 0, "raw &lt;text&gt;"},
        {K::Heading, 3, "Deep"},
    };
    // Must stop the test on a mismatch: the loop and the fixed indices up to 8 below would
    // otherwise read out of bounds.
    ASSERT_EQ(document.blocks.size(), std::size(expected));
    for (std::size_t i = 0; i < document.blocks.size(); ++i) {
        SCOPED_TRACE(i);
        const kwxGuideBlock& block = document.blocks[i];
        EXPECT_EQ(block.kind, expected[i].kind);
        // A table row's text is checked through its cells, so the 0 and "" in its expected entries
        // are never compared.
        if (block.kind != K::TableRow) {
            EXPECT_EQ(block.iLevel, expected[i].level);
            EXPECT_EQ(block.markup, expected[i].markup);
        }
    }
    // The number is kept as written, not restarted at 1.
    EXPECT_EQ(document.blocks[5].number, "3.");
    EXPECT_TRUE(document.blocks[6].bHeaderRow);
    EXPECT_EQ(document.blocks[6].cells, (std::vector<std::string>{"control", "range"}));
    EXPECT_FALSE(document.blocks[7].bLastRow);
    EXPECT_TRUE(document.blocks[8].bLastRow);
    // The escaped pipe stays inside its cell, and the outer pipes add no empty cells.
    EXPECT_EQ(document.blocks[8].cells, (std::vector<std::string>{"a | b", "x"}));
}
