// Each factory program through the engine as a host plays it: a re-plucked phrase (never a repeated buffer) on
// both inputs at 48000 Hz in blocks of 256 frames, stereo out, in the float engine and in the quality engine
// (double, 4x mix-down). Reports nanoseconds per frame. The engine reads the build's data folder through a
// private copy of its bank.
#include "KortusNative_nimbse.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxPluckedTone.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <benchmark/benchmark.h>
#include <wx/defs.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// A data folder of the bench's own holding a copy of the factory bank; impulses and reverbs are read from the
// build's installation folder.
const std::string& programBenchDataFolder()
{
    static const std::string folder = [] {
        namespace fs = std::filesystem;
        const fs::path dir = fs::temp_directory_path() / "kwx_bench_programs";
        fs::remove_all(dir);
        fs::create_directories(dir / "banks");
        fs::copy_file(fs::path(KWX_BENCH_DATA_DIR) / "banks" / "0.bank", dir / "banks" / "0.bank");
        return dir.string();
    }();
    return folder;
}

// 60 s of re-plucked strings at -12 dB FS.
const std::vector<float>& phrase()
{
    static const std::vector<float> samples = kwxPluckedTone<float>(0.251, kRate, 60 * 48000).samples();
    return samples;
}

template <typename Engine>
std::unique_ptr<Engine> startProgram(int program)
{
    kwxMessageSetAnswerHook([](long, const char*, const char*) { return wxID_OK; });
    kwxDataDir = programBenchDataFolder();
    kwxInstallationDir = KWX_BENCH_DATA_DIR;
    auto engine = std::make_unique<Engine>(nullptr);
    engine->postCtor(-1, -1);
    engine->setExternalSampleRate(static_cast<float>(kRate));
    engine->prepareProcessing();
    engine->loadProgram(program);
    return engine;
}

// Args: program number in the factory bank.
template <typename T, int N>
void BM_FactoryProgram(benchmark::State& state)
{
    auto engine = startProgram<KortusNative_nimbse<T, N>>(static_cast<int>(state.range(0)));
    const std::vector<float>& in = phrase();
    std::vector<float> left(kBlock), right(kBlock);
    std::size_t at = 0;
    auto playBlock = [&] {
        if (at + kBlock > in.size())
            at = 0;
        float* inputs[2] = {const_cast<float*>(in.data() + at), const_cast<float*>(in.data() + at)};
        float* outputs[2] = {left.data(), right.data()};
        engine->process(inputs, outputs, kBlock);
        at += kBlock;
    };
    // Half a second first: the work buffers grow to the block and the programs' filters leave their start.
    for (int b = 0; b < static_cast<int>(kRate / 2) / kBlock; ++b)
        playBlock();
    for (auto _ : state) {
        playBlock();
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetLabel(engine->getProgramNameString().ToStdString());
    // Frames in units of 1e-9, as a rate inverted: the counter reads nanoseconds per frame.
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    engine->unprepareProcessing();
    kwxMessageSetAnswerHook({});
}

} // namespace

BENCHMARK_TEMPLATE(BM_FactoryProgram, float, 0)->DenseRange(0, 7)->MinTime(0.5);
BENCHMARK_TEMPLATE(BM_FactoryProgram, double, 1)->DenseRange(0, 7)->MinTime(0.5);
