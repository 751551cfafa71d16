// The Emberlin amplifier's identity, preset block, controls and tweak pages, in both precisions.
#include "amp_tolvekEmberlin.h"

#include "EmberlinControls.h"
#include "EmberlinTestSupport.h"
#include "../primitives/kwxModeling/kwxTestSignals.h"
#include "KortusStockParameters.h"
#include "kwxAllocationCounter.h"
#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxFakeEngine.h"
#include "kwxTweakPageRecorder.h"

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The tests here never prepare a module. They drive a freshly built one through its controls and
// preset calls, then compare the stored bytes, the values read back and the derived state. image()
// is the common yardstick: snapshots before and after a call show which bytes it wrote.
template <class T>
class ampEmberlinTest : public ::testing::Test {
protected:
    static constexpr int N = sizeof(T) == 8 ? 1 : 0;
    using Module = amp_tolvekEmberlin<T, N>;

    // Modules keep a pointer to this engine, so the engine has to live longer than they do.
    kwxFakeEngine m_engine;
    std::unique_ptr<Module> make() { return std::make_unique<Module>(&m_engine); }

    static Bytes image(Module& m) { return kwxBlockImage(m); }
    // Copying the four bytes out avoids reading a float through a pointer to bytes, which would
    // break aliasing rules and might be misaligned.
    static float floatAt(const Bytes& b, std::size_t offset)
    {
        float v;
        std::memcpy(&v, &b[offset], 4);
        return v;
    }
    static std::int32_t intAt(const Bytes& b, std::size_t offset)
    {
        std::int32_t v;
        std::memcpy(&v, &b[offset], 4);
        return v;
    }
    static float get(Module& m, int id)
    {
        // Starts at -1, so a call that reports success without writing the value shows up in the
        // comparison. The same goes for the return value, which must be 1.
        float f = -1;
        int i = 0;
        bool b = false;
        EXPECT_EQ(m.OnGetStockParameter(id, f, i, b), 1) << id;
        return f;
    }
    static bool getBool(Module& m, int id)
    {
        float f = 0;
        int i = 0;
        bool b = false;
        EXPECT_EQ(m.OnGetStockParameter(id, f, i, b), 1) << id;
        return b;
    }
    // Calls the control handler directly and expects 1, the answer for an id the module owns.
    static void set(Module& m, int id, float v) { EXPECT_EQ(m.OnSetStockParameter(id, v, 0, false), 1) << id; }
    static void setBool(Module& m, int id, bool v) { EXPECT_EQ(m.OnSetStockParameter(id, 0.0f, 0, v), 1) << id; }
};
using kwxSampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ampEmberlinTest, kwxSampleTypes);

// The ids the module must answer to; the sweep over 0 to 511 expects a refusal for all others. A
// new control has to be added here, and to isSwitchId() if it is a switch.
const std::set<int>& ownedIds()
{
    // Built on the first call and shared afterwards, so the loops can ask for it freely.
    static const std::set<int> ids{1, 2, 3, 4, 19, 20, 21, 28, 106, 107, 162, 244, 245, 246, 247, 248, 261};
    return ids;
}

bool isSwitchId(int id)
{
    return id == 4 || id == 19 || id == 20 || id == 21;
}

} // namespace

TYPED_TEST(ampEmberlinTest, Identity)
{
    auto m = this->make();
    EXPECT_STREQ(m->getModuleName(), "amp_tolvekEmberlin");
    EXPECT_EQ(m->getCategory(), 4);
    EXPECT_EQ(m->getPresetPayloadSize(), 2696);
    // A type 10 record is the payload of 2696 bytes behind a header of 8.
    EXPECT_EQ(m->getPresetSize(10), 2704);
    EXPECT_EQ(m->getDefaultChannelMode(), 1);
    wxString cabinet;
    m->getDefaultCabinet(cabinet);
    EXPECT_EQ(cabinet.utf8_string(), "Tolvek Collection/Emberlin 4x12/sx-57 (b).ewav");
    // With no parent window, no interface is created and the answer is null.
    EXPECT_EQ(m->createGUI(nullptr, wxPoint(0, 0)), nullptr);
}

