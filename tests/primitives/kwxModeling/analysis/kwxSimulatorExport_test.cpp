// The circuit simulator's sweep export reader: blocks and step names, data line syntax, the C-locale numbers,
// the character sets and line ends, and what it keeps of oversized files.
#include "kwxSimulatorExport.h"

#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxTestSupport.h"

#include "kwxCommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

// States what one run should look like after reading. Tests build export text, turn it into bytes
// with bytesOf() or utf16(), pass them through parse() with a base name and hand the outcome to
// expectRuns(), which compares it with a list of these. Frequencies and levels belong together by
// index. The tests that need the log use the fixture below, which opens a session around each
// test.
struct ExpectedRun {
    std::string name;
    std::vector<double> frequencies;
    std::vector<double> levels;
};

// One row of the syntax table: an export text and the runs it must give, in file order. An empty
// list means that no line counted as data.
struct ExportCase {
    const char* name;
    std::string text; // read as the file "sweep"

    std::vector<ExpectedRun> runs;
};

// Each data line holds a frequency, then in parentheses the level and, after the comma, a second
// number that the reader leaves out of its result.
const std::string kAmp = "Freq.\tV(out)\n"
                         "1.00000000000000e+001\t(-1.00000000000000e+000dB,-1.2e+000)\n"
                         "1.00000000000000e+002\t(-2.00000000000000e+000dB,-3.4e+001)\n"
                         "1.00000000000000e+003\t(-3.00000000000000e+000dB,-8.9e+001)\n";

// The name is the bare base name, since the text has no step line.
const std::vector<ExpectedRun> kAmpRuns = {{"amp", {10.0, 100.0, 1000.0}, {-1.0, -2.0, -3.0}}};

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The reader gets a pointer and a length, with no terminator. For an empty text the length is 0
// and the pointer may be null.
std::vector<kwxSimulatorRun> parse(const std::vector<std::uint8_t>& bytes, const std::string& base)
{
    return kwxParseSimulatorExport(bytes.data(), bytes.size(), base);
}

// Order counts, and numbers are compared exactly, so the reader has to yield the same doubles as
// the literals. The size check comes first and leaves the function on a mismatch, which keeps the
// indexing in range.
void expectRuns(const std::vector<kwxSimulatorRun>& runs, const std::vector<ExpectedRun>& expected)
{
    ASSERT_EQ(runs.size(), expected.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        SCOPED_TRACE("run " + std::to_string(r));
        EXPECT_EQ(runs[r].name, expected[r].name);
        EXPECT_EQ(runs[r].frequencies, expected[r].frequencies);
        EXPECT_EQ(runs[r].levelsDb, expected[r].levels);
    }
}

// UTF-16 of ASCII text, with its byte-order mark.
std::vector<std::uint8_t> utf16(const std::string& text, bool bLittleEndian)
{
    std::vector<std::uint8_t> out = bLittleEndian ? std::vector<std::uint8_t>{0xFF, 0xFE}
                                                  : std::vector<std::uint8_t>{0xFE, 0xFF};
    // The high byte is always 0, so this is right for ASCII only; a byte from 0x80 up would turn
    // into a Latin-1 character.
    for (char c : text) {
        const auto b = static_cast<std::uint8_t>(c);
        out.push_back(bLittleEndian ? b : 0);
        out.push_back(bLittleEndian ? 0 : b);
    }
    return out;
}

// Replaces every occurrence of a non-empty text.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text. Turning "\n" into "\r\n" would otherwise find
    // the new "\n" again and never end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class SimulatorExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_log = m_dir.file("Session.htm");
        kwxLogStartSession("export", m_log);
    }
    void TearDown() override
    {
        kwxZDlog::install(nullptr);
        kwxLogStopSession();
    }
    // Reads the whole session so far, so counts include earlier parses of the same test. Searching
    // for the base name keeps them apart.
    std::string log() const { return kwxReadFileText(m_log); }

    kwxTempDir m_dir;
    std::string m_log;
};

