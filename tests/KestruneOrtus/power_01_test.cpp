// The generic power amp: identity, the 992-byte block, the two controls, the tweak pages,
// the preparation and the signal chain, in both precisions on the fake engine at 44100 Hz.
#include "power_01.h"

#include "KortusNative_nimbse.h"
#include "kwxAllocationCounter.h"
#include "kwxAllocationsWhilePlaying.h"
#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxFakeEngine.h"
#include "kwxModuleTestRig.h"
#include "kwxEngineTestSupport.h"
#include "kwxTestSupport.h"
#include "kwxTweakPageRecorder.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/gdicmn.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using kwxtest::Engines;

constexpr double kFs = 44100.0;
// This is the lowest finite float. As an output level it gives a gain of exactly 0, whereas an
// ordinary huge negative level such as -1e30 is held at -32 dB.
constexpr float kSilenceDB = -3.4028235e38f;

// Zero has no logarithm, so the level is floored at 1e-300. Pure silence therefore reads as -6000
// dB and can still be compared with a limit.
double dbfs(double level)
{
    return 20.0 * std::log10(std::max(level, 1e-300));
}

// Reads by byte offset through memcpy, which is legal at unaligned offsets and avoids type
// punning. There is no bounds check: the caller must keep offset + 4 within the buffer.
float floatAt(const unsigned char* p, int offset)
{
    float f = 0;
    std::memcpy(&f, p + offset, 4);
    return f;
}

std::int32_t intAt(const unsigned char* p, int offset)
{
    std::int32_t v = 0;
    std::memcpy(&v, p + offset, 4);
    return v;
}

void putFloat(unsigned char* p, int offset, float f)
{
    std::memcpy(p + offset, &f, 4);
}

// Fixture for both precisions. make() returns a module that is already prepared. make(false)
// leaves that step to the test, which can then change the parameters before calling prepare()
// itself.
template <class E>
class Power01Test : public kwxtest::ModuleFixture<power_01, E> {
public:
    using Base = kwxtest::ModuleFixture<power_01, E>;
    using typename Base::Module;
    using typename Base::T;
    // Selects the precision variant: 0 is the float module and 1 the double one. The tweak page
    // test derives its expected page names from it.
    static constexpr int N = E::N;

    // The block as the module stores it (its preset payload).
    std::vector<unsigned char> block(Module& m)
    {
        // OnGetPreset() returns an array that the caller owns, so it is copied into a vector and
        // released with delete[] here. The 992 bytes are the bare payload, without the 8 bytes
        // that a full preset record adds.
        unsigned char* p = m.OnGetPreset();
        std::vector<unsigned char> bytes(p, p + 992);
        delete[] p;
        return bytes;
    }
    // Takes the bare payload, the counterpart of block(). Full 1000-byte records go through
    // setPreset() instead.
    void load(Module& m, const std::vector<unsigned char>& bytes)
    {
        m.OnSetPreset(bytes.data(), static_cast<int>(bytes.size()));
    }
    // Runs a signal through the module in blocks of `blockSize`, channel 0 (and channel 1 with the same signal
    // when channels is 2); returns channel 0.
    std::vector<double> run(Module& m, const std::vector<double>& in, int blockSize = 256, int channels = 1)
    {
        return Base::runBlocks(m, in, nullptr, channels, blockSize);
    }
    static std::vector<double> sine(double f, double amplitude, int n)
    {
        return kwxtest::sine<double>(f, kFs, amplitude, n);
    }
};
TYPED_TEST_SUITE(Power01Test, Engines);

// Magnitude of the component at f over whole periods of y[start, start + count).
double componentAt(const std::vector<double>& y, double f, std::size_t start, std::size_t count)
{
    // The range should span whole periods of f, otherwise energy from other components leaks into
    // the result. At 1000 Hz, for example, 22050 samples are exactly 500 periods.
    return kwxtest::magnitudeAt(y, f, kFs, start, count);
}

// Requires count > 0 and start + count within y; neither is checked.
double rms(const std::vector<double>& y, std::size_t start, std::size_t count)
{
    double s = 0;
    for (std::size_t i = start; i < start + count; ++i)
        s += y[i] * y[i];
    return std::sqrt(s / double(count));
}

double peak(const std::vector<double>& y, std::size_t start, std::size_t count)
{
    double p = 0;
    for (std::size_t i = start; i < start + count; ++i)
        p = std::max(p, std::fabs(y[i]));
    return p;
}

// ---- identity and block ----

TYPED_TEST(Power01Test, Identity)
{
    auto m = this->make(false);
    EXPECT_STREQ(m->getModuleName(), "power_01");
    EXPECT_EQ(m->getCategory(), 2);
    EXPECT_EQ(m->getModuleType(), KWX_MODULE_TYPE_ORDINARY);
    EXPECT_EQ(m->getPresetPayloadSize(), 992);
    // The 992-byte payload plus 8 more bytes for the record around it.
    EXPECT_EQ(m->getPresetSize(KWX_MODULE_PRESET_TYPE_10), 1000);
    EXPECT_EQ(m->getDefaultChannelMode(), KWX_CHANNEL_MODE_MONO);
    EXPECT_EQ(m->getChannelMode(), KWX_CHANNEL_MODE_MONO);
    EXPECT_FALSE(m->isCabinetModule());
    EXPECT_FALSE(m->acceptsOlderPresets());
    // Filled beforehand so that the check below proves the call clears the string. An empty one
    // would pass even if the call did nothing.
    wxString cabinet = "x";
    m->getDefaultCabinet(cabinet);
    EXPECT_TRUE(cabinet.empty());
    EXPECT_EQ(m->createGUI(nullptr, wxPoint(0, 0)), nullptr);
}