TYPED_TEST(ampEmberlinTest, ControlsWriteTheirFieldsAtTheirOffsets)
{
    auto m = this->make();
    // The snapshot from before the writes gives the defaults checked next and is the reference for
    // the bytes that must not change.
    const Bytes before = this->image(*m);
    // Switches are stored as 2006 for on and 0 for off.
    EXPECT_EQ(this->intAt(before, 1440), 2006);
    EXPECT_EQ(this->intAt(before, 1592), 2006);
    EXPECT_EQ(this->floatAt(before, 1856), 1.0f);
    EXPECT_EQ(this->floatAt(before, 1852), 1.0f);
    EXPECT_EQ(this->intAt(before, 1864), 5);
    EXPECT_EQ(this->intAt(before, 1772), 4);
    EXPECT_EQ(this->floatAt(before, 1940), 1680000.0f);
    EXPECT_EQ(this->floatAt(before, 1988), 0.08f);
    EXPECT_STREQ(reinterpret_cast<const char*>(&before[2232]), "Amps/Emberlin.ewav");

    // Clean channel: tone, gain and bright land in the clean slot.
    this->set(*m, 1, 1.5f);
    this->set(*m, 106, 2.5f);
    this->setBool(*m, 19, false);
    // Lead channel: tone, gain and volume land in the lead slot.
    this->setBool(*m, 4, false);
    // Control 106 is written a second time in the lead channel. Its 4.5 has to land at 1748, while
    // the 2.5 from the clean channel stays at 1596.
    this->set(*m, 244, 3.5f);
    this->set(*m, 106, 4.5f);
    this->set(*m, 107, 5.5f);
    this->setBool(*m, 21, true);
    this->setBool(*m, 20, true);
    this->set(*m, 247, 6.5f);
    this->set(*m, 261, 7.5f);
    this->set(*m, 248, 8.5f);
    // The reverb control runs from 0 to 100 but is stored from 0 to 10, so 95 appears as 9.5 at
    // offset 2496.
    this->set(*m, 162, 95.0f);
    const Bytes after = this->image(*m);
    struct Field {
        std::size_t offset;
        bool isInt;
        double value;
    };
    const Field fields[] = {{1440, true, 0},     {1444, false, 1.5},  {1592, true, 0},     {1596, false, 2.5},
                            {1600, false, 3.5},  {1748, false, 4.5},  {1752, false, 5.5},  {1756, true, 2006},
                            {1760, true, 2006},  {1764, false, 6.5},  {1768, false, 7.5},  {1860, false, 8.5},
                            {2496, false, 9.5}};
    // Collects the four bytes of each expected field; the loop below then demands that every byte
    // outside them kept its default.
    std::set<std::size_t> changed;
    for (const Field& f : fields) {
        SCOPED_TRACE(f.offset);
        if (f.isInt)
            EXPECT_EQ(this->intAt(after, f.offset), static_cast<std::int32_t>(f.value));
        else
            EXPECT_FLOAT_EQ(this->floatAt(after, f.offset), static_cast<float>(f.value));
        for (std::size_t i = 0; i < 4; ++i)
            changed.insert(f.offset + i);
    }
    for (std::size_t i = 0; i < after.size(); ++i)
        if (changed.count(i) == 0) {
            // ASSERT stops at the first stray byte, so a shifted field does not flood the log.
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
}

TYPED_TEST(ampEmberlinTest, DefaultsOfTheBlock)
{
    auto m = this->make();
    const EmberlinParameters& b = m->parameters();
    struct TubeRow {
        int index;
        int type;
        float coupling, volts, rk, ck, rp, rg;
        std::int32_t noCap, unity;
    };
    // A negative value: the type default stays, checked against loadTubeTypeDefaults below.
    const TubeRow rows[] = {
        {0, 1, 17, 380, 1.5f, 22, 150, 50, 0, 0},      {1, 1, 12, 380, 2.2f, -1, 150, 1, 2006, 0},
        {2, 1, 12, 380, 2.2f, 0.47f, 150, 1, 0, 0},     {3, 1, 5, 380, 1.5f, -1, 150, 1, 2006, 0},
        {4, 1, 25, 420, 1.5f, 22, 100, 260, 0, 0},      {5, 1, 2, 420, 1.5f, 22, 220, 1, 0, 0},
        {6, 1, 2, 420, 1.5f, -1, 100, 1, 2006, 2006},   {7, 10, -1, 480, 0, 0.01f, 4, -1, 0, 0},
    };
    for (const TubeRow& r : rows) {
        SCOPED_TRACE(r.index);
        const TubeParameters& t = b.tubes[r.index];
        TubeParameters typeDefaults;
        // Loads the plain defaults of the row's tube type, which stand in wherever the table holds
        // a negative number.
        loadTubeTypeDefaults(r.type, &typeDefaults);
        EXPECT_EQ(t.tubeType, r.type);
        // Row 7, for instance, has -1 here, so the expected coupling frequency is the one of tube
        // type 10.
        EXPECT_EQ(t.couplingFrequencyHz, r.coupling < 0 ? typeDefaults.couplingFrequencyHz : r.coupling);
        EXPECT_EQ(t.supplyVolts, r.volts);
        EXPECT_EQ(t.cathodeResistorKOhm, r.rk);
        EXPECT_EQ(t.cathodeCapacitorUF, r.ck < 0 ? typeDefaults.cathodeCapacitorUF : r.ck);
        EXPECT_EQ(t.plateLoadKOhm, r.rp);
        EXPECT_EQ(t.gridResistorKOhm, r.rg < 0 ? typeDefaults.gridResistorKOhm : r.rg);
        EXPECT_EQ(t.cathodeUnbypassed, r.noCap);
        EXPECT_EQ(t.unityGain, r.unity);
        // No module is prepared here, so the ratio still has its stored default; preparation would
        // overwrite it.
        EXPECT_EQ(t.sagSupplyRatio, 0.85f);
    }
    EXPECT_EQ(b.tubes[7].configuration, TUBE_PUSH_PULL);
    EXPECT_EQ(b.tubes[7].biasClass, 0.25f);

    // V1B Cap is V1B No Cap but for the cathode capacitor and its switch.
    const auto* v1b = reinterpret_cast<const unsigned char*>(&b.tubes[1]);
    const auto* v1bCap = reinterpret_cast<const unsigned char*>(&b.tubes[2]);
    // Compares the two records byte by byte and leaves out the two four-byte fields at 92 and 124,
    // the capacitor and its switch.
    for (std::size_t i = 0; i < sizeof(TubeParameters); ++i)
        if ((i < 92 || i >= 96) && (i < 124 || i >= 128)) {
            ASSERT_EQ(v1b[i], v1bCap[i]) << i;
        }

    EXPECT_EQ(b.powerSupply.templateId, 4);
    EXPECT_EQ(b.powerSupply.drainAmount, 0.005f);
    EXPECT_EQ(b.powerSupply.chargeSpeed, 0.0008f);
    EXPECT_EQ(b.powerSupply.capacitorSize, 15.0f);
    EXPECT_EQ(b.powerSupply.influence, 0.0f);
    EXPECT_EQ(b.powerSupply.influenceSet, 2006);
    EXPECT_EQ(b.transformer.matchingCoefficient, 0.31f);
    EXPECT_EQ(b.transformer.secondaryLowPassHz, 10000.0f);
    EXPECT_EQ(b.diodeGate.potPosition, 5.0f);
    EXPECT_EQ(b.diodeGate.levelDB, -3.5f);
    EXPECT_EQ(b.diodeGate.controlGainDB, 0.0f);
    EXPECT_EQ(b.signalIO.fNominalInputLevel, 0.08f);
    EXPECT_EQ(b.reverb.relativePath, 2006);
    EXPECT_EQ(b.reverb.halfRate, 2006);
    EXPECT_EQ(b.reverb.mix, 5.0f);
    EXPECT_EQ(b.cleanTonestack.iModel, 18);
    EXPECT_EQ(b.leadTonestack.iModel, 19);
    EXPECT_EQ(b.fPresence, 10.0f);
    EXPECT_EQ(b.fResonance, 10.0f);

    const Bytes img = this->image(*m);
    // These ranges, with the end excluded, must be zero in a fresh block, so that blocks compare
    // equal byte for byte. Other code may load something else there, and it is kept:
    // ResetAfterALongerReverbNameKeepsItsTail puts a value at 1900.
    for (auto [from, to] : {std::pair{1888, 1940}, {1972, 1988}, {2568, 2696}})
        for (int i = from; i < to; ++i)
            ASSERT_EQ(img[i], 0) << i;

    // Both precisions hold the same bytes, also after the same controls.
    amp_tolvekEmberlin<float, 0> f(&this->m_engine);
    amp_tolvekEmberlin<double, 1> d(&this->m_engine);
    // The two precisions are unrelated types, so the loop reaches them through their common base.
    // It switches to the lead channel first, so 106 writes the lead gain in both.
    for (Vo_miscCoreAccess* p : {static_cast<Vo_miscCoreAccess*>(&f), static_cast<Vo_miscCoreAccess*>(&d)}) {
        float fv = 0;
        int iv = 0;
        bool bv = false;
        p->OnSetStockParameter(4, 0, 0, false);
        p->OnSetStockParameter(106, 7.25f, 0, false);
        p->OnSetStockParameter(162, 33.0f, 0, false);
        // Reading is part of the sequence, to show that it leaves the two blocks equal as well.
        p->OnGetStockParameter(106, fv, iv, bv);
    }
    unsigned char* pf = f.OnGetPreset();
    unsigned char* pd = d.OnGetPreset();
    EXPECT_EQ(std::memcmp(pf, pd, 2696), 0);
    // OnGetPreset() hands over an array that the caller has to release with delete[].
    delete[] pf;
    delete[] pd;
}

TYPED_TEST(ampEmberlinTest, PresetsRoundTripAcrossPrecisionsAndRefuseOtherSizes)
{
    auto m = this->make();
    Bytes payload(2696);
    // The factor 37 is odd, so 256 consecutive bytes all differ (11, 48, 85 and so on) and a
    // shifted or swapped byte shows. Read as numbers many fields make no sense, yet the block has
    // to keep them as they are.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<unsigned char>((i * 37 + 11) & 0xff);
    EXPECT_EQ(m->OnSetPreset(payload.data(), 2696), 1);
    EXPECT_EQ(this->image(*m), payload);

    // A type-10 record of this precision loads into the other byte for byte.
    this->set(*m, 106, 3.0f);
    // The record belongs to the test and is released further down, after its last use. Its payload
    // starts at byte 8, behind the header.
    unsigned char* pRecord = m->getPreset(10);
    const int size = m->getPresetSize(10);
    amp_tolvekEmberlin<float, 0> f(&this->m_engine);
    amp_tolvekEmberlin<double, 1> d(&this->m_engine);
    EXPECT_EQ(f.setPreset(pRecord, size, 10), 1);
    EXPECT_EQ(d.setPreset(pRecord, size, 10), 1);
    unsigned char* pf = f.OnGetPreset();
    unsigned char* pd = d.OnGetPreset();
    EXPECT_EQ(std::memcmp(pf, pRecord + 8, 2696), 0);
    EXPECT_EQ(std::memcmp(pd, pRecord + 8, 2696), 0);
    delete[] pf;
    delete[] pd;

    // Payloads of one byte less or more leave the defaults.
    const Bytes defaults = this->image(*this->make());
    for (int payloadSize : {2695, 2697}) {
        SCOPED_TRACE(payloadSize);
        // The header is written as two ints of 2006, the value for on, so only the payload's
        // length can make the record unacceptable.
        std::vector<unsigned char> record(8 + static_cast<std::size_t>(payloadSize), 0x5a);
        const std::int32_t on = 2006;
        std::memcpy(record.data(), &on, 4);
        std::memcpy(record.data() + 4, &on, 4);
        auto other = this->make();
        // The result is not checked; what counts is that the block still holds its defaults.
        other->setPreset(record.data(), static_cast<int>(record.size()), 10);
        EXPECT_EQ(this->image(*other), defaults);
    }
    delete[] pRecord;

    // Called directly with more bytes than the block holds, the loader copies the block and no more.
    Bytes big(4000, 0x11);
    // The size check sits in setPreset(). OnSetPreset() called directly accepts the longer buffer,
    // and the block must end after 2696 bytes of it.
    EXPECT_EQ(m->OnSetPreset(big.data(), 4000), 1);
    EXPECT_EQ(this->image(*m), Bytes(2696, 0x11));
}

TYPED_TEST(ampEmberlinTest, ResetAfterALongerReverbNameKeepsItsTail)
{
    auto m = this->make();
    Bytes payload = this->image(*m);
    const char longName[] = "Amps/Emberlin Plate Extended.ewav";
    // The copy includes the terminating zero, 34 bytes in all, and reaches past the end of the
    // shorter default name.
    std::memcpy(&payload[2232], longName, sizeof longName);
    payload[1900] = 0x77; // reserved bytes travel too
    m->OnSetPreset(payload.data(), 2696);
    EXPECT_EQ(m->resetPreset(), 1);
    const Bytes after = this->image(*m);
    EXPECT_STREQ(reinterpret_cast<const char*>(&after[2232]), "Amps/Emberlin.ewav");
    // The default name takes 19 bytes with its terminator. Reset writes just those, so the 15
    // bytes of " Extended.ewav" and its zero stay behind it. A reader that stops at the first zero
    // never sees them.
    const std::size_t tail = 2232 + sizeof("Amps/Emberlin.ewav");
    EXPECT_EQ(std::memcmp(&after[tail], longName + sizeof("Amps/Emberlin.ewav"),
                          sizeof longName - sizeof("Amps/Emberlin.ewav")),
              0);
    // Reset leaves the reserved bytes as the preset brought them, while the mix returns to its
    // default of 5.
    EXPECT_EQ(after[1900], 0x77);
    EXPECT_EQ(this->floatAt(after, 2496), 5.0f);
}

namespace {

// The channel pots' taper: a knob at k (0..10, limited to that range) gives base^(2 (1 - k / 10)).
double potTaper(double base, double knob)
{
    // Knob 10 gives 1, knob 5 the base itself and knob 0 its square: for a base of 0.15 that is 1,
    // 0.15 and 0.0225.
    return std::pow(base, 2.0 * (1.0 - std::clamp(knob, 0.0, 10.0) / 10.0));
}

double parallel(double a, double b)
{
    // Two resistances in parallel. The caller replaces a leg without any track by 1 Ohm, so no
    // zero is divided by.
    return 1.0 / (1.0 / a + 1.0 / b);
}

// The lead volume network: a 1 MOhm pot on the 0.15 taper. Its share t of the track is bridged by the bright
// resistor (150 kOhm; 100 MOhm with the volume boost), the rest loaded by the next stage's 3.9 MOhm grid
// resistor; a leg of 0 Ohm counts as 1 Ohm. The stage gets share / (share + rest), the tonestack the sum as load.
struct LeadVolume {
    double ratio, load;
};
LeadVolume leadVolumeNetwork(double knob, bool boost)
{
    const double t = potTaper(0.15, knob);
    // At knob 5 without boost, t is 0.15: 150 kOhm beside 150 kOhm gives a share of 75 kOhm. The
    // rest is 850 kOhm beside 3.9 MOhm, or 697.9 kOhm. That makes a load of 772.9 kOhm and a ratio
    // of 0.097038.
    const double share = t > 0 ? parallel(1e6 * t, boost ? 100e6 : 150e3) : 1.0;
    // At knob 10 nothing is left of the track, so the rest becomes 1 Ohm and the ratio stops just
    // below 1, at 0.9999923.
    const double rest = t < 1 ? parallel(1e6 * (1 - t), 3.9e6) : 1.0;
    return {share / (share + rest), share + rest};
}

// The output level in the system's level law: its 0 dB is 16 dB below unity, the control limited to -32..32 dB.
double outputLevel(double dB)
{
    // The limit applies before the 16 dB are taken off, so the gain runs from -48 to +16 dB.
    return kwxtest::systemGain(std::clamp(dB, -32.0, 32.0) - 16.0);
}

} // namespace

TYPED_TEST(ampEmberlinTest, ControlsTable)
{
    using T = TypeParam;
    auto m = this->make();
    EXPECT_EQ(this->get(*m, 1), 8.0f);
    EXPECT_EQ(this->get(*m, 106), 2.0f);
    EXPECT_EQ(m->preamp().cleanVolume(), T(0)); // derived values wait for a control or a preparation
    // Writing the value that is already stored still derives the volume, which was 0 until now.
    this->set(*m, 106, 2.0f);
    EXPECT_NEAR(m->preamp().cleanVolume(), potTaper(0.15, 2), 1e-6); // 0.048056
    // After the switch, the shared ids 1 and 106 read the lead channel's own values, 6 and 5,
    // instead of 8 and 2.
    this->setBool(*m, 4, false);
    EXPECT_EQ(this->get(*m, 1), 6.0f);
    EXPECT_EQ(this->get(*m, 106), 5.0f);
    EXPECT_FALSE(m->preamp().isCleanChannel());
    // The gain pot has a base of 0.3 where the volume pots have 0.15, so at knob 5 the result is
    // 0.3.
    EXPECT_NEAR(m->preamp().leadGain(), potTaper(0.3, 5), 1e-6);
    EXPECT_NEAR(m->preamp().leadVolume(), leadVolumeNetwork(5, false).ratio, 1e-6); // 0.097038
    EXPECT_NEAR(m->preamp().leadTonestack().loadResistance(), leadVolumeNetwork(5, false).load, 0.5); // 772894.7

    // 107 in the clean channel stores the lead volume and leaves the lead state as it was.
    auto clean = this->make();
    // Taken as a value before the write, so the comparison below sees whether the derived volume
    // moved.
    const T leadVolumeBefore = clean->preamp().leadVolume();
    this->set(*clean, 107, 9.0f);
    EXPECT_EQ(clean->parameters().fLeadVolume, 9.0f);
    EXPECT_EQ(clean->preamp().leadVolume(), leadVolumeBefore);
    EXPECT_EQ(this->get(*clean, 107), 9.0f);

    struct Row {
        float knob;
        bool boost;
    };
    // Ratios 0.024421, 0.027976, 0.097038, 0.176691, 0.9999923; loads at 5 and 10: 772894.7, 847670.1, 130435.8.
    const Row rows[] = {{0, false}, {0, true}, {5, false}, {5, true}, {10, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.knob << (r.boost ? " boost" : ""));
        // The boost comes first, so the volume set afterwards is derived with the matching bright
        // resistor.
        this->setBool(*m, 20, r.boost);
        this->set(*m, 107, r.knob);
        const LeadVolume expected = leadVolumeNetwork(r.knob, r.boost);
        EXPECT_NEAR(m->preamp().leadVolume(), expected.ratio, 2e-6);
        if (r.knob > 0) {
            EXPECT_NEAR(m->preamp().leadTonestack().loadResistance(), expected.load, 0.5);
        }
    }

    // 16 dB is unity, 22 dB twice it (2.000027); 1e30 and -1e30 dB play as 32 and -32 dB; the silence value mutes.
    const float levels[] = {16, 0, 22, 1e30f, -1e30f};
    // Both ids write the same output field, so the same levels run through each of them.
    for (int id : {28, 248})
        for (float dB : levels) {
            SCOPED_TRACE(testing::Message() << id << " " << dB);
            this->set(*m, id, dB);
            // The tolerance is relative for gains above 1 and absolute below, where a relative one
            // would become too tight for float.
            EXPECT_NEAR(m->outputGain(), outputLevel(dB), 1e-6 * std::max(1.0, outputLevel(dB)));
            // The block keeps the number as given, even 1e30; the limit acts only on the gain
            // derived from it.
            EXPECT_EQ(m->parameters().fOutputDB, dB);
        }
    // The lowest finite float mutes the output altogether, whereas -1e30 above is merely limited
    // to -32 dB.
    this->set(*m, 248, -3.4028235e38f);
    EXPECT_EQ(m->outputGain(), T(0));

    // The block stores the NaN unchanged, but the presence stage plays 0.5 instead, and reading
    // the control gives 0.5 too.
    this->set(*m, 247, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(m->parameters().fPresence));
    EXPECT_EQ(m->power().presence().presencePosition(), T(0.5));
    EXPECT_EQ(this->get(*m, 247), 0.5f);
    this->set(*m, 261, 3.0f);
    EXPECT_EQ(m->power().presence().resonancePosition(), T(3));

    // Reverb amount without a convolver: stored only.
    this->set(*m, 162, 50.0f);
    EXPECT_EQ(m->parameters().reverb.mix, 5.0f);
    EXPECT_EQ(this->get(*m, 162), 50.0f);
    EXPECT_EQ(m->reverb(), nullptr);
}

TYPED_TEST(ampEmberlinTest, ReverbAmountDrivesTheConvolver)
{
    using T = TypeParam;
    constexpr int N = TestFixture::N;
    struct Row {
        float knob;
        float mix;
        bool active;
        int resets;
    };
    // The stored mix is a tenth of the knob: 50 gives 5, which plays as 3. Between 0.03 and 0.02
    // the reverb switches off. The three values checked after the loop fit 10 * 0.3^(2 (1 - mix /
    // 10)), by which a mix of 0.03 plays as 0.9065, inside the tolerance of 0.01 around 0.9.
    const Row rows[] = {{50, 3.0f, true, 0}, {0.3f, 0.9f * 1.0f, true, 0}, {0.2f, 0.9f, false, 1}, {100, 10.0f, true, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.knob);
        EmberlinParameters block{};
        // Goes through the same steps as a control on the module: store into the block, then apply
        // the stored mix to the convolver. Here a recording convolver takes the calls.
        storeEmberlinControl(block, EMBERLIN_CONTROLS_REVERB, 162, r.knob, false);
        kwxRecordingConvolver<T, N> conv;
        // Starts in the opposite state, so the call itself has to set the flag.
        conv.active = !r.active;
        applyEmberlinReverbMix<T, N>(&conv, block.reverb.mix);
        ASSERT_EQ(conv.mixes.size(), 1u);
        EXPECT_NEAR(conv.mixes[0], r.mix, 0.01f);
        EXPECT_EQ(conv.active, r.active);
        // Only switching off resets the convolver, and it does so once; switching on leaves it
        // alone.
        EXPECT_EQ(conv.resets, r.resets);
    }
    EXPECT_FLOAT_EQ(emberlinReverbMix(5.0f).fConvolverMix, 3.0f);
    EXPECT_FLOAT_EQ(emberlinReverbMix(10.0f).fConvolverMix, 10.0f);
    EXPECT_NEAR(emberlinReverbMix(0.0f).fConvolverMix, 0.9f, 1e-6f);
}

// The lead channel's three voicing sections against the closed forms of their designs. Without the boost:
// symmetric high shelf 900 Hz +6.5 dB, a unity pass, symmetric low shelf 250 Hz +2.3 dB with -12.2 dB output
// (-10.168, -8.516, -5.937 dB at 100 Hz, 1 kHz, 5 kHz for 44.1 kHz). With it: symmetric high shelf 220 Hz
// -3.4 dB, symmetric low shelf 50 Hz -2 dB, symmetric high shelf 2.2 kHz +5 dB with -7 dB output (-8.009, -9.395,
// -6.252 dB).
TYPED_TEST(ampEmberlinTest, LeadVoicingCascadeResponse)
{
    using T = TypeParam;
    using namespace kwxtest;
    constexpr int N = TestFixture::N;
    struct Row {
        bool boost;
        cplx (*closedForm)(double f, double fs);
    };
    // The unity pass of the unboosted voicing contributes a factor of 1 and therefore does not
    // appear in the product.
    const Row rows[] = {
        {false,
         [](double f, double fs) { return highShelfM(f, fs, 900, 6.5) * lowShelfM(f, fs, 250, 2.3, systemGain(-12.2)); }},
        {true,
         [](double f, double fs) {
             return highShelfM(f, fs, 220, -3.4) * lowShelfM(f, fs, 50, -2) * highShelfM(f, fs, 2200, 5, systemGain(-7));
         }},
    };
    for (float rate : {44100.0f, 176400.0f})
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << rate << (r.boost ? " boost" : ""));
            // The rate has to be in place before the module is built and its controls set, since
            // the sections are designed for it.
            this->m_engine.m_fProcessingRate = rate;
            auto m = this->make();
            this->setBool(*m, 20, r.boost);
            // Nothing is prepared here: the two controls alone have to design the sections, with
            // the boost set while the module is still in the clean channel.
            this->setBool(*m, 4, false);
            // Copies of the three sections, measured one after the other as a chain. The module's
            // own filter states are not touched.
            std::vector<kwxcGenfilter<T, N>> cascade{m->preamp().leadVoicing(0), m->preamp().leadVoicing(1),
                                                    m->preamp().leadVoicing(2)};
            for (double f : {100.0, 1000.0, 5000.0}) // 0.003 dB: steady-state sine measurement in T
                EXPECT_NEAR(kwxFirstOrderCascadeDB(cascade, f, rate), dB(std::abs(r.closedForm(f, rate))), 0.003) << f;
        }
}

