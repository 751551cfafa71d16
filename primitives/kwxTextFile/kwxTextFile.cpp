/*
 * Reads a text file whole into the line array of wxTextFile, searches and edits those lines as ini
 * text, and writes them back. Open runs OnOpen, OnRead and OnClose: OnRead fetches the bytes,
 * detectEncoding settles encoding and mark, and splitIntoLines stores each line with its own line
 * end. Write ends in OnWrite, which encodes the lines with the encoding and mark last detected or
 * set. The ini operations share splitKeyValue as their test for a key line. setSectionValue writes
 * the file itself, while replaceValue, removeValue and appendValue change memory only and need a
 * later Write.
 */
#include "kwxTextFile.h"

#include "kwxLog/kwxLog.h"
#include "kwxmmFileHandling/kwxFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Text and ini files are small; anything larger is not read into memory.
constexpr std::uint64_t kMaxTextFileBytes = 64u << 20;

// Only these six ASCII characters count as blank; a no-break space, for example, stays part of a
// key or value.
bool isBlank(wxUniChar c)
{
    const auto v = c.GetValue();
    return v == ' ' || v == '\t' || v == '\r' || v == '\n' || v == '\v' || v == '\f';
}

// The second loop stops at first, so a text of blanks only ends with first equal to last and gives
// an empty string.
wxString trimmed(const wxString& text)
{
    size_t first = 0;
    size_t last = text.length();
    while (first < last && isBlank(text[first]))
        ++first;
    while (last > first && isBlank(text[last - 1]))
        --last;
    return text.Mid(first, last - first);
}

// Decodes with kwxUtf8ToCodePoints because wxString::FromUTF8 gives an empty string for invalid
// UTF-8; here a bad byte costs one replacement character and the rest of the text survives.
wxString fromUtf8(const std::string& text)
{
    const std::u32string characters = kwxUtf8ToCodePoints(text);
    return wxString(std::wstring(characters.begin(), characters.end()));
}

std::string toUtf8(const wxString& text)
{
    std::string result;
    result.reserve(text.length());
    for (wxUniChar c : text)
        kwxAppendUtf8(result, static_cast<char32_t>(c.GetValue()));
    return result;
}

std::u32string toCodePoints(const wxString& text)
{
    std::u32string result;
    result.reserve(text.length());
    for (wxUniChar c : text)
        result.push_back(static_cast<char32_t>(c.GetValue()));
    return result;
}

// wxTextFileType_None falls to the default and gives no characters, which lets a last line without
// a line end be written back without one.
const char32_t* lineEnd(wxTextFileType type)
{
    switch (type) {
    case wxTextFileType_Unix:
        return U"\n";
    case wxTextFileType_Dos:
        return U"\r\n";
    case wxTextFileType_Mac:
        return U"\r";
    default:
        return U"";
    }
}

// Used for the warning in OnWrite. kwxEncodeText counts unmappable characters for the 8-bit
// encoding only, so the default name is the one that warning prints.
const char* encodingName(kwxTextEncoding encoding)
{
    switch (encoding) {
    case KWX_TEXT_UTF8:
        return "UTF-8";
    case KWX_TEXT_UTF16BE:
        return "UTF-16BE";
    case KWX_TEXT_UTF16LE:
        return "UTF-16LE";
    case KWX_TEXT_UTF32BE:
        return "UTF-32BE";
    case KWX_TEXT_UTF32LE:
        return "UTF-32LE";
    default:
        return "ISO-8859-1";
    }
}

// The single spaces around '=' are for the reader of the file; splitKeyValue trims them off again.
wxString keyLineText(const std::string& key, const std::string& value)
{
    return fromUtf8(key + " = " + value);
}

} // namespace

kwxTextFile::kwxTextFile() = default;

kwxTextFile::kwxTextFile(const wxString& name) : wxTextFile(name) {}

kwxTextFile::kwxTextFile(const std::string& name) : wxTextFile(wxString::FromUTF8(name)) {}

kwxTextFile::~kwxTextFile() = default;

