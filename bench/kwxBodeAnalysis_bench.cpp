// One "Update display!" of the Bode presenter in the filter-design mode (N = 32768, three filters, a run of
// 2000 points), beside the floor it cannot beat: its six transforms and the three filters' impulse passes.
#include "kwxModeling/analysis/kwxBodeAnalysis.h"
#include "fft/FFTReal.h"
#include "kwxPairedTiming.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kN = 32768;
constexpr float kRate = 44100.0f;
constexpr int kRunPoints = 2000;

struct Rig {
    std::vector<double> reference, probe, frequencies, levels;
    kwxBodeAnalysisInput input;
    BodePresenterSettings settings;
    kwxBodeFilter filters[kwxBodeFilterSlots] = {{GENFILTER_PEAKING, kRate}, {GENFILTER_PEAKING, kRate},
                                                 {GENFILTER_PEAKING, kRate}};

    Rig() : reference(kN, 0.0), probe(kN), frequencies(kRunPoints), levels(kRunPoints)
    {
        reference[0] = 1.0;
        for (int n = 0; n < kN; ++n)
            probe[n] = 0.2 * std::pow(0.8, n);
        for (int i = 0; i < kRunPoints; ++i) {
            frequencies[i] = 10.0 * std::pow(2000.0, i / double(kRunPoints - 1)); // 10 Hz .. 20 kHz
            levels[i] = -3.0 * i / kRunPoints;
        }
        input.probes = {{reference.data(), kN}, {probe.data(), kN}};
        input.runs = {{frequencies.data(), levels.data(), kRunPoints}};
        input.length = kN;
        input.sampleRate = kRate;
        input.update = {0, 1, 0, true, 2, {false, false, false}};
        settings.filterType[0] = BODE_FILTER_LOWPASS;
        settings.filterType[1] = BODE_FILTER_EQ;
        settings.filterType[2] = BODE_FILTER_HIGHSHELF_M;
        settings.filterFrequency[1] = 250.0f;
        settings.coarseDb[1] = 6.5f;
        input.slot2Type = BODE_FILTER_EQ;
    }
};

void BM_BodeUpdateFilterDesign(benchmark::State& state)
{
    Rig rig;
    kwxAlignedBuffer curves[BODE_CURVE_COUNT];
    kwxBodeAnalysisResult result;
    for (auto _ : state) {
        kwxDesignBodeFilters(rig.settings, kRate, rig.filters);
        benchmark::DoNotOptimize(kwxRunBodeAnalysis(rig.input, rig.filters, curves, result));
    }
}
BENCHMARK(BM_BodeUpdateFilterDesign)->Unit(benchmark::kMillisecond);

// The presenter's own path: its scratch (transforms, work buffers, the impulse's spectrum) and its curves kept
// from one update to the next.
void BM_BodeUpdateFilterDesignKept(benchmark::State& state)
{
    Rig rig;
    kwxAlignedBuffer curves[BODE_CURVE_COUNT];
    kwxBodeAnalysisResult result;
    kwxBodeAnalysisScratch scratch;
    for (auto _ : state) {
        kwxDesignBodeFilters(rig.settings, kRate, rig.filters);
        benchmark::DoNotOptimize(kwxRunBodeAnalysis(rig.input, rig.filters, curves, result, scratch));
    }
}
BENCHMARK(BM_BodeUpdateFilterDesignKept)->Unit(benchmark::kMillisecond);

// Six forward transforms of N points (probe 1, reference, impulse, three filter outputs) and three filter
// passes of N samples; Arg 5: without the impulse's transform, which the kept scratch holds.
void BM_BodeUpdateFloor(benchmark::State& state)
{
    const int transforms = static_cast<int>(state.range(0));
    Rig rig;
    FFTReal<double> fft(kN);
    kwxAlignedBuffer in(kN), out(kN);
    for (auto _ : state) {
        kwxDesignBodeFilters(rig.settings, kRate, rig.filters);
        for (int t = 0; t < transforms - 3; ++t)
            fft.do_fft(out.data(), t == 0 ? rig.probe.data() : rig.reference.data());
        for (int j = 0; j < kwxBodeFilterSlots; ++j) {
            for (int n = 0; n < kN; ++n)
                in[n] = j == 1 ? rig.filters[j].processBiquad(rig.reference[n], 0)
                               : rig.filters[j].processFirstOrder(rig.reference[n], 0);
            fft.do_fft(out.data(), in.data());
        }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BodeUpdateFloor)->Arg(6)->Arg(5)->Unit(benchmark::kMillisecond);

// The goal's ratio, paired: the presenter's update (kept scratch) against the six-transform floor, one after the
// other in every iteration.
void BM_BodeUpdateGoalRatio(benchmark::State& state)
{
    Rig rig;
    kwxAlignedBuffer curves[BODE_CURVE_COUNT];
    kwxBodeAnalysisResult result;
    kwxBodeAnalysisScratch scratch;
    FFTReal<double> fft(kN);
    kwxAlignedBuffer in(kN), out(kN);
    kwxPairedTimes times;
    for (auto _ : state) {
        const double update = kwxTimedMilliseconds([&] {
            kwxDesignBodeFilters(rig.settings, kRate, rig.filters);
            benchmark::DoNotOptimize(kwxRunBodeAnalysis(rig.input, rig.filters, curves, result, scratch));
        });
        const double floor = kwxTimedMilliseconds([&] {
            kwxDesignBodeFilters(rig.settings, kRate, rig.filters);
            for (int t = 0; t < 3; ++t)
                fft.do_fft(out.data(), t == 0 ? rig.probe.data() : rig.reference.data());
            for (int j = 0; j < kwxBodeFilterSlots; ++j) {
                for (int n = 0; n < kN; ++n)
                    in[n] = j == 1 ? rig.filters[j].processBiquad(rig.reference[n], 0)
                                   : rig.filters[j].processFirstOrder(rig.reference[n], 0);
                fft.do_fft(out.data(), in.data());
            }
            benchmark::DoNotOptimize(out.data());
        });
        times.add(update, floor);
    }
    times.report(state);
}
BENCHMARK(BM_BodeUpdateGoalRatio)->Unit(benchmark::kMillisecond);

} // namespace