TEST_F(SimulatorExportTest, BlocksStepNamesAndDataLines)
{
    // A line counts as data when a number other than 0 leads it; any other line ends the current
    // block. That is why the indented step line splits the data in two while the second run keeps
    // the name R1=1k, and why 0x10, which reads as 0, gives no point. The level is the number
    // behind the parenthesis, or the line's own leading number when there is none.
    const ExportCase cases[] = {
        {"header and three points", kAmp, {{"sweep", {10.0, 100.0, 1000.0}, {-1.0, -2.0, -3.0}}}},
        {"two steps, blanks before the run number trimmed",
         "Freq.\tV(out)\n"
         "Step Information: R1=1k  (Run: 1/2)\n"
         "100\t(-1dB,0)\n200\t(-2dB,0)\n"
         "Step Information: R1=2k  (Run: 2/2)\n"
         "100\t(-3dB,0)\n200\t(-4dB,0)\n",
         {{"sweep (R1=1k)", {100, 200}, {-1, -2}}, {"sweep (R1=2k)", {100, 200}, {-3, -4}}}},
        {"an indented step line is no step line",
         "Step Information: R1=1k (Run: 1/2)\n100\t(-1dB,0)\n"
         " Step Information: R1=2k (Run: 2/2)\n200\t(-2dB,0)\n",
         {{"sweep (R1=1k)", {100}, {-1}}, {"sweep (R1=1k)", {200}, {-2}}}},
        {"a step line without a run number names nothing",
         "Step Information: R1=1k\n100\t(-1dB,0)\n", {{"sweep", {100}, {-1}}}},
        {"a 0 Hz line ends the block", "100\t(-1dB,0)\n0\t(-9dB,0)\n200\t(-2dB,0)\n",
         {{"sweep", {100}, {-1}}, {"sweep", {200}, {-2}}}},
        {"a tab and a level pair", "500\t(-6.0dB,-90.0)\n", {{"sweep", {500}, {-6}}}},
        {"file order kept, repeats stay", "300 (-3dB)\n100 (-1dB)\n300 (-5dB)\n",
         {{"sweep", {300, 100, 300}, {-3, -1, -5}}}},
        {"no parenthesis: the level is the line's own number", "250\n", {{"sweep", {250}, {250}}}},
        {"a level that does not parse is 0 dB", "250\t(level)\n", {{"sweep", {250}, {0}}}},
        {"an overflowing level is 0 dB", "100\t(-1e999dB,0)\n", {{"sweep", {100}, {0}}}},
        {"no numbers of other syntaxes", "inf\t(-1dB\nnan\n0x10\t(-1dB\nNaN\t(-1dB\n1e999\t(-1dB\n", {}},
        {"signs, points and exponents", "  +1.5e3\t(.5dB)\n2.\t(-7.25E-1dB)\n3e\t(1e+1dB)\n",
         {{"sweep", {1500, 2, 3}, {0.5, -0.725, 10}}}},
        {"negative frequencies are data", "-50\t(-1dB)\n", {{"sweep", {-50}, {-1}}}},
        {"nothing", "", {}},
    };
    for (const ExportCase& row : cases) {
        SCOPED_TRACE(row.name);
        expectRuns(parse(bytesOf(row.text), "sweep"), row.runs);
    }
}

