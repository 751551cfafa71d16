// Cost of the three-channel amplifier: the control calls that MIDI controllers make on the audio thread (a
// channel button, a tone control, the drive, the output level), the chain per sample by channel and rate, the
// same blocks run one by one on their own (the sum the chain is compared with), and one preparation.
#include "amp_tolvekVarnok.h"

#include "../tests/support/kwxFakeEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kBlock = 256;
// Indexed by benchmark range 0, so the order here must stay Clean, Crunch, Ultra.
const int kChannelIds[] = {VARNOK_ID_SELECT_CLEAN, VARNOK_ID_SELECT_CRUNCH, VARNOK_ID_SELECT_ULTRA};

// Decaying plucks at -12 dB FS: a low note and its octave, restarted every quarter second.
std::vector<double> plucks(int n, double fs)
{
    std::vector<double> x(n);
    const double a = std::pow(10.0, -12.0 / 20.0);
    // At 48 kHz a pluck lasts 12000 samples and has decayed to exp(-3), about 5 percent, when the
    // next one starts.
    const int period = static_cast<int>(fs / 4);
    for (int i = 0; i < n; ++i) {
        const double t = (i % period) / fs;
        // The fundamental steps through 110, 220 and 330 Hz from pluck to pluck; one second holds
        // four plucks, so the last is at 110 Hz again.
        const double f = 110.0 * (1 + (i / period) % 3);
        x[i] = a * std::exp(-t * 12.0) * (std::sin(6.283185307 * f * t) + 0.5 * std::sin(12.56637061 * f * t));
    }
    return x;
}

// Owns an amplifier together with the engine it was constructed on. The engine is declared first
// so that it is destroyed last and outlives the amplifier.
template <typename T, int N>
struct PreparedAmp {
    kwxFakeEngine engine;
    std::unique_ptr<amp_tolvekVarnok<T, N>> amp;
    PreparedAmp(float fs, int channel)
    {
        // The rate is set before the amplifier exists and the channel is selected before prepare,
        // so the preparation runs with both already in place.
        engine.m_fProcessingRate = fs;
        amp = std::make_unique<amp_tolvekVarnok<T, N>>(&engine);
        amp->setStockParameterBool(channel, true);
        amp->prepare();
    }
};

// Range 0: channel (0 Clean, 1 Crunch, 2 Ultra); range 1: processing rate in Hz.
template <typename T, int N>
void BM_VarnokChain(benchmark::State& state)
{
    const float fs = static_cast<float>(state.range(1));
    PreparedAmp<T, N> rig(fs, kChannelIds[state.range(0)]);
    const std::vector<double> signal = plucks(static_cast<int>(fs), fs);
    kwxcAlignedBuffer<T> buffer;
    buffer.grow(kBlock);
    std::size_t at = 0;
    // The block is refilled on every pass because OnProcess works in the same buffer; that copy is
    // inside the timed loop and counts towards the result. The index wraps per sample, since 48000
    // is not a multiple of 256 and the wrap falls inside a block.
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i)
            buffer.data()[i] = static_cast<T>(signal[(at + i) % signal.size()]);
        at += kBlock;
        rig.amp->OnProcess(&buffer, kBlock, 1);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_VarnokChain<float, 0>)->ArgsProduct({{0, 1, 2}, {48000}});
BENCHMARK(BM_VarnokChain<double, 1>)->ArgsProduct({{0, 1, 2}, {48000, 192000}});