// Decides how the next write encodes the lines. A later successful read replaces both values with
// what detectEncoding finds, so a call made before Open does not last.
void kwxTextFile::setEncoding(kwxTextEncoding encoding, bool withByteOrderMark)
{
    m_eEncoding = encoding;
    // The 8-bit encoding has no mark, so the flag is dropped to keep hasByteOrderMark in line with
    // what OnWrite produces.
    m_bByteOrderMark = withByteOrderMark && encoding != KWX_TEXT_8BIT;
}

std::string kwxTextFile::fileName() const
{
    return toUtf8(GetName());
}

// A directory or device under this name does not count as an existing text file, nor does an empty
// name.
bool kwxTextFile::OnExists() const
{
    struct stat info{};
    const std::string name = fileName();
    return !name.empty() && ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool kwxTextFile::OnOpen(const wxString& name, wxTextBufferOpenMode mode)
{
    const std::string path = toUtf8(name);
    m_pFile = std::make_unique<kwxFile>(path.c_str(), mode == ReadAccess ? kwxFile::KIND_READ : kwxFile::KIND_WRITE);
    if (!m_pFile->IsOpened()) {
        KWX_LOG(KWX_LOG_STATUS, "Could not open text file %s", path.c_str());
        m_pFile.reset();
        struct stat info{};
        // A path that stat finds but that cannot be opened blocks later writes. A missing file
        // leaves the flag false, so lines can still be written to create it. A failed open for
        // writing does not touch the flag.
        if (mode == ReadAccess)
            m_bUnread = ::stat(path.c_str(), &info) == 0;
        return false;
    }
    // A successful open for writing, as Create does, also lifts the block. For reading this is
    // provisional: OnRead sets the flag again when the bytes cannot be fetched.
    m_bUnread = false;
    return true;
}

// Only releases the file object. Written text does not pass through it, since OnWrite hands its
// bytes to kwxFile::replaceContents.
bool kwxTextFile::OnClose()
{
    m_pFile.reset();
    return true;
}

// The converter argument is ignored because the encoding comes from the bytes themselves.
bool kwxTextFile::OnRead(const wxMBConv&)
{
    KWX_TRACE_SCOPE("kwxTextFile::OnRead");
    // The old lines go before the read is tried, so after a failure the object is empty rather
    // than holding text of an earlier file.
    Clear();
    std::vector<std::uint8_t> bytes;
    if (!m_pFile || !m_pFile->readAll(bytes, kMaxTextFileBytes)) {
        KWX_LOG(KWX_LOG_ERROR, "Could not read text file %s", fileName().c_str());
        m_bUnread = true;
        return false;
    }
    std::size_t start = 0;
    // Must come before decoding: it sets m_eEncoding and moves start past the mark, which would
    // otherwise become the first character of the first line.
    detectEncoding(bytes, start);
    splitIntoLines(kwxDecodeText(bytes.data() + start, bytes.size() - start, m_eEncoding));
    return true;
}

bool kwxTextFile::detectEncoding(const std::vector<std::uint8_t>& bytes, std::size_t& start)
{
    // Files shorter than four bytes leave the rest at zero, so the rules can test all four without
    // checking the length.
    std::uint8_t b[4] = {};
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i)
        b[i] = bytes[i];
    KWX_LOG(KWX_LOG_VERBOSE, "First 4 bytes in file: 0x%02x 0x%02x 0x%02x 0x%02x", b[0], b[1], b[2], b[3]);
    struct Rule {
        bool bMatches;
        const char* text;
        kwxTextEncoding encoding;
        std::size_t start; // also the length of the mark
    };
    // The first match wins, so order matters. FF FE 00 00 also begins with the UTF-16LE mark FF
    // FE, so the UTF-32LE rule has to stand before it. The two rules without a header recognise
    // UTF-16 by zero bytes in every other place: "ab" in little-endian is 61 00 62 00. The last
    // rule matches everything, so UTF-8 without a mark is held byte by byte as 8-bit characters
    // unless m_bForceUtf8 is set.
    const Rule rules[] = {
        {m_bForceUtf8, "File is forcebly read as UTF8", KWX_TEXT_UTF8, 0},
        {b[0] == 0x00 && b[1] == 0x00 && b[2] == 0xFE && b[3] == 0xFF, "File is aparently UTF32BE", KWX_TEXT_UTF32BE, 4},
        {b[0] == 0xFF && b[1] == 0xFE && b[2] == 0x00 && b[3] == 0x00, "File is aparently UTF32LE", KWX_TEXT_UTF32LE, 4},
        {b[0] == 0xFE && b[1] == 0xFF, "File is aparently UTF16BE", KWX_TEXT_UTF16BE, 2},
        {b[0] == 0x00 && b[1] != 0x00 && b[2] == 0x00 && b[3] != 0x00, "File is aparently UTF16BE (no header!)",
         KWX_TEXT_UTF16BE, 0},
        {b[0] == 0xFF && b[1] == 0xFE, "File is aparently UTF16LE", KWX_TEXT_UTF16LE, 2},
        {b[0] != 0x00 && b[1] == 0x00 && b[2] != 0x00 && b[3] == 0x00, "File is aparently UTF16LE (no header!)",
         KWX_TEXT_UTF16LE, 0},
        {b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF, "File is aparently UTF8", KWX_TEXT_UTF8, 3},
        {true, "File is aparently ANSI", KWX_TEXT_8BIT, 0},
    };
    for (const Rule& rule : rules) {
        if (!rule.bMatches)
            continue;
        KWX_LOG(KWX_LOG_VERBOSE, "%s", rule.text);
        m_eEncoding = rule.encoding;
        // Remembered so that OnWrite puts a mark back only where one was found. A forced UTF-8
        // read has start 0, so a mark in the file stays in the text as its first character.
        m_bByteOrderMark = rule.start > 0;
        // Zero padding can make a short file match a longer mark. Limiting start to the file size
        // keeps the length computed in OnRead, bytes.size() - start, from wrapping round.
        start = rule.start < bytes.size() ? rule.start : bytes.size();
        return true;
    }
    return false;
}

