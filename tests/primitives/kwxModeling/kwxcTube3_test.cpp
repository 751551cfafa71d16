// Tube stage object: a constructed stage's filters, its record copy and destruction, and the sixteen
// character presets against cookbook designs computed here, in both precisions.
#include "kwxModeling/kwxcTube3.h"
#include "kwxTestEngines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// The fixture holds nothing. It carries the type list, so a TYPED_TEST below runs once per engine,
// with TypeParam::T as the sample type and TypeParam::N as the stage's second template argument.
template <class P>
class TubeObjectTest : public ::testing::Test {};
TYPED_TEST_SUITE(TubeObjectTest, kwxtest::Engines);

// Equality is exact here, not within a tolerance: a constructed stage must return the very sample
// it was given, in float and in double. The fixed seed makes a failing run repeatable.
TYPED_TEST(TubeObjectTest, ConstructedStagePassesSignalsThroughEveryFilter)
{
    using T = typename TypeParam::T;
    auto stage = std::make_unique<kwxcTube3<T, TypeParam::N>>();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> sample(-1.0, 1.0);
    for (int id = 0; id < TUBE_FILTER_COUNT; ++id) {
        SCOPED_TRACE(id);
        // Two copies of the same filter, so the biquad and the first-order routine each build up
        // their own history and neither disturbs the other or the stage.
        auto biquad = stage->getFilter(kwxcTubeFilterId(id));
        auto firstOrder = stage->getFilter(kwxcTubeFilterId(id));
        for (int i = 0; i < 256; ++i) {
            const T x = T(sample(random));
            // i & 1 alternates the channel index, so both channels' histories are exercised within
            // one run.
            ASSERT_EQ(biquad.processBiquad(x, i & 1), x);
            ASSERT_EQ(firstOrder.processFirstOrder(x, i & 1), x);
        }
    }
}

TYPED_TEST(TubeObjectTest, ConstructedStageHoldsAZeroRecordAndNoTables)
{
    using T = typename TypeParam::T;
    kwxcTube3<T, TypeParam::N> stage;
    // The whole record is compared as raw bytes, so a field added later without being cleared
    // fails here too.
    const std::vector<std::uint8_t> zeros(sizeof(TubeParameters), 0);
    EXPECT_EQ(std::memcmp(&stage.getParameters(), zeros.data(), zeros.size()), 0);
    EXPECT_FALSE(stage.getLut().isBuilt(0));
    EXPECT_FALSE(stage.getLut().isBuilt(1));
    EXPECT_EQ(stage.getLongTailedPartner(), nullptr);
    // Minimum 1 above maximum 0 is an inverted, empty grid range, the state before any design.
    EXPECT_EQ(stage.getGridMin(), T(1));
    EXPECT_EQ(stage.getGridMax(), T(0));
}

TYPED_TEST(TubeObjectTest, DestroyingStagesDesignedOrNotIsSound)
{
    using T = typename TypeParam::T;
    // These stages are destroyed without a setParameters call, so the destructor has to cope with
    // tables that were not built.
    for (int i = 0; i < 4; ++i)
        delete new kwxcTube3<T, TypeParam::N>();
    TubeParameters record;
    loadTubeTypeDefaults(1, &record);
    auto designed = std::make_unique<kwxcTube3<T, TypeParam::N>>();
    designed->setParameters(44100, &record);
    designed->setParameters(48000, &record); // a redesign frees and rebuilds the tables
    EXPECT_TRUE(designed->getLut().isBuilt(1));
    designed.reset();
}

TYPED_TEST(TubeObjectTest, LoadDefaultsThroughTheInterfaceLeavesTheStageAlone)
{
    using T = typename TypeParam::T;
    kwxcTube3<T, TypeParam::N> stage;
    // The call goes through the base interface with type 8. The stage's own record must still read
    // type 0 afterwards: the defaults go to the caller's record and not into the stage.
    Vo_kwxcTube& tube = stage;
    TubeParameters viaInterface;
    TubeParameters direct;
    tube.loadDefaults(8, &viaInterface);
    loadTubeTypeDefaults(8, &direct);
    EXPECT_EQ(std::memcmp(&viaInterface, &direct, sizeof direct), 0);
    EXPECT_EQ(stage.getParameters().tubeType, 0);
}

// ------------------------------------------------------------------------------------------------------
// Character presets

struct Section {
    int type; // 1 peaking, 3 high shelf, 4 low pass
    double frequencyHz, gainDB, q;
};

// One character with its expected filter pair. Rows must stay in character order, because a later
// test reads kPresets[2] by position as character 2.
struct PresetRow {
    int character;
    Section input, output;
};

