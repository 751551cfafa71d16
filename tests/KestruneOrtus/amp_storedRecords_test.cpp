// Hostile numbers in the circuit records a preset carries into the amplifier modules: each case loads a preset
// with one stored value far out of range, plays a loud low E, and must stay finite and sound exactly like the
// preset holding the value the design falls back to.
#include "amp_tolvekEmberlin.h"
#include "amp_tolvekVarnok.h"
#include "power_01.h"
#include "power_tolvekEmberlin.h"
#include "pre_tolvekEmberlin.h"

#include "kwxDspBase/kwxcAlignedBuffer.h"
#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxFakeEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace {

// One change to a preset image. All offsets are in bytes from the start of the payload; the value
// is written there as a 4-byte float. The switches are for records that are off by default and
// would otherwise leave the stored value without effect.
struct StoredValue {
    std::size_t offset;
    float value;
    std::initializer_list<std::size_t> switchesOn; // switch words set to 2006 as well
};

// The module's default block with the value stored, loaded as a preset and prepared; a plucked low E at
// -3 dB FS for 0.19 s, then silence, in blocks of 256. Returns the output.
template <class M, class T>
std::vector<double> play(const StoredValue& stored)
{
    // Each run builds its own engine and module, so no filter or supply state passes from the
    // hostile run to the fallback run. The exact comparison in the test depends on that. The
    // engine is declared first and therefore outlives the module that was given its address.
    kwxFakeEngine engine;
    M m(&engine);
    // The caller owns this block. It is copied into the vector and released with delete[] at once,
    // so the edits below touch only the copy.
    unsigned char* pDefaults = m.OnGetPreset();
    std::vector<unsigned char> image(pDefaults, pDefaults + m.getPresetPayloadSize());
    delete[] pDefaults;
    for (std::size_t on : stored.switchesOn)
        kwxByteWriter(image.data() + on, 4).writeInt32(KWX_PRESET_TRUE);
    kwxByteWriter(image.data() + stored.offset, 4).writeFloat(stored.value);
    // The preset is loaded before prepare, so preparation already works with the stored value.
    m.OnSetPreset(image.data(), static_cast<int>(image.size()));
    m.prepare();

    constexpr int kBlock = 256;
    std::vector<double> out;
    kwxcAlignedBuffer<T> buffer;
    // A failed allocation returns an empty vector, which the size check in the test reports.
    if (!buffer.grow(kBlock))
        return out;
    // 64 blocks of 256 make 16384 samples. The first 32 blocks, 8192 samples, carry the note,
    // whose amplitude falls from 0.7 to about 0.4; the other half lets the module ring out on
    // silence.
    for (int at = 0; at < 64 * kBlock; at += kBlock) {
        for (int i = 0; i < kBlock; ++i) {
            const double t = (at + i) / 44100.0;
            buffer.data()[i] = T(at < 32 * kBlock ? 0.7 * std::exp(-3 * t) * std::sin(2 * std::numbers::pi * 82.4 * t) : 0);
        }
        m.OnProcess(&buffer, kBlock, 1);
        // The block was processed in place. Widening float to double is exact, so both sample
        // types can share one result type without blurring the comparison.
        out.insert(out.end(), buffer.data(), buffer.data() + kBlock);
    }
    return out;
}

using Player = std::vector<double> (*)(const StoredValue&);

constexpr std::size_t kEmberlinTransformer = offsetof(EmberlinParameters, transformer);
constexpr std::size_t kVarnokTransformer = offsetof(VarnokParameters, transformer);
constexpr std::size_t kDirect = offsetof(TransformerParameters, directContribution);
constexpr std::size_t kEmberlinIO = offsetof(EmberlinParameters, signalIO);
constexpr std::size_t kVarnokIO = offsetof(VarnokParameters, signalIO);
// Band k of a SignalIOParameters record and its switch (input bands 0..2, output bands 3..5).
constexpr std::size_t band(int k)
{
    // Bands 3 to 5 run past the end of inputBands into the output bands, so this holds only while
    // those follow directly in the record.
    return offsetof(SignalIOParameters, inputBands) + k * sizeof(GenfilterParameters);
}
constexpr std::size_t bandSwitch(int k)
{
    // Switch words are 4 bytes each; as with the bands, 3 to 5 depend on the output switches
    // following the input ones.
    return offsetof(SignalIOParameters, iInputBandSwitch) + k * 4;
}
constexpr std::size_t kOutputGain = offsetof(GenfilterParameters, outputGainDB);
constexpr std::size_t kInfluence = offsetof(PowerSupplyParameters, influence);
constexpr std::size_t kEx = offsetof(TubeParameters, ex);
constexpr std::size_t kRk = offsetof(TubeParameters, cathodeResistorKOhm);
constexpr std::size_t kUnbypassed = offsetof(TubeParameters, cathodeUnbypassed);
constexpr std::size_t tube(int k)
{
    return offsetof(EmberlinParameters, tubes) + k * sizeof(TubeParameters);
}

} // namespace

