// The three-channel amplifier's identity, preset block, channel controls and tweak pages, in both precisions.
#include "amp_tolvekVarnok.h"

#include "KortusNative_nimbse.h"
#include "../primitives/kwxModeling/kwxTestEngines.h"
#include "../primitives/kwxModeling/kwxTestSignals.h"
#include "KortusStockParameters.h"
#include "kwxAllocationCounter.h"
#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxEngineTestSupport.h"
#include "kwxFakeEngine.h"
#include "kwxTweakPageRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Checks that every route into the amplifier module agrees: the byte image of its preset, its
// numbered stock parameters, its live parameter struct and the working factors and filters derived
// from them. The typed tests run the same body for each precision pairing, building a module on a
// fake engine owned by the fixture. Values go in through OnSetPreset or a stock parameter and are
// then looked up at literal byte offsets, so a moved or resized field shows up as a mismatch.
// Controls act on the channel selected at that moment, so tests select a channel first and then
// turn its knobs. The stored value stays exactly as sent, while limiting and tapering happen only
// in the derived factors.
constexpr int kBlockSize = 2696;
// Used both as a control input and, in the tube table, as a marker for "no override here".
// Ordinary equality can't detect it, so its users need std::isnan or a byte comparison.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// P supplies the sample type T and the integer N that select one instantiation of the module.
// Inside the typed tests the base class depends on a template parameter, which is why members are
// reached through this-> or TestFixture::.
template <class P>
class VarnokTest : public ::testing::Test {
protected:
    using T = typename P::T;
    static constexpr int N = P::N;
    using Module = amp_tolvekVarnok<T, N>;

    // The rate is set before any module exists, because the modules get a pointer to this engine
    // and their filter coefficients depend on the rate.
    VarnokTest() { m_engine.m_fProcessingRate = 44100.0f; }

    // The module keeps company with m_engine by pointer. A module held in a test body is destroyed
    // before the fixture, so the engine outlives it.
    std::unique_ptr<Module> make() { return std::make_unique<Module>(&m_engine); }

    // Copies the module's preset into a vector. OnGetPreset hands over an array the caller must
    // release with delete[], so going through this helper keeps tests from leaking it. It reads
    // exactly kBlockSize bytes, so a shorter array would be overrun.
    static std::vector<unsigned char> image(Module& m)
    {
        unsigned char* p = m.OnGetPreset();
        std::vector<unsigned char> bytes(p, p + kBlockSize);
        delete[] p;
        return bytes;
    }

    kwxFakeEngine m_engine;
};
TYPED_TEST_SUITE(VarnokTest, kwxtest::Engines);

// Decodes through the byte reader rather than by casting the pointer, so the offset needs no
// alignment. The offset itself isn't checked: offset + 4 must not exceed the vector's size.
float floatAt(const std::vector<unsigned char>& b, std::size_t offset)
{
    float v = 0;
    kwxByteReader(b.data() + offset, 4).readFloat(v);
    return v;
}

std::int32_t intAt(const std::vector<unsigned char>& b, std::size_t offset)
{
    std::int32_t v = 0;
    kwxByteReader(b.data() + offset, 4).readInt32(v);
    return v;
}

// Overwrites four bytes in place and leaves the vector's length alone, so the image stays a full
// block that can be handed back to OnSetPreset.
void putFloat(std::vector<unsigned char>& b, std::size_t offset, float v)
{
    kwxByteWriter(b.data() + offset, 4).writeFloat(v);
}

// The range is half open: allZero(b, 2308, 2324) looks at the 16 bytes 2308 to 2323. An empty
// range counts as zero.
bool allZero(const std::vector<unsigned char>& b, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

// Gain in dB at f of a cascade of first-order sections, from its impulse response.
template <class F>
double cascadeGainDB(std::vector<F> filters, double f, double fs)
{
    // 2^18 samples last about 5.9 s at 44.1 kHz and 1.5 s at 176.4 kHz. The lowest corner tested
    // is 25 Hz, whose response decays with a time constant near 6 ms, so cutting the sum off here
    // loses nothing measurable.
    const int n = 1 << 18;
    std::complex<double> sum = 0.0;
    // Feeds a unit impulse through the sections in order, each taking the previous one's output.
    // The filters were passed by value, so the state they build up stays in the copies and the
    // caller can reuse its vector for the next frequency.
    for (int i = 0; i < n; ++i) {
        double x = i == 0 ? 1.0 : 0.0;
        for (F& filter : filters)
            x = static_cast<double>(filter.processFirstOrder(static_cast<decltype(filter.m_foB0)>(x), 0));
        // Adds one term of the Fourier sum at the single frequency f, which makes the final
        // magnitude the cascade's gain there. A plain gain of 0.5 would leave only the i = 0 term,
        // sum = 0.5, or about -6.02 dB.
        sum += x * std::polar(1.0, -2.0 * std::numbers::pi * f * i / fs);
    }
    return 20.0 * std::log10(std::abs(sum));
}

} // namespace

TEST(VarnokCatalogue, BothEnginesBuildTheAmplifierByName)
{
    kwxDataDirScope data;
    KortusNative_nimbse<float, 0> single(nullptr);
    single.postCtor(-1, -1);
    KortusNative_nimbse<double, 1> mixdown(nullptr);
    mixdown.postCtor(-1, -1);
    const int index = single.findModuleCore("amp_tolvekVarnok");
    ASSERT_GE(index, 0);
    // The index must match across both engines, because the one found in the single-precision
    // engine is used below to create the module in each of them.
    ASSERT_EQ(mixdown.findModuleCore("amp_tolvekVarnok"), index);

    std::unique_ptr<Vo_miscCoreAccess> f(single.createNewModule(index, false));
    std::unique_ptr<Vo_miscCoreAccess> d(mixdown.createNewModule(index, false));
    // The cast succeeds only if the engine built the instantiation for its own precision. The
    // extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the comma inside the template list.
    ASSERT_NE((dynamic_cast<amp_tolvekVarnok<float, 0>*>(f.get())), nullptr);
    ASSERT_NE((dynamic_cast<amp_tolvekVarnok<double, 1>*>(d.get())), nullptr);
    for (Vo_miscCoreAccess* m : {f.get(), d.get()}) {
        EXPECT_STREQ(m->getModuleName(), "amp_tolvekVarnok");
        EXPECT_EQ(m->getCategory(), 4);
        EXPECT_EQ(m->getPresetPayloadSize(), kBlockSize);
        // A full record is the payload plus 8 leading bytes, 2704 in all. Tests that look inside a
        // record therefore find the block at offset 8.
        EXPECT_EQ(m->getPresetSize(10), kBlockSize + 8);
        EXPECT_EQ(m->getDefaultChannelMode(), 1);
        EXPECT_EQ(m->getChannelMode(), 1);
        // Starts from a non-empty string, so a call that left it untouched would fail the
        // comparison.
        wxString cabinet("x");
        m->getDefaultCabinet(cabinet);
        EXPECT_EQ(cabinet, wxString("Tolvek Collection/Varnok 4x12/mdx-441 (a).ewav"));
        EXPECT_EQ(m->createGUI(nullptr, wxPoint(0, 0)), nullptr);
    }
}

