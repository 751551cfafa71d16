/*
 * Turns the compiler's date text into an ISO date and packed version numbers into dotted text,
 * with a fixed message for dates it cannot read.
 */
#include "kwxBuildDateText.h"

#include <cstdio>
#include <cstring>

namespace {

int monthNumber(const char* word)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int k = 0; k < 12; ++k)
        if (std::strcmp(word, kMonths[k]) == 0)
            return k + 1;
    return -1;
}

} // namespace

std::string kwxIsoDateOf(const char* dateText)
{
    char word[32] = {};
    int day = -1, year = -1;
    // The width 31 leaves room for the terminator, and %d skips the extra blank that __DATE__ puts
    // before a one-digit day.
    if (dateText == nullptr || std::sscanf(dateText, "%31s %d %d", word, &day, &year) != 3)
        return "Unknown build date";
    const int month = monthNumber(word);
    if (month < 0 || day < 1 || day > 31 || year < 1000 || year > 9999)
        return "Unknown build date";
    char result[16];
    std::snprintf(result, sizeof result, "%04d-%02d-%02d", year, month, day);
    return result;
}

std::string kwxIsoBuildDate()
{
    // __DATE__ is the day this source file was compiled, so rebuilding other files alone does not
    // renew it.
    return kwxIsoDateOf(__DATE__);
}

std::string kwxDottedVersion(int iVersion)
{
    if (iVersion < 0x10000)
        return std::to_string(iVersion);
    return std::to_string((iVersion >> 16) & 0xFF) + "." + std::to_string((iVersion >> 8) & 0xFF) + "." +
           std::to_string(iVersion & 0xFF);
}
