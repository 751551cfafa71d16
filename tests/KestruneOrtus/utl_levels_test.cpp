// The level tool: its ids and their answers, gain, the per-block meters and the input peak hold measured from
// signals, its stored block, block splits and allocation; and the host's "Out Vol" reaching a tool in the chain.
#include "utl_levels.h"

#include "KortusNative_nimbse.h"
#include "kwxAllocationCounter.h"
#include "kwxEngineTestSupport.h"
#include "kwxModuleTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace kwxtest;

namespace {

// Runs every level test on the tool in both sample types, float and double, on top of the shared
// rig fixture.
template <class T>
class utlLevelsTest : public RigFixture<utl_levels, T> {
protected:
    using typename RigFixture<utl_levels, T>::Module;

    // Reads one float parameter and also checks that the tool answers the id with 1. A refused id
    // is reported by number, and the test goes on.
    static float get(Module& m, int id)
    {
        float f = -1.0f;
        EXPECT_EQ(m.getStockParameterFloat(id, f), 1) << id;
        return f;
    }
};
using kwxSampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(utlLevelsTest, kwxSampleTypes);

// The lowest finite float stands for silence in the tool's readings, so tests can compare it
// exactly; written as a gain, it mutes.
constexpr float kSilence = -3.4028235e38f;

} // namespace

TYPED_TEST(utlLevelsTest, NewOrPreparedModuleAnswersAsItsTableSays)
{
    typename TestFixture::Rig fresh;
    auto& m = *fresh.module;
    EXPECT_STREQ(m.getModuleName(), "utl_levels");
    EXPECT_EQ(m.getCategory(), 6);
    EXPECT_EQ(m.getDefaultChannelMode(), 2);
    EXPECT_EQ(m.getPresetPayloadSize(), 68);
    // The first pass asks a module that was never prepared, the second the same module after
    // prepare(); both must give the same answers.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(TestFixture::get(m, 28), 0.0f);
        for (int id : {129, 130, 133})
            EXPECT_EQ(TestFixture::get(m, id), kSilence) << id;
        m.prepare();
    }
    float f = 7.0f;
    int i = 0;
    bool b = false;
    EXPECT_EQ(m.OnGetStockParameter(131, f, i, b), 0);
    // The readings and ids 27 and 29 refuse a write with 0, while 131 is the reverse: it takes a
    // write but answers no read.
    for (int id : {129, 130, 133, 27, 29})
        EXPECT_EQ(m.OnSetStockParameter(id, 1.0f, 1, true), 0) << id;
    EXPECT_EQ(m.OnSetStockParameter(131, 1.0f, 0, false), 1);
}

TYPED_TEST(utlLevelsTest, MetersRiseAtOnceAndFallPerBlock)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    std::vector<std::vector<TypeParam>> block{sine<TypeParam>(1000.0, 44100.0, 0.5, 441, 0.0),
                                              std::vector<TypeParam>(441, TypeParam(0))};
    // A quarter cycle of 1000 Hz is 11.025 samples, so no sample falls exactly on the crest;
    // writing 0.5 here makes the block's peak exact.
    block[0][11] = TypeParam(0.5); // the peak itself
    rig->run(block);
    // The tool's decibel factor is 8.656, not 20 / ln 10 = 8.686, so half of full scale reads
    // -6.000 dB rather than -6.021 dB.
    EXPECT_NEAR(TestFixture::get(m, 129), 8.656 * std::log(0.5), 0.001);
    EXPECT_EQ(TestFixture::get(m, 130), kSilence);
    std::vector<std::vector<TypeParam>> silence(2, std::vector<TypeParam>(441, TypeParam(0)));
    rig->run(silence);
    // A falling meter keeps nine tenths of its value and adds a tenth of the new peak: 0.1 x 0 +
    // 0.9 x 0.5 = 0.45.
    EXPECT_NEAR(TestFixture::get(m, 129), 8.656 * std::log(0.45), 0.001); // -6.912 dB
    rig->run(silence);
    EXPECT_NEAR(TestFixture::get(m, 129), 8.656 * std::log(0.45 * 0.9), 0.001);

    // Mono: the second meter shows the first (here falling: 0.1 x 0.25 + 0.9 x 0.405).
    std::vector<std::vector<TypeParam>> mono{std::vector<TypeParam>(64, TypeParam(0.25))};
    // This block has 64 samples instead of 441 and still causes one full step of the fall, because
    // the fall counts blocks, not time.
    rig->run(mono);
    EXPECT_EQ(TestFixture::get(m, 130), TestFixture::get(m, 129));
    EXPECT_NEAR(TestFixture::get(m, 129), 8.656 * std::log(0.1 * 0.25 + 0.9 * 0.405), 0.001);
}

