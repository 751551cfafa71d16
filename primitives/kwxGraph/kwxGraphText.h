// The graph's texts: grid labels with engineering prefixes and no trailing zeros, engineering numbers of the cursor readout, and the
// readout itself with the -3 dB bandwidth of a decibel curve. Units are data and never read as formats.
#pragma once

#include "kwxGraphPoints.h"

#include <wx/string.h>

wxString kwxYAxisLabel(float v);
wxString kwxXAxisLabel(float v);
// v through the format (one floating conversion; "%.2f" when empty) with the prefix letter of its magnitude.
wxString kwxFormatEngineering(float v, const wxString& format);

// From index outwards, the first sample on each side at most drop below the sample at index; each edge as an
// x position of the set range, -1 where there is none. True when both were found.
bool kwxFindBandwidth(const kwxGraphSamples& curve, int index, float drop, float* low, float* high);

// What the cursor readout shows for one position over curve.
struct kwxGraphReadout {
    float x = 0.0f, y = 0.0f;
    wxString xUnit, yUnit;
    kwxGraphSamples curve;
};
wxString kwxCursorReadoutText(const kwxGraphReadout& readout);