// Each field written through the block lands at its stored offset of the preset image.
TYPED_TEST(VarnokTest, FieldsSitAtTheirStoredOffsets)
{
    auto m = this->make();
    VarnokParameters p;
    // Every field gets its own number, so two swapped fields can't pass unnoticed. Stage k carries
    // 1000 + k.
    for (int k = 0; k < VARNOK_STAGE_COUNT; ++k)
        p.tubes[k].supplyVolts = 1000.0f + k;
    p.cleanTonestack.fBass = 1.5f;
    p.crunchTonestack.fBass = 2.5f;
    p.ultraTonestack.fTreble = 3.5f;
    p.cleanGain = 11;
    p.crunchGain = 12;
    p.ultraGain = 13;
    p.ultraVolume = 14;
    p.crunchVolume = 15;
    p.drive = 16;
    p.reserved1 = 17;
    p.reserved2 = 18;
    p.powerSupply.capacitorSize = 19;
    p.feedback.coefficient = 20;
    p.outputLevelDB = 21;
    p.transformer.fluxLeakage = 22;
    // The last byte of the 52 reserved ones: 2212 + 51 = 2263. Marking the end rather than the
    // start also pins the length of the run.
    p.transformerReserved[51] = 0x5A;
    p.ultraChannel = 23;
    p.crunchChannel = 24;
    p.cleanChannel = 25;
    p.diodeGate.potPosition = 26;
    p.signalIO.fNominalInputLevel = 27;
    p.reserved[127] = 0xA5;
    std::vector<unsigned char> bytes(kBlockSize);
    kwxByteWriter writer(bytes.data(), bytes.size());
    ASSERT_TRUE(p.writeTo(writer));
    // The writer must end exactly at the block size. Together with the success check above, this
    // shows that the struct's fields add up to 2696 bytes with none left over.
    EXPECT_EQ(writer.position(), static_cast<std::size_t>(kBlockSize));
    ASSERT_EQ(m->OnSetPreset(bytes.data(), kBlockSize), 1);
    const auto b = TestFixture::image(*m);
    // Full equality proves the round trip through the module loses nothing. The offset checks that
    // follow are still needed, since writing and reading could agree with each other on a wrong
    // layout.
    EXPECT_EQ(b, bytes);

    // The stages start after a 4-byte integer and take 180 bytes each, with the supply voltage 40
    // bytes in. Stage 8 is read at 4 + 1440 + 40 = 1484.
    for (int k = 0; k < VARNOK_STAGE_COUNT; ++k)
        EXPECT_EQ(floatAt(b, 4 + 180 * k + 40), 1000.0f + k) << k;
    // Nine stages end at 4 + 9 * 180 = 1624, where the tonestacks begin. Each takes 148 bytes,
    // giving 1624, 1772 and 1920, and the next field starts at 2068.
    EXPECT_EQ(floatAt(b, 1624), 1.5f);
    EXPECT_EQ(floatAt(b, 1772), 2.5f);
    EXPECT_EQ(floatAt(b, 1920 + 8), 3.5f);
    // Eight consecutive floats, from the Clean gain at 2068 to reserved2 at 2096, hold 11 to 18 in
    // the order they were assigned above.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(floatAt(b, 2068 + 4 * i), 11.0f + i) << i;
    EXPECT_EQ(floatAt(b, 2100 + 16), 19.0f);
    EXPECT_EQ(floatAt(b, 2180), 20.0f);
    EXPECT_EQ(floatAt(b, 2184), 21.0f);
    EXPECT_EQ(floatAt(b, 2188 + 20), 22.0f);
    EXPECT_EQ(b[2263], 0x5A);
    // The channel flags are stored as Ultra, Crunch, Clean, the reverse of the order in which the
    // gains are stored.
    EXPECT_EQ(intAt(b, 2264), 23);
    EXPECT_EQ(intAt(b, 2268), 24);
    EXPECT_EQ(intAt(b, 2272), 25);
    EXPECT_EQ(floatAt(b, 2276 + 8), 26.0f);
    EXPECT_EQ(floatAt(b, 2324), 27.0f);
    EXPECT_EQ(b[2695], 0xA5);
}