TEST_F(SimulatorExportTest, CharacterSetsAndLineEnds)
{
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> utf8Bom = {0xEF, 0xBB, 0xBF};
    const std::vector<std::uint8_t> amp = bytesOf(kAmp);
    utf8Bom.insert(utf8Bom.end(), amp.begin(), amp.end());
    // Each row carries the same text as kAmp, so one expected list serves them all and any
    // difference comes from the decoding or the line ends.
    const Row rows[] = {
        {"UTF-16 LE with a mark", utf16(kAmp, true)},
        {"UTF-16 BE with a mark", utf16(kAmp, false)},
        {"UTF-8 with a mark", utf8Bom},
        {"CR line ends", bytesOf(replaced(kAmp, "\n", "\r"))},
        {"CR LF line ends", bytesOf(replaced(kAmp, "\n", "\r\n"))},
        {"UTF-16 LE with CR LF line ends", utf16(replaced(kAmp, "\n", "\r\n"), true)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expectRuns(parse(row.bytes, "amp"), kAmpRuns);
    }

    // A step text keeps its characters: valid UTF-8 as it stands, other 8-bit text as ISO-8859-1.
    const std::string data = " (Run: 1/1)\n100\t(-1dB,0)\n";
    // The two bytes form one valid UTF-8 character and come back unchanged.
    const std::vector<kwxSimulatorRun> utf8 = parse(bytesOf("Step Information: R=10\xC2\xB5" + data), "amp");
    ASSERT_EQ(utf8.size(), 1u);
    EXPECT_EQ(utf8[0].name, "amp (R=10\xC2\xB5)");
    // A lone 0xB5 is not valid UTF-8, so the text is read as ISO-8859-1. There it is U+00B5, which
    // the name returns as the UTF-8 bytes C2 B5, the same name as above.
    const std::vector<kwxSimulatorRun> latin1 = parse(bytesOf("Step Information: R=10\xB5" + data), "amp");
    ASSERT_EQ(latin1.size(), 1u);
    EXPECT_EQ(latin1[0].name, "amp (R=10\xC2\xB5)");
}

// A file whose last bytes start a UTF-8 sequence they do not finish is no UTF-8: it reads as ISO-8859-1, and the
// check stops at the file's end (each buffer exactly the file's size, so an over-read shows under the sanitizer).
TEST_F(SimulatorExportTest, ACutSequenceAtTheEndReadsAsLatin1WithoutReadingPastIt)
{
    struct Row {
        const char* name;
        std::string tail;
    };
    for (const Row& row : {Row{"a lone lead byte 0xC2", "\xC2"}, Row{"a three-byte sequence cut after two", "\xE2\x82"},
                           Row{"a four-byte sequence cut after three", "\xF0\x9F\x8E"}}) {
        SCOPED_TRACE(row.name);
        // The cut sequence stands at the very end, on a line without data, and the step text is
        // ASCII. The expected run is thus the same in either character set, and only the check
        // itself is put to the test.
        const std::string text = "Step Information: R=1k (Run: 1/1)\n100\t(-1dB,0)\nend " + row.tail;
        const std::vector<std::uint8_t> bytes = bytesOf(text);
        const std::vector<kwxSimulatorRun> runs = parse(bytes, "amp");
        expectRuns(runs, {{"amp (R=1k)", {100}, {-1}}});
    }
    // The same bytes one short of their end are whole UTF-8 again.
    const std::vector<kwxSimulatorRun> whole =
        parse(bytesOf("Step Information: R=\xE2\x82\xAC (Run: 1/1)\n100\t(-1dB,0)\n"), "amp");
    expectRuns(whole, {{"amp (R=\xE2\x82\xAC)", {100}, {-1}}});
}

// A level the presenter could not draw as a float (its axis would be infinite) reads 0 dB like a non-number, and
// the file's log line counts them; the largest float level is kept.
TEST_F(SimulatorExportTest, LevelsBeyondTheFloatRangeReadAsZeroWithALogLine)
{
    // The largest float is about 3.4028e38, so 3.5e38 is refused and 3.4e38 is kept. The refused
    // points stay in the run with their frequencies; only their levels become 0.
    const std::vector<kwxSimulatorRun> runs =
        parse(bytesOf("100\t(1e300dB,0)\n200\t(-1e300dB,0)\n300\t(3.5e38dB,0)\n400\t(3.4e38dB,0)\n"
                      "500\t(-6dB,0)\n"),
              "amp");
    expectRuns(runs, {{"amp", {100, 200, 300, 400, 500}, {0, 0, 0, 3.4e38, -6}}});
    // The log is HTML, so the quotation marks around the name appear escaped. All three levels
    // share one line.
    EXPECT_EQ(kwxCountOccurrences(log(), "Simulator export &quot;amp&quot;: 3 levels beyond the float range"), 1)
        << "no log line for the refused levels";
}

TEST_F(SimulatorExportTest, NumbersIgnoreTheProcessLocale)
{
    // Both texts are parsed while a comma is the decimal sign of the process, the setting in which
    // locale-dependent number functions would misread them.
    KWX_SWITCH_TO_COMMA_LOCALE(locale);
    const std::vector<kwxSimulatorRun> runs = parse(bytesOf(kAmp + "2.5e3\t(-0.5dB)\n"), "amp");
    const std::vector<kwxSimulatorRun> comma = parse(bytesOf("2,5\t(-0,5dB)\n"), "amp");
    // The locale is put back before anything is compared, so a failing check cannot leave it
    // switched.
    locale.restore();
    expectRuns(runs, {{"amp", {10.0, 100.0, 1000.0, 2500.0}, {-1.0, -2.0, -3.0, -0.5}}});
    // A decimal comma ends the number: 2 Hz at -0 dB.
    expectRuns(comma, {{"amp", {2.0}, {-0.0}}});
}

TEST_F(SimulatorExportTest, ABlockKeepsTwoThousandPointsAndAFileAThousandRuns)
{
    std::string block;
    // 2500 points against a limit of 2000. The levels repeat every seven lines, so a shifted or
    // lost point shows in the last one kept.
    for (int i = 1; i <= 2500; ++i)
        block += std::to_string(i) + "\t(-" + std::to_string(i % 7) + "dB,0)\n";
    // The empty line ends the long block, and the point after it has to start a run of its own
    // although the block before it was full.
    const std::vector<kwxSimulatorRun> runs = parse(bytesOf(block + "\n10\t(-1dB)\n"), "long");
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_EQ(runs[0].frequencies.size(), kwxSimulatorRunCapacity);
    EXPECT_EQ(runs[0].levelsDb.size(), kwxSimulatorRunCapacity);
    EXPECT_EQ(runs[0].frequencies.back(), 2000.0);
    // 2000 % 7 is 5, so the last level kept is -5.
    EXPECT_EQ(runs[0].levelsDb.back(), -(2000 % 7));
    EXPECT_EQ(runs[1].frequencies, std::vector<double>{10.0});
    const std::string text = log();
    EXPECT_EQ(kwxCountOccurrences(text, "long&quot; keeps its first 2000 points: 500 more data lines"), 1)
        << text;

    std::string many;
    // The empty line after each point makes every point a separate run, 1200 in all.
    for (int i = 0; i < 1200; ++i)
        many += "100\t(-1dB)\n\n";
    const std::vector<kwxSimulatorRun> limited = parse(bytesOf(many), "many");
    EXPECT_EQ(limited.size(), kwxSimulatorExportRunLimit);
    // The 200 runs too many are reported once for the file, not one by one.
    EXPECT_EQ(kwxCountOccurrences(log(), "many&quot; holds more than 1000 runs"), 1);

    // A long step text is cut, so the runs that share it stay small.
    const std::string step(100000, 'x');
    // The step line stands once at the top and names every block after it, since empty lines do
    // not clear it. Without a limit each of the 1000 runs would carry its own copy of 100000
    // characters.
    const std::vector<kwxSimulatorRun> cut =
        parse(bytesOf("Step Information: " + step + " (Run: 1)\n" + many), "cut");
    ASSERT_EQ(cut.size(), kwxSimulatorExportRunLimit);
    EXPECT_EQ(cut.back().name, "cut (" + step.substr(0, kwxSimulatorStepTextLimit) + ")");
}

// Calls the number reader directly, without the rules for lines and blocks around it.
TEST(SimulatorLeadingNumber, ReadsTheCSyntaxOnly)
{
    struct Row {
        const char* text;
        double expected;
    };
    // Reading stops at the first character that does not fit: "1e" and "1e+" give 1 because an
    // exponent without digits is left out, and "0x1p4" gives its leading 0. Text without a number
    // and values beyond the range of a double both read 0, so a caller cannot tell them from a
    // real zero.
    const Row rows[] = {
        {"1.5e+003\tx", 1500.0}, {" \t-42", -42.0}, {"+.25", 0.25}, {"7.", 7.0},  {"1e", 1.0},
        {"1e+", 1.0},            {"", 0.0},        {"-", 0.0},      {".", 0.0},   {"infinity", 0.0},
        {"nan", 0.0},            {"0x1p4", 0.0},   {"1e400", 0.0},  {"-1e400", 0.0}, {"abc 5", 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string text = row.text;
        // Widening character by character is right because every row is ASCII.
        EXPECT_EQ(kwxLeadingNumber(std::u32string(text.begin(), text.end())), row.expected);
    }
}

} // namespace
