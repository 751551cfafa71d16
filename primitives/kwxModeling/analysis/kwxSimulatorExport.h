// The reader of a circuit simulator's text export of a frequency sweep: each block of data lines becomes a run,
// named after the file and the step line above it. Headless and stateless; the Bode presenter calls it on the GUI
// thread, the fuzz target on any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One block of data lines: the points in file order (nothing is sorted, repeats stay).
struct kwxSimulatorRun {
    std::string name;                // UTF-8
    std::vector<double> frequencies; // Hz, never 0
    std::vector<double> levelsDb;    // dB, within the float range (a level beyond it reads 0, logged)
};

// A run keeps this many points; later data lines of its block are dropped (one log line names the run).
inline constexpr std::size_t kwxSimulatorRunCapacity = 2000;
// A step text keeps this many characters: every run below a step line copies its name, and a hostile file's
// long step text times the runs would exhaust the memory.
inline constexpr std::size_t kwxSimulatorStepTextLimit = 256;
// A file gives at most this many runs; the blocks after them are ignored (one log line).
inline constexpr std::size_t kwxSimulatorExportRunLimit = 1000;

// The runs of one export. A byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE; without one the bytes are
// UTF-8 when they are valid UTF-8, else ISO-8859-1. Lines end at LF, CR LF or CR. baseName (UTF-8) names the
// runs before the first step line and prefixes the others: "base (step)".
std::vector<kwxSimulatorRun> kwxParseSimulatorExport(const std::uint8_t* bytes, std::size_t size,
                                                     const std::string& baseName);

// The number a line starts with, in the C locale whatever the process's locale: white space skipped, an
// optional sign, digits with an optional point and an optional exponent. Text that starts no number, "inf",
// "nan", hexadecimal (read up to its "x": 0) and values beyond the double range read 0.
double kwxLeadingNumber(std::u32string_view text);