TYPED_TEST(VarnokTest, DefaultsOfANewModule)
{
    auto m = this->make();
    const auto b = TestFixture::image(*m);
    EXPECT_EQ(intAt(b, 0), 2006);
    EXPECT_EQ(intAt(b, 2264), 0);
    // Crunch is the channel selected in a new module. A selected channel's field holds 2006 and
    // the other two hold 0, so code that compares these fields with 1 would never match.
    EXPECT_EQ(intAt(b, 2268), 2006);
    EXPECT_EQ(intAt(b, 2272), 0);
    const float gains[] = {10, 5, 10, 7, 9, 5, 5, 5}; // Clean, Crunch, Ultra gains; volumes; drive; reserved
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(floatAt(b, 2068 + 4 * i), gains[i]) << i;
    struct Stack {
        std::size_t at;
        float bass, mid, treble;
        int model;
    };
    // The three stacks share one 148-byte layout: three knobs, four zero bytes, the model at +16,
    // then zeros from +20 to the end. Only the values and the models differ.
    for (const Stack& s : {Stack{1624, 5, 5, 5, 22}, Stack{1772, 5, 5, 5, 20}, Stack{1920, 5.5f, 4, 7, 20}}) {
        SCOPED_TRACE(s.at);
        EXPECT_EQ(floatAt(b, s.at), s.bass);
        EXPECT_EQ(floatAt(b, s.at + 4), s.mid);
        EXPECT_EQ(floatAt(b, s.at + 8), s.treble);
        EXPECT_EQ(intAt(b, s.at + 16), s.model);
        EXPECT_TRUE(allZero(b, s.at + 12, s.at + 16));
        EXPECT_TRUE(allZero(b, s.at + 20, s.at + 148));
    }
    // Supply: template 4 ("Diode stiff") with a 5 uF capacitor.
    EXPECT_EQ(intAt(b, 2100), 4);
    EXPECT_EQ(floatAt(b, 2100 + 8), 0.02f);
    EXPECT_EQ(floatAt(b, 2100 + 12), 0.0008f);
    EXPECT_EQ(floatAt(b, 2100 + 16), 5.0f);
    EXPECT_EQ(intAt(b, 2100 + 20), 2006);
    EXPECT_EQ(floatAt(b, 2100 + 24), 0.1f);
    // The supply record runs from 2100 to 2180. Its named fields end at +28, leaving 52 bytes that
    // must start out zero.
    EXPECT_TRUE(allZero(b, 2100 + 28, 2180));
    EXPECT_EQ(floatAt(b, 2180), 1.0f);
    EXPECT_EQ(floatAt(b, 2184), 0.0f);
    // Transformer: matching 5, coefficient unset, then 52 zero bytes.
    EXPECT_EQ(intAt(b, 2188), 5);
    EXPECT_EQ(floatAt(b, 2188 + 4), 10.0f);
    EXPECT_EQ(floatAt(b, 2188 + 8), 12000.0f);
    EXPECT_EQ(floatAt(b, 2188 + 12), 0.05f);
    EXPECT_EQ(floatAt(b, 2188 + 16), -1.0f);
    EXPECT_EQ(floatAt(b, 2188 + 20), 0.0003f);
    EXPECT_TRUE(allZero(b, 2212, 2264));
    // Gate: the block's defaults with the pot at 3, then 16 zero bytes.
    const float gate[] = {1680000, 1000000, 3, 1e-9f, 0, 1000, 10, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(floatAt(b, 2276 + 4 * i), gate[i]) << i;
    EXPECT_TRUE(allZero(b, 2308, 2324));
    // Signal stage: input level 0.3, six bands off at 0 dB, their reserved bytes zero.
    EXPECT_EQ(floatAt(b, 2324), 0.3f);
    const float bandHz[] = {160, 550, 4250, 50, 750, 4250};
    const int bandType[] = {2, 1, 3, 2, 1, 3};
    for (int i = 0; i < 6; ++i) {
        // Each band takes 36 bytes after the 4-byte input level. Band 5 starts at 2324 + 4 + 180 =
        // 2508 and ends at 2544, which is 2324 + 220, where six integers, one per band, follow.
        const std::size_t at = 2324 + 4 + 36 * i;
        EXPECT_EQ(floatAt(b, at), bandHz[i]) << i;
        EXPECT_EQ(floatAt(b, at + 4), 0.0f);
        EXPECT_EQ(intAt(b, at + 16), bandType[i]);
        EXPECT_TRUE(allZero(b, at + 20, at + 36));
        EXPECT_EQ(intAt(b, 2324 + 220 + 4 * i), 0);
    }
    // The final 128 bytes belong to no named control and start as zero. Loading must still carry
    // whatever a preset puts there.
    EXPECT_TRUE(allZero(b, 2568, 2696));
}

TYPED_TEST(VarnokTest, TubeDefaultsByStage)
{
    auto m = this->make();
    const VarnokParameters& p = m->parameters();
    struct Row {
        const char* name;
        int type;
        float volts, rp, rk, ck, rg, couplingHz; // NaN: the type's own value
    };
    // Rows are in stage index order, because the loop below pairs rows[k] with tubes[k]. A new or
    // reordered stage needs the same change here.
    const Row rows[] = {
        {"V1A", 1, 340, 100, 1.5f, 1.25f, 1.0f, 17},   {"V1B", 1, 340, 150, 1.5f, 22, 1.0f, 15},
        {"V2A", 1, 340, 100, 1.5f, 22, 500, 78},       {"V2B", 1, 340, 150, 1.5f, 22, 1.0f, 10},
        {"V3A", 1, 340, 100, 1.5f, 0.022f, 1.0f, 30},  {"V3B", 1, 340, 100, 1.5f, 22, 1.0f, 5},
        {"LTP+", 1, 380, 82, 1.0f, kNaN, 27, 19.5f},   {"LTP-", 1, 380, 100, 1.0f, kNaN, 27, 10.5f},
        {"Output", 15, 480, 1.0f, 0, 0.01f, kNaN, kNaN},
    };
    for (int k = 0; k < VARNOK_STAGE_COUNT; ++k) {
        const Row& r = rows[k];
        SCOPED_TRACE(r.name);
        // Loads the plain defaults of the stage's tube type as a baseline. A NaN in the table
        // means the amplifier leaves that value alone: the output stage's grid resistor, for
        // example, must equal whatever the type supplies.
        TubeParameters typeDefaults;
        loadTubeTypeDefaults(r.type, &typeDefaults);
        const TubeParameters& t = p.tubes[k];
        EXPECT_EQ(t.tubeType, r.type);
        EXPECT_EQ(t.supplyVolts, r.volts);
        EXPECT_EQ(t.plateLoadKOhm, r.rp);
        EXPECT_EQ(t.cathodeResistorKOhm, r.rk);
        EXPECT_EQ(t.cathodeCapacitorUF, std::isnan(r.ck) ? typeDefaults.cathodeCapacitorUF : r.ck);
        EXPECT_EQ(t.gridResistorKOhm, std::isnan(r.rg) ? typeDefaults.gridResistorKOhm : r.rg);
        EXPECT_EQ(t.couplingFrequencyHz, std::isnan(r.couplingHz) ? typeDefaults.couplingFrequencyHz : r.couplingHz);
        // No row overrides mu, so it is compared with the type's value for all stages.
        EXPECT_EQ(t.mu, typeDefaults.mu);
        EXPECT_EQ(t.character, 5);
    }
    EXPECT_EQ(p.tubes[VARNOK_V1A].trebleBoostAmount, 1.4f);
    EXPECT_EQ(p.tubes[VARNOK_V1B].trebleBoostAmount, 1.0f);
    // The two LTP stages share these settings but are not copies of each other. Their plate loads
    // are 82 and 100, and only the negative side has a dynamic bias amount of 1.
    for (int k : {VARNOK_LTP_POSITIVE, VARNOK_LTP_NEGATIVE}) {
        EXPECT_EQ(p.tubes[k].cathodeUnbypassed, 2006);
        EXPECT_EQ(p.tubes[k].attenuationDB, -6.0f);
    }
    EXPECT_EQ(p.tubes[VARNOK_V1A].cathodeUnbypassed, 0);
    EXPECT_EQ(p.tubes[VARNOK_LTP_POSITIVE].dynamicBiasAmount, 0.0f);
    EXPECT_EQ(p.tubes[VARNOK_LTP_NEGATIVE].dynamicBiasAmount, 1.0f);
    EXPECT_EQ(p.tubes[VARNOK_OUTPUT].configuration, 2);
    EXPECT_EQ(p.tubes[VARNOK_OUTPUT].biasClass, 0.99f);
}

TEST(VarnokPresets, BothPrecisionsWriteTheSameDefaultsAndLoadEachOthersRecords)
{
    kwxFakeEngine engine;
    amp_tolvekVarnok<float, 0> f(&engine);
    amp_tolvekVarnok<double, 1> d(&engine);
    unsigned char* pf = f.OnGetPreset();
    unsigned char* pd = d.OnGetPreset();
    // The stored block must not depend on the sample type. If it did, a preset saved by one engine
    // couldn't be loaded by the other.
    EXPECT_EQ(std::memcmp(pf, pd, kBlockSize), 0);
    delete[] pf;
    delete[] pd;

    // A non-default float block, NaN bits and odd reserved bytes included, travels into the double module.
    f.setStockParameterBool(180, true);
    // Ultra was selected just before, so this lands in the Ultra tonestack's bass and not in that
    // of the default Crunch channel.
    f.setStockParameterFloat(1, 2.25f);
    // Far outside the knob's range. The drive factor limits it, but the block keeps 1e30, and that
    // raw value has to make the trip.
    f.setStockParameterFloat(23, 1e30f);
    std::vector<unsigned char> raw(kBlockSize);
    pf = f.OnGetPreset();
    std::memcpy(raw.data(), pf, kBlockSize);
    delete[] pf;
    // A NaN with its quiet bit clear. Some floating-point loads and conversions set that bit, so
    // the pattern survives only if the value is carried as bits all the way.
    const std::uint32_t signallingNaN = 0x7FA00001u;
    // Offset 2092 is 2068 + 6 * 4, the field named reserved1, so no control interprets the value.
    std::memcpy(raw.data() + 2092, &signallingNaN, 4);
    raw[2600] = 0x33;
    raw[1624 + 100] = 0x44;
    f.OnSetPreset(raw.data(), kBlockSize);

    unsigned char* record = f.getPreset(10);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(d.setPreset(record, kBlockSize + 8, 10), 1);
    unsigned char* back = d.getPreset(10);
    // The first comparison covers the 8 leading bytes and the payload as they passed from one
    // precision to the other. The second ties the payload to the bytes built by hand, so a change
    // made already on the way into the float module would show too.
    EXPECT_EQ(std::memcmp(record, back, kBlockSize + 8), 0);
    EXPECT_EQ(std::memcmp(back + 8, raw.data(), kBlockSize), 0);
    delete[] record;
    delete[] back;
}

TYPED_TEST(VarnokTest, ShortAndLongPayloads)
{
    auto m = this->make();
    const auto defaults = TestFixture::image(*m);
    // 304 bytes longer than the block, filled with a value that differs from the defaults it
    // replaces, so every byte taken from it can be told apart.
    std::vector<unsigned char> block(3000, 0xAB);

    // Through the core a short payload leaves the defaults, whatever the controls had set before.
    m->setStockParameterBool(180, true);
    m->setStockParameterFloat(1, 1.0f);
    m->setStockParameterFloat(106, 2.0f);
    m->setStockParameterFloat(23, 3.0f);
    // A record of 108 bytes: the 8 leading bytes are valid, but only 100 of the 2696 payload bytes
    // are there. The 0x11 filler must not turn up anywhere in the image.
    std::vector<unsigned char> record(8 + 100, 0x11);
    kwxByteWriter head(record.data(), 8);
    head.writeInt32(2006);
    head.writeInt32(2006);
    EXPECT_EQ(m->setPreset(record.data(), static_cast<int>(record.size()), 10), 1);
    // The whole image is compared, so the channel selection must return to its default along with
    // the knobs changed above.
    EXPECT_EQ(TestFixture::image(*m), defaults);

    // Given directly, a short payload replaces only its leading bytes, a long one only the block's.
    EXPECT_EQ(m->OnSetPreset(block.data(), 10), 1);
    auto b = TestFixture::image(*m);
    // Only bytes 0 to 9 change. The direct call doesn't reset first, which is how it differs from
    // the route through setPreset.
    for (int i = 0; i < kBlockSize; ++i)
        ASSERT_EQ(b[i], i < 10 ? 0xAB : defaults[i]) << i;
    EXPECT_EQ(m->OnSetPreset(block.data(), 3000), 1);
    EXPECT_EQ(TestFixture::image(*m), std::vector<unsigned char>(kBlockSize, 0xAB));
    // A negative size is accepted with the usual answer of 1 and copies nothing. The block still
    // holds 0xAB from the call before.
    EXPECT_EQ(m->OnSetPreset(block.data(), -4), 1);
    EXPECT_EQ(TestFixture::image(*m), std::vector<unsigned char>(kBlockSize, 0xAB));
}

TYPED_TEST(VarnokTest, AResetKeepsWhatTheDefaultsDoNotName)
{
    auto m = this->make();
    auto b = TestFixture::image(*m);
    // Plants values in parts of the tonestack records that hold zero by default, at +12 and within
    // the tail that starts at +20.
    for (std::size_t at : {1624u, 1772u, 1920u}) {
        putFloat(b, at + 12, 42.0f);
        putFloat(b, at + 100, 43.0f);
    }
    b[2212] = 7;  // transformer tail
    b[2310] = 8;  // gate tail
    b[2680] = 9;  // reserved tail
    // The counterpart to the planted bytes: the Clean gain does have a default, so it must go from
    // 3 back to 10 while the others stay.
    putFloat(b, 2068, 3.0f);
    m->OnSetPreset(b.data(), kBlockSize);
    // resetPreset writes the named defaults over the current block instead of clearing it first.
    // Clearing would drop reserved bytes that came in with a loaded preset.
    ASSERT_EQ(m->resetPreset(), 1);
    const auto after = TestFixture::image(*m);
    for (std::size_t at : {1624u, 1772u, 1920u}) {
        EXPECT_EQ(floatAt(after, at + 12), 42.0f);
        EXPECT_EQ(floatAt(after, at + 100), 43.0f);
    }
    EXPECT_EQ(after[2212], 7);
    EXPECT_EQ(after[2310], 8);
    EXPECT_EQ(after[2680], 9);
    EXPECT_EQ(floatAt(after, 2068), 10.0f);
}

// Selecting Clean touches only the Clean tonestack and the volume network.
TYPED_TEST(VarnokTest, SelectingCleanLeavesTheLeadPathAlone)
{
    using T = typename TestFixture::T;
    auto m = this->make();
    m->setStockParameterBool(180, true); // Ultra designs its shapes, tonestack and factors
    m->setStockParameterBool(181, true); // then Crunch
    // With Crunch designed last, these are its factors: 0.15 for the gain knob at 5 and about
    // 0.684 for the volume at 9.
    const T gain = m->channelGain(), volume = m->channelVolume();
    // The coefficients are copied out as numbers, since channelShape refers to filters inside the
    // module and would show their new state later.
    T shape[3][3];
    for (int i = 0; i < 3; ++i) {
        shape[i][0] = m->channelShape(i).m_foB0;
        shape[i][1] = m->channelShape(i).m_foB1;
        shape[i][2] = m->channelShape(i).m_foPole;
    }
    const TonestackParameters crunch = m->crunchTonestack().parameters();
    const TonestackParameters ultra = m->ultraTonestack().parameters();
    ASSERT_TRUE(m->isCrunchActive());

    EXPECT_EQ(m->setStockParameterBool(182, true), 1);
    const VarnokParameters& p = m->parameters();
    EXPECT_EQ(p.ultraChannel, 0);
    EXPECT_EQ(p.crunchChannel, 0);
    EXPECT_EQ(p.cleanChannel, 2006);
    EXPECT_TRUE(m->isCleanActive());
    EXPECT_FALSE(m->isCrunchActive());
    // Compared exactly, not within a tolerance: selecting Clean must not recompute the gain at
    // all. The Clean knob stands at 10, so a recomputed factor would be 1 instead of 0.15.
    EXPECT_EQ(m->channelGain(), gain);
    EXPECT_EQ(m->channelVolume(), volume);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m->channelShape(i).m_foB0, shape[i][0]);
        EXPECT_EQ(m->channelShape(i).m_foB1, shape[i][1]);
        EXPECT_EQ(m->channelShape(i).m_foPole, shape[i][2]);
    }
    EXPECT_EQ(std::memcmp(&m->crunchTonestack().parameters(), &crunch, sizeof crunch), 0);
    EXPECT_EQ(std::memcmp(&m->ultraTonestack().parameters(), &ultra, sizeof ultra), 0);
    EXPECT_EQ(m->cleanTonestack().parameters().fBass, 5.0f);
    // The default Clean gain of 10 is the top of the taper, where the exponent is 0 and the
    // position is 1 whatever the base.
    EXPECT_NEAR(m->cleanVolumePosition(), 1.0, 1e-6);
}

