// The tube stage editor's Bode action against its parts: the run of 655,360 samples through a double-precision
// stage with the logger's probes, the stage routine alone on the same kind of signal (pause, then a 1 Hz ..
// 22050 Hz sweep, 20 times), the response computation and its two 32768-point FFTs alone. Per configuration: a triode
// plate follower oversampled and at its base rate (Shift held), a push-pull pentode stage.
#include "kwxBodeFlogger.h"
#include "kwxTubeBodeRun.h"
#include "kwxPairedTiming.h"

#include "fft/FFTReal.h"
#include "kwxModeling/kwxcTube3.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

enum Routine { Oversampled, BaseRate, PushPull };

std::unique_ptr<kwxcTube3<double, 1>> designedStage(Routine routine)
{
    auto stage = std::make_unique<kwxcTube3<double, 1>>();
    TubeParameters record;
    stage->loadDefaults(routine == PushPull ? TUBE_6L6GC_5881 : TUBE_12AX7_A, &record);
    stage->setParameters(kwxTubeBodeSampleRate, &record);
    return stage;
}

// What the stage sees in a run: 8192 zeros and one sweep of 32768 samples, 20 times.
std::vector<double> sweepInput()
{
    const int n = kwxBodeFlogger<double, 1>::kDefaultLength, pause = kwxBodeFlogger<double, 1>::kPause;
    std::vector<double> x;
    x.reserve(20 * n);
    while (static_cast<int>(x.size()) < 20 * n) {
        x.insert(x.end(), pause, 0.0);
        double phase = 0, increment = 6.283 / 44100;
        const double m = std::pow(22050.0, 1.0 / n);
        for (int i = 0; i < n && static_cast<int>(x.size()) < 20 * n; ++i) {
            x.push_back(0.01 * std::sin(phase));
            phase += increment;
            increment *= m;
        }
    }
    return x;
}

void BM_TubeBodeRun(benchmark::State& state)
{
    const auto routine = static_cast<Routine>(state.range(0));
    auto stage = designedStage(routine);
    for (auto _ : state) {
        kwxBodeFlogger<double, 1> logger;
        kwxRunTubeBode(*stage, logger, routine == BaseRate);
        benchmark::DoNotOptimize(logger.getProbe(1).published[100]);
    }
}

// The run as it was before the block form: both probes logged sample by sample around each stage call.
void BM_TubeBodeRunBySample(benchmark::State& state)
{
    const auto routine = static_cast<Routine>(state.range(0));
    auto stage = designedStage(routine);
    for (auto _ : state) {
        kwxBodeFlogger<double, 1> logger;
        for (int i = 0; i < kwxTubeBodeRunLengths * logger.getLength(); ++i) {
            double x = 0.0;
            logger.log(&x, true, kwxBodeReferenceLine, nullptr);
            if (routine == PushPull)
                x = stage->processPushPull(x, -x, 1.0, 0);
            else if (routine == Oversampled)
                x = stage->processSampleOversampled(kwxFlushTinyValue(x), 1.0, 0);
            else
                x = stage->processSample(x, 1.0, 0);
            logger.log(&x, true, kwxTubeBodeOutputLine, nullptr);
        }
        benchmark::DoNotOptimize(logger.getProbe(1).published[100]);
    }
}

// The whole Bode action as the editor runs it: the run, then the response; the probes of one action kept for the
// next, as the editor keeps them.
void BM_TubeBodeAction(benchmark::State& state)
{
    const auto routine = static_cast<Routine>(state.range(0));
    auto stage = designedStage(routine);
    kwxBodeTakeStore takes;
    for (auto _ : state) {
        kwxBodeFlogger<double, 1> logger(&takes);
        kwxRunTubeBode(*stage, logger, routine == BaseRate);
        const kwxBodeResponse r = logger.computeBode(1, 0);
        benchmark::DoNotOptimize(r.magnitude[100]);
    }
}

