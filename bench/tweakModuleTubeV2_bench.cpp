// How long the tube stage editor's Apply holds the engine lock: the stage's design from a type's default record
// at 48 kHz under a critical section, as Apply runs it (the readouts are read after the lock is let go).
#include "kwxModeling/kwxcTube3.h"

#include <benchmark/benchmark.h>
#include <wx/thread.h>

#include <cstring>

namespace {

template <typename T, int N>
void BM_TubeApplyLockHold(benchmark::State& state)
{
    kwxcTube3<T, N> stage;
    TubeParameters record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    stage.loadDefaults(static_cast<int>(state.range(0)), &record);
    wxCriticalSection lock;
    for (auto _ : state) {
        wxCriticalSectionLocker held(lock);
        stage.setParameters(48000.0f, &record);
    }
}

} // namespace

BENCHMARK_TEMPLATE(BM_TubeApplyLockHold, float, 0)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_TubeApplyLockHold, double, 1)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