TYPED_TEST(Power01Test, NewBlockHoldsTheDefaultsAndZerosElsewhere)
{
    // The block is read from an unprepared module because prepare() writes the supply's direct
    // factor into the stage records, and the test wants the defaults alone.
    auto m = this->make(false);
    const std::vector<unsigned char> b = this->block(*m);
    EXPECT_EQ(floatAt(b.data(), 0), 3.0f);
    EXPECT_EQ(floatAt(b.data(), 4), 0.0f);
    EXPECT_EQ(floatAt(b.data(), 8), 0.0f);
    EXPECT_EQ(floatAt(b.data(), 12), 10.0f);
    EXPECT_EQ(intAt(b.data(), 16), 0);

    // The three stages: the type's defaults with the listed changes.
    TubeParameters input, triode, output;
    // The type defaults go in first and the changes follow, since loading a type's defaults
    // afterwards could overwrite them. The output stage takes type 8 with no changes.
    loadTubeTypeDefaults(1, &input);
    input.character = 5;
    input.dynamicBiasAmount = 3.0f;
    input.gridResistorKOhm = 220.0f;
    input.attenuationDB = -15.0f;
    loadTubeTypeDefaults(1, &triode);
    triode.character = 4;
    triode.dynamicBiasAmount = 3.0f;
    triode.clipLimit = 3.5f;
    triode.clipSoftness = 1.0f;
    triode.attenuationDB = -5.0f;
    loadTubeTypeDefaults(8, &output);
    struct Stage {
        int offset;
        const TubeParameters* expected;
    };
    // The stages lie back to back, 180 bytes apart: 88, 268 and 448, ending at 628 where the next
    // fields begin. Comparing serialised images checks the stored bytes themselves, independent of
    // how the struct is laid out in memory.
    for (const Stage& s : {Stage{88, &input}, Stage{268, &triode}, Stage{448, &output}}) {
        SCOPED_TRACE(s.offset);
        std::uint8_t image[180];
        ASSERT_EQ(writeTubeParameters(*s.expected, image, sizeof image), 180u);
        EXPECT_EQ(std::memcmp(b.data() + s.offset, image, 180), 0);
    }
    EXPECT_EQ(intAt(b.data(), 88), 1);
    // Offsets inside a stage are added to its start, so the input stage's character is at 88 + 28
    // = 116 and its attenuation at 88 + 116 = 204.
    EXPECT_EQ(intAt(b.data(), 88 + 28), 5);
    EXPECT_EQ(floatAt(b.data(), 88 + 112), 220.0f);
    EXPECT_EQ(floatAt(b.data(), 88 + 116), -15.0f);
    EXPECT_EQ(intAt(b.data(), 448), 8);

    struct Field {
        int offset;
        float value;
    };
    // Exact equality is right here: the values are stored as floats and compared with the same
    // float literals, so no arithmetic can round them. 632 is the compressor amount, 828 and 864
    // are the frequencies of character1 and character2.
    const Field floats[] = {{628, -48.0f}, {632, 15.0f},     {636, 250.0f}, {680, 0.025f}, {684, 0.0002f},
                            {688, 15.0f},  {696, 0.1f},      {756, 10.0f},  {760, 12000.0f}, {764, 0.05f},
                            {768, -1.0f},  {772, 0.0003f},   {828, 330.0f}, {832, 3.0f},   {836, 0.5f},
                            {840, 0.0f},   {864, 180.0f},    {868, 3.0f},   {872, 0.5f},   {876, 0.0f}};
    for (const Field& f : floats)
        EXPECT_EQ(floatAt(b.data(), f.offset), f.value) << f.offset;
    EXPECT_EQ(intAt(b.data(), 672), 1);
    EXPECT_EQ(intAt(b.data(), 676), 0);
    EXPECT_EQ(intAt(b.data(), 692), 2006);
    EXPECT_EQ(intAt(b.data(), 752), 5);
    EXPECT_EQ(intAt(b.data(), 844), 2);
    EXPECT_EQ(intAt(b.data(), 880), 2);
    // Bytes no default writes.
    const std::pair<int, int> zeros[] = {{20, 88}, {640, 672}, {700, 752}, {776, 828}, {848, 864}, {884, 992}};
    for (auto [from, to] : zeros)
        for (int i = from; i < to; ++i)
            ASSERT_EQ(b[i], 0) << i;
}

TYPED_TEST(Power01Test, ResetKeepsTheReservedBytesOfALoadedPreset)
{
    auto m = this->make(false);
    std::vector<unsigned char> b = this->block(*m);
    // Each byte holds its own index, so a copy shifted by even one byte would show. The other gaps
    // get constant patterns that differ from one another.
    for (int i = 20; i < 88; ++i)
        b[i] = static_cast<unsigned char>(i);
    for (int i = 640; i < 672; ++i)
        b[i] = 0xA5;
    for (int i = 776; i < 828; ++i)
        b[i] = 0x5A;
    for (int i = 900; i < 992; ++i)
        b[i] = 0x33;
    // Two fields that do have defaults are moved away from them, so the reset has something to
    // restore: drive from 3 to 7 and the compressor amount from 15 to 2.
    putFloat(b.data(), 0, 7.0f);
    putFloat(b.data(), 632, 2.0f);
    putFloat(b.data(), 848, 9.0f); // the unwritten tail of character1
    this->load(*m, b);
    // Checked before the reset: loading and reading back must return the block byte for byte, gaps
    // included. Otherwise a loss during loading could be mistaken for one caused by resetPreset().
    EXPECT_EQ(this->block(*m), b);
    m->resetPreset();
    const std::vector<unsigned char> r = this->block(*m);
    EXPECT_EQ(floatAt(r.data(), 0), 3.0f);
    EXPECT_EQ(floatAt(r.data(), 632), 15.0f);
    for (int i = 20; i < 88; ++i)
        ASSERT_EQ(r[i], b[i]) << i;
    for (int i = 640; i < 672; ++i)
        ASSERT_EQ(r[i], 0xA5) << i;
    for (int i = 776; i < 828; ++i)
        ASSERT_EQ(r[i], 0x5A) << i;
    for (int i = 900; i < 992; ++i)
        ASSERT_EQ(r[i], 0x33) << i;
    // No default covers bytes 848 to 863, so the 9.0 stored there must survive although the fields
    // just before it are reset.
    EXPECT_EQ(floatAt(r.data(), 848), 9.0f);
}

