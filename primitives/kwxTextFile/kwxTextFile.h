// A whole text file in memory as lines, in any of the Unicode encodings or 8-bit, with ini sections and
// keys, written back in its own encoding through a temporary file. One thread per object (any thread).
#pragma once

#include "kwxUnicode.h"

#include <wx/textfile.h>

#include <memory>
#include <string>

class kwxFile;

// Lines are kept as the toolkit's strings; every text the ini operations take or give is UTF-8.
// File names are UTF-8 too.
class kwxTextFile : public wxTextFile {
public:
    kwxTextFile();
    explicit kwxTextFile(const wxString& name);
    explicit kwxTextFile(const std::string& name);
    explicit kwxTextFile(const char* name) : kwxTextFile(std::string(name ? name : "")) {}
    ~kwxTextFile() override;

    using wxTextFile::Create;
    using wxTextFile::Open;
    bool Open(const std::string& name) { return wxTextFile::Open(wxString::FromUTF8(name)); }
    bool Open(const char* name) { return Open(std::string(name ? name : "")); }
    bool Create(const std::string& name) { return wxTextFile::Create(wxString::FromUTF8(name)); }
    bool Create(const char* name) { return Create(std::string(name ? name : "")); }

    // Encoding of the file as read; a file that was never read is written as UTF-8 without a mark unless
    // setEncoding chose another (the engine's options file is created as UTF-16 little-endian with a mark).
    kwxTextEncoding getEncoding() const { return m_eEncoding; }
    bool hasByteOrderMark() const { return m_bByteOrderMark; }
    void setEncoding(kwxTextEncoding encoding, bool withByteOrderMark);
    // When set, the next Open skips detection and reads the file as UTF-8 from its first byte.
    void setForceUtf8(bool bForce) { m_bForceUtf8 = bForce; }

    // The value of the first key line with key anywhere in the file, else defaultValue.
    std::string getValue(const std::string& key, const std::string& defaultValue) const;
    // getValue read as a decimal integer (C locale); value is untouched when none was read.
    bool getIntValue(const std::string& key, int* value) const;
    // The value of key inside section (case ignored in the section name; an empty section is the whole
    // file); with stripQuotes one double quote is removed from each end.
    bool getSectionValue(const std::string& section, const std::string& key, std::string* value,
                         bool stripQuotes) const;
    // Sets (or removes) key inside section and writes the file; true when the file was written. A file that
    // exists but could not be read is not written.
    bool setSectionValue(const std::string& section, const std::string& key, const std::string& value,
                         bool removeKey);
    // Key line test of line lineIndex: text before the first '=' (after the first character) and after
    // it, both trimmed and non-empty.
    bool splitKeyValue(int lineIndex, std::string* key, std::string* value) const;
    int findKeyLine(const std::string& key) const;
    // In memory only: replace, remove or append the line "key = value".
    bool replaceValue(const std::string& key, const std::string& value);
    bool removeValue(const std::string& key);
    bool appendValue(const std::string& key, const std::string& value);
    // Every line followed by "\r\n".
    std::string getAllText() const;

    // The name as UTF-8 bytes.
    std::string fileName() const;

protected:
    bool OnExists() const override;
    bool OnOpen(const wxString& name, wxTextBufferOpenMode mode) override;
    bool OnClose() override;
    bool OnRead(const wxMBConv& conv) override;
    bool OnWrite(wxTextFileType typeNew, const wxMBConv& conv) override;

private:
    bool detectEncoding(const std::vector<std::uint8_t>& bytes, std::size_t& start);
    void splitIntoLines(const std::u32string& text);
    bool isHeader(size_t line) const;
    bool isOurHeader(size_t line, const wxString& header) const;

    std::unique_ptr<kwxFile> m_pFile;
    kwxTextEncoding m_eEncoding = KWX_TEXT_UTF8;
    bool m_bByteOrderMark = false;
    bool m_bForceUtf8 = false;
    // The file exists but the last Open could not read it: writing would replace it with the few lines
    // held here, so it is refused until an Open reads the file or Create makes it.
    bool m_bUnread = false;
};
