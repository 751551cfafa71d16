// The circuit blocks' stored records on arbitrary bytes: each record read from the input (short ones fall back
// to defaults), every block designed from it at a rate the input picks, then a burst of samples run through.
#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxModeling/kwxcDiodeGate.h"
#include "kwxModeling/kwxcPowerSupply.h"
#include "kwxModeling/kwxcSignalIO.h"
#include "kwxModeling/kwxcTonestack.h"
#include "kwxModeling/kwxcTransformer.h"

#include <cmath>
#include <cstdint>

namespace {

// Prepares the five blocks at fs and passes 256 samples through them in series. The index n & 1
// alternates between 0 and 1, so each side gets 128 samples, while feedback is one variable
// carried across both.
template <typename T, int N>
void runBlocks(float fs, TonestackParameters& ts, SignalIOParameters& io, PowerSupplyParameters& ps,
               TransformerParameters& tr, DiodeGateParameters& dg, bool singleEnded, T load)
{
    kwxcSignalIO<T, N> signal;
    signal.setSampleRate(fs);
    signal.setParameters(&io);
    kwxcPowerSupply<T, N> supply;
    supply.prepare(T(fs), &ps);
    kwxcDiodeGate<T, N> gate;
    gate.prepare(fs, &dg);
    kwxcTonestack<T, N> tonestack;
    tonestack.setLoadResistance(load);
    tonestack.setup(T(fs), &ts);
    kwxcTransformer<T, N> transformer;
    // Must follow supply.prepare, because the transformer takes the supply's influence as an
    // argument.
    transformer.prepare(T(fs), &tr, singleEnded, float(supply.getInfluence()));
    T feedback = 0;
    for (int n = 0; n < 256; ++n) {
        // About 90 samples per sine period at amplitude 2, then 128 zeros, so the blocks also run
        // on silence after a signal.
        const T x = T(std::sin(0.07 * n)) * T(n < 128 ? 2 : 0);
        // Only the level of tap 0 reaches the transformer; the other taps are read just to run
        // their code.
        const T level = supply.getTap(0, n & 1);
        supply.getTap(1, n & 1);
        supply.getTap(2, n & 1);
        supply.getTap(3, n & 1);
        T y = signal.processInput(x, n & 1);
        y = gate.processSample(y, y, n & 1);
        y = tonestack.processSample(y, n & 1);
        y = transformer.processSample(y * T(100), n & 1, level, &feedback);
        supply.drain(y, n & 1);
        supply.recharge(n & 1);
        signal.processOutput(y, n & 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const float rates[] = {8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
    const std::uint8_t selector = size > 0 ? data[0] : 0;
    kwxByteReader reader(size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
    TonestackParameters ts;
    // All records come from one reader in a fixed order, so reordering these reads would change
    // what existing inputs mean.
    ts.readFrom(reader);
    SignalIOParameters io;
    io.readFrom(reader);
    PowerSupplyParameters ps;
    ps.readFrom(reader);
    TransformerParameters tr;
    tr.readFrom(reader);
    DiodeGateParameters dg;
    dg.readFrom(reader);
    float load = 0;
    reader.readFloat(load);

    // The whole byte enters the modulo, flag bits included: 0xC1 is 193, 193 % 6 is 1, giving
    // 22050 Hz, single-ended, in double precision. An empty input gives 8000 Hz in float.
    const float fs = rates[selector % 6];
    const bool singleEnded = (selector & 0x40) != 0;
    if (selector & 0x80)
        runBlocks<double, 1>(fs, ts, io, ps, tr, dg, singleEnded, double(load));
    else
        runBlocks<float, 0>(fs, ts, io, ps, tr, dg, singleEnded, load);
    return 0;
}
