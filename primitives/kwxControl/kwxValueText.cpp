/*
 * Formats a value with snprintf, but only after scan has established which arguments the text
 * consumes: exactly one double and at most one string. scan also records their order, and
 * kwxFormatValueText passes them in that order, because a variadic call cannot check it.
 */
#include "kwxValueText.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// Reads one conversion after a '%': flags, width and precision as digits only (no '*'), no length modifier.
// Answers its conversion letter, or 0 for anything else.
char conversionAt(const std::string& s, std::size_t& i)
{
    // The index enters on the '%' and leaves on the conversion letter, so the loop in scan
    // continues right behind it.
    ++i;
    if (i < s.size() && s[i] == '%')
        return '%';
    while (i < s.size() && std::strchr("-+ #0", s[i]) != nullptr)
        ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i;
    }
    // A '*' or a length modifier comes back as if it were the letter, and scan then refuses it:
    // "%*f" gives '*', "%lf" gives 'l'.
    return i < s.size() ? s[i] : 0;
}

// Counts the conversions; false when one is neither a floating conversion, "%%" nor (where allowed) "%s".
bool scan(const std::string& s, bool bAllowLabel, int& labels, bool& bLabelFirst)
{
    int floats = 0;
    labels = 0;
    bLabelFirst = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%')
            continue;
        const char c = conversionAt(s, i);
        if (c == '%')
            continue;
        // The test for 0 is needed because strchr also finds the terminator: a text ending in a
        // lone '%' would otherwise count as a floating conversion.
        if (c != 0 && std::strchr("eEfFgG", c) != nullptr) {
            ++floats;
        } else if (c == 's' && bAllowLabel) {
            // "%s: %.1f" puts the label first, "%.1f %s" does not.
            if (floats == 0)
                bLabelFirst = true;
            ++labels;
        } else {
            return false;
        }
    }
    // "100%%" holds no floating conversion and is therefore no format.
    return floats == 1 && labels <= 1;
}
} // namespace

bool kwxIsValueFormat(const wxString& format, bool bAllowLabel)
{
    int labels = 0;
    bool bLabelFirst = false;
    return scan(format.utf8_string(), bAllowLabel, labels, bLabelFirst);
}

wxString kwxFormatValueText(const wxString& format, double value, const wxString& label)
{
    const std::string f = format.utf8_string();
    int labels = 0;
    bool bLabelFirst = false;
    if (!scan(f, true, labels, bLabelFirst))
        return format;
    const std::string l = label.utf8_string();
    // snprintf cuts longer results to 1023 bytes and the terminator.
    char buffer[1024];
    int n;
    if (labels == 0)
        n = std::snprintf(buffer, sizeof(buffer), f.c_str(), value);
    else if (bLabelFirst)
        n = std::snprintf(buffer, sizeof(buffer), f.c_str(), l.c_str(), value);
    else
        n = std::snprintf(buffer, sizeof(buffer), f.c_str(), value, l.c_str());
    return n < 0 ? format : wxString::FromUTF8(buffer);
}
