/*
 * Turns the graph's numbers into text. Axis labels go through roundLabel, which trims trailing
 * zeros, and readout numbers through withPrefix, which keeps the decimals of its format; both let
 * prefixOf choose the letter and factor. The readout finds the sample under the cursor, prints the
 * pointer's value and the sample's value, and for a dB curve adds the edges that kwxFindBandwidth
 * finds. Nothing is kept between calls.
 */
#include "kwxGraphText.h"

#include "kwxControl/kwxValueText.h"

#include <cmath>

namespace {
struct Prefix {
    // The letter follows the number and scale multiplies it: 1500 with "k" and 1e-3 reads 1.5k.
    const char* letter;
    double scale;
};

// The prefix of v's magnitude; below 0.001 the given smallest one.
Prefix prefixOf(float v, Prefix smallest)
{
    const double m = std::fabs(static_cast<double>(v));
    if (m < 0.001)
        return smallest;
    if (m < 1.0)
        return {"m", 1e3};
    if (m < 1000.0)
        return {"", 1.0};
    if (m < 1e6)
        return {"k", 1e-3};
    if (m >= 1e9)
        return {"G", 1e-9};
    return {"M", 1e-6};
}

wxString withPrefix(float v, const wxString& format, Prefix smallest)
{
    // Zero would otherwise fall below 0.001 and take the smallest prefix.
    if (v == 0.0f)
        return "0.0";
    const Prefix p = prefixOf(v, smallest);
    // The letter becomes part of the format: "%.2f" turns into "%.2fk", and 1500 prints as 1.50k.
    return kwxFormatValueText(format + p.letter, static_cast<double>(v) * p.scale);
}

// A grid value with its prefix and no trailing zeros: 100, 1.5k, -12, 250m. Grid values are round, so three
// decimals after the prefix hold every digit they have.
wxString roundLabel(float v, Prefix smallest)
{
    if (v == 0.0f || !std::isfinite(v))
        return v == 0.0f ? wxString("0") : wxString::Format("%g", static_cast<double>(v));
    const Prefix p = prefixOf(v, smallest);
    wxString digits = wxString::Format("%.3f", static_cast<double>(v) * p.scale);
    // The decimal point stops this loop, so 100.000 shrinks to "100." and then to 100 without
    // losing the zeros of the number itself.
    while (digits.EndsWith("0"))
        digits.RemoveLast();
    if (digits.EndsWith("."))
        digits.RemoveLast();
    // A tiny negative value rounds to -0.000, which the trimming leaves as -0.
    if (digits == "-0")
        digits = "0";
    return digits + p.letter;
}

// The y labels go down to micro, the x labels stop at milli: 0.0005 reads 500u on the y axis and
// 0.5m on the x axis.
constexpr Prefix kMicro{"u", 1e6};
constexpr Prefix kMilli{"m", 1e3};

float positionOf(const kwxGraphSamples& c, int i)
{
    // Divided by count, not count - 1, because xMax lies one step past the last sample: for 100
    // samples over 0 to 1000, index 50 is at 500 and index 99 at 990.
    return static_cast<float>(c.xMin + (static_cast<double>(c.xMax) - c.xMin) * i / c.count);
}
} // namespace

wxString kwxYAxisLabel(float v)
{
    return roundLabel(v, kMicro);
}

wxString kwxXAxisLabel(float v)
{
    return roundLabel(v, kMilli);
}

wxString kwxFormatEngineering(float v, const wxString& format)
{
    return withPrefix(v, format.empty() ? wxString("%.2f") : format, kMicro);
}

bool kwxFindBandwidth(const kwxGraphSamples& curve, int index, float drop, float* low, float* high)
{
    *low = -1.0f;
    *high = -1.0f;
    if (curve.samples == nullptr || index < 0 || index >= curve.count)
        return false;
    // The drop is subtracted from the sample at index, not from the curve's peak: at -6 with a
    // drop of 3, each search ends at the first sample of -9 or less.
    const float edge = curve.samples[index] - drop;
    for (int i = index; i >= 0; --i)
        if (curve.samples[i] <= edge) {
            *low = positionOf(curve, i);
            break;
        }
    for (int i = index; i < curve.count; ++i)
        if (curve.samples[i] <= edge) {
            *high = positionOf(curve, i);
            break;
        }
    return *low >= 0.0f && *high >= 0.0f;
}

namespace {
wxString bandwidthText(const kwxGraphSamples& curve, int index)
{
    float low = -1.0f, high = -1.0f;
    // The result is ignored on purpose, since one edge is enough for a text; the open side then
    // shows < or >, as in "< - 250 Hz".
    kwxFindBandwidth(curve, index, 3.0f, &low, &high);
    if (!(low >= 0.0f) && !(high >= 0.0f))
        return wxString();
    const wxString lowText = low >= 0.0f ? wxString::Format("%.0f", low) : wxString("<");
    const wxString highText = high >= 0.0f ? wxString::Format("%.0f", high) : wxString(">");
    return wxString::Format("\nBandwidth: %s - %s Hz (+/-3dB)", lowText, highText);
}
} // namespace

wxString kwxCursorReadoutText(const kwxGraphReadout& r)
{
    const int i = kwxSampleIndex(r.x, r.curve.xMin, r.curve.xMax, r.curve.count);
    // The index is used only when there are samples; an empty curve reads as 0.
    const float sample = r.curve.samples != nullptr && r.curve.count > 0 ? r.curve.samples[i] : 0.0f;
    const wxString xText = kwxFormatEngineering(r.x, wxString());
    const wxString yText = kwxFormatEngineering(r.y, wxString());
    const wxString sampleText = kwxFormatEngineering(sample, "%.2f");
    wxString text = wxString::Format("Cursor position: %s%s = %s%s", xText, r.xUnit, yText, r.yUnit);
    text += "\n\n" + wxString::Format("Graph values: %s%s = %s%s", xText, r.xUnit, sampleText, r.yUnit);
    if (r.yUnit == "dB")
        text += bandwidthText(r.curve, i);
    return text;
}