// LF ends a line (DOS when a CR came before it, else Unix); a CR is held until the next character shows
// whether it starts a DOS line end. A CR that is not followed by LF ends a Mac line, also at the end of
// the file, so files keep their lines and line ends in order. Zero characters are dropped.
void kwxTextFile::splitIntoLines(const std::u32string& text)
{
    std::u32string pending;
    bool bHeldCr = false;
    auto finish = [this, &pending](wxTextFileType type) {
        // Each code point becomes one wchar_t, which can hold every one of them where wchar_t has
        // 32 bits, as on Linux and macOS.
        AddLine(wxString(std::wstring(pending.begin(), pending.end())), type);
        pending.clear();
    };
    // For example "a", CR, CR, LF, "b" gives "a" as a Mac line when the second CR arrives, an
    // empty DOS line at the LF, and "b" without a line end after the loop.
    for (char32_t c : text) {
        if (c == 0)
            continue;
        if (c == U'\n') {
            finish(bHeldCr ? wxTextFileType_Dos : wxTextFileType_Unix);
            bHeldCr = false;
            continue;
        }
        if (bHeldCr)
            finish(wxTextFileType_Mac);
        bHeldCr = c == U'\r';
        if (!bHeldCr)
            pending.push_back(c);
    }
    if (bHeldCr)
        finish(wxTextFileType_Mac);
    else if (!pending.empty())
        finish(wxTextFileType_None);
}

// Builds the complete output in memory before touching the disk, so a refusal or an encoding
// problem leaves the existing file as it was.
bool kwxTextFile::OnWrite(wxTextFileType typeNew, const wxMBConv&)
{
    KWX_TRACE_SCOPE("kwxTextFile::OnWrite");
    const std::string path = fileName();
    if (path.empty()) {
        KWX_LOG(KWX_LOG_BUG, "A text file without a name cannot be written");
        return false;
    }
    if (m_bUnread) {
        KWX_LOG(KWX_LOG_ERROR, "The text file %s could not be read and is not overwritten", path.c_str());
        return false;
    }
    std::vector<std::uint8_t> bytes;
    if (m_bByteOrderMark)
        bytes = kwxByteOrderMark(m_eEncoding);
    std::size_t unmappable = 0;
    for (size_t i = 0; i < GetLineCount(); ++i) {
        std::u32string line = toCodePoints(GetLine(i));
        // wxTextFileType_None as typeNew means that each line keeps its own line end; another
        // value converts all of them. The end is added before encoding so that it takes the width
        // of the encoding, as 0D 00 0A 00 for a DOS end in UTF-16LE.
        line += lineEnd(typeNew != wxTextFileType_None ? typeNew : GetLineType(i));
        kwxEncodeText(line, m_eEncoding, bytes, &unmappable);
    }
    // Lost characters are reported but do not stop the write.
    if (unmappable > 0)
        KWX_LOG(KWX_LOG_WARNING, "%d characters of %s have no %s form and were written as '?'",
                static_cast<int>(unmappable), path.c_str(), encodingName(m_eEncoding));
    if (!kwxFile::replaceContents(path, bytes)) {
        KWX_LOG(KWX_LOG_ERROR, "can't write buffer '%s' to disk.", path.c_str());
        return false;
    }
    return true;
}