TYPED_TEST(ampEmberlinTest, OnlyItsOwnIdsAnswerAndSwitchesTouchOnlyTheBool)
{
    auto m = this->make();
    for (int id = 0; id < 512; ++id) {
        const Bytes before = this->image(*m);
        const bool owned = ownedIds().count(id) != 0;
        SCOPED_TRACE(id);
        // An unlikely value that marks the float as untouched, both for foreign ids and for
        // switches.
        float f = 1234.0f;
        int i = 0;
        bool b = false;
        EXPECT_EQ(m->OnGetStockParameter(id, f, i, b), owned ? 1 : 0);
        if (!owned) {
            // A foreign id is refused with 0 even when the float, the int and the bool all carry
            // something, and no byte of the block may change.
            EXPECT_EQ(m->OnSetStockParameter(id, 4.0f, 3, true), 0);
            EXPECT_EQ(this->image(*m), before);
            EXPECT_EQ(f, 1234.0f);
        } else if (isSwitchId(id)) {
            EXPECT_EQ(f, 1234.0f); // a switch reads only into the bool
            auto a = this->make();
            auto c = this->make();
            // The two modules get different floats with the same bool. Equal blocks show that the
            // float has no influence on a switch.
            a->OnSetStockParameter(id, 7.0f, 0, true);
            c->OnSetStockParameter(id, 0.0f, 0, true);
            EXPECT_EQ(this->image(*a), this->image(*c));
            EXPECT_TRUE(this->getBool(*a, id));
        }
    }

    // The published parameter table is searched for each owned id; its ranges must fit what the
    // module accepts.
    std::size_t count = 0;
    const KortusStockParameterRow* rows = kortusStockParameterRows(count);
    for (int id : ownedIds()) {
        SCOPED_TRACE(id);
        const KortusStockParameterRow* row = nullptr;
        for (std::size_t k = 0; k < count; ++k)
            if (rows[k].iStockParameterIndex == id)
                row = &rows[k];
        ASSERT_NE(row, nullptr);
        // Switches run from 0 to 1, the reverb amount from 0 to 100, the two output ids from -32
        // to 32 and the other controls from 0 to 10.
        const float max = isSwitchId(id) ? 1.0f : (id == 162 ? 100.0f : (id == 28 || id == 248 ? 32.0f : 10.0f));
        const float min = (id == 28 || id == 248) ? -32.0f : 0.0f;
        EXPECT_EQ(row->fMin, min);
        EXPECT_EQ(row->fMax, max);
        EXPECT_EQ(row->kind, isSwitchId(id) ? PARAMETER_KIND_SWITCH : PARAMETER_KIND_CONTINUOUS);
    }
}

