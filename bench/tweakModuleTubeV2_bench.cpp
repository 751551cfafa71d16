// How long the tube stage editor's Apply holds the engine lock. A design in place (the stage's design from a
// type's default record at 48 kHz under a critical section) against Apply's spare design: under the lock only
// the copy of the stage into the spare and the copy back, the design between them outside it (not timed).
#include "kwxModeling/kwxcTube3.h"

#include <benchmark/benchmark.h>
#include <wx/thread.h>

#include <chrono>
#include <cstring>
#include <memory>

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

// Manual time: the two lock holds of one Apply together; each hold's mean as a counter. The design between them
// costs as much as the in-place design, so a fixed count of iterations keeps the run short.
template <typename T, int N>
void BM_TubeApplySpareLockHold(benchmark::State& state)
{
    kwxcTube3<T, N> stage;
    TubeParameters record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    stage.loadDefaults(static_cast<int>(state.range(0)), &record);
    stage.setParameters(48000.0f, &record);
    std::unique_ptr<kwxcTubeSpare> spare = stage.createSpare();
    stage.copyToSpare(*spare); // the spare's tables exist from the first Apply on
    wxCriticalSection lock;
    double copyIn = 0, copyBack = 0;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        TubeParameters copy;
        const auto t0 = Clock::now();
        {
            wxCriticalSectionLocker held(lock);
            copy = record;
            stage.copyToSpare(*spare);
        }
        const auto t1 = Clock::now();
        spare->stage().setParameters(48000.0f, &copy);
        const auto t2 = Clock::now();
        {
            wxCriticalSectionLocker held(lock);
            stage.takeFromSpare(*spare);
            record.biasShiftFrequencyHz = copy.biasShiftFrequencyHz;
        }
        const auto t3 = Clock::now();
        const double first = std::chrono::duration<double>(t1 - t0).count();
        const double second = std::chrono::duration<double>(t3 - t2).count();
        copyIn += first * 1e6;
        copyBack += second * 1e6;
        state.SetIterationTime(first + second);
    }
    state.counters["copy_in_us"] = benchmark::Counter(copyIn, benchmark::Counter::kAvgIterations);
    state.counters["copy_back_us"] = benchmark::Counter(copyBack, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK_TEMPLATE(BM_TubeApplyLockHold, float, 0)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_TubeApplyLockHold, double, 1)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_TubeApplySpareLockHold, float, 0)->Arg(1)->Arg(10)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_TubeApplySpareLockHold, double, 1)->Arg(1)->Arg(10)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);
