// The Bode presenter's dynamic-array code: the designs recorded at potentiometer positions, printed as tables
// of (position, value) points and the design calls that interpolate them.
#include "kwxBodeArrayCode.h"

#include "kwxSimulatorExport.h"

#include <charconv>
#include <cmath>

namespace {

// printf's "%.3f" without the locale: the text is source code and needs a point.
std::string fixed3(double value)
{
    // The longest finite double needs a sign, 309 digits, the point and three decimals, 314
    // characters, so the buffer holds every finite value.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
    // to_chars writes no terminating zero, so the string is built from the range up to result.ptr.
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0.000");
}

// A type held as a float, truncated; a value beyond the int range is no type.
std::int32_t truncatedType(float type)
{
    // The bound of 1.0e6 keeps the cast defined, since converting an out-of-range float to an
    // integer is undefined behaviour. 2.7 gives 2; NaN, an infinity or 2.0e6 gives 0.
    return std::isfinite(type) && std::fabs(type) < 1.0e6f ? static_cast<std::int32_t>(type) : 0;
}

// filter is the zero-based slot, 0 to 2, and is not checked. kwxBodeArrayEntryFrom sets q for slot
// 1 and the total gain for slot 0 only, so those fields are read with these slots.
double fieldOf(const BodeArrayEntry& e, kwxBodeArrayField field, int filter)
{
    switch (field) {
    case BODE_ARRAY_FREQUENCY: return e.frequency[filter];
    case BODE_ARRAY_GAIN: return e.gainDb[filter];
    case BODE_ARRAY_Q: return e.q[filter];
    case BODE_ARRAY_TOTAL_GAIN: return e.totalGainDb[filter];
    }
    return 0.0;
}

// "getInterArrayValue(table, fNormalizedPotValue)"
std::string lookUp(const std::string& table)
{
    return "getInterArrayValue(" + table + ", fNormalizedPotValue)";
}

// The design call of a first-order type (1 to 4) on filter n; empty for other types.
std::string firstOrderCall(int type, int n)
{
    // n counts from 1 while the tables are read by zero-based slot: filter 3 prints slot 2. The
    // names built here must match those the filter code functions give their tables, or the
    // printed call refers to an undeclared array.
    const std::string f = "FILTERNAME" + std::to_string(n) + ".";
    const std::string freq = lookUp("freq" + std::to_string(n));
    const std::string db = lookUp("db" + std::to_string(n));
    switch (type) {
    case BODE_FILTER_LOWPASS: return f + "setupLP(getSampleRate(), " + freq + ");\n";
    case BODE_FILTER_HIGHPASS: return f + "setupHP(getSampleRate(), " + freq + ");\n";
    case BODE_FILTER_LOWSHELF_M: return f + "setupLSm(getSampleRate(), " + freq + ", " + db + ");\n";
    case BODE_FILTER_HIGHSHELF_M: return f + "setupHSm(getSampleRate(), " + freq + ", " + db + ");\n";
    default: return std::string();
    }
}

// Filter 2 also knows the second-order types.
std::string filter2Call(int type)
{
    const std::string freq = lookUp("freq2"), db = lookUp("db2"), q = lookUp("q2");
    switch (type) {
    case BODE_FILTER_EQ: return "FILTERNAME2.setupEQ(getSampleRate(), " + freq + ", " + db + ", " + q + ");\n";
    case BODE_FILTER_LOWPASS_2ND: return "FILTERNAME2.setupLP(getSampleRate(), " + freq + ", " + q + ");\n";
    // Types 1 to 4 share the first-order text; any other type comes back empty, which filter2Code
    // tests.
    default: return firstOrderCall(type, 2);
    }
}

std::string filter1Code(const std::vector<BodeArrayEntry>& entries, int type)
{
    std::string s = kwxBodeFormatArray(entries, "freq1", BODE_ARRAY_FREQUENCY, 0);
    // Relies on the order of the type values: the passes, 1 and 2, have no band gain, the shelves
    // start at 3.
    if (type >= BODE_FILTER_LOWSHELF_M)
        s += kwxBodeFormatArray(entries, "db1", BODE_ARRAY_GAIN, 0);
    s += kwxBodeFormatArray(entries, "tg1", BODE_ARRAY_TOTAL_GAIN, 0);
    s += '\n';
    s += firstOrderCall(type, 1);
    // The total gain call is printed even when firstOrderCall returns nothing, so its table tg1 is
    // printed for every type too.
    s += "FILTERNAME1.setGainDB(";
    s += lookUp("tg1");
    s += ");\n\n";
    return s;
}

std::string filter2Code(const std::vector<BodeArrayEntry>& entries, int type)
{
    std::string s = kwxBodeFormatArray(entries, "freq2", BODE_ARRAY_FREQUENCY, 1);
    if (type >= BODE_FILTER_LOWSHELF_M)
        s += kwxBodeFormatArray(entries, "db2", BODE_ARRAY_GAIN, 1);
    // Type 3 prints freq2 and db2; type 5 adds q2, which its setupEQ call looks up.
    if (type >= BODE_FILTER_EQ)
        s += kwxBodeFormatArray(entries, "q2", BODE_ARRAY_Q, 1);
    const std::string call = filter2Call(type);
    s += '\n';
    if (!call.empty()) {
        s += call;
        s += '\n';
    }
    return s;
}

std::string filter3Code(const std::vector<BodeArrayEntry>& entries, int type)
{
    std::string s = kwxBodeFormatArray(entries, "freq3", BODE_ARRAY_FREQUENCY, 2);
    if (type >= BODE_FILTER_LOWSHELF_M)
        s += kwxBodeFormatArray(entries, "db3", BODE_ARRAY_GAIN, 2);
    const std::string call = firstOrderCall(type, 3);
    s += '\n';
    // Without a call for the type, the tables and one blank line are still printed.
    if (!call.empty()) {
        s += call;
        s += '\n';
    }
    return s;
}

} // namespace