// The channel pots' taper: a knob at k (0..10, limited to that range) gives c^(2 (1 - k / 10)), with c = 0.2 for
// the Clean volume network's position, 0.3 for Ultra and 0.15 for Crunch.
namespace {
double potTaper(double c, double knob)
{
    // The base c is the value at half travel: for c = 0.2, knob 5 gives 0.2, knob 0 gives 0.04 and
    // knob 10 gives 1. A knob of 15 is limited to 10 and also gives 1.
    return std::pow(c, 2.0 * (1.0 - std::clamp(knob, 0.0, 10.0) / 10.0));
}
} // namespace

TYPED_TEST(VarnokTest, GainAndVolumeTapers)
{
    auto m = this->make();
    struct Row {
        int channel; // stock id selecting it
        int id;      // 106 gain, 107 volume
        float value;
    };
    // All rows run on one module, so each must select its own channel first. The values -5 and 15
    // check the limits at both ends.
    const Row rows[] = {
        {182, 106, 10}, {182, 106, 5},  {182, 106, 0}, {182, 106, -5}, {182, 106, 15}, {180, 106, 0},
        {180, 106, 5},  {180, 106, 10}, {180, 106, -5}, {180, 106, 15}, {181, 106, 0}, {181, 106, 5},
        {181, 106, 10}, {180, 107, 7},  {181, 107, 9}, {181, 107, 0},  {180, 107, 0}, {181, 107, 15},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.channel << " " << r.id << " " << r.value);
        m->setStockParameterBool(r.channel, true);
        EXPECT_EQ(m->setStockParameterFloat(r.id, r.value), 1);
        const double c = r.channel == 182 ? 0.2 : r.channel == 180 ? 0.3 : 0.15;
        // The same gain id feeds different places: on Clean it moves the volume network's
        // position, on the other two the shared channel gain. Which accessor to read therefore
        // depends on the channel as well as the id.
        const double got = r.channel == 182 ? m->cleanVolumePosition()
                           : r.id == 106    ? m->channelGain()
                                            : m->channelVolume();
        EXPECT_NEAR(got, potTaper(c, r.value), 1e-6);
        float back = -1;
        EXPECT_EQ(m->getStockParameterFloat(r.id, back), 1);
        EXPECT_EQ(back, r.value); // the block keeps the value as sent
    }
    // The defaults' volumes (Ultra 7, Crunch 9), as a preparation would find them: 0.485593 and 0.684255.
    auto fresh = this->make();
    // A separate module is used here because the loop has overwritten the volumes. Selecting a
    // channel alone must derive its factor from the stored knob, without any volume being sent.
    fresh->setStockParameterBool(180, true);
    EXPECT_NEAR(fresh->channelVolume(), potTaper(0.3, 7), 1e-6);
    fresh->setStockParameterBool(181, true);
    EXPECT_NEAR(fresh->channelVolume(), potTaper(0.15, 9), 1e-6);
}

