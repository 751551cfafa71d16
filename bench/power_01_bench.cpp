// Cost per sample of the generic power amp in 256-frame mono blocks of plucks at -12 dB FS, float and double,
// against its building blocks run one by one on the same signal; the whole module's prepare, the compressor's gain
// step and prepare.
#include "power_01.h"

#include "../tests/support/kwxFakeEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr int kBlock = 256;

// Two seconds of plucked notes, one every half second, peaking at -12 dB FS.
std::vector<double> plucks(double fs)
{
    std::vector<double> s(static_cast<std::size_t>(2 * fs));
    const double notes[] = {110.0, 146.8, 196.0, 82.4};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = std::fmod(double(i) / fs, 0.5);
        const double f = notes[(i / static_cast<std::size_t>(fs / 2)) % 4];
        const double tone = std::sin(2 * std::numbers::pi * f * t) + 0.4 * std::sin(4 * std::numbers::pi * f * t);
        s[i] = 0.25 / 1.4 * tone * std::exp(-t / 0.15);
    }
    return s;
}

template <class T>
struct Signal {
    explicit Signal(double fs)
    {
        for (double v : plucks(fs))
            samples.push_back(static_cast<T>(v));
    }
    std::vector<T> samples;
    std::size_t position = 0;
    // The next block of the signal, wrapping round.
    void next(T* out)
    {
        for (int i = 0; i < kBlock; ++i) {
            out[i] = samples[position];
            position = (position + 1) % samples.size();
        }
    }
};

template <class T, int N>
void BM_Power01Chain(benchmark::State& state)
{
    const double fs = static_cast<double>(state.range(0));
    kwxFakeEngine engine;
    engine.m_fProcessingRate = static_cast<float>(fs);
    auto module = std::make_unique<power_01<T, N>>(&engine);
    module->applyDefaultChannelMode();
    module->prepare();
    Signal<T> signal(fs);
    kwxcAlignedBuffer<T> buffers[2];
    buffers[0].grow(kBlock);
    buffers[1].grow(kBlock);
    for (auto _ : state) {
        state.PauseTiming();
        signal.next(buffers[0].data());
        state.ResumeTiming();
        module->OnProcess(buffers, kBlock, 1);
        benchmark::DoNotOptimize(buffers[0].data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_Power01Chain<float, 0>)->Arg(48000);
BENCHMARK(BM_Power01Chain<double, 1>)->Arg(48000)->Arg(192000);

// A whole preparation (the engine lock is held for it): the three stages' tables, the filters, the supply set
// charged and, single ended (argument 1), the output stage settled on silence.
template <class T, int N>
void BM_Power01Prepare(benchmark::State& state)
{
    kwxFakeEngine engine;
    engine.m_fProcessingRate = 48000.0f;
    auto module = std::make_unique<power_01<T, N>>(&engine);
    module->applyDefaultChannelMode();
    if (state.range(0) == 1)
        module->parameters().outputStage.configuration = TUBE_SINGLE_ENDED;
    for (auto _ : state) {
        module->unprepare();
        module->prepare();
    }
}
BENCHMARK(BM_Power01Prepare<float, 0>)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Power01Prepare<double, 1>)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The chain's blocks one at a time, each over the block of signal it would see (the same plucks, scaled to the
// level each stage meets), so the figures add up to what the chain does per sample.
enum Part { COMPRESSOR, INPUT_STAGE, TRIODE, OUTPUT_STAGE, SUPPLY, CHARACTER, TRANSFORMER };

template <class T, int N>
void BM_Power01Block(benchmark::State& state)
{
    const double fs = 48000.0;
    kwxFakeEngine engine;
    engine.m_fProcessingRate = static_cast<float>(fs);
    auto module = std::make_unique<power_01<T, N>>(&engine);
    module->prepare();
    Power01Parameters& p = module->parameters();
    kwxcSimpleCompressor<T, N> compressor;
    compressor.prepare(T(fs), &p.compressor, true);
    auto stage = std::make_unique<kwxcTube3<T, N>>();
    const int part = static_cast<int>(state.range(0));
    TubeParameters* record = part == INPUT_STAGE ? &p.inputStage : part == TRIODE ? &p.triode : &p.outputStage;
    stage->setParameters(float(fs), record);
    kwxcPowerSupply<T, N> supply;
    supply.prepare(T(fs), &p.powerSupply);
    kwxcGenfilter<T, N> character(GENFILTER_PEAKING, T(fs));
    character.setSampleRate(T(fs));
    character.setupFromParameters(p.character1);
    kwxcTransformer<T, N> transformer;
    transformer.prepare(T(fs), &p.transformer, false, 0.1f);
    Signal<T> signal(fs);
    std::vector<T> block(kBlock);
    T feedback = 0;
    for (auto _ : state) {
        state.PauseTiming();
        signal.next(block.data());
        state.ResumeTiming();
        for (T& x : block) {
            switch (part) {
            case COMPRESSOR: x = x * compressor.getGain(x); break;
            case INPUT_STAGE:
            case TRIODE: x = stage->processSample(x, T(0.9), 0); break;
            case OUTPUT_STAGE: x = stage->processPushPull(T(20) * x, T(-20) * x, T(0.9), 0); break;
            case SUPPLY:
                supply.drain(x, 0);
                supply.recharge(0);
                break;
            case CHARACTER: x = character.processBiquad(x, 0); break;
            case TRANSFORMER: x = transformer.processSample(T(20) * x, 0, T(0.9), &feedback); break;
            }
        }
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
// The chain runs CHARACTER twice: count that figure twice in the sum.
BENCHMARK(BM_Power01Block<float, 0>)->DenseRange(COMPRESSOR, TRANSFORMER);
BENCHMARK(BM_Power01Block<double, 1>)->DenseRange(COMPRESSOR, TRANSFORMER);

template <class T, int N>
void BM_CompressorGain(benchmark::State& state)
{
    kwxcSimpleCompressor<T, N> compressor;
    const SimpleCompressorParameters p{-48.0f, 15.0f, 250.0f};
    compressor.prepare(T(48000), &p, true);
    Signal<T> signal(48000.0);
    std::vector<T> block(kBlock);
    signal.next(block.data());
    for (auto _ : state) {
        T sum = 0;
        for (T x : block)
            sum += compressor.getGain(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_CompressorGain<float, 0>);
BENCHMARK(BM_CompressorGain<double, 1>);

template <class T, int N>
void BM_CompressorPrepare(benchmark::State& state)
{
    kwxcSimpleCompressor<T, N> compressor;
    SimpleCompressorParameters p{-48.0f, 15.0f, 250.0f};
    compressor.prepare(T(48000), &p, true);
    float amount = 1.0f;
    for (auto _ : state) {
        p.fAmount = amount;
        amount = amount < 900.0f ? amount * 1.5f : 1.0f;
        compressor.prepare(T(48000), &p, false);
        benchmark::DoNotOptimize(compressor.gainTable().tableData(0));
    }
}
BENCHMARK(BM_CompressorPrepare<float, 0>)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompressorPrepare<double, 1>)->Unit(benchmark::kMicrosecond);

} // namespace
