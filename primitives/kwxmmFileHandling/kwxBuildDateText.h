// The build date and library versions as the about box and the start-up picture show them to a user: the
// date in ISO form (2026-12-19, never read as another year), a version number as its dotted release.
#pragma once

#include <string>

// The compiler's date text ("Mmm dd yyyy") as "yyyy-mm-dd", or "Unknown build date" when it cannot be read.
std::string kwxIsoDateOf(const char* dateText);
// The program's own build date in that form.
std::string kwxIsoBuildDate();
// A version packed as major, minor and sub-minor bytes (0x130600) as "19.6.0"; a smaller number, as an
// old library's plain release number, stays as it is.
std::string kwxDottedVersion(int iVersion);