// The chain's blocks, each run over the whole block on its own with the amplifier's own records and designs:
// the sum of the blocks' costs without the chain around them. Range 0: channel as above.
template <typename T, int N>
struct LoneBlocks {
    // Sets up every block at a fixed 48 kHz, so the amplifier passed in must be prepared at that
    // rate for its voicing filters to match. The lead flag covers both Crunch and Ultra and gives
    // them the same tonestack record.
    explicit LoneBlocks(const amp_tolvekVarnok<T, N>& amp, bool lead) : bLead(lead)
    {
        VarnokParameters p = amp.parameters();
        // V1B is left out of the array set-up because it runs as a separate double precision tube,
        // also in the float variant.
        for (int k = 0; k < VARNOK_STAGE_COUNT; ++k)
            if (k != VARNOK_V1B)
                stages[k].setParameters(48000.0f, &p.tubes[k]);
        v1b.setParameters(48000.0f, &p.tubes[VARNOK_V1B]);
        stages[VARNOK_LTP_POSITIVE].setupLongTailedPair(&stages[VARNOK_LTP_NEGATIVE], T(16000));
        supply.prepare(T(48000), &p.powerSupply);
        transformer.prepare(T(48000), &p.transformer, false, 0.1f);
        tonestack.setup(T(48000), lead ? &p.ultraTonestack : &p.cleanTonestack);
        gate.prepare(48000.0f, &p.diodeGate);
        io.setSampleRate(48000.0f);
        io.setParameters(&p.signalIO);
        split.setup(T(48000), T(1470000), T(1.8e-10), T(0.5), T(-1), SignalSplitTaper::linear(), 0);
        // Each filter is copied, so the amplifier's own filters are not advanced by the runs here.
        for (int i = 0; i < VARNOK_FILTER_COUNT; ++i)
            filters[i] = amp.voicingFilter(static_cast<VarnokFilter>(i));
    }
    // Each call overwrites the output of the one before. DoNotOptimize keeps the compiler from
    // dropping a block whose result nobody reads.
    template <class Step>
    void each(T* out, const T* in, Step step)
    {
        for (int i = 0; i < kBlock; ++i)
            out[i] = step(in[i]);
        benchmark::DoNotOptimize(out);
    }
    // Every block reads the same input and not its predecessor's output, so the order of the
    // blocks does not shape the signal; only their own internal state carries on between calls.
    void run(T* out, const T* in)
    {
        each(out, in, [&](T x) { return io.processInput(x, 0); });
        each(out, in, [&](T x) { return static_cast<T>(v1b.processSample(double(x), 1.0, 0)); });
        for (int k : {VARNOK_V1A, VARNOK_V3A})
            each(out, in, [&](T x) { return stages[k].processSample(x, T(1), 0); });
        // Both phases are summed so that neither half of the pair's work goes unused.
        each(out, in, [&](T x) {
            T positive, negative;
            stages[VARNOK_LTP_POSITIVE].processLongTailedPair(x, T(0), &positive, &negative, T(1), 0);
            return positive + negative;
        });
        // The two sides get the sample in opposite polarity, as a push-pull stage expects.
        each(out, in, [&](T x) { return stages[VARNOK_OUTPUT].processPushPull(x, -x, T(0.9), 0); });
        each(out, in, [&](T x) {
            supply.getTap(0, 0);
            supply.drain(x, 0);
            supply.recharge(0);
            return supply.supplyLevel(0);
        });
        each(out, in, [&](T x) {
            T feedback;
            return transformer.processSample(x, 0, T(0.9), &feedback);
        });
        each(out, in, [&](T x) { return tonestack.processSample(x, 0); });
        each(out, in, [&](T x) { return io.processOutput(x, 0); });
        if (bLead) {
            // The lead stages are driven hard in the chain; 20 x the pluck comes near their levels there.
            for (int k : {VARNOK_V2B, VARNOK_V2A, VARNOK_V3B})
                each(out, in, [&](T x) {
                    // Decided at compile time: the N == 1 variant takes the flushed path, the
                    // other the oversampled one.
                    if constexpr (N == 1)
                        return stages[k].processFlushed(x * 20, 1.0, 0);
                    else
                        return stages[k].processSampleOversampled(x * 20, T(1), 0);
                });
            each(out, in, [&](T x) { return gate.processSample(x, x, 0); });
        } else {
            each(out, in, [&](T x) { return split.processSample(x, 0); });
        }
        for (int i = 0; i < VARNOK_FILTER_COUNT; ++i) {
            // Clean runs the shared filters and its two shelves; the lead channels run the shared
            // filters and all the rest. For a clean shelf with bLead set, true != true is false
            // and it is skipped. The shared test is a range over enumerator values, so a filter
            // inserted between its ends becomes shared too.
            const bool cleanOnly = i == VARNOK_CLEAN_SHELF_1 || i == VARNOK_CLEAN_SHELF_2;
            const bool shared = i == VARNOK_INPUT_LOW_PASS || (i >= VARNOK_V1A_SHELF_1 && i <= VARNOK_MASTER_SHELF_2);
            if (shared || cleanOnly != bLead)
                each(out, in, [&](T x) { return filters[i].processFirstOrder(x, 0); });
        }
    }