TEST(Power01Block, PresetsLoadAcrossPrecisions)
{
    kwxFakeEngine engine;
    power_01<float, 0> single(&engine);
    power_01<double, 1> twin(&engine);
    // The changes cover different kinds of content: both controls, an integer inside a stage
    // record and a reserved byte at 900 + 5 = 905. The memcmp calls then show that none of it
    // depends on the precision of the module that saved it.
    single.setStockParameterFloat(23, 6.5f);
    single.setStockParameterFloat(248, -4.0f);
    single.parameters().outputStage.configuration = 3;
    single.parameters().reserved900[5] = 0x77;
    // getPreset() returns the full 1000-byte record that setPreset() takes, while OnGetPreset()
    // returns the bare 992 bytes used for the comparisons.
    unsigned char* pRecord = single.getPreset(KWX_MODULE_PRESET_TYPE_10);
    ASSERT_NE(pRecord, nullptr);
    twin.setPreset(pRecord, 1000, KWX_MODULE_PRESET_TYPE_10);
    unsigned char* a = single.OnGetPreset();
    unsigned char* b = twin.OnGetPreset();
    EXPECT_EQ(std::memcmp(a, b, 992), 0);
    EXPECT_EQ(twin.parameters().fDrive, 6.5f);
    EXPECT_EQ(twin.parameters().outputStage.configuration, 3);
    // And back.
    unsigned char* pBack = twin.getPreset(KWX_MODULE_PRESET_TYPE_10);
    power_01<float, 0> again(&engine);
    again.setPreset(pBack, 1000, KWX_MODULE_PRESET_TYPE_10);
    unsigned char* c = again.OnGetPreset();
    EXPECT_EQ(std::memcmp(a, c, 992), 0);
    // The five arrays all belong to the test. They are released only here because a is compared
    // once more after the trip back.
    for (unsigned char* p : {pRecord, a, b, pBack, c})
        delete[] p;
}

// A payload of another size is refused by the core: the module keeps its defaults.
TYPED_TEST(Power01Test, APayloadOfAnotherSizeLeavesTheDefaults)
{
    auto m = this->make(false);
    for (int payload : {991, 993, 500}) {
        SCOPED_TRACE(payload);
        // If the 0x11 filler were loaded, the floats would read about 1e-28, far from the expected
        // 3 and 15.
        std::vector<unsigned char> record(8 + payload, 0x11);
        // The drive is moved to 9 first, so finding 3 afterwards shows that a refused record puts
        // the defaults back and does not leave the current settings in place.
        m->setStockParameterFloat(23, 9.0f);
        m->setPreset(record.data(), static_cast<int>(record.size()), KWX_MODULE_PRESET_TYPE_10);
        EXPECT_EQ(m->parameters().fDrive, 3.0f);
        EXPECT_EQ(m->parameters().compressor.fAmount, 15.0f);
    }
}

// ---- controls ----

TYPED_TEST(Power01Test, DriveSetsTheDriveAmountAndTheOutputGain)
{
    // The expected amount is 1 - ln(5 * (1 - drive / 10) + 1) / ln 6, with the drive limited to
    // 0..10. For drive 3 that is 1 - ln 4.5 / ln 6 = 0.160558. The gain is exp((level - 32 -
    // drive) / 8.656), so drive 3 at 0 dB gives exp(-35 / 8.656) = 0.017537.
    auto m = this->make();
    struct Row {
        float drive;
        double amount;
        double gain; // at 0 dB output level
    };
    // NaN marks the rows whose gain has no expected value; those are only checked for being
    // finite.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {{0.0f, 0.0, 0.024801},   {1.0f, 0.048562, nan}, {3.0f, 0.160558, 0.017537},
                        {7.5f, 0.547411, nan},   {10.0f, 1.0, nan},     {12.0f, 1.0, nan},
                        {1e30f, 1.0, nan},       {-4.0f, 0.0, 0.024801}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.drive);
        m->setStockParameterFloat(23, r.drive);
        // The stored parameter and the value read back keep the number as it was set, even 1e30 or
        // -4. The limits apply to the derived amount, not to the field.
        EXPECT_EQ(m->parameters().fDrive, r.drive);
        EXPECT_EQ(this->getFloat(*m, 23), r.drive);
        EXPECT_NEAR(double(m->getDriveAmount()), r.amount, 2e-6);
        if (!std::isnan(r.gain)) {
            EXPECT_NEAR(double(m->getOutputGain()), r.gain, 2e-6);
        }
        ASSERT_TRUE(std::isfinite(double(m->getOutputGain())));
    }
    EXPECT_EQ(m->getDriveAmount(), typename TestFixture::T(0)); // -4 acts as 0
    m->setStockParameterFloat(23, 10.0f);
    EXPECT_EQ(m->getDriveAmount(), typename TestFixture::T(1));
    m->setStockParameterFloat(248, -32.0f);
    // Full drive with the level at -32 dB: exp((-32 - 32 - 10) / 8.656) = exp(-74 / 8.656) =
    // 1.9374e-4.
    EXPECT_NEAR(double(m->getOutputGain()), 1.9374e-4, 1e-8);
    m->setStockParameterFloat(23, 0.0f);
    m->setStockParameterFloat(28, 32.0f);
    // With drive 0 and +32 dB the exponent is 32 - 32 - 0 = 0, so the gain is 1.
    EXPECT_NEAR(double(m->getOutputGain()), 1.0, 1e-7);
}