// Splits at the first '=', so "a = b = c" gives key "a" and value "b = c". A line that begins with
// '=' or lacks a key or value is no key line. Comment signs get no special treatment: ";a = 1" has
// the key ";a" and so does not match "a". On false the outputs are untouched, and either pointer
// may be null.
bool kwxTextFile::splitKeyValue(int lineIndex, std::string* key, std::string* value) const
{
    if (lineIndex < 0 || static_cast<size_t>(lineIndex) >= GetLineCount())
        return false;
    const wxString& line = GetLine(lineIndex);
    const size_t equals = line.find('=');
    if (equals == wxString::npos || equals == 0)
        return false;
    const wxString k = trimmed(line.Left(equals));
    const wxString v = trimmed(line.Mid(equals + 1));
    if (k.empty() || v.empty())
        return false;
    if (key)
        *key = toUtf8(k);
    if (value)
        *value = toUtf8(v);
    return true;
}

// Looks through the whole file without regard to sections, compares keys with case, and returns
// the first match or -1. The INT_MAX bound keeps the index within the return type.
int kwxTextFile::findKeyLine(const std::string& key) const
{
    std::string k;
    for (size_t i = 0; i < GetLineCount() && i < static_cast<size_t>(INT_MAX); ++i)
        if (splitKeyValue(static_cast<int>(i), &k, nullptr) && k == key)
            return static_cast<int>(i);
    return -1;
}

std::string kwxTextFile::getValue(const std::string& key, const std::string& defaultValue) const
{
    const int line = findKeyLine(key);
    std::string value;
    if (line >= 0 && splitKeyValue(line, nullptr, &value))
        return value;
    return defaultValue;
}

// Reads leading digits and ignores what follows, so "12 px" gives 12. A missing key yields an
// empty text, which fails because strtoll consumes nothing.
bool kwxTextFile::getIntValue(const std::string& key, int* value) const
{
    const std::string text = getValue(key, "");
    const char* start = text.c_str();
    while (*start == ' ' || *start == '\t')
        ++start;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an older ERANGE would reject a good
    // number.
    errno = 0;
    const long long number = std::strtoll(start, &end, 10);
    // Where long long is wider than int, 2147483648 parses without error and is stopped by the
    // INT_MAX test.
    if (end == start || errno == ERANGE || number < INT_MIN || number > INT_MAX)
        return false;
    if (value)
        *value = static_cast<int>(number);
    return true;
}

bool kwxTextFile::isHeader(size_t line) const
{
    const wxString text = trimmed(GetLine(line));
    return text.length() >= 2 && text[0] == '[' && text.Last() == ']';
}

// Compares the line as it stands, without trimming, and ignores case: "[MAIN]" matches "[Main]".
bool kwxTextFile::isOurHeader(size_t line, const wxString& header) const
{
    return GetLine(line).IsSameAs(header, false);
}