double kwxBodeArrayPosition(std::u32string_view text)
{
    return kwxLeadingNumber(text);
}

BodeArrayEntry kwxBodeArrayEntryFrom(const BodePresenterSettings& settings, double position)
{
    BodeArrayEntry e;
    e.position = position;
    for (int i = 0; i < kwxBodeFilterSlots; ++i) {
        e.frequency[i] = settings.filterFrequency[i];
        e.gainDb[i] = kwxBodeBandGainDB(settings, i);
        e.type[i] = truncatedType(settings.filterType[i]);
    }
    // Q belongs to filter 2 and the total gain to filter 1, so each goes into that one slot.
    e.q[1] = settings.filterQ;
    e.totalGainDb[0] = kwxBodeTotalGainDB(settings);
    return e;
}

// Entries are printed in list order, unsorted. One entry at 0.5 with 1000 Hz gives "static iARRAY
// freq1[] = { {0.500, 1000.000} };".
std::string kwxBodeFormatArray(const std::vector<BodeArrayEntry>& entries, const char* name, kwxBodeArrayField field,
                               int filter)
{
    std::string s = std::string("static iARRAY ") + name + "[] = {";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        s += " {" + fixed3(entries[i].position) + ", " + fixed3(fieldOf(entries[i], field, filter)) + "}";
        if (i + 1 < entries.size())
            s += ",";
    }
    return s + " };\n";
}

std::string kwxBodeArrayCode(const std::vector<BodeArrayEntry>& entries)
{
    // Must come before front(), which is undefined on an empty vector.
    if (entries.empty())
        return std::string();
    // The first entry's types choose the tables and calls for the whole list; later entries add
    // only their positions and values, whatever types they hold.
    const BodeArrayEntry& first = entries.front();
    std::string text;
    if (first.type[0] > 0)
        text += filter1Code(entries, first.type[0]);
    if (first.type[1] > 0)
        text += filter2Code(entries, first.type[1]);
    if (first.type[2] > 0)
        text += filter3Code(entries, first.type[2]);
    return text;
}