TYPED_TEST(VarnokTest, ControlsAddressTheSelectedChannel)
{
    auto m = this->make();
    m->setStockParameterBool(180, true);
    EXPECT_EQ(m->setStockParameterFloat(1, 2.0f), 1);
    // Ids 245 and 244 reach the mid and bass of the selected channel, like the low ids do. Bass
    // written through id 1 is read back below through id 244.
    EXPECT_EQ(m->setStockParameterFloat(245, 3.0f), 1);
    // This reference must stay tied to the module's own block. The checks further down read the
    // Clean selection through it, although it was taken while Ultra was active.
    const VarnokParameters& p = m->parameters();
    EXPECT_EQ(p.ultraTonestack.fBass, 2.0f);
    EXPECT_EQ(p.ultraTonestack.fMid, 3.0f);
    EXPECT_EQ(p.crunchTonestack.fBass, 5.0f);
    EXPECT_EQ(p.cleanTonestack.fBass, 5.0f);
    // The stored block and the running tonestack hold separate copies of the knob, so both are
    // checked.
    EXPECT_EQ(m->ultraTonestack().parameters().fBass, 2.0f);
    float v = -1;
    EXPECT_EQ(m->getStockParameterFloat(244, v), 1);
    EXPECT_EQ(v, 2.0f);

    // Clean has no volume: nothing is stored, the answer is 1, a read leaves the caller's value.
    m->setStockParameterBool(182, true);
    const VarnokParameters before = p;
    EXPECT_EQ(m->setStockParameterFloat(107, 1.0f), 1);
    EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
    // A value no knob here was given, so a read that wrote anything would be seen.
    v = -7;
    EXPECT_EQ(m->getStockParameterFloat(107, v), 1);
    EXPECT_EQ(v, -7.0f);
    // The read follows the new selection and returns the Clean gain of 10.
    EXPECT_EQ(m->getStockParameterFloat(106, v), 1);
    EXPECT_EQ(v, 10.0f);

    // False on a channel id changes nothing and still answers 1.
    for (int id : {180, 181, 182}) {
        // Channels are switched by sending true to another one. If false could clear a flag, the
        // amplifier could end up with no channel selected.
        EXPECT_EQ(m->setStockParameterBool(id, false), 1);
        EXPECT_EQ(p.cleanChannel, 2006);
        EXPECT_EQ(p.crunchChannel, 0);
        EXPECT_EQ(p.ultraChannel, 0);
        EXPECT_TRUE(m->isCleanActive());
    }
    // Channel ids read and write only the bool: a float or int of 1 is a false.
    m->setStockParameterFloat(180, 1.0f);
    m->setStockParameterInt(181, 1);
    EXPECT_EQ(p.cleanChannel, 2006);
    bool on = false;
    EXPECT_EQ(m->getStockParameterBool(182, on), 1);
    EXPECT_TRUE(on);
    EXPECT_EQ(m->getStockParameterBool(180, on), 1);
    EXPECT_FALSE(on);
}

