/*
 * Turns a small Markdown subset into typed blocks whose texts are already Pango markup. Text goes
 * in line by line: the parser sorts a line by its first characters, gathers paragraphs and list
 * items over several lines, and appends a block when a new construct, a blank line or the end of
 * the text closes the open one. Running text passes through the inline converter, while headings
 * and code are only escaped. The parser keeps the open text, table and code block as state between
 * lines, so lines must arrive in order and a closing call must follow the last one.
 */
#include "kwxGuideDocument.h"

#include <cctype>
#include <sstream>

namespace {

std::string trim(const std::string& text)
{
    // The carriage return is in the set because std::getline cuts only at the newline, so text
    // with CRLF line ends would keep one on each line.
    const std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return "";
    const std::size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    // compare() clips the count to the text's length, so a text shorter than the prefix is simply
    // unequal and needs no check of its own.
    return text.compare(0, prefix.size(), prefix) == 0;
}

int indentOf(const std::string& line)
{
    int spaces = 0;
    for (char c : line) {
        if (c == ' ')
            ++spaces;
        else if (c == '\t')
            spaces += 4;
        else
            break;
    }
    return spaces;
}

// "1. text" or "12) text": the number with its mark, and where the text starts.
bool numberedItem(const std::string& text, std::string& number, std::size_t& start)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    // Text must follow the mark and a space, so "1." alone or "1.5 mm" is no item. For "12) text"
    // the digits end at i = 2, number becomes "12." and start is 4.
    if (i == 0 || i + 1 >= text.size() || (text[i] != '.' && text[i] != ')') || text[i + 1] != ' ')
        return false;
    number = text.substr(0, i) + ".";
    start = i + 2;
    return true;
}

