// The Bode presenter's dynamic-array code: the designs recorded at potentiometer positions, printed as tables
// of (position, value) points and the design calls that interpolate them. Headless; the presenter calls it on
// the GUI thread at every "Enter".
#pragma once

#include "kwxAnalysisSettings.h"
#include "kwxBodeFilterCode.h"

#include <string>
#include <string_view>
#include <vector>

// The position a text starts with, in the C locale (white space, sign, digits, point, exponent); 0 when the
// text starts no number. What follows the number is ignored.
double kwxBodeArrayPosition(std::u32string_view text);

// The entry "Enter" records from the settings the last update wrote.
BodeArrayEntry kwxBodeArrayEntryFrom(const BodePresenterSettings& settings, double position);

// Which field of the entries a table prints.
enum kwxBodeArrayField : int { BODE_ARRAY_FREQUENCY, BODE_ARRAY_GAIN, BODE_ARRAY_Q, BODE_ARRAY_TOTAL_GAIN };

// "static iARRAY name[] = { {p, v}, {p, v} };\n" over every entry, three decimals in the C locale.
std::string kwxBodeFormatArray(const std::vector<BodeArrayEntry>& entries, const char* name, kwxBodeArrayField field,
                               int filter);
// The tables and design calls of FILTERNAME1 to FILTERNAME3 for the types of the first entry; empty when the
// list is empty or none of those types is set.
std::string kwxBodeArrayCode(const std::vector<BodeArrayEntry>& entries);