TYPED_TEST(ampEmberlinTest, TweakPages)
{
    auto m = this->make();
    kwxTweakPageRecorder rec;
    // Starting at column 3 shows that the pages are placed relative to the current stage and not
    // from 0.
    rec.m_iCurrentStage = 3;
    EXPECT_EQ(m->buildTweakStages(&rec), 1);
    const EmberlinParameters& b = m->parameters();
    struct Page {
        const char* adder;
        const char* caption;
        const char* icon;
        // A null record means that the page's record is not compared, which is the case for
        // pictures.
        const void* record;
        int column;
    };
    // The pages in the order they are added, with columns counted from the first one. Several
    // pages can share a column, as the four at 11 do with their supply, transformer, feedback and
    // signal records. The supply and signal pages have separate adders for double.
    const Page expected[] = {
        {"tube", "Triode (V1A)", "", &b.tubes[0], 0},
        {"tonestack", "Clean tonestack", "", &b.cleanTonestack, 1},
        {"picture", "", "tweak_arrow_right.png", nullptr, 1},
        {"picture", "Clean Gain", "tweak_gain.png", nullptr, 2},
        {"picture", "Lead gain", "tweak_gain.png", nullptr, 2},
        {"tube", "Triode (V1B No Cap)", "", &b.tubes[1], 3},
        {"tube", "Triode (V1B Cap)", "", &b.tubes[2], 3},
        {"picture", "", "tweak_arrow_right.png", nullptr, 4},
        {"tube", "Triode (V2A)", "", &b.tubes[3], 4},
        {"picture", "", "tweak_arrow_right.png", nullptr, 5},
        {"tube", "Triode (V2B)", "", &b.tubes[4], 5},
        {"picture", "", "tweak_arrow_right.png", nullptr, 6},
        {"tonestack", "Tonestack Lead", "", &b.leadTonestack, 6},
        {"picture", "", "tweak_arrow_right.png", nullptr, 7},
        {"picture", "Lead gain", "tweak_gain.png", nullptr, 7},
        {"tube", "Triode (V3A)", "", &b.tubes[5], 8},
        {"tube", "Triode (V3B)", "", &b.tubes[6], 9},
        {"tube", "Output stage", "", &b.tubes[7], 10},
        {sizeof(TypeParam) == 8 ? "powersupply_double" : "powersupply", "Power supply", "", &b.powerSupply, 11},
        {"transformer", "Output transformer", "", &b.transformer, 11},
        {"feedback", "Feedback loop (NFB)", "", &b.feedback, 11},
        {sizeof(TypeParam) == 8 ? "signalio_double" : "signalio", "Signal input / output", "", &b.signalIO, 11},
    };
    // ASSERT, because the loop indexes the table with the recorded pages and must not run past its
    // end.
    ASSERT_EQ(rec.pages.size(), std::size(expected));
    for (std::size_t i = 0; i < rec.pages.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& p = rec.pages[i];
        EXPECT_EQ(p.adder, expected[i].adder);
        EXPECT_EQ(p.caption, expected[i].caption);
        EXPECT_EQ(p.icon, expected[i].icon);
        EXPECT_EQ(p.column, 3 + expected[i].column);
        if (expected[i].record) {
            EXPECT_EQ(p.record, expected[i].record);
        }
        if (p.adder == "tube") {
            EXPECT_EQ(p.a, 0);
            EXPECT_EQ(p.b, 0);
        }
        if (p.adder == "tonestack") {
            EXPECT_EQ(p.a, 0);
            EXPECT_EQ(p.b, -1);
            EXPECT_EQ(p.c, -1);
        }
        if (p.adder == "picture") {
            EXPECT_EQ(p.a, -1);
            EXPECT_EQ(p.b, -1);
        }
    }
    // A name the board shows twice is spelled one way.
    for (const auto& a : rec.pages)
        for (const auto& b : rec.pages) {
            // Captions that match apart from upper and lower case must match exactly. "Lead gain"
            // is added twice, and a "Lead Gain" in one of the places would fail here.
            const bool bSameName = wxString::FromUTF8(a.caption).CmpNoCase(wxString::FromUTF8(b.caption)) == 0;
            EXPECT_TRUE(!bSameName || a.caption == b.caption) << a.caption << " / " << b.caption;
        }
    // The cast to the base class comes before the one to void, because a base part can have
    // another address than the whole object and void pointers compare plain addresses.
    EXPECT_EQ(rec.pages[0].part, static_cast<const void*>(static_cast<const Vo_kwxcTube*>(&m->preamp().m_tubeV1A)));
    EXPECT_EQ(rec.pages[18].part, static_cast<const void*>(&m->powerSupply()));
    // The stage ends on the last column used, 14, and not on the one after it.
    EXPECT_EQ(rec.m_iCurrentStage, 3 + 11);
}

TYPED_TEST(ampEmberlinTest, ControlSweepAllocatesNothing)
{
    auto m = this->make();
    // Values inside the ranges, beyond them on both sides, not a number and far too large.
    const float values[] = {0.0f, 2.5f, 10.0f, -5.0f, 100.0f, std::numeric_limits<float>::quiet_NaN(), 1e30f};
    kwxAllocationCounter counter;
    for (bool clean : {true, false}) {
        m->OnSetStockParameter(4, 0, 0, clean);
        for (int id = 0; id < 512; ++id) {
            // Control 4 would change the channel in mid-sweep; leaving it out keeps each pass in
            // the channel chosen above.
            if (id == 4)
                continue;
            for (float v : values) {
                // The bool follows the value, so switches are moved both ways; a NaN compares
                // false and turns them off. Foreign ids are swept too, since refusing one may not
                // allocate either.
                m->OnSetStockParameter(id, v, 0, v > 1.0f);
                float f = 0;
                int i = 0;
                bool b = false;
                m->OnGetStockParameter(id, f, i, b);
            }
        }
    }
    EXPECT_EQ(counter.count(), 0u);
}