// The first match wins. A section name that occurs again opens its section again, so keys in later
// blocks of the same name are found too. On failure value is left empty.
bool kwxTextFile::getSectionValue(const std::string& section, const std::string& key, std::string* value,
                                  bool stripQuotes) const
{
    KWX_TRACE_SCOPE("kwxTextFile::getSectionValue");
    if (value)
        value->clear();
    const wxString header = fromUtf8("[" + section + "]");
    bool bInside = false;
    std::string k, v;
    for (size_t i = 0; i < GetLineCount(); ++i) {
        if ((bInside || section.empty()) && splitKeyValue(static_cast<int>(i), &k, &v) && k == key) {
            if (stripQuotes) {
                // The emptiness is tested again for the front because a value of a single quote is
                // already empty after the first removal.
                if (!v.empty() && v.back() == '"')
                    v.pop_back();
                if (!v.empty() && v.front() == '"')
                    v.erase(0, 1);
            }
            if (value)
                *value = v;
            return true;
        }
        if (!section.empty() && isHeader(i)) {
            bInside = isOurHeader(i, header);
            if (bInside)
                KWX_LOG(KWX_LOG_VERBOSE, "Found our section %s", section.c_str());
            else
                KWX_LOG(KWX_LOG_VERBOSE, "Found other section %s", toUtf8(trimmed(GetLine(i))).c_str());
        }
    }
    return false;
}

// The new line goes in first and the old one is removed afterwards, so the key moves to the top of
// its section. At most one old line is removed per call, and other duplicates stay. The file is
// written even when nothing changed.
bool kwxTextFile::setSectionValue(const std::string& section, const std::string& key, const std::string& value,
                                  bool removeKey)
{
    KWX_TRACE_SCOPE("kwxTextFile::setSectionValue");
    const wxString newLine = keyLineText(key, value);
    std::string k;
    if (section.empty()) {
        size_t start = 0;
        if (!removeKey) {
            InsertLine(newLine, 0, wxTextFileType_Dos);
            // The search starts behind the line just inserted at 0, which has the same key and
            // would otherwise be removed at once.
            start = 1;
        }
        for (size_t i = start; i < GetLineCount(); ++i)
            if (splitKeyValue(static_cast<int>(i), &k, nullptr) && k == key) {
                RemoveLine(i);
                break;
            }
        return Write();
    }
    const wxString header = fromUtf8("[" + section + "]");
    bool bFound = false;
    bool bInside = false;
    for (size_t i = 0; i < GetLineCount(); ++i) {
        // Tested before isHeader, which accepts such a line as well and would mark it as the start
        // of another section.
        if (isOurHeader(i, header)) {
            if (!bFound) {
                KWX_LOG(KWX_LOG_VERBOSE, "Found section %s", section.c_str());
                bFound = true;
                if (!removeKey)
                    InsertLine(newLine, ++i, wxTextFileType_Dos);
            }
            bInside = true;
            continue;
        }
        if (isHeader(i)) {
            bInside = false;
            continue;
        }
        if (bInside && splitKeyValue(static_cast<int>(i), &k, nullptr) && k == key) {
            RemoveLine(i);
            break;
        }
    }
    if (!bFound && !removeKey) {
        KWX_LOG(KWX_LOG_VERBOSE, "Inserting Section %s", toUtf8(header).c_str());
        AddLine(header, wxTextFileType_Dos);
        AddLine(newLine, wxTextFileType_Dos);
    }
    return Write();
}

// The new line takes the index of the old one, so the order of the file is kept. Its line end
// becomes DOS whatever the old line had.
bool kwxTextFile::replaceValue(const std::string& key, const std::string& value)
{
    const int line = findKeyLine(key);
    if (line < 0)
        return false;
    RemoveLine(line);
    InsertLine(keyLineText(key, value), line, wxTextFileType_Dos);
    return true;
}

bool kwxTextFile::removeValue(const std::string& key)
{
    const int line = findKeyLine(key);
    if (line < 0)
        return false;
    RemoveLine(line);
    return true;
}

// A '=' in the key is refused because splitKeyValue would cut there: key "a=b" with value "c"
// would read back as key "a" and value "b = c". Existing lines are not checked, so an earlier line
// with the same key still wins in findKeyLine.
bool kwxTextFile::appendValue(const std::string& key, const std::string& value)
{
    if (key.find('=') != std::string::npos) {
        KWX_LOG(KWX_LOG_BUG, "First string may not include a '=' character.");
        return false;
    }
    AddLine(keyLineText(key, value), wxTextFileType_Dos);
    return true;
}

// Uses CR LF whatever line end each line was read with, also after a last line that had none.
std::string kwxTextFile::getAllText() const
{
    std::string text;
    for (size_t i = 0; i < GetLineCount(); ++i)
        text += toUtf8(GetLine(i)) + "\r\n";
    return text;
}