std::vector<std::string> tableCells(const std::string& row)
{
    std::string inner = trim(row);
    if (!inner.empty() && inner.front() == '|')
        inner.erase(0, 1);
    if (!inner.empty() && inner.back() == '|')
        inner.pop_back();
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // A backslash before a pipe makes the pipe part of the cell: | a | b\|c | gives the two
        // cells "a" and "b|c".
        if (inner[i] == '\\' && i + 1 < inner.size() && inner[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (inner[i] == '|') {
            cells.push_back(trim(cell));
            cell.clear();
        } else {
            cell += inner[i];
        }
    }
    // The outer pipes are gone, so no pipe ends the last cell and it is added here. A row with
    // nothing inside gives one empty cell.
    cells.push_back(trim(cell));
    return cells;
}

bool isSeparatorRow(const std::string& row)
{
    for (char c : row)
        if (c != '|' && c != '-' && c != ':' && c != ' ' && c != '\t')
            return false;
    // A dash is required, so a row of blank cells such as | | stays a data row.
    return row.find('-') != std::string::npos;
}

// Reads one block type per line group; the open paragraph or list item gathers continuation lines.
class Parser {
public:
    explicit Parser(kwxGuideDocument& document) : m_document(document) {}

    // The order of the tests matters: code comes first so that nothing inside a fence is read as
    // Markdown, and the tests for a new construct come before the one that joins a line to the
    // open text.
    void line(const std::string& raw)
    {
        const std::string text = trim(raw);
        if (m_bInCode) {
            codeLine(raw, text);
            return;
        }
        if (startsWith(text, "```")) {
            flush();
            m_bInCode = true;
            m_code.clear();
            return;
        }
        if (text.empty() || text == KWX_GUIDE_MODULES_MARKER || startsWith(text, "<!--")) {
            flush();
            return;
        }
        // Blank and comment lines return above without clearing m_bFirstLine, so the title may
        // follow them.
        if (m_bFirstLine && startsWith(text, "% ")) {
            m_document.title = trim(text.substr(2));
            m_bFirstLine = false;
            return;
        }
        m_bFirstLine = false;
        if (text.front() == '#') {
            heading(text);
            return;
        }
        if (text.front() == '|') {
            tableRow(text);
            return;
        }
        // The line is no table row, so an open table must end here, while its last row is still
        // the newest block.
        closeTable();
        std::string number;
        std::size_t start = 0;
        if (startsWith(text, "- ") || startsWith(text, "* ") || startsWith(text, "+ ")) {
            beginItem(kwxGuideBlockKind::Bullet, indentOf(raw), "", text.substr(2));
            return;
        }
        if (numberedItem(text, number, start)) {
            beginItem(kwxGuideBlockKind::Numbered, indentOf(raw), number, text.substr(start));
            return;
        }
        // A line without a mark continues the open paragraph or item whatever its indent.
        if (!m_pending.empty()) {
            m_pending += " " + text;
            return;
        }
        m_kind = kwxGuideBlockKind::Paragraph;
        m_pending = text;
    }

    // Must follow the last line(): it emits a code block whose closing fence never came, or the
    // text still waiting in m_pending.
    void finish()
    {
        if (m_bInCode)
            emitCode();
        flush();
    }

private:
    void codeLine(const std::string& raw, const std::string& text)
    {
        if (startsWith(text, "```")) {
            emitCode();
            return;
        }
        m_code += (m_code.empty() ? "" : "\n") + raw;
    }

    void emitCode()
    {
        kwxGuideBlock block;
        block.kind = kwxGuideBlockKind::Code;
        block.markup = kwxEscapeMarkup(m_code);
        m_document.blocks.push_back(block);
        m_bInCode = false;
    }

    void heading(const std::string& text)
    {
        flush();
        int level = 0;
        // Counts every leading hash so that all are removed even when the level is capped: "####
        // Notes" counts 4 and becomes a level 3 heading "Notes".
        while (level < static_cast<int>(text.size()) && text[static_cast<std::size_t>(level)] == '#')
            ++level;
        kwxGuideBlock block;
        block.kind = kwxGuideBlockKind::Heading;
        block.iLevel = level > 3 ? 3 : level;
        block.plainText = trim(text.substr(static_cast<std::size_t>(level)));
        block.markup = kwxEscapeMarkup(block.plainText);
        m_document.blocks.push_back(block);
    }

    void tableRow(const std::string& text)
    {
        flushPending();
        if (isSeparatorRow(text)) {
            // The row of dashes makes no block. It turns the row before it into a header only when
            // that is the table's first, and blocks.back() is that row because nothing else is
            // added while a table is open.
            if (m_iTableRows == 1)
                m_document.blocks.back().bHeaderRow = true;
            return;
        }
        kwxGuideBlock block;
        block.kind = kwxGuideBlockKind::TableRow;
        for (const std::string& cell : tableCells(text))
            block.cells.push_back(kwxGuideInlineMarkup(cell));
        m_document.blocks.push_back(block);
        ++m_iTableRows;
    }

    void closeTable()
    {
        if (m_iTableRows > 0)
            m_document.blocks.back().bLastRow = true;
        m_iTableRows = 0;
    }

    void beginItem(kwxGuideBlockKind kind, int indent, const std::string& number, const std::string& text)
    {
        flushPending();
        m_kind = kind;
        // There are two depths: an indent of 2 or more spaces, or a single tab counted as 4, gives
        // level 2.
        m_iItemLevel = indent >= 2 ? 2 : 1;
        m_number = number;
        m_pending = trim(text);
    }

    void flushPending()
    {
        if (m_pending.empty())
            return;
        kwxGuideBlock block;
        block.kind = m_kind;
        block.iLevel = m_kind == kwxGuideBlockKind::Paragraph ? 0 : m_iItemLevel;
        block.number = m_number;
        block.markup = kwxGuideInlineMarkup(m_pending);
        m_document.blocks.push_back(block);
        m_pending.clear();
        m_number.clear();
        m_kind = kwxGuideBlockKind::Paragraph;
    }

    void flush()
    {
        // While a table is open m_pending is empty, since tableRow() flushes it and other text
        // closes the table first. So no block added here can be taken by closeTable() for the last
        // row.
        flushPending();
        closeTable();
    }

    kwxGuideDocument& m_document;
    std::string m_pending;
    kwxGuideBlockKind m_kind = kwxGuideBlockKind::Paragraph;
    int m_iItemLevel = 1;
    std::string m_number;
    int m_iTableRows = 0;
    bool m_bInCode = false;
    bool m_bFirstLine = true;
    std::string m_code;
};

// Emphasis markers open and close in pairs; an unpaired marker stays as text.
std::size_t closingMarker(const std::string& text, std::size_t from, const std::string& marker)
{
    const std::size_t at = text.find(marker, from);
    // A marker right at from would enclose nothing and counts as unpaired, which also keeps the
    // two stars of an unpaired bold mark from being read as empty italics.
    return at == std::string::npos || at == from ? std::string::npos : at;
}

} // namespace