// The presets as published: type, frequency, band gain and Q of the input and the output filter.
const PresetRow kPresets[] = {
    {0, {1, 2300, -4, 0.3}, {1, 2300, 4, 0.3}},     {1, {3, 2500, 3, 0.2}, {3, 2500, -8, 0.2}},
    {2, {1, 4400, -8, 0.35}, {1, 4400, 12, 0.35}},  {3, {1, 620, -6, 0.3}, {1, 620, 6, 0.3}},
    {4, {1, 1430, 0, 0.3}, {1, 1430, -3, 0.5}},     {5, {1, 100, 0, 0.7}, {1, 1000, 0, 0.7}},
    {6, {1, 3400, -8, 0.35}, {1, 3400, 8, 0.35}},   {7, {1, 200, 8, 0.5}, {1, 200, -8, 0.5}},
    {8, {1, 300, 8, 0.5}, {1, 300, -4, 0.25}},      {9, {1, 400, 8, 0.5}, {1, 600, -4, 0.35}},
    {10, {1, 500, 8, 0.5}, {1, 500, -8, 0.5}},      {11, {1, 600, 8, 0.5}, {1, 600, -4, 0.25}},
    {12, {1, 700, 8, 0.5}, {1, 1400, -8, 0.75}},    {13, {3, 4000, 18, 0.5}, {4, 4000, 0, 0.7}},
    {14, {3, 2000, 18, 0.5}, {4, 2000, 0, 0.7}},    {15, {3, 1400, 12, 0.5}, {4, 2900, 0, 1.0}},
};

// Coefficients after division by a0, which is why a0 has no field. The feedback terms keep the
// sign they have in the denominator.
struct Coefficients {
    double b0, b1, b2, a1, a2;
};

// The cookbook biquads with this system's angular factor 6.283 (a single-precision constant) and Q as a single-precision constant;
// a shelf's slope is its Q limited to 0.5 .. 1.9.
Coefficients cookbook(const Section& s, double fs)
{
    // Rounding Q to float first matters for the double engines: 0.3 becomes about 0.300000012, and
    // that shift in the coefficients is far above their 1e-12 tolerance.
    const double q = float(s.q);
    const double w = double(6.283f) * s.frequencyHz / fs;
    const double sn = std::sin(w), cs = std::cos(w);
    // A is the square root of the band gain, hence 40 and not 20. For -4 dB, A is about 0.794, and
    // a peaking section reaches A * A, about 0.631, at its centre.
    const double A = std::pow(10.0, s.gainDB / 40.0);
    const double alpha = sn / (2 * q);
    double b0, b1, b2, a0, a1, a2;
    // At 0 dB A is 1, so numerator and denominator coincide and the section passes its input
    // unchanged, as for both filters of character 5.
    if (s.type == 1) {
        b0 = 1 + alpha * A, b1 = -2 * cs, b2 = 1 - alpha * A;
        a0 = 1 + alpha / A, a1 = -2 * cs, a2 = 1 - alpha / A;
    } else if (s.type == 3) {
        // The limit acts on character 1, whose Q of 0.2 becomes a slope of 0.5. The shelves with Q
        // 0.5 sit exactly on the lower bound.
        const double slope = std::min(std::max(q, 0.5), 1.9);
        const double beta = std::sqrt((A * A + 1) / slope - (A - 1) * (A - 1)) * sn;
        b0 = A * ((A + 1) + (A - 1) * cs + beta);
        b1 = -2 * A * ((A - 1) + (A + 1) * cs);
        b2 = A * ((A + 1) + (A - 1) * cs - beta);
        a0 = (A + 1) - (A - 1) * cs + beta;
        a1 = 2 * ((A - 1) - (A + 1) * cs);
        a2 = (A + 1) - (A - 1) * cs - beta;
    } else {
        // The low pass ignores the gain column. Both coefficient sums are 2 * (1 - cs), so its
        // gain at zero frequency is 1.
        b0 = (1 - cs) / 2, b1 = 1 - cs, b2 = (1 - cs) / 2;
        a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
    }
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

template <class F>
void expectCoefficients(const F& filter, const Coefficients& c, double tolerance)
{
    EXPECT_NEAR(filter.m_b0, c.b0, tolerance);
    EXPECT_NEAR(filter.m_b1, c.b1, tolerance);
    EXPECT_NEAR(filter.m_b2, c.b2, tolerance);
    EXPECT_NEAR(filter.m_a1, c.a1, tolerance);
    EXPECT_NEAR(filter.m_a2, c.a2, tolerance);
}

// Exact comparison, for two filters of one stage that must carry the same design. A tolerance
// would hide a pull side designed apart from the input side.
template <class F>
void expectSameCoefficients(const F& a, const F& b)
{
    EXPECT_EQ(a.m_b0, b.m_b0);
    EXPECT_EQ(a.m_b1, b.m_b1);
    EXPECT_EQ(a.m_b2, b.m_b2);
    EXPECT_EQ(a.m_a1, b.m_a1);
    EXPECT_EQ(a.m_a2, b.m_a2);
}

TYPED_TEST(TubeObjectTest, EveryCharacterPresetIsItsCookbookPair)
{
    using T = typename TypeParam::T;
    // 2e-6: single-precision coefficients of sections whose poles lie near the unit circle.
    const double tolerance = std::is_same_v<T, float> ? 2e-6 : 1e-12;
    // Two rates, so a design that ignores its rate argument fails at one of them.
    for (double fs : {44100.0, 96000.0}) {
        for (const PresetRow& row : kPresets) {
            SCOPED_TRACE(testing::Message() << "character " << row.character << " at " << fs);
            // A new stage per row, so a preset that designs nothing cannot pass on coefficients
            // left by the row before.
            kwxcTube3<T, TypeParam::N> stage;
            stage.setCharacter(T(fs), row.character);
            const auto& input = stage.getFilter(TUBE_FILTER_INPUT_CHARACTER);
            const auto& output = stage.getFilter(TUBE_FILTER_OUTPUT_CHARACTER);
            expectCoefficients(input, cookbook(row.input, fs), tolerance);
            expectCoefficients(output, cookbook(row.output, fs), tolerance);
            expectSameCoefficients(stage.getFilter(TUBE_FILTER_PULL_CHARACTER), input);
        }
    }
}

TYPED_TEST(TubeObjectTest, UnknownCharacterKeepsThePreviousPreset)
{
    using T = typename TypeParam::T;
    const double tolerance = std::is_same_v<T, float> ? 2e-6 : 1e-12;
    kwxcTube3<T, TypeParam::N> fresh;
    // 99 lies outside the sixteen presets. With no earlier choice to fall back on, the constructed
    // sections must remain.
    fresh.setCharacter(T(44100), 99);
    // A fresh stage keeps its 0 dB peaking sections: numerator equal to denominator, a unity pass.
    for (kwxcTubeFilterId id : {TUBE_FILTER_INPUT_CHARACTER, TUBE_FILTER_OUTPUT_CHARACTER, TUBE_FILTER_PULL_CHARACTER}) {
        auto f = fresh.getFilter(id);
        EXPECT_EQ(f.m_type, GENFILTER_PEAKING);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ(f.processBiquad(T(std::cos(i * 0.7)), 0), T(std::cos(i * 0.7)));
    }

    kwxcTube3<T, TypeParam::N> stage;
    stage.setCharacter(T(44100), 2);
    stage.setCharacter(T(96000), 99); // preset "Bright" kept, redesigned at the new rate
    expectCoefficients(stage.getFilter(TUBE_FILTER_INPUT_CHARACTER), cookbook(kPresets[2].input, 96000), tolerance);
    expectCoefficients(stage.getFilter(TUBE_FILTER_OUTPUT_CHARACTER), cookbook(kPresets[2].output, 96000), tolerance);
    expectSameCoefficients(stage.getFilter(TUBE_FILTER_PULL_CHARACTER), stage.getFilter(TUBE_FILTER_INPUT_CHARACTER));
}

// Changing the character must clear the histories as well as the coefficients, or the new filters
// would start from samples produced under the old design.
TYPED_TEST(TubeObjectTest, CharacterDesignRestartsTheFiltersFromSilence)
{
    using T = typename TypeParam::T;
    kwxcTube3<T, TypeParam::N> stage;
    TubeParameters record;
    loadTubeTypeDefaults(1, &record);
    record.character = 2;
    stage.setParameters(44100, &record);
    // Fifty samples go to each channel. Without this drive the zero checks below would also hold
    // for a stage that clears nothing.
    for (int i = 0; i < 100; ++i)
        stage.processSample(T(0.5 * std::sin(i * 0.3)), 1, i & 1);
    stage.setCharacter(T(44100), 3);
    for (kwxcTubeFilterId id : {TUBE_FILTER_INPUT_CHARACTER, TUBE_FILTER_OUTPUT_CHARACTER, TUBE_FILTER_PULL_CHARACTER}) {
        const auto& f = stage.getFilter(id);
        // Both channels and all four delayed values are checked, two inputs and two outputs, since
        // a partial clear would still leave a tail.
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(f.m_x1[c], T(0));
            EXPECT_EQ(f.m_x2[c], T(0));
            EXPECT_EQ(f.m_y1[c], T(0));
            EXPECT_EQ(f.m_y2[c], T(0));
        }
    }
}