TYPED_TEST(Power01Test, SanitisedAndLimitedControlValues)
{
    auto m = this->make();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN stays in the block as it was set, but reading the control returns 0.5 and the derived
    // values use 0.5 too. The amount becomes 1 - ln 5.75 / ln 6, about 0.0238, and the gain
    // exp(-32.5 / 8.656), about 0.0234.
    m->setStockParameterFloat(23, nan);
    EXPECT_TRUE(std::isnan(m->parameters().fDrive));
    EXPECT_EQ(this->getFloat(*m, 23), 0.5f);
    EXPECT_NEAR(double(m->getDriveAmount()), 1.0 - std::log(5.0 * 0.95 + 1.0) / std::log(6.0), 1e-6);
    EXPECT_NEAR(double(m->getOutputGain()), std::exp((0.0 - 32.0 - 0.5) / 8.656), 1e-7);
    m->setStockParameterFloat(23, 1e-40f); // denormal: 0
    EXPECT_EQ(m->getDriveAmount(), typename TestFixture::T(0));

    m->setStockParameterFloat(23, 3.0f);
    // The level is limited to -32..+32 dB when the gain is derived, while the field keeps 1e30.
    // With drive 3 the exponents at the two limits are (32 - 32 - 3) = -3 and (-32 - 32 - 3) =
    // -67, each over 8.656.
    m->setStockParameterFloat(248, 1e30f); // held at +32 dB
    EXPECT_EQ(m->parameters().fOutputDB, 1e30f);
    EXPECT_NEAR(double(m->getOutputGain()), std::exp(-3.0 / 8.656), 1e-6);
    m->setStockParameterFloat(28, -1e30f);
    EXPECT_NEAR(double(m->getOutputGain()), std::exp(-67.0 / 8.656), 1e-9);
    // The lowest float is treated apart from the limit: it mutes the output with a gain of exactly
    // 0, where -1e30 just above still leaves a small gain.
    m->setStockParameterFloat(28, kSilenceDB);
    EXPECT_EQ(m->getOutputGain(), typename TestFixture::T(0));
    // The two ids name one field.
    m->setStockParameterFloat(28, -7.5f);
    EXPECT_EQ(this->getFloat(*m, 248), -7.5f);
    m->setStockParameterFloat(248, 4.25f);
    EXPECT_EQ(this->getFloat(*m, 28), 4.25f);
}

TYPED_TEST(Power01Test, OtherIdsAnswerNothingAndChangeNothing)
{
    auto m = this->make();
    // The drive amount and output gain are not read from the block, so they are captured
    // separately. An id that disturbed only the derived values would otherwise go unnoticed.
    const std::vector<unsigned char> before = this->block(*m);
    const auto amount = m->getDriveAmount();
    const auto gain = m->getOutputGain();
    for (int id = 0; id < 512; ++id) {
        // Leaves out the drive id, the two ids of the output level and the id that enables the
        // module.
        if (id == 23 || id == 28 || id == 248 || id == KWX_STOCK_PARAMETER_ENABLE_MODULE)
            continue;
        SCOPED_TRACE(id);
        // Marker values: an unknown id must return 0 and also leave the caller's three variables
        // as they were.
        float f = -99.0f;
        int i = -99;
        bool b = true;
        ASSERT_EQ(m->OnSetStockParameter(id, 5.0f, 5, true), 0);
        ASSERT_EQ(m->OnGetStockParameter(id, f, i, b), 0);
        ASSERT_EQ(f, -99.0f);
        ASSERT_EQ(i, -99);
        ASSERT_TRUE(b);
    }
    EXPECT_EQ(this->block(*m), before);
    EXPECT_EQ(m->getDriveAmount(), amount);
    EXPECT_EQ(m->getOutputGain(), gain);
}

