// The user guide's text as blocks: a small Markdown subset (title line, three heading levels, paragraphs,
// bullet and numbered lists, pipe tables, code blocks; bold, italic, code and links inline) read into
// blocks whose texts are Pango markup. Used by the generator's guide step.
#pragma once

#include <string>
#include <vector>

enum class kwxGuideBlockKind { Heading, Paragraph, Bullet, Numbered, TableRow, Code };

struct kwxGuideBlock {
    kwxGuideBlockKind kind = kwxGuideBlockKind::Paragraph;
    int iLevel = 0;                 // heading: 1 chapter, 2 section, 3 subsection; list: nesting depth
    std::string markup;             // Pango markup (heading: plain text escaped)
    std::string plainText;          // heading text without markup
    std::string number;             // numbered item: "1."
    std::vector<std::string> cells; // table row: markup per cell
    bool bHeaderRow = false;
    bool bLastRow = false;          // the table's last row
};

struct kwxGuideDocument {
    std::string title;
    std::vector<kwxGuideBlock> blocks;
};

// The guide's font families, by name: the text's, and that of inline code and code blocks. A generic family
// ("monospace", "sans") would be whichever font the machine's font configuration prefers, so the guide would
// differ from machine to machine; these two come with the font package the set-up installs.
constexpr const char* KWX_GUIDE_TEXT_FAMILY = "DejaVu Sans";
constexpr const char* KWX_GUIDE_CODE_FAMILY = "DejaVu Sans Mono";

// The line standing in docs/userguide.md where the module sections go.
constexpr const char* KWX_GUIDE_MODULES_MARKER = "<!-- modules -->";

// Appends the blocks of text; "% Title" on a first line sets the title.
void kwxParseGuideMarkdown(const std::string& text, kwxGuideDocument& document);
// Inline Markdown to Pango markup (markup characters escaped); code spans are set in KWX_GUIDE_CODE_FAMILY.
std::string kwxGuideInlineMarkup(const std::string& text);
std::string kwxEscapeMarkup(const std::string& text);
