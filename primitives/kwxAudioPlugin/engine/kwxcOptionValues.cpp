/*
 * Turns option text into a bool or an int; unrecognised text gives false or 0, and only the absent
 * marker gives the caller's default.
 */
#include "kwxcOptionValues.h"

#include <climits>

namespace {

// Only text is folded to lower case, so word must already be lower case.
bool equalsIgnoringCase(const std::string& text, const char* word)
{
    std::size_t i = 0;
    for (; word[i] != '\0'; ++i) {
        if (i >= text.size())
            return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    // Rejects text that merely begins with word, such as "only" against "on".
    return i == text.size();
}

} // namespace

bool kwxOptionBoolFromText(const std::string& text, bool bDefault)
{
    if (text == KWX_OPTION_ABSENT)
        return bDefault;
    return equalsIgnoringCase(text, "true") || equalsIgnoringCase(text, "yes") || equalsIgnoringCase(text, "on");
}

int kwxOptionIntFromText(const std::string& text, int iDefault)
{
    if (text == KWX_OPTION_ABSENT)
        return iDefault;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        // A digit string beyond the int range stays at the largest int.
        value = value * 10 + (c - '0');
        // Testing after each digit keeps value below 2.2e10, so the long long cannot overflow.
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}