TYPED_TEST(utlLevelsTest, HoldFollowsTheLargestMagnitudeOfTheInput)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    // Peaks of +0.25 and -0.5: the hold learns the larger, -6.0 dB, so a learn brings it to 0 dB.
    std::vector<TypeParam> lopsided(500);
    // The larger peak is the negative one; a hold that ignored magnitude would see 0.25 and read
    // about -12 dB.
    for (int i = 0; i < 500; ++i)
        lopsided[i] = TypeParam(i % 2 == 0 ? 0.25 : -0.5);
    rig->runMono(lopsided);
    EXPECT_NEAR(TestFixture::get(m, 133), 8.656 * std::log(0.5), 0.001);
    m.setStockParameterFloat(131, 1.0f);
    EXPECT_EQ(TestFixture::get(m, 133), kSilence);

    // +6 dB (x 2.00003) with an input peak of 0.5: the hold reads the input, the meter the output.
    m.setStockParameterFloat(28, 6.0f);
    EXPECT_NEAR(m.linearGain(), 2.00003, 1e-5);
    rig->runMono(sine<TypeParam>(100.0, 44100.0, 0.5, 441));
    EXPECT_NEAR(TestFixture::get(m, 133), -6.000, 0.001);
    EXPECT_NEAR(TestFixture::get(m, 129), 0.000, 0.001);

    // Any value written to 131 clears the hold.
    m.setStockParameterFloat(131, -123.0f);
    EXPECT_EQ(TestFixture::get(m, 133), kSilence);
}

TYPED_TEST(utlLevelsTest, GainOfSilenceMutesAndBadGainsAreUsedSanitised)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    m.setStockParameterFloat(28, kSilence);
    const auto y = rig->runMono(sine<TypeParam>(440.0, 44100.0, 0.8, 300));
    // The output must be exactly zero from the start of the run, so the mute neither fades in nor
    // leaves a tiny residue.
    for (TypeParam v : y)
        ASSERT_EQ(v, TypeParam(0));
    m.setStockParameterFloat(28, std::nanf(""));
    // The stored parameter stays NaN; only the value read back and the linear gain use 0.5 dB
    // instead, a factor of about 1.059.
    EXPECT_TRUE(std::isnan(m.parameters().gainDB));
    EXPECT_EQ(TestFixture::get(m, 28), 0.5f);
    EXPECT_NEAR(m.linearGain(), std::exp(0.5 / 8.656), 1e-6);
}

TYPED_TEST(utlLevelsTest, StoredBlockRoundTripsAndDefaultsKeepTheReservedBytes)
{
    auto rig = TestFixture::prepared();
    auto& m = *rig->module;
    std::vector<unsigned char> payload = randomBytes(68, 11);
    m.OnSetPreset(payload.data(), 68);
    unsigned char* p = m.OnGetPreset();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(p, p + 68), payload);
    // The stored block comes back as an array the caller owns and must release with delete[].
    delete[] p;
    // A null block resets only the gain in the first four bytes; bytes 4 to 67 keep what the
    // random payload put there.
    m.OnSetPreset(nullptr, 0);
    p = m.OnGetPreset();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(std::equal(p + 4, p + 68, payload.begin() + 4));
    EXPECT_EQ(m.parameters().gainDB, 0.0f);
    delete[] p;
    // A stored gain takes effect at the next prepare.
    const float stored = -12.0f;
    std::memcpy(payload.data(), &stored, 4);
    m.OnSetPreset(payload.data(), 68);
    m.unprepare();
    m.prepare();
    // exp(-12 / 8.656) is about 0.25.
    EXPECT_NEAR(m.linearGain(), std::exp(-12.0 / 8.656), 1e-6);
}