TEST(StoredCircuitRecords, HostileValuesPlayLikeTheirFallback)
{
    const struct Case {
        const char* name;
        // Points to one instance of play, so a single table can mix modules and sample types.
        Player play;
        StoredValue hostile;
        // The stored value that must give the same sound. It can be the nearer limit, as 0.25 for
        // 1e30 and 0.001 for -1e30 in the transformer, or a neutral value, as 0 dB for a gain of
        // 800 dB. That gain would be a factor of 10^40, more than a float can hold.
        float fallback;
    } cases[] = {
        {"Varnok transformer direct contribution 1e30", play<amp_tolvekVarnok<float, 0>, float>,
         {kVarnokTransformer + kDirect, 1e30f, {}}, 0.25f},
        {"Varnok transformer direct contribution -1e30 (double)", play<amp_tolvekVarnok<double, 1>, double>,
         {kVarnokTransformer + kDirect, -1e30f, {}}, 0.001f},
        {"Emberlin transformer direct contribution 1e30 (double)", play<amp_tolvekEmberlin<double, 1>, double>,
         {kEmberlinTransformer + kDirect, 1e30f, {}}, 0.25f},
        {"Emberlin power amp direct contribution -1e30 (double)", play<power_tolvekEmberlin<double, 1>, double>,
         {kEmberlinTransformer + kDirect, -1e30f, {}}, 0.001f},
        {"Emberlin input band output gain 800 dB", play<amp_tolvekEmberlin<float, 0>, float>,
         {kEmberlinIO + band(0) + kOutputGain, 800.0f, {kEmberlinIO + bandSwitch(0)}}, 0.0f},
        {"Emberlin preamp output band output gain 1e30 dB", play<pre_tolvekEmberlin<float, 0>, float>,
         {kEmberlinIO + band(3) + kOutputGain, 1e30f, {kEmberlinIO + bandSwitch(3)}}, 0.0f},
        {"Emberlin power amp output band output gain 1e30 dB (double)", play<power_tolvekEmberlin<double, 1>, double>,
         {kEmberlinIO + band(5) + kOutputGain, 1e30f, {kEmberlinIO + bandSwitch(5)}}, 0.0f},
        {"Varnok input band output gain 800 dB", play<amp_tolvekVarnok<float, 0>, float>,
         {kVarnokIO + band(1) + kOutputGain, 800.0f, {kVarnokIO + bandSwitch(1)}}, 0.0f},
        {"power amp character filter output gain 800 dB", play<power_01<float, 0>, float>,
         {offsetof(Power01Parameters, character1) + kOutputGain, 800.0f, {}}, 0.0f},
        {"power amp character filter output gain 1e30 dB (double)", play<power_01<double, 1>, double>,
         {offsetof(Power01Parameters, character2) + kOutputGain, 1e30f, {}}, 0.0f},
        {"Varnok supply influence -100", play<amp_tolvekVarnok<float, 0>, float>,
         {offsetof(VarnokParameters, powerSupply) + kInfluence, -100.0f, {}}, 0.0f},
        {"Emberlin power amp supply influence -30 (double)", play<power_tolvekEmberlin<double, 1>, double>,
         {offsetof(EmberlinParameters, powerSupply) + kInfluence, -30.0f, {}}, 0.0f},
        {"Emberlin V3B cathode resistor 1e30 kOhm (double)", play<amp_tolvekEmberlin<double, 1>, double>,
         {tube(EMBERLIN_V3B) + kRk, 1e30f, {}}, 1.0f},
        {"Emberlin power amp V3B cathode resistor -1e30 kOhm (double)", play<power_tolvekEmberlin<double, 1>, double>,
         {tube(EMBERLIN_V3B) + kRk, -1e30f, {}}, 1.0f},
        {"Varnok long-tailed pair cathode resistor -5 kOhm", play<amp_tolvekVarnok<float, 0>, float>,
         {offsetof(VarnokParameters, tubes) + VARNOK_LTP_NEGATIVE * sizeof(TubeParameters) + kRk, -5.0f, {}}, 1.0f},
        {"Varnok output stage plate-current exponent 10000 (double)", play<amp_tolvekVarnok<double, 1>, double>,
         {offsetof(VarnokParameters, tubes) + VARNOK_OUTPUT * sizeof(TubeParameters) + kEx, 10000.0f, {}}, getTubeModelConstants(TUBE_EL34)->ex},
        {"Emberlin unbypassed V3A cathode resistor -1e30 kOhm (double)", play<amp_tolvekEmberlin<double, 1>, double>,
         {tube(EMBERLIN_V3A) + kRk, -1e30f, {tube(EMBERLIN_V3A) + kUnbypassed}}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> hostile = c.play(c.hostile);
        ASSERT_EQ(hostile.size(), 64u * 256u);
        // Searched before the comparison, so a failure names the first bad sample; an infinity in
        // both runs would otherwise compare as equal.
        const auto broken = std::find_if(hostile.begin(), hostile.end(), [](double v) { return !std::isfinite(v); });
        EXPECT_EQ(broken, hostile.end()) << "first non-finite sample " << (broken - hostile.begin());
        // Only the value is replaced; offset and switches stay the same, so the two presets differ
        // in a single float. The copied switch list refers to the same elements as the one in
        // cases, which outlives it.
        StoredValue fallback = c.hostile;
        fallback.value = c.fallback;
        // Compared sample by sample without tolerance: the hostile value has to be replaced by
        // exactly the fallback, not by something close to it.
        EXPECT_EQ(hostile, c.play(fallback));
    }
}
