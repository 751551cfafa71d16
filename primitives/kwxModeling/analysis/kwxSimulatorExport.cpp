// The reader of a circuit simulator's text export of a frequency sweep: each block of data lines becomes a run,
// named after the file and the step line above it.
#include "kwxSimulatorExport.h"

#include "kwxLog/kwxLog.h"
#include "kwxTextFile/kwxUnicode.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace {

// The marker of a step line at its start, and of the run number that ends its step text.
constexpr std::u32string_view kStepPrefix = U"Step Information: ";
constexpr std::u32string_view kRunMarker = U"(Run: ";

bool isBlank(char32_t c)
{
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r';
}

bool isDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence.
bool isValidUtf8(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t b = bytes[i];
        std::size_t extra = 0;
        std::uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (size - i <= extra)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (std::size_t k = 2; k <= extra; ++k)
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
                return false;
        i += extra + 1;
    }
    return true;
}

// The file's characters, by its byte-order mark, else UTF-8 when valid, else ISO-8859-1.
std::u32string decodeExport(const std::uint8_t* bytes, std::size_t size)
{
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return kwxDecodeText(bytes + 3, size - 3, KWX_TEXT_UTF8);
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return kwxDecodeText(bytes + 2, size - 2, KWX_TEXT_UTF16LE);
    if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return kwxDecodeText(bytes + 2, size - 2, KWX_TEXT_UTF16BE);
    return kwxDecodeText(bytes, size, isValidUtf8(bytes, size) ? KWX_TEXT_UTF8 : KWX_TEXT_8BIT);
}

std::u32string_view trimmed(std::u32string_view text)
{
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

// The level of a data line: the number after its first "(" (from the line's start when it has none). The
// number ends at the "d" of "dB" on its own, since no number contains a "d". The presenter draws levels as
// floats: one beyond the float range would be an infinite axis, so it reads 0 like a non-number (bRefused).
double levelOf(std::u32string_view line, bool& bRefused)
{
    const std::size_t open = line.find(U'(');
    const double level = kwxLeadingNumber(open == std::u32string_view::npos ? line : line.substr(open + 1));
    bRefused = !(std::fabs(level) <= static_cast<double>(FLT_MAX));
    return bRefused ? 0.0 : level;
}

// The step text of a step line ("Step Information: " at its start, "(Run: " after it), blanks trimmed; false
// for any other line.
bool stepOf(std::u32string_view line, std::u32string_view& step)
{
    if (line.substr(0, kStepPrefix.size()) != kStepPrefix)
        return false;
    const std::size_t run = line.find(kRunMarker);
    if (run == std::u32string_view::npos || run < kStepPrefix.size())
        return false;
    step = trimmed(line.substr(kStepPrefix.size(), run - kStepPrefix.size())).substr(0, kwxSimulatorStepTextLimit);
    return true;
}

// Walks the lines, keeps the current run and the name the next block takes, and logs what it drops.
class ExportReader {
public:
    explicit ExportReader(const std::string& baseName) : m_base(baseName), m_name(baseName) {}

    void readLine(std::u32string_view line)
    {
        const double frequency = kwxLeadingNumber(line);
        if (frequency != 0.0 && std::isfinite(frequency)) {
            readDataLine(line, frequency);
            return;
        }
        endBlock();
        std::u32string_view step;
        if (stepOf(line, step))
            m_name = m_base + " (" + kwxCodePointsToUtf8(step) + ")";
    }

    std::vector<kwxSimulatorRun> finish()
    {
        endBlock();
        if (m_refusedLevels > 0)
            KWX_LOG(KWX_LOG_WARNING,
                    "Simulator export \"%s\": %d levels beyond the float range (+-3.4e38 dB) read as 0 dB",
                    m_base.c_str(), m_refusedLevels);
        return std::move(m_runs);
    }

private:
    void readDataLine(std::u32string_view line, double frequency)
    {
        if (!m_bInBlock && !startRun())
            return;
        kwxSimulatorRun& run = m_runs.back();
        if (run.frequencies.size() >= kwxSimulatorRunCapacity) {
            ++m_droppedLines;
            return;
        }
        bool bRefused = false;
        run.frequencies.push_back(frequency);
        run.levelsDb.push_back(levelOf(line, bRefused));
        m_refusedLevels += bRefused ? 1 : 0;
    }

    bool startRun()
    {
        if (m_runs.size() >= kwxSimulatorExportRunLimit) {
            if (!m_bRunLimitLogged)
                KWX_LOG(KWX_LOG_WARNING, "Simulator export \"%s\" holds more than %d runs: the rest is ignored",
                        m_base.c_str(), static_cast<int>(kwxSimulatorExportRunLimit));
            m_bRunLimitLogged = true;
            return false;
        }
        m_runs.push_back(kwxSimulatorRun{m_name, {}, {}});
        m_runs.back().frequencies.reserve(64);
        m_runs.back().levelsDb.reserve(64);
        m_bInBlock = true;
        return true;
    }

    void endBlock()
    {
        if (m_bInBlock && m_droppedLines > 0)
            KWX_LOG(KWX_LOG_WARNING, "Simulator run \"%s\" keeps its first %d points: %d more data lines dropped",
                    m_runs.back().name.c_str(), static_cast<int>(kwxSimulatorRunCapacity), m_droppedLines);
        m_bInBlock = false;
        m_droppedLines = 0;
    }

    std::string m_base;
    std::string m_name; // of the next run
    std::vector<kwxSimulatorRun> m_runs;
    bool m_bInBlock = false;
    bool m_bRunLimitLogged = false;
    int m_droppedLines = 0; // of the current block
    int m_refusedLevels = 0;
};

} // namespace

double kwxLeadingNumber(std::u32string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool bNegative = false;
    if (i < text.size() && (text[i] == U'+' || text[i] == U'-'))
        bNegative = text[i++] == U'-';
    // The digits, point and exponent, as ASCII for the conversion.
    std::string number;
    bool bDigits = false;
    for (; i < text.size() && isDigit(text[i]); ++i, bDigits = true)
        number.push_back(static_cast<char>(text[i]));
    if (i < text.size() && text[i] == U'.') {
        number.push_back('.');
        for (++i; i < text.size() && isDigit(text[i]); ++i, bDigits = true)
            number.push_back(static_cast<char>(text[i]));
    }
    if (!bDigits)
        return 0.0;
    if (i < text.size() && (text[i] == U'e' || text[i] == U'E')) {
        std::size_t k = i + 1;
        std::string exponent = "e";
        if (k < text.size() && (text[k] == U'+' || text[k] == U'-'))
            exponent.push_back(static_cast<char>(text[k++]));
        bool bExponentDigits = false;
        for (; k < text.size() && isDigit(text[k]); ++k, bExponentDigits = true)
            exponent.push_back(static_cast<char>(text[k]));
        if (bExponentDigits)
            number += exponent;
    }
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value,
                                        std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0.0;
    return bNegative ? -value : value;
}

std::vector<kwxSimulatorRun> kwxParseSimulatorExport(const std::uint8_t* bytes, std::size_t size,
                                                     const std::string& baseName)
{
    ExportReader reader(baseName);
    if (bytes == nullptr || size == 0)
        return reader.finish();
    const std::u32string text = decodeExport(bytes, size);
    const std::u32string_view all(text);
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = start;
        while (end < all.size() && all[end] != U'\n' && all[end] != U'\r')
            ++end;
        reader.readLine(all.substr(start, end - start));
        if (end < all.size() && all[end] == U'\r' && end + 1 < all.size() && all[end + 1] == U'\n')
            ++end;
        start = end + 1;
    }
    return reader.finish();
}