TYPED_TEST(VarnokTest, OutputLevelAndDriveFactors)
{
    auto m = this->make();
    struct Row {
        int id;
        float value;
        double expected;
    };
    // The output level's 0 dB is 32 dB below unity, the control limited to -32..32 dB, in the system's level law;
    // drive is the knob over 10 within 0..1. The number sanitiser reads NaN and inf as 0.5.
    using kwxtest::systemGain;
    // Traced through: 1e30 on id 248 is limited to 32, and 32 - 32 = 0 dB is unity. NaN on id 23
    // is read as 0.5, and a tenth of that is 0.05. Minus infinity isn't tried, but the silence
    // constant must give exactly zero gain rather than the -64 dB of the lower limit.
    const Row rows[] = {
        {248, 0, systemGain(0 - 32)},    {248, 32, 1.0},
        {248, 1e30f, systemGain(32 - 32)}, {248, -1e30f, systemGain(-32 - 32)},
        {248, KWX_SILENCE_DB, 0.0},      {248, kNaN, systemGain(0.5 - 32)},
        {28, 0, systemGain(0 - 32)},     {28, 32, 1.0},
        {28, 6, systemGain(6 - 32)},     {23, 5, 0.5},
        {23, kNaN, 0.05},                {23, 1e30f, 1.0},
        {23, -3, 0.0},                   {23, kInf, 0.05},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.id << " " << r.value);
        EXPECT_EQ(m->setStockParameterFloat(r.id, r.value), 1);
        const double got = r.id == 23 ? m->driveFactor() : m->outputGain();
        // The tolerance scales with the expected gain, as the quiet rows are far below 1. The
        // small fixed part keeps it above zero for rows that expect 0.
        EXPECT_NEAR(got, r.expected, r.expected * 1e-5 + 1e-9);
        const VarnokParameters& p = m->parameters();
        const float stored = r.id == 23 ? p.drive : p.outputLevelDB;
        // Compares bits because one of the values is NaN, which is unequal even to itself. The
        // limited value must not be written back into the block.
        EXPECT_EQ(std::memcmp(&stored, &r.value, 4), 0); // the block keeps the raw value
    }
    // +6 dB against 0 dB doubles the level: exp(6 / 8.656) = 2.000027.
    m->setStockParameterFloat(248, 6);
    const double g6 = m->outputGain();
    m->setStockParameterFloat(28, 0);
    // Ids 248 and 28 set the same level, so the ratio can mix one reading from each.
    EXPECT_NEAR(g6 / m->outputGain(), systemGain(6), 1e-6);
}

