// Formats a value with a format text that comes from a skin or a caller: the text is a format only when it holds
// one floating conversion (and, where a label is given, at most one "%s"); anything else shows as written.
#pragma once

#include <wx/string.h>

// True when the text may be handed to printf with (double) or (double, label).
bool kwxIsValueFormat(const wxString& format, bool bAllowLabel);
// The value (and label) through the format, or the text unchanged when it is no value format.
wxString kwxFormatValueText(const wxString& format, double value, const wxString& label = wxString());