void BM_TubeStageRoutineAlone(benchmark::State& state)
{
    const auto routine = static_cast<Routine>(state.range(0));
    auto stage = designedStage(routine);
    const std::vector<double> input = sweepInput();
    for (auto _ : state) {
        double sum = 0;
        for (double x : input) {
            if (routine == PushPull)
                sum += stage->processPushPull(x, -x, 1.0, 0);
            else if (routine == Oversampled)
                sum += stage->processSampleOversampled(x, 1.0, 0);
            else
                sum += stage->processSample(x, 1.0, 0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_sample"] =
        benchmark::Counter(double(input.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

// The logger's own share: the same run through a model that passes the sample on.
struct PassModel {
    int getConfiguration() const { return TUBE_PLATE_FOLLOWER; }
    double processSampleOversampled(double x, double, int) { return x; }
    double processSample(double x, double, int) { return x; }
    double processPushPull(double x, double, double, int) { return x; }
};

void BM_TubeBodeLoggerAlone(benchmark::State& state)
{
    PassModel model;
    for (auto _ : state) {
        kwxBodeFlogger<double, 1> logger;
        kwxRunTubeBode(model, logger, false);
        benchmark::DoNotOptimize(logger.getProbe(1).published[100]);
    }
}

void BM_TubeBodeCompute(benchmark::State& state)
{
    auto stage = designedStage(Oversampled);
    kwxBodeFlogger<double, 1> logger;
    kwxRunTubeBode(*stage, logger, false);
    for (auto _ : state) {
        const kwxBodeResponse r = logger.computeBode(1, 0);
        benchmark::DoNotOptimize(r.magnitude[10]);
    }
}

// The goal's transform share: two forward 32768-point transforms of takes held like the logger's.
void BM_TubeBodeTwoTransforms(benchmark::State& state)
{
    const int n = kwxBodeFlogger<double, 1>::kDefaultLength;
    const std::vector<double> input = sweepInput();
    kwxAlignedBuffer a(n), b(n), spectrum(n);
    for (int i = 0; i < n; ++i) {
        a[i] = input[kwxBodeFlogger<double, 1>::kPause + i];
        b[i] = 0.5 * a[i];
    }
    FFTReal<double> fft(n);
    for (auto _ : state) {
        fft.do_fft(spectrum.data(), a.data());
        fft.do_fft(spectrum.data(), b.data());
        benchmark::DoNotOptimize(spectrum.data());
    }
}

// The goal's ratio, paired: the whole Bode action against 655,360 samples of the stage routine alone plus two
// 32768-point transforms, timed one after the other in every iteration.
void BM_TubeBodeGoalRatio(benchmark::State& state)
{
    const auto routine = static_cast<Routine>(state.range(0));
    auto actionStage = designedStage(routine);
    auto aloneStage = designedStage(routine);
    const std::vector<double> input = sweepInput();
    const int n = kwxBodeFlogger<double, 1>::kDefaultLength;
    kwxAlignedBuffer a(n), b(n), spectrum(n);
    for (int i = 0; i < n; ++i) {
        a[i] = input[kwxBodeFlogger<double, 1>::kPause + i];
        b[i] = 0.5 * a[i];
    }
    FFTReal<double> fft(n);
    kwxBodeTakeStore takes;
    kwxPairedTimes times;
    for (auto _ : state) {
        const double action = kwxTimedMilliseconds([&] {
            kwxBodeFlogger<double, 1> logger(&takes);
            kwxRunTubeBode(*actionStage, logger, routine == BaseRate);
            const kwxBodeResponse r = logger.computeBode(1, 0);
            benchmark::DoNotOptimize(r.magnitude[100]);
        });
        const double reference = kwxTimedMilliseconds([&] {
            double sum = 0;
            for (double x : input) {
                if (routine == PushPull)
                    sum += aloneStage->processPushPull(x, -x, 1.0, 0);
                else if (routine == Oversampled)
                    sum += aloneStage->processSampleOversampled(x, 1.0, 0);
                else
                    sum += aloneStage->processSample(x, 1.0, 0);
            }
            benchmark::DoNotOptimize(sum);
            fft.do_fft(spectrum.data(), a.data());
            fft.do_fft(spectrum.data(), b.data());
            benchmark::DoNotOptimize(spectrum.data());
        });
        times.add(action, reference);
    }
    times.report(state);
}

} // namespace

BENCHMARK(BM_TubeBodeRun)->Arg(Oversampled)->Arg(BaseRate)->Arg(PushPull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TubeBodeRunBySample)->Arg(Oversampled)->Arg(BaseRate)->Arg(PushPull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TubeBodeAction)->Arg(Oversampled)->Arg(BaseRate)->Arg(PushPull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TubeStageRoutineAlone)->Arg(Oversampled)->Arg(BaseRate)->Arg(PushPull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TubeBodeLoggerAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TubeBodeCompute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TubeBodeTwoTransforms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TubeBodeGoalRatio)->Arg(Oversampled)->Arg(BaseRate)->Arg(PushPull)->Unit(benchmark::kMillisecond);