// The three voicing sections of each lead channel, cascaded, at two processing rates, against the closed forms
// of their designs. Ultra: low shelf 500 Hz -3 dB with -2.7 dB output, low shelf 150 Hz -2 dB, high pass 25 Hz
// (-7.381, -3.560, -2.755 dB at 100 Hz, 1 kHz, 5 kHz for 44.1 kHz). Crunch: high pass 380 Hz with -0.75 dB,
// high shelf 1 kHz -1.4 dB, high shelf 370 Hz -0.7 dB (-12.705, -2.719, -2.833 dB).
TYPED_TEST(VarnokTest, ChannelShapesInCascade)
{
    using namespace kwxtest;
    struct Row {
        int channel;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        cplx (*closedForm)(double f, double fs);
    };
    const Row rows[] = {
        {180,
         [](double f, double fs) {
             return lowShelf(f, fs, 500, -3, systemGain(-2.7)) * lowShelf(f, fs, 150, -2) * onePoleHighPass(f, fs, 25, 1);
         }},
        {181,
         [](double f, double fs) {
             return onePoleHighPass(f, fs, 380, systemGain(-0.75)) * highShelf(f, fs, 1000, -1.4) *
                    highShelf(f, fs, 370, -0.7);
         }},
    };
    for (float fs : {44100.0f, 176400.0f}) {
        // The rate has to change before the module is built and its channel selected, since the
        // coefficients are designed for the rate in force. A new module for each rate avoids
        // carrying over an old design.
        this->m_engine.m_fProcessingRate = fs;
        auto m = this->make();
        for (const Row& r : rows) {
            m->setStockParameterBool(r.channel, true);
            // Takes copies of the three sections, so measuring them leaves the module's own
            // filters untouched.
            std::vector<typename TestFixture::Module::Filter> shapes{m->channelShape(0), m->channelShape(1),
                                                                     m->channelShape(2)};
            // The points lie on both sides of the shelf and high-pass corners, which run from 25
            // Hz to 1 kHz. All are below 22.05 kHz, half the lower of the two rates.
            for (double f : {30.0, 100.0, 1000.0, 5000.0, 15000.0}) {
                SCOPED_TRACE(::testing::Message() << fs << " Hz, channel " << r.channel << ", " << f);
                // 0.002 dB: the coefficients' single-precision rounding
                EXPECT_NEAR(cascadeGainDB(shapes, f, fs), kwxtest::dB(std::abs(r.closedForm(f, fs))), 0.002);
            }
        }
    }
}

TYPED_TEST(VarnokTest, OnlyItsOwnIdsAnswerAndOthersChangeNothing)
{
    auto m = this->make();
    const std::vector<int> own = {1, 2, 3, 23, 28, 106, 107, 180, 181, 182, 244, 245, 246, 248};
    const auto before = TestFixture::image(*m);
    for (int id = 0; id < 512; ++id) {
        const bool owned = std::find(own.begin(), own.end(), id) != own.end();
        // Id 114 is skipped without being in the list of own ids, so this test says nothing about
        // how it is answered.
        if (owned || id == 114)
            continue;
        SCOPED_TRACE(id);
        // Sends a float, an integer and a true at once, so an id that reacts to any of the three
        // kinds would be caught, either by its answer or by the image comparison after the loop.
        EXPECT_EQ(m->OnSetStockParameter(id, 3.0f, 3, true), 0);
        float f = -1;
        int i = -1;
        bool b = false;
        EXPECT_EQ(m->OnGetStockParameter(id, f, i, b), 0);
        EXPECT_EQ(f, -1.0f);
    }
    EXPECT_EQ(TestFixture::image(*m), before);
    for (int id : own) {
        float f = 0;
        int i = 0;
        bool b = false;
        // One call serves knobs and channel switches alike: knobs take the 5 and switches take the
        // true. The selection therefore changes along the way and ends on Clean, the last switch
        // in the list.
        EXPECT_EQ(m->OnSetStockParameter(id, 5.0f, 0, true), 1) << id;
        EXPECT_EQ(m->OnGetStockParameter(id, f, i, b), 1) << id;
    }

    // The engine's rows for these ids hold their ranges and kinds.
    std::size_t count = 0;
    const KortusStockParameterRow* rows = kortusStockParameterRows(count);
    struct Range {
        int id;
        float lo, hi;
        ParameterKind kind;
    };
    const Range ranges[] = {{1, 0, 10, PARAMETER_KIND_CONTINUOUS},   {2, 0, 10, PARAMETER_KIND_CONTINUOUS},
                            {3, 0, 10, PARAMETER_KIND_CONTINUOUS},   {23, 0, 10, PARAMETER_KIND_CONTINUOUS},
                            {28, -32, 32, PARAMETER_KIND_CONTINUOUS}, {106, 0, 10, PARAMETER_KIND_CONTINUOUS},
                            {107, 0, 10, PARAMETER_KIND_CONTINUOUS}, {180, 0, 1, PARAMETER_KIND_SWITCH},
                            {181, 0, 1, PARAMETER_KIND_SWITCH},      {182, 0, 1, PARAMETER_KIND_SWITCH},
                            {244, 0, 10, PARAMETER_KIND_CONTINUOUS}, {245, 0, 10, PARAMETER_KIND_CONTINUOUS},
                            {246, 0, 10, PARAMETER_KIND_CONTINUOUS}, {248, -32, 32, PARAMETER_KIND_CONTINUOUS}};
    for (const Range& r : ranges) {
        const KortusStockParameterRow* row = nullptr;
        for (std::size_t k = 0; k < count; ++k)
            if (rows[k].iStockParameterIndex == r.id)
                row = &rows[k];
        // Stops the test when an id has no row, as the lines below would otherwise dereference a
        // null pointer.
        ASSERT_NE(row, nullptr) << r.id;
        EXPECT_EQ(row->fMin, r.lo) << r.id;
        EXPECT_EQ(row->fMax, r.hi) << r.id;
        EXPECT_EQ(row->kind, r.kind) << r.id;
    }
}

