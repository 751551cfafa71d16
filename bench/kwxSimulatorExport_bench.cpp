// The sweep export reader on the GUI thread: a largest-accepted file (16 MB) of stepped blocks, read as UTF-8
// and as UTF-16 with a mark, so the presenter's opening delay is known.
#include "kwxModeling/analysis/kwxSimulatorExport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kFileBytes = 16 * 1024 * 1024;

// Step lines followed by blocks of 1000 lines in the simulator's exponent notation, up to size bytes.
std::string steppedExport(std::size_t size)
{
    std::string text = "Freq.\tV(out)\n";
    for (int step = 1; text.size() < size; ++step) {
        text += "Step Information: R1=" + std::to_string(step) + "k  (Run: " + std::to_string(step) + ")\n";
        for (int i = 1; i <= 1000 && text.size() < size; ++i)
            text += "1.23456789012345e+00" + std::to_string(i % 5) + "\t(-1.23456789012345e+001dB,-4.5e+001)\n";
    }
    text.resize(size);
    return text;
}

void BM_ParseUtf8(benchmark::State& state)
{
    const std::string text = steppedExport(kFileBytes);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    for (auto _ : state) {
        std::vector<kwxSimulatorRun> runs = kwxParseSimulatorExport(bytes.data(), bytes.size(), "bench");
        benchmark::DoNotOptimize(runs.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseUtf8)->Unit(benchmark::kMillisecond);

void BM_ParseUtf16(benchmark::State& state)
{
    const std::string text = steppedExport(kFileBytes / 2 - 1);
    std::vector<std::uint8_t> bytes = {0xFF, 0xFE};
    for (char c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    for (auto _ : state) {
        std::vector<kwxSimulatorRun> runs = kwxParseSimulatorExport(bytes.data(), bytes.size(), "bench");
        benchmark::DoNotOptimize(runs.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseUtf16)->Unit(benchmark::kMillisecond);

} // namespace