TYPED_TEST(Power01Test, TweakPagesInSignalOrder)
{
    auto m = this->make();
    kwxTweakPageRecorder dialog;
    // Starting at a column other than 0 shows that the pages are placed relative to the dialog's
    // current stage: the first one lands in column 3.
    dialog.m_iCurrentStage = 3;
    EXPECT_EQ(m->buildTweakStages(&dialog), 1);
    // The filter and supply pages have a separate adder for each precision. The tube, transformer
    // and picture pages use one name for both.
    const std::string filter = TestFixture::N == 0 ? "genfilter" : "genfilter_double";
    const std::string supply = TestFixture::N == 0 ? "powersupply" : "powersupply_double";
    // Taken by reference because the table holds addresses inside it. The pages must point at the
    // module's live parameters; a page bound to a copy would fail the record comparison.
    auto& p = m->parameters();
    struct Row {
        std::string adder, caption, icon;
        const void* record;
        int column, a, b;
    };
    const Row rows[] = {{"tube", "Input stage", "", &p.inputStage, 3, 0, 0},
                        {"picture", "", "tweak_gain.png", nullptr, 4, -1, -1},
                        {"tube", "Triode", "", &p.triode, 5, 0, 0},
                        {"tube", "Output stage", "", &p.outputStage, 6, 0, 0},
                        {filter, "Output stage character", "", &p.character2, 7, 1, 0},
                        {filter, "Final character", "", &p.character1, 8, 1, 0},
                        {supply, "Power supply", "", &p.powerSupply, 9, 0, 0},
                        {"transformer", "Output transformer", "", &p.transformer, 9, 0, 0}};
    ASSERT_EQ(dialog.pages.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const auto& page = dialog.pages[i];
        EXPECT_EQ(page.adder, rows[i].adder);
        EXPECT_EQ(page.caption, rows[i].caption);
        EXPECT_EQ(page.icon, rows[i].icon);
        EXPECT_EQ(page.record, rows[i].record);
        if (i < 6) {
            EXPECT_EQ(page.column, rows[i].column);
            EXPECT_EQ(page.a, rows[i].a);
            EXPECT_EQ(page.b, rows[i].b);
        }
    }
    // Column 3 plus one step for each of the first six pages gives 9, the column of the power
    // supply page.
    EXPECT_EQ(dialog.m_iCurrentStage, 9);
    // The numbering runs against the signal order: character2 follows the output stage and
    // character1 comes last. These checks make sure that each page gets the filter object matching
    // its record.
    EXPECT_EQ(dialog.pages[4].part, &m->characterFilter2());
    EXPECT_EQ(dialog.pages[5].part, &m->characterFilter1());
    EXPECT_EQ(dialog.pages[6].part, &m->powerSupply());
    EXPECT_EQ(m->buildTweakStages(nullptr), 0);
}

// ---- preparation ----

TYPED_TEST(Power01Test, PrepareWritesTheDirectFactorAndSetsUpTheTransformer)
{
    struct Row {
        const char* name;
        int templateId;
        std::int32_t influenceSet;
        int configuration;
        float direct;
        double influence;
        double saturation;
    };
    // The rows vary one thing at a time. Configuration 3 raises the transformer's saturation level
    // from 15000 to 300000. Template 0 forces a direct factor of 1 and no influence even with set
    // 2006, and influence set 0 gives 0.75 and 0.25.
    const Row rows[] = {{"defaults", 1, 2006, 2, 0.95f, 0.1, 15000},
                        {"single ended", 1, 2006, 3, 0.95f, 0.1, 300000},
                        {"ideal supply", 0, 2006, 2, 1.0f, 0.0, 15000},
                        {"influence off", 1, 0, 2, 0.75f, 0.25, 15000}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto m = this->make(false);
        auto& p = m->parameters();
        // Must come before the influence set is assigned, as loading a template fills the supply
        // record. Rows with template 1 keep what the new module already holds.
        if (r.templateId != 1)
            kwxcPowerSupply<float, 0>::loadDefaults(r.templateId, &p.powerSupply);
        p.powerSupply.influenceSet = r.influenceSet;
        p.outputStage.configuration = r.configuration;
        m->prepare();
        const std::vector<unsigned char> b = this->block(*m);
        // The same field in the three stage records, 36 bytes into each: 88 + 36, 268 + 36 and 448
        // + 36. prepare() writes the supply's direct factor there, so a preset saved after
        // preparation carries it.
        for (int offset : {124, 304, 484})
            EXPECT_EQ(floatAt(b.data(), offset), r.direct) << offset;
        EXPECT_NEAR(double(m->transformer().saturationLevel()), r.saturation, 1e-6 * r.saturation);
        auto& supply = const_cast<kwxcPowerSupply<typename TestFixture::T, TestFixture::N>&>(m->powerSupply());
        EXPECT_NEAR(double(supply.getDirectFactor()), r.direct, 1e-7);
        EXPECT_NEAR(double(supply.getInfluence()), r.influence, 1e-7);
        // Charged, as silence leaves it, so a silent input stays silent.
        EXPECT_EQ(m->powerSupply().supplyLevel(0), typename TestFixture::T(1));
        // Both channels are prepared although the module starts in mono, so the second supply and
        // compressor already have a defined state if the mode changes.
        EXPECT_EQ(m->powerSupply().supplyLevel(1), typename TestFixture::T(1));
        EXPECT_EQ(m->compressor(0).getEnvelope(), typename TestFixture::T(0));
        EXPECT_TRUE(m->compressor(1).isPrepared());
        EXPECT_NEAR(double(m->characterFilter1().m_frequency), 330.0, 1e-3);
        EXPECT_NEAR(double(m->characterFilter2().m_frequency), 180.0, 1e-3);
        EXPECT_EQ(m->characterFilter1().m_sampleRate, typename TestFixture::T(kFs));
    }
}

TYPED_TEST(Power01Test, IdealSupplyIsFullFromTheSecondSample)
{
    auto m = this->make(false);
    kwxcPowerSupply<float, 0>::loadDefaults(0, &m->parameters().powerSupply);
    m->prepare();
    // A single silent sample is run first, then a loud sine. The level must stay at exactly 1, so
    // the ideal supply does not sag under load.
    this->run(*m, std::vector<double>(1, 0.0));
    EXPECT_EQ(m->powerSupply().supplyLevel(0), typename TestFixture::T(1));
    this->run(*m, this->sine(1000, 0.5, 2000));
    EXPECT_EQ(m->powerSupply().supplyLevel(0), typename TestFixture::T(1));
}