TYPED_TEST(VarnokTest, TweakPagesInSignalFlowOrder)
{
    auto m = this->make();
    kwxTweakPageRecorder dialog;
    // Starts the counter at a number other than 0, so columns must be counted from wherever the
    // dialog already stands. A page in relative column 2 is expected at 5.
    dialog.m_iCurrentStage = 3;
    EXPECT_EQ(m->buildTweakStages(&dialog), 1);
    const VarnokParameters& p = m->parameters();
    struct Page {
        int column; // from the counter at the call; -1: a part page
        const char* adder;
        const char* caption;
        const char* icon;
        const void* record;
    };
    const char* arrow = "tweak_arrow_right.png";
    const char* gain = "tweak_gain.png";
    // The order follows the signal, not the stage index, so V1B comes before V1A. Pages captioned
    // "Lead" edit the Ultra channel: "Tonestack Lead" points at ultraTonestack.
    const Page expected[] = {
        {0, "tube", "Triode (V1B)", "", &p.tubes[1]},
        {1, "tonestack", "Tonestack Clean", "", &p.cleanTonestack},
        {1, "picture", "", arrow, nullptr},
        {2, "picture", "Clean Gain", gain, nullptr},
        {2, "picture", "Crunch & Lead Gain", gain, nullptr},
        {3, "tube", "Triode (V1A)", "", &p.tubes[0]},
        {4, "picture", "", arrow, nullptr},
        {4, "tube", "Triode (V2B)", "", &p.tubes[3]},
        {5, "picture", "", arrow, nullptr},
        {5, "picture", "", arrow, nullptr},
        {6, "picture", "", arrow, nullptr},
        {6, "tube", "Triode (V2A)", "", &p.tubes[2]},
        {7, "picture", "", arrow, nullptr},
        {7, "tonestack", "Tonestack Lead", "", &p.ultraTonestack},
        {8, "picture", "", arrow, nullptr},
        {8, "tonestack", "Tonestack Crunch", "", &p.crunchTonestack},
        {9, "picture", "", arrow, nullptr},
        {9, "picture", "Lead & Crunch Volume", gain, nullptr},
        {10, "picture", "", arrow, nullptr},
        {10, "tube", "Triode (V3B)", "", &p.tubes[5]},
        {11, "picture", "Channel merge", "tweak_add_2.png", nullptr},
        {12, "picture", "", arrow, nullptr},
        {12, "tube", "Triode (V3A)", "", &p.tubes[4]},
        {13, "picture", "Master Volume", gain, nullptr},
        {14, "tube", "LTP (Positive input)", "", &p.tubes[6]},
        {14, "tube", "LTP (Negative input)", "", &p.tubes[7]},
        {15, "tube", "Output stage", "", &p.tubes[8]},
        {16, "powersupply", "Power supply", "", &p.powerSupply},
        {16, "transformer", "Output transformer", "", &p.transformer},
        {16, "feedback", "Feedback loop (NFB)", "", &p.feedback},
        {16, "signalio", "Signal input / output", "", &p.signalIO},
    };
    const int n = static_cast<int>(std::size(expected));
    ASSERT_EQ(n, 31);
    // The sizes must agree before the loop, which indexes the recorded pages by the expected
    // count.
    ASSERT_EQ(static_cast<int>(dialog.pages.size()), n);
    EXPECT_EQ(dialog.m_iCurrentStage, 3 + 16);
    const bool bDouble = sizeof(typename TestFixture::T) == 8;
    for (int i = 0; i < n; ++i) {
        const auto& got = dialog.pages[i];
        const Page& want = expected[i];
        SCOPED_TRACE(::testing::Message() << i << " " << want.caption);
        std::string adder = want.adder;
        // Only these two page kinds have a separate adder for double precision. Tube, tonestack,
        // transformer and feedback pages go through the same adder in both engines.
        if (bDouble && (adder == "powersupply" || adder == "signalio"))
            adder += "_double";
        EXPECT_EQ(got.adder, adder);
        EXPECT_EQ(got.caption, want.caption);
        EXPECT_EQ(got.icon, want.icon);
        EXPECT_EQ(got.column, 3 + want.column);
        if (want.record != nullptr) {
            // Compares addresses, not contents: a page must edit the module's own record. A page
            // bound to a copy would show the right numbers but change nothing.
            EXPECT_EQ(got.record, want.record);
        }
        if (adder == "tube") {
            EXPECT_NE(got.part, nullptr);
            EXPECT_EQ(got.a, 0);
            EXPECT_EQ(got.b, 0);
        } else if (adder == "tonestack") {
            EXPECT_EQ(got.a, 0);
            EXPECT_EQ(got.b, -1);
            EXPECT_EQ(got.c, -1);
        } else if (adder == "picture") {
            EXPECT_EQ(got.a, -1);
            EXPECT_EQ(got.b, -1);
        } else if (adder.starts_with("powersupply") || adder.starts_with("signalio")) {
            EXPECT_NE(got.part, nullptr);
        }
    }
    // Nine distinct stages; V1B is a double-precision stage in both engines.
    std::vector<const void*> stages;
    for (const auto& page : dialog.pages)
        if (page.adder == "tube")
            stages.push_back(page.part);
    ASSERT_EQ(stages.size(), 9u);
    // std::unique drops only neighbouring duplicates, so the pointers are sorted first. Getting
    // the end back means no stage appears on two pages.
    std::sort(stages.begin(), stages.end());
    EXPECT_EQ(std::unique(stages.begin(), stages.end()), stages.end());
    // Page 0 is V1B. The recorder holds the stage as an untyped pointer, so it is cast back to the
    // tube base class first, because dynamic_cast needs a polymorphic type to start from.
    auto* v1b = static_cast<Vo_kwxcTube*>(const_cast<void*>(dialog.pages[0].part));
    EXPECT_NE((dynamic_cast<kwxcTube3<double, 1>*>(v1b)), nullptr);
}

TYPED_TEST(VarnokTest, ControlSweepsAllocateNothing)
{
    auto m = this->make();
    const int ids[] = {1, 2, 3, 23, 28, 106, 107, 244, 245, 246, 248};
    // Mixes ordinary positions with values beyond both limits, NaN, infinity and a subnormal
    // number, so the limiting and sanitising paths are covered as well as the usual one.
    const float values[] = {-5.0f, 0.0f, 2.5f, 5.0f, 10.0f, 15.0f, 1e30f, kNaN, kInf, 1e-42f};
    // Starts counting only after the module is built, since its construction is free to allocate.
    kwxAllocationCounter counter;
    for (int channel : {180, 181, 182}) {
        m->setStockParameterBool(channel, true);
        for (int id : ids)
            for (float v : values)
                m->setStockParameterFloat(id, v);
        for (int id : {180, 181, 182})
            m->setStockParameterBool(id, false);
        // Selects the channel again with its knobs as the sweep left them, so the design work done
        // on selection is also covered with unusual stored values.
        m->setStockParameterBool(channel, true);
    }
    EXPECT_EQ(counter.count(), 0u);
}
