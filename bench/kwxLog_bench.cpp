// Cost of trace calls while logging is off: the price every traced method pays in a normal session.
#include "kwxLog/kwxLog.h"

#include <benchmark/benchmark.h>

static void BM_kwxLogOff(benchmark::State& state)
{
    kwxLogEnable(false);
    int value = 0;
    for (auto _ : state) {
        for (int i = 0; i < 10'000'000; ++i)
            kwxLog(__FILE__, __LINE__, KWX_LOG_VERBOSE, "value %d", value);
        benchmark::DoNotOptimize(++value);
    }
    state.SetItemsProcessed(state.iterations() * 10'000'000LL);
}
BENCHMARK(BM_kwxLogOff)->Unit(benchmark::kMillisecond);

static void BM_kwxScopeTraceOff(benchmark::State& state)
{
    kwxLogEnable(false);
    for (auto _ : state) {
        KWX_TRACE_SCOPE("BM_kwxScopeTraceOff");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_kwxScopeTraceOff);