// prepare() also writes into the block, so a second pass must write the same values again and not
// build on the first. The outputs are compared for exact equality, which also catches state left
// over from before unprepare().
TYPED_TEST(Power01Test, PreparingTwiceEqualsPreparingOnce)
{
    auto once = this->make();
    auto twice = this->make();
    twice->unprepare();
    twice->prepare();
    EXPECT_EQ(this->block(*once), this->block(*twice));
    EXPECT_EQ(once->getOutputGain(), twice->getOutputGain());
    const std::vector<double> in = this->sine(440, 0.3, 4000);
    EXPECT_EQ(this->run(*once, in), this->run(*twice, in));
}

// ---- signal chain ----

// The sagging template recharges by 0.0002 of the missing charge per sample at 44100 Hz: from empty, 5000 samples
// of silence refill 1 - (1 - 0.0002)^5000 = 1 - 1/e of it (less a little: the stages' resting levels move with
// the refilling supply, and that current drains it).
TYPED_TEST(Power01Test, SupplyRechargesFromEmptyOnSilence)
{
    auto m = this->make();
    // powerSupply() returns a const reference, and setting the level needs a mutable one. The test
    // has to empty the supply by hand because prepare() leaves it full.
    auto& supply = const_cast<kwxcPowerSupply<typename TestFixture::T, TestFixture::N>&>(m->powerSupply());
    supply.setSupplyLevel(0, 0);
    this->run(*m, std::vector<double>(5000, 0.0));
    // The expected level is about 0.632. The tolerance of 0.005 leaves room for the small drain by
    // the stages described above.
    EXPECT_NEAR(double(m->powerSupply().supplyLevel(0)), 1.0 - std::pow(1.0 - 0.0002, 5000.0), 0.005);
}

TYPED_TEST(Power01Test, SupplyLevelStaysInRangeForHugeInput)
{
    auto m = this->make();
    std::vector<double> in(20000);
    // A square wave that changes sign every 37 samples, about 596 Hz, at a million times full
    // scale. The four passes use the same module, so the supply and filter states carry over and
    // have time to run away if they could.
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = (i / 37) % 2 ? 1e6 : -1e6;
    for (int b = 0; b < 4; ++b) {
        const std::vector<double> out = this->run(*m, in);
        const double level = double(m->powerSupply().supplyLevel(0));
        ASSERT_GE(level, 0.0);
        ASSERT_LE(level, 1.0);
        for (double y : out)
            ASSERT_TRUE(std::isfinite(y));
    }
}

TYPED_TEST(Power01Test, MonoLeavesTheSecondChannelUntouched)
{
    auto m = this->make();
    this->run(*m, this->sine(1000, 0.8, 10000));
    // The first channel must have reacted clearly, otherwise the zeros expected on the second
    // would prove nothing.
    EXPECT_GT(m->compressor(0).getEnvelope(), typename TestFixture::T(0.1));
    EXPECT_EQ(m->compressor(1).getEnvelope(), typename TestFixture::T(0));
    EXPECT_EQ(m->compressor(1).attackFilter().m_y1[0], typename TestFixture::T(0));
    EXPECT_EQ(m->powerSupply().supplyLevel(1), typename TestFixture::T(1)); // as the preparation left it
}

TYPED_TEST(Power01Test, StereoChannelsRunTheSameChainIndependently)
{
    auto m = this->make();
    m->setChannelMode(KWX_CHANNEL_MODE_STEREO);
    kwxcAlignedBuffer<typename TestFixture::T> buffers[2];
    buffers[0].grow(256);
    buffers[1].grow(256);
    const std::vector<double> s = this->sine(500, 0.4, 256 * 40);
    for (int blockIndex = 0; blockIndex < 40; ++blockIndex) {
        // Both channels get identical samples. Any state shared between them would be advanced
        // twice per block and make the outputs differ, so exact equality is required.
        for (int i = 0; i < 256; ++i)
            buffers[0][i] = buffers[1][i] = typename TestFixture::T(s[blockIndex * 256 + i]);
        m->OnProcess(buffers, 256, 2);
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(buffers[0][i], buffers[1][i]);
    }
}

TYPED_TEST(Power01Test, DriveZeroLeavesOnlyTheStagesRestingResponse)
{
    auto m = this->make();
    m->setStockParameterFloat(23, 0.0f);
    // Runs one second of full-scale sine and measures the second half, once the start has settled.
    // At drive 0 the drive amount is 0, so what remains must stay below -80 dB.
    const std::vector<double> out = this->run(*m, this->sine(1000, 1.0, int(kFs)));
    EXPECT_LT(dbfs(peak(out, std::size_t(kFs / 2), std::size_t(kFs / 2))), -80.0);
}

TYPED_TEST(Power01Test, OutputLevelScalesTheOutputExactly)
{
    auto a = this->make();
    auto b = this->make();
    b->setStockParameterFloat(248, 6.0f);
    const std::vector<double> in = this->sine(1000, 0.1, 8000);
    const std::vector<double> ya = this->run(*a, in);
    const std::vector<double> yb = this->run(*b, in);
    const double ratio = rms(yb, 2000, 6000) / rms(ya, 2000, 6000);
    // Raising the level from 0 to 6 dB multiplies the gain by exp(6 / 8.656) = 2.000027. The ratio
    // can match this closely only if the gain is applied after the non-linear stages; ahead of
    // them it would change the distortion too.
    EXPECT_NEAR(ratio, 2.000027, 1e-5);
}

