// The text forms of option values in "options.ini": how booleans and integers are read back.
// Pure functions; used by the engine's option readers and the format wrapper's engine choice, any thread.
#pragma once

#include <string>

// The default text the typed readers ask for: an answer equal to it means the key is absent.
constexpr const char* KWX_OPTION_ABSENT = "nan";

// "nan" gives the default; otherwise true exactly for "true", "yes" or "on" in any letter case.
bool kwxOptionBoolFromText(const std::string& text, bool bDefault);
// "nan" gives the default; otherwise the leading decimal digits (no sign, no blanks; none gives 0).
int kwxOptionIntFromText(const std::string& text, int iDefault);
