// The Bode presenter's dynamic-array code: the exact text of the tables and design calls per filter type, the
// types taken from the first entry only, the position text's number syntax and the locale independence.
#include "kwxBodeArrayCode.h"

#include "kwxCommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Base settings for these tests: only filter 1 is set, everything else keeps its defaults. The
// expected 0.000 in tg1 relies on the default total gain being zero.
BodePresenterSettings lowPass1000()
{
    BodePresenterSettings s;
    s.filterType[0] = BODE_FILTER_LOWPASS;
    s.filterFrequency[0] = 1000.0f;
    return s;
}

// The text for that low pass at position 0.25, compared once in the current locale and once under
// a decimal comma. The tables come first, then a blank line, the calls and a closing blank line,
// and all of it counts in the comparison.
const char* const kFirstLowPass =
    "static iARRAY freq1[] = { {0.250, 1000.000} };\n"
    "static iARRAY tg1[] = { {0.250, 0.000} };\n"
    "\n"
    "FILTERNAME1.setupLP(getSampleRate(), getInterArrayValue(freq1, fNormalizedPotValue));\n"
    "FILTERNAME1.setGainDB(getInterArrayValue(tg1, fNormalizedPotValue));\n"
    "\n";

TEST(BodeArrayCode, FirstEntryOfALowPass)
{
    const std::vector<BodeArrayEntry> entries = {kwxBodeArrayEntryFrom(lowPass1000(), 0.25)};
    EXPECT_EQ(kwxBodeArrayCode(entries), kFirstLowPass);
}

TEST(BodeArrayCode, LaterEntriesAddPointsButNotTypes)
{
    BodePresenterSettings second = lowPass1000();
    // This high pass must leave no trace: the expected text still calls setupLP, because the type
    // comes from the first entry, while the 2000 Hz and the gain still become second points.
    second.filterType[0] = BODE_FILTER_HIGHPASS;
    second.filterFrequency[0] = 2000.0f;
    // The two gain sliders are added before printing: -3.0 + -0.5 gives the point {0.750, -3.500}
    // in tg1.
    second.coarseGain = -3.0f;
    second.fineGain = -0.5f;
    const std::vector<BodeArrayEntry> entries = {kwxBodeArrayEntryFrom(lowPass1000(), 0.25),
                                                 kwxBodeArrayEntryFrom(second, 0.75)};
    EXPECT_EQ(kwxBodeArrayCode(entries),
              "static iARRAY freq1[] = { {0.250, 1000.000}, {0.750, 2000.000} };\n"
              "static iARRAY tg1[] = { {0.250, 0.000}, {0.750, -3.500} };\n"
              "\n"
              "FILTERNAME1.setupLP(getSampleRate(), getInterArrayValue(freq1, fNormalizedPotValue));\n"
              "FILTERNAME1.setGainDB(getInterArrayValue(tg1, fNormalizedPotValue));\n"
              "\n");
}