// Harmonics of a -20 dB FS 1 kHz sine against the fundamental, summed in power: H2..H9, and the odd ones.
struct Harmonics {
    double allDb;
    double oddDb;
};

template <class Fixture, class Module>
Harmonics measureHarmonics(Fixture& f, Module& m)
{
    const int n = int(kFs);
    const std::vector<double> out = f.run(m, Fixture::sine(1000, 0.1, n));
    const std::size_t start = n / 2, count = 22050; // 500 whole periods once the supply has charged
    const double h1 = componentAt(out, 1000, start, count);
    double all = 0, odd = 0;
    // The highest harmonic is 9 kHz, well below half the sample rate. Since 1000 Hz fits the range
    // in whole periods, so do its multiples, and the components do not leak into one another.
    for (int k = 2; k <= 9; ++k) {
        const double h = componentAt(out, 1000.0 * k, start, count);
        all += h * h;
        if (k % 2)
            odd += h * h;
    }
    // The sums are already powers, hence 10 * log10 and the squared fundamental.
    return {10.0 * std::log10(all / (h1 * h1)), 10.0 * std::log10(odd / (h1 * h1))};
}

// The odd harmonics of the triode and the output stage never fall as the drive rises, and the total ends well
// above its start. The total itself dips in between: the second harmonics of the two inverting triodes
// cancel near drive 5.
TYPED_TEST(Power01Test, HarmonicsRiseWithTheDrive)
{
    std::vector<Harmonics> levels;
    // Starts at 1 because drive 0 leaves no fundamental to measure against. A fresh module per
    // drive keeps the supply and filter states of one setting out of the next.
    for (float drive : {1.0f, 2.0f, 3.0f, 5.0f, 7.5f, 10.0f}) {
        auto m = this->make();
        m->setStockParameterFloat(23, drive);
        levels.push_back(measureHarmonics(*this, *m));
    }
    for (std::size_t i = 1; i < levels.size(); ++i)
        EXPECT_GE(levels[i].oddDb, levels[i - 1].oddDb - 1.0) << "drive step " << i;
    EXPECT_GE(levels.back().oddDb, levels.front().oddDb + 3.0);
    EXPECT_GE(levels.back().allDb, levels.front().allDb + 3.0);
}

// The single-ended stage rests at a DC level of its own: it must neither drain the supply nor reach the
// output, and it adds no step at the start to the supply's own charging transient.
TYPED_TEST(Power01Test, SingleEndedOutputStageStartsAndRestsQuietly)
{
    auto se = this->make(false);
    // Has to be set before prepare(), which chooses the transformer's saturation level from the
    // configuration.
    se->parameters().outputStage.configuration = TUBE_SINGLE_ENDED;
    se->prepare();
    auto pp = this->make();
    const std::vector<double> silence(int(2 * kFs), 0.0);
    const std::vector<double> out = this->run(*se, silence);
    const std::vector<double> outPushPull = this->run(*pp, silence);
    // The first 8 samples must stay below 0.001, so the resting level does not appear as a click
    // when processing starts.
    EXPECT_LT(dbfs(peak(out, 0, 8)), -60.0);
    EXPECT_LE(dbfs(peak(out, 0, out.size())), dbfs(peak(outPushPull, 0, outPushPull.size())) + 1.0);
    // The second half of the two seconds must stay below 0.0001 and the last sample below 0.00001:
    // the DC level has to decay away, not just be small.
    EXPECT_LT(dbfs(peak(out, std::size_t(kFs), std::size_t(kFs))), -80.0);
    EXPECT_LT(dbfs(std::fabs(out.back())), -100.0);
    EXPECT_NEAR(double(se->powerSupply().supplyLevel(0)), double(pp->powerSupply().supplyLevel(0)), 0.01);
}

TYPED_TEST(Power01Test, SilenceAfterABurstHasNoSubnormalOrNonFiniteValues)
{
    auto m = this->make();
    std::vector<double> in = this->sine(220, 1.0, int(kFs / 2));
    // Ten seconds of zeros follow the half-second burst, long enough for decaying states to shrink
    // into the subnormal range if nothing stopped them.
    in.resize(in.size() + std::size_t(10 * kFs), 0.0);
    const std::vector<double> out = this->run(*m, in);
    for (double y : out) {
        ASSERT_TRUE(std::isfinite(y));
        // The output is collected as double, where a float subnormal is an ordinary number. It is
        // cast back to the module's own type before being classified.
        ASSERT_NE(std::fpclassify(static_cast<typename TestFixture::T>(y)), FP_SUBNORMAL);
    }
    using T = typename TestFixture::T;
    // The states that feed back into themselves are inspected directly, because a subnormal could
    // persist there while the output is already exactly 0.
    for (T v : {m->compressor(0).getEnvelope(), m->compressor(0).attackFilter().m_y1[0],
                m->powerSupply().supplyLevel(0), m->characterFilter1().m_y1[0], m->characterFilter1().m_y2[0],
                m->characterFilter2().m_y1[0], m->characterFilter2().m_y2[0], m->transformer().flux(0)}) {
        EXPECT_TRUE(std::isfinite(double(v)));
        EXPECT_NE(std::fpclassify(v), FP_SUBNORMAL);
    }
}

TYPED_TEST(Power01Test, ANaNSampleGivesTheOutputOfASilentOne)
{
    auto a = this->make();
    auto b = this->make();
    std::vector<double> in = this->sine(330, 0.5, 6000);
    std::vector<double> zeroed = in;
    in[1234] = std::numeric_limits<double>::quiet_NaN();
    in[2345] = std::numeric_limits<double>::infinity();
    zeroed[1234] = 0;
    zeroed[2345] = 0;
    // Equality over the whole run shows that the bad samples are replaced before they reach any
    // filter or supply state. A NaN in the output would fail as well, since it compares unequal
    // even to itself.
    EXPECT_EQ(this->run(*a, in), this->run(*b, zeroed));
}