TYPED_TEST(TubeObjectTest, HeadroomLowersTheInputAndRaisesATriodeOutput)
{
    using T = typename TypeParam::T;
    // outputGainDB is the expected gain on the output filter, which depends on the tube class: +6
    // dB for the triode, 0 dB for the pentode at the same 6 dB headroom.
    struct Row {
        const char* name;
        int type;
        double outputGainDB;
    };
    const Row rows[] = {{"triode", 1, 6}, {"pentode", 8, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TubeParameters record;
        loadTubeTypeDefaults(row.type, &record);
        record.inputHeadroomDB = 6;
        kwxcTube3<T, TypeParam::N> stage;
        stage.setParameters(44100, &record);
        // Linear gains by the system's law, exp(dB / 8.656).
        EXPECT_NEAR(stage.getFilter(TUBE_FILTER_INPUT_CHARACTER).m_gain, std::exp(-6 / 8.656), 1e-6);
        EXPECT_NEAR(stage.getFilter(TUBE_FILTER_PULL_CHARACTER).m_gain, std::exp(-6 / 8.656), 1e-6);
        EXPECT_NEAR(stage.getFilter(TUBE_FILTER_OUTPUT_CHARACTER).m_gain, std::exp(row.outputGainDB / 8.656), 1e-6);
    }
}

} // namespace