TEST(BodeArrayCode, TablesAndCallsPerType)
{
    // The slot counts from zero and the printed names from one, so slot 1 gives freq2 and
    // FILTERNAME2.
    struct Case {
        int slot, type;
        const char* text;
    };
    // The tables depend on the type and the calls on type and slot together. A tg table with its
    // setGainDB line appears for slot 0 alone, and the q table in the slot 1 rows alone.
    const Case cases[] = {
        {1, BODE_FILTER_EQ,
         "static iARRAY freq2[] = { {0.500, 250.000} };\n"
         "static iARRAY db2[] = { {0.500, 6.500} };\n"
         "static iARRAY q2[] = { {0.500, 0.700} };\n"
         "\n"
         "FILTERNAME2.setupEQ(getSampleRate(), getInterArrayValue(freq2, fNormalizedPotValue), "
         "getInterArrayValue(db2, fNormalizedPotValue), getInterArrayValue(q2, fNormalizedPotValue));\n\n"},
        {1, BODE_FILTER_LOWPASS_2ND,
         "static iARRAY freq2[] = { {0.500, 250.000} };\n"
         "static iARRAY db2[] = { {0.500, 6.500} };\n"
         "static iARRAY q2[] = { {0.500, 0.700} };\n"
         "\n"
         "FILTERNAME2.setupLP(getSampleRate(), getInterArrayValue(freq2, fNormalizedPotValue), "
         "getInterArrayValue(q2, fNormalizedPotValue));\n\n"},
        {2, BODE_FILTER_HIGHSHELF_M,
         "static iARRAY freq3[] = { {0.500, 250.000} };\n"
         "static iARRAY db3[] = { {0.500, 6.500} };\n"
         "\n"
         "FILTERNAME3.setupHSm(getSampleRate(), getInterArrayValue(freq3, fNormalizedPotValue), "
         "getInterArrayValue(db3, fNormalizedPotValue));\n\n"},
        {0, BODE_FILTER_LOWSHELF_M,
         "static iARRAY freq1[] = { {0.500, 250.000} };\n"
         "static iARRAY db1[] = { {0.500, 6.500} };\n"
         "static iARRAY tg1[] = { {0.500, 0.000} };\n"
         "\n"
         "FILTERNAME1.setupLSm(getSampleRate(), getInterArrayValue(freq1, fNormalizedPotValue), "
         "getInterArrayValue(db1, fNormalizedPotValue));\n"
         "FILTERNAME1.setGainDB(getInterArrayValue(tg1, fNormalizedPotValue));\n\n"},
        // A type filter 1 cannot design: its tables and gain line, no design call.
        {0, BODE_FILTER_EQ,
         "static iARRAY freq1[] = { {0.500, 250.000} };\n"
         "static iARRAY db1[] = { {0.500, 6.500} };\n"
         "static iARRAY tg1[] = { {0.500, 0.000} };\n"
         "\n"
         "FILTERNAME1.setGainDB(getInterArrayValue(tg1, fNormalizedPotValue));\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        BodePresenterSettings s;
        // The settings hold the type as a float; building the entry turns it back into an integer.
        s.filterType[c.slot] = static_cast<float>(c.type);
        s.filterFrequency[c.slot] = 250.0f;
        // Coarse and fine add up to 6.5, which a float holds exactly, so the db tables read 6.500.
        s.coarseDb[c.slot] = 6.0f;
        s.fineDb[c.slot] = 0.5f;
        // One Q serves the whole settings object and is set for every row, so rows without a q
        // table also show that it is left out there.
        s.filterQ = 0.7f;
        EXPECT_EQ(kwxBodeArrayCode({kwxBodeArrayEntryFrom(s, 0.5)}), c.text);
    }
    // Nothing set in the first entry: no text, whatever later entries hold.
    EXPECT_EQ(kwxBodeArrayCode({kwxBodeArrayEntryFrom(BodePresenterSettings(), 0.1),
                                kwxBodeArrayEntryFrom(lowPass1000(), 0.2)}),
              "");
    // An empty list has no first entry to take types from and must give empty text.
    EXPECT_EQ(kwxBodeArrayCode({}), "");
}

TEST(BodeArrayCode, PositionTextReadsItsLeadingNumber)
{
    // Reading stops at the first character that cannot continue the number, so the trailing
    // letters are ignored.
    EXPECT_EQ(kwxBodeArrayPosition(U"0.5abc"), 0.5);
    // Leading blanks, a sign and an exponent are accepted: -2.5e-1 is -0.25, which a double holds
    // exactly, so plain equality works.
    EXPECT_EQ(kwxBodeArrayPosition(U"  -2.5e-1"), -0.25);
    // Text without a leading number counts as position 0, as does empty text below.
    EXPECT_EQ(kwxBodeArrayPosition(U"abc"), 0.0);
    EXPECT_EQ(kwxBodeArrayPosition(U""), 0.0);
}

TEST(BodeArrayCode, CommaLocaleChangesNeitherReadingNorPrinting)
{
    // A comma-decimal locale changes neither the reading nor the printing.
    KWX_SWITCH_TO_COMMA_LOCALE(locale);
    // A reader that followed the locale would stop at the point and return 0 instead of 0.25.
    const double position = kwxBodeArrayPosition(U"0.25");
    const std::string text = kwxBodeArrayCode({kwxBodeArrayEntryFrom(lowPass1000(), position)});
    // Both results are already in local variables, so the checks below run with the earlier locale
    // back in place.
    locale.restore();
    EXPECT_EQ(position, 0.25);
    EXPECT_EQ(text, kFirstLowPass);
}

TEST(BodeArrayCode, EntryTakesTheSummedGainsAndTruncatedTypes)
{
    BodePresenterSettings s;
    // 5.9 must become type 5: the fraction is cut off, where rounding would give 6.
    s.filterType[1] = 5.9f;
    // 1.25 + 0.5 = 1.75 is exact in a float, so the sum can be compared without a tolerance.
    s.coarseDb[2] = 1.25f;
    s.fineDb[2] = 0.5f;
    s.coarseGain = -2.0f;
    s.fineGain = -0.25f;
    s.filterQ = 1.5f;
    const BodeArrayEntry e = kwxBodeArrayEntryFrom(s, 0.3);
    EXPECT_EQ(e.position, 0.3);
    EXPECT_EQ(e.type[1], 5);
    EXPECT_EQ(e.gainDb[2], 1.75f);
    EXPECT_EQ(e.totalGainDb[0], -2.25f);
    // The total gain of -2.25 belongs to index 0 alone, and likewise the Q of 1.5 to index 1
    // alone; the other places stay at zero.
    EXPECT_EQ(e.totalGainDb[1], 0.0f);
    EXPECT_EQ(e.q[1], 1.5f);
    EXPECT_EQ(e.q[0], 0.0f);
}

} // namespace