// Quotes pass through unchanged, so the result is meant for text between tags, not for attribute
// values.
std::string kwxEscapeMarkup(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Tries the constructs at each position; an incomplete one falls through to the plain character at
// the end. Emphasised text and link labels are converted by recursion, and i then jumps past the
// closing mark.
std::string kwxGuideInlineMarkup(const std::string& text)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '`') {
            // The inside of a code span is only escaped, so stars, underscores and backslashes in
            // it stay as written.
            const std::size_t end = text.find('`', i + 1);
            if (end != std::string::npos) {
                out += std::string("<span font_family=\"") + KWX_GUIDE_CODE_FAMILY + "\">" +
                       kwxEscapeMarkup(text.substr(i + 1, end - i - 1)) + "</span>";
                i = end + 1;
                continue;
            }
        }
        if (c == '*' && i + 1 < text.size() && text[i + 1] == '*') {
            const std::size_t end = closingMarker(text, i + 2, "**");
            if (end != std::string::npos) {
                out += "<b>" + kwxGuideInlineMarkup(text.substr(i + 2, end - i - 2)) + "</b>";
                i = end + 2;
                continue;
            }
        }
        // An underscore opens only at the start, after a space or after "(", and may not close
        // right before a letter or digit, so max_line_width keeps its underscores. A star has
        // neither limit.
        if ((c == '*' || c == '_') && i + 1 < text.size() && text[i + 1] != ' ' &&
            (i == 0 || c == '*' || text[i - 1] == ' ' || text[i - 1] == '(')) {
            const std::size_t end = closingMarker(text, i + 1, std::string(1, c));
            // std::isalnum needs a value in the range of unsigned char, and bytes of UTF-8 text
            // can be negative as char.
            if (end != std::string::npos && (c == '*' || end + 1 >= text.size() || !std::isalnum(
                                                 static_cast<unsigned char>(text[end + 1])))) {
                out += "<i>" + kwxGuideInlineMarkup(text.substr(i + 1, end - i - 1)) + "</i>";
                i = end + 1;
                continue;
            }
        }
        if (c == '[') {
            // Only the label is kept and the target is dropped: [Setup](#setup) gives "Setup".
            const std::size_t close = text.find("](", i + 1);
            const std::size_t end = close == std::string::npos ? close : text.find(')', close + 2);
            if (end != std::string::npos) {
                out += kwxGuideInlineMarkup(text.substr(i + 1, close - i - 1));
                i = end + 1;
                continue;
            }
        }
        // The character after a backslash is written here, before the loop can take it for a mark.
        // A backslash at the very end stays as text.
        if (c == '\\' && i + 1 < text.size()) {
            out += kwxEscapeMarkup(text.substr(i + 1, 1));
            i += 2;
            continue;
        }
        out += kwxEscapeMarkup(std::string(1, c));
        ++i;
    }
    return out;
}

void kwxParseGuideMarkdown(const std::string& text, kwxGuideDocument& document)
{
    Parser parser(document);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        parser.line(line);
    parser.finish();
}