TYPED_TEST(utlLevelsTest, AnyBlockSplitGivesTheSameAudioAndNoAllocation)
{
    std::vector<std::vector<TypeParam>> outputs;
    // 3000 is a multiple of neither 7 nor 256, so those splits end in a shorter block of 4 and 184
    // samples.
    for (int block : {0, 1, 7, 256}) {
        auto rig = TestFixture::prepared();
        rig->module->setStockParameterFloat(28, -4.5f);
        std::vector<std::vector<TypeParam>> ch{sine<TypeParam>(330.0, 44100.0, 0.7, 3000),
                                               sine<TypeParam>(440.0, 44100.0, 0.4, 3000)};
        if (block == 256) {
            rig->run(ch, block); // grows the buffers, then one more pass counted
            // The run above overwrote the channels with its output, so the input is built again
            // for the comparison below.
            ch = {sine<TypeParam>(330.0, 44100.0, 0.7, 3000), sine<TypeParam>(440.0, 44100.0, 0.4, 3000)};
            kwxAllocationCounter counter;
            rig->module->OnProcess(rig->buffers, 256, 2);
            EXPECT_EQ(counter.count(), 0u);
            // The passes above have already moved the module's state, so a fresh rig, with the
            // gain set again, produces the compared output.
            rig = TestFixture::prepared();
            rig->module->setStockParameterFloat(28, -4.5f);
        }
        rig->run(ch, block);
        outputs.push_back(ch[0]);
        outputs.push_back(ch[1]);
    }
    // Outputs alternate left and right, so i % 2 picks the same channel of the first split;
    // equality is exact, with no tolerance.
    for (std::size_t i = 2; i < outputs.size(); ++i)
        EXPECT_EQ(outputs[i], outputs[i % 2]) << i;
}

namespace {

// Makes the engine's chain public so that a test can reach the inserted tool directly.
template <typename T, int N>
class kwxLevelsEdition : public KortusNative_nimbse<T, N> {
public:
    kwxLevelsEdition() : KortusNative_nimbse<T, N>(nullptr) {}
    using KortusNative_nimbse<T, N>::m_chain;
};

template <class E>
class utlLevelsEngine : public ::testing::Test {
protected:
    kwxDataDirScope m_data;
};
using kwxEditionTypes = ::testing::Types<kwxLevelsEdition<float, 0>, kwxLevelsEdition<double, 1>>;
TYPED_TEST_SUITE(utlLevelsEngine, kwxEditionTypes);

} // namespace

TYPED_TEST(utlLevelsEngine, HostOutVolumeMovesTheToolNotTheEngine)
{
    TypeParam engine;
    engine.postCtor(-1, -1);
    const int index = engine.findModuleCore("utl_levels");
    // A missing tool gives a negative index, which must not reach the insert.
    ASSERT_GE(index, 0);
    engine.insertModuleLast(index);
    ASSERT_EQ(engine.getModuleCount(), 1);
    Vo_miscCoreAccess* pTool = engine.m_chain[0];
    ASSERT_STREQ(pTool->getModuleName(), "utl_levels");
    // Automation slot 18 must point at the engine's own stock parameter 28, compared by address.
    EXPECT_EQ(engine.getAutomatableParameter(18), &engine.stockParameters()[28]);

    EXPECT_TRUE(engine.setHostAutomationFloat_0_1_Now(18, 0.75f)); // -32 + 64 x 0.75 = +16 dB
    // The start values differ from the expected 16 and 0, so a read that writes nothing fails the
    // checks.
    float toolGain = 0.0f, engineGain = -1.0f;
    pTool->getStockParameterFloat(28, toolGain);
    engine.getStockParameterFloat(28, &engineGain);
    EXPECT_FLOAT_EQ(toolGain, 16.0f);
    EXPECT_EQ(engineGain, 0.0f);
}
