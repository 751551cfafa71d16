// The stream's start (a plug-in host's effMainsChanged(1)) after the chain was prepared: how long the engine runs
// its start-up fades through on silence before the first block, for factory programs 0 (light) and 2 (an
// amplifier with its cabinet) in the float engine and in the quality engine (double, 4x mix-down), at 48 kHz and
// 192 kHz. Reports milliseconds per start. Reads the build's data folder through a private copy of its bank.
#include "KortusNative_nimbse.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <benchmark/benchmark.h>
#include <wx/defs.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

const std::string& streamStartDataFolder()
{
    static const std::string folder = [] {
        namespace fs = std::filesystem;
        const fs::path dir = fs::temp_directory_path() / "kwx_bench_stream_start";
        fs::remove_all(dir);
        fs::create_directories(dir / "banks");
        fs::copy_file(fs::path(KWX_BENCH_DATA_DIR) / "banks" / "0.bank", dir / "banks" / "0.bank");
        return dir.string();
    }();
    return folder;
}

// Args: program number, rate in Hz.
template <typename T, int N>
void BM_StreamStart(benchmark::State& state)
{
    kwxMessageSetAnswerHook([](long, const char*, const char*) { return wxID_OK; });
    kwxDataDir = streamStartDataFolder();
    kwxInstallationDir = KWX_BENCH_DATA_DIR;
    auto engine = std::make_unique<KortusNative_nimbse<T, N>>(nullptr);
    engine->postCtor(-1, -1);
    engine->setChannels(2);
    engine->setExternalSampleRate(static_cast<float>(state.range(1)));
    engine->setMaxBlockSize(256);
    engine->prepareProcessing();
    engine->loadProgram(static_cast<int>(state.range(0)));
    for (auto _ : state)
        engine->OnStartStream();
    state.SetLabel(engine->getProgramNameString().ToStdString());
    engine->stopProgramLoader();
    engine.reset();
    kwxMessageSetAnswerHook({});
}

} // namespace

BENCHMARK_TEMPLATE(BM_StreamStart, float, 0)
    ->ArgsProduct({{0, 2}, {48000, 192000}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK_TEMPLATE(BM_StreamStart, double, 1)
    ->ArgsProduct({{0, 2}, {48000, 192000}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