TYPED_TEST(Power01Test, AnyBlockSplitGivesTheSameOutput)
{
    const std::vector<double> in = this->sine(700, 0.6, 5000);
    auto whole = this->make();
    const std::vector<double> reference = this->run(*whole, in, 5000);
    // 5000 is not a multiple of 7, 256 or 1024, so these runs also cover a remainder at the end.
    // Exact equality means that nothing in the chain may be updated per block.
    for (int blockSize : {1, 7, 256, 1024}) {
        SCOPED_TRACE(blockSize);
        auto m = this->make();
        EXPECT_EQ(this->run(*m, in, blockSize), reference);
    }
}

TYPED_TEST(Power01Test, NoAllocationWhileProcessingAndTurningTheControls)
{
    auto m = this->make();
    // Steps the drive through 0..10 and the level through -32..31 dB, alternating between the two
    // level ids, so that recomputing the derived values falls under the allocation count too.
    const auto turn = [&](int b) {
        m->setStockParameterFloat(23, float(b % 11));
        m->setStockParameterFloat(b % 2 ? 28 : 248, float(b % 64) - 32.0f);
        return 1;
    };
    EXPECT_EQ(kwxAllocationsWhilePlaying<typename TestFixture::T>(*m, 1000, 0.5, 0.05, turn), 0u);
}

TEST(Power01Precision, FloatAndDoubleAgree)
{
    kwxFakeEngine engine;
    power_01<float, 0> single(&engine);
    power_01<double, 1> twin(&engine);
    // The channel mode is set before preparation, and the default is mono. That is why only the
    // first buffer of each pair is grown and OnProcess() is told one channel.
    single.applyDefaultChannelMode();
    twin.applyDefaultChannelMode();
    single.prepare();
    twin.prepare();
    kwxcAlignedBuffer<float> fb[2];
    kwxcAlignedBuffer<double> db[2];
    fb[0].grow(256);
    db[0].grow(256);
    double diff = 0, sum = 0;
    for (int blockIndex = 0; blockIndex < 200; ++blockIndex) {
        for (int i = 0; i < 256; ++i) {
            const double x = 0.3 * std::sin(2 * std::numbers::pi * 440.0 * (blockIndex * 256 + i) / kFs);
            fb[0][i] = float(x);
            // The double module gets the sample rounded to float as well. Both then start from the
            // same input, and the difference measures only the arithmetic inside the modules.
            db[0][i] = double(float(x));
        }
        single.OnProcess(fb, 256, 1);
        twin.OnProcess(db, 256, 1);
        for (int i = 0; i < 256; ++i) {
            diff += (double(fb[0][i]) - db[0][i]) * (double(fb[0][i]) - db[0][i]);
            sum += db[0][i] * db[0][i];
        }
    }
    // Compares the energy of the error with that of the signal: -60 dB is a ratio of one
    // millionth, or 0.001 in amplitude.
    EXPECT_LT(10.0 * std::log10(diff / sum), -60.0);
}

// The product's two engines (the mix-down one runs the module at four times the rate) play it alike.
TEST(Power01Engines, BothEnginesGiveTheSameFundamental)
{
    // Declared before the engines so that it outlives them: locals are destroyed in reverse order.
    kwxDataDirScope data;
    // A generic lambda, because the two engines are different types. The channel count and sample
    // rate are set before prepareProcessing(), and the module is inserted into the prepared
    // engine.
    auto fundamental = [](auto& engine) {
        engine.postCtor(-1, -1);
        engine.setChannels(1);
        engine.setExternalSampleRate(float(kFs));
        engine.prepareProcessing();
        engine.insertModuleLast(engine.findModuleCore("power_01"));
        // Shows that the lookup by name worked and the module is in the chain; without it, the
        // unprocessed input could pass for a result.
        EXPECT_EQ(engine.getModuleCount(), 1);
        const int block = 256, blocks = 400;
        std::vector<double> out;
        std::vector<float> l(block), r(block);
        for (int b = 0; b < blocks; ++b) {
            // Both buffers are refilled for each block because process() gets the same arrays as
            // input and output and overwrites them. The phase uses the running sample index, so
            // the sine continues across block borders.
            for (int i = 0; i < block; ++i)
                l[i] = r[i] = float(0.1 * std::sin(2 * std::numbers::pi * 1000.0 * (b * block + i) / kFs));
            float* io[2] = {l.data(), r.data()};
            engine.process(io, io, block);
            out.insert(out.end(), l.begin(), l.end());
        }
        // Of the 102400 samples the last 44100 are measured, exactly 1000 periods. The 58300
        // before them, about 1.3 seconds, give the engine and module time to settle.
        return componentAt(out, 1000.0, out.size() - 44100, 44100);
    };
    KortusNative_nimbse<float, 0> real(nullptr);
    KortusNative_nimbse<double, 1> mix(nullptr);
    const double a = fundamental(real);
    const double b = fundamental(mix);
    // Must hold before the next line, which divides by a and takes a logarithm. The 1.5 dB allowed
    // there is a ratio between about 0.84 and 1.19.
    ASSERT_GT(a, 0.0);
    EXPECT_NEAR(20 * std::log10(b / a), 0.0, 1.5);
}

} // namespace
