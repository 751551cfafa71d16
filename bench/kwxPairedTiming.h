// Paired timing for goals stated as a ratio: each iteration times the measured work and its reference one after
// the other on this thread's processor clock, so a loaded machine slows both alike. Benchmarks only.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <vector>

// This thread's processor time in milliseconds (time spent preempted is not counted).
inline double kwxThreadMilliseconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

template <class Step>
double kwxTimedMilliseconds(Step&& step)
{
    const double start = kwxThreadMilliseconds();
    step();
    return kwxThreadMilliseconds() - start;
}

// Sums of the work and the reference over the iterations; reported as their means and their ratio.
struct kwxPairedTimes {
    double work = 0, reference = 0;
    long rounds = 0;
    void add(double w, double r)
    {
        work += w;
        reference += r;
        ++rounds;
    }
    void report(benchmark::State& state) const
    {
        if (rounds == 0 || reference <= 0)
            return;
        state.counters["work_ms"] = work / double(rounds);
        state.counters["reference_ms"] = reference / double(rounds);
        state.counters["ratio"] = work / reference;
    }
};