    bool bLead;
    kwxcTube3<T, N> stages[VARNOK_STAGE_COUNT];
    kwxcTube3<double, 1> v1b;
    kwxcPowerSupply<T, N> supply;
    kwxcTransformer<T, N> transformer;
    kwxcTonestack<T, N> tonestack;
    kwxcDiodeGate<T, N> gate;
    kwxcSignalIO<T, N> io;
    kwxcSignalSplit<T, N> split;
    kwxcGenfilter<T, N> filters[VARNOK_FILTER_COUNT];
};

template <typename T, int N>
void BM_VarnokLoneBlocks(benchmark::State& state)
{
    PreparedAmp<T, N> rig(48000.0f, kChannelIds[state.range(0)]);
    // Channel 0 gives lead = false, 1 and 2 give true. The amplifier is read only while the blocks
    // are constructed; the timed loop never runs it.
    auto blocks = std::make_unique<LoneBlocks<T, N>>(*rig.amp, state.range(0) != 0);
    const std::vector<double> signal = plucks(48000, 48000.0);
    std::vector<T> in(kBlock), out(kBlock);
    std::size_t at = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i)
            in[i] = static_cast<T>(signal[(at + i) % signal.size()]);
        at += kBlock;
        blocks->run(out.data(), in.data());
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_VarnokLoneBlocks<float, 0>)->DenseRange(0, 2);
BENCHMARK(BM_VarnokLoneBlocks<double, 1>)->DenseRange(0, 2);

// The rig arrives prepared, so each pass releases first and then prepares, and the time covers
// both steps.
template <typename T, int N>
void BM_VarnokPrepare(benchmark::State& state)
{
    PreparedAmp<T, N> rig(48000.0f, VARNOK_ID_SELECT_ULTRA);
    for (auto _ : state) {
        rig.amp->unprepare();
        rig.amp->prepare();
    }
}
BENCHMARK(BM_VarnokPrepare<float, 0>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VarnokPrepare<double, 1>)->Unit(benchmark::kMillisecond);

// The values double as benchmark arguments. DenseRange runs from the first to the last enumerator,
// so a new control belongs between them or the registrations must change.
enum Control { CHANNEL_BUTTON, TONE, DRIVE, OUTPUT_LEVEL };

template <typename T, int N>
void BM_VarnokControl(benchmark::State& state)
{
    const Control control = static_cast<Control>(state.range(0));
    PreparedAmp<T, N> rig(44100.0f, VARNOK_ID_SELECT_ULTRA);
    amp_tolvekVarnok<T, N>& amp = *rig.amp;
    int i = 0;
    for (auto _ : state) {
        // Cycles through 0 to 10, so consecutive calls never repeat a value, even at the step from
        // 10 back to 0. The output level shifts this to -5 to 5. For the channel button i = 0
        // picks Crunch while the rig starts on Ultra, so the first call is already a change.
        const float v = static_cast<float>(i % 11);
        switch (control) {
        case CHANNEL_BUTTON: // alternates Ultra and Crunch, so each call redesigns the channel
            amp.OnSetStockParameter(i % 2 ? VARNOK_ID_SELECT_ULTRA : VARNOK_ID_SELECT_CRUNCH, 0.0f, 0, true);
            break;
        case TONE: amp.OnSetStockParameter(VARNOK_ID_BASS, v, 0, false); break;
        case DRIVE: amp.OnSetStockParameter(VARNOK_ID_DRIVE, v, 0, false); break;
        case OUTPUT_LEVEL: amp.OnSetStockParameter(VARNOK_ID_AMP_OUTPUT_LEVEL, v - 5.0f, 0, false); break;
        }
        ++i;
        benchmark::DoNotOptimize(amp.channelGain());
    }
}
BENCHMARK(BM_VarnokControl<float, 0>)->DenseRange(CHANNEL_BUTTON, OUTPUT_LEVEL);
BENCHMARK(BM_VarnokControl<double, 1>)->DenseRange(CHANNEL_BUTTON, OUTPUT_LEVEL);

} // namespace
