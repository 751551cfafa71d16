// The live apply of the input and output shaping editor: one setParameters of the signal block (six band designs)
// inside the engine lock, as the editor runs it per slider move, and beside it one 64-frame block of the Emberlin
// amplifier, the audio work the lock holds up. Benchmarks only.
#include "amp_tolvekEmberlin.h"

#include "EmberlinBenchSupport.h"
#include "kwxFakeEngine.h"
#include "kwxModeling/kwxcSignalIO.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <benchmark/benchmark.h>
#include <wx/thread.h>

#include <vector>

namespace {

// All six bands on, each a peaking band whose frequency moves between applies, as a dragged slider moves it.
template <typename T, int N>
void BM_SignalIOApplyLocked(benchmark::State& state)
{
    kwxcSignalIO<T, N> block;
    block.setSampleRate(48000.0f);
    SignalIOParameters record;
    kwxcSignalIO<T, N>::loadDefaults(&record);
    for (int k = 0; k < 3; ++k) {
        record.iInputBandSwitch[k] = 2006;
        record.iOutputBandSwitch[k] = 2006;
        record.inputBands[k].type = 1;
        record.outputBands[k].type = 1;
    }
    wxCriticalSection lock;
    float frequency = 100.0f;
    for (auto _ : state) {
        frequency = frequency > 15000.0f ? 100.0f : frequency * 1.01f;
        record.inputBands[0].frequencyHz = frequency;
        wxCriticalSectionLocker held(lock);
        block.setParameters(&record);
        benchmark::DoNotOptimize(&block);
    }
}

// One 64-frame mono block of the amplifier's clean channel at 48 kHz.
template <typename T, int N>
void BM_EmberlinBlock64(benchmark::State& state)
{
    kwxInstallationDir = benchInstallation();
    kwxFakeEngine engine;
    engine.m_fProcessingRate = 48000.0f;
    amp_tolvekEmberlin<T, N> amp(&engine);
    amp.prepare();
    const std::vector<T> source = plucks<T>(48000.0, 64 * 256);
    std::vector<T> work(64);
    kwxcAlignedBuffer<T> buffer;
    buffer.attach(work.data(), 64);
    std::size_t at = 0;
    for (auto _ : state) {
        std::copy(source.begin() + static_cast<std::ptrdiff_t>(at),
                  source.begin() + static_cast<std::ptrdiff_t>(at + 64), work.begin());
        amp.OnProcess(&buffer, 64, 1);
        benchmark::DoNotOptimize(work.data());
        at = (at + 64) % source.size();
    }
}

} // namespace

BENCHMARK_TEMPLATE(BM_SignalIOApplyLocked, float, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SignalIOApplyLocked, double, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_EmberlinBlock64, float, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_EmberlinBlock64, double, 1)->Unit(benchmark::kMicrosecond);
