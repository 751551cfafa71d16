// Block processing: range check, silence gate, auto-level, channel folds, split and merge, output limiter,
// and the engine-owned gains and level read-outs. Both precisions run every case.
#include "kwxEngineTestSupport.h"

#include "kwxcEngineLevels.h"
#include "utl_splitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

template <class Engine>
class BlockTest : public ::testing::Test {
protected:
    using T = std::conditional_t<std::is_same_v<Engine, kwxTestEngine<float, 0>>, float, double>;

    void SetUp() override
    {
        m_catalogue.specs.resize(6);
        m_catalogue.specs[0].name = "identity";
        m_catalogue.specs[1].name = "gain2";
        m_catalogue.specs[1].gain = 2.0;
        m_catalogue.specs[2].name = "mono";
        m_catalogue.specs[2].channelMode = KWX_CHANNEL_MODE_MONO;
        m_catalogue.specs[3].name = "stereo";
        m_catalogue.specs[4].name = "merge";
        m_catalogue.specs[4].type = KWX_MODULE_TYPE_MERGE;
        m_catalogue.specs[5].name = "gain3";
        m_catalogue.specs[5].gain = 3.0;
        for (int i = 0; i < 6; ++i)
            m_catalogue.probes.push_back(&m_probes[i]);
        kwxCurrentTestCatalogue() = &m_catalogue;
        m_engine = std::make_unique<Engine>();
        m_engine->loadTestCatalogue();
        m_engine->setChannels(2);
        m_engine->prepareProcessing();
    }
    void TearDown() override
    {
        m_engine.reset();
        kwxCurrentTestCatalogue() = nullptr;
    }
    std::vector<T> constant(int frames, T v) const { return std::vector<T>(frames, v); }
    // Runs the modules' fade-in ramps (100 ms at the processing rate, 4 x 44.1 kHz in the mix-down engine) to
    // their end with a loud block.
    void warmUp()
    {
        for (int i = 0; i < 40; ++i)
            m_engine->runBlock(constant(512, T(0.1)), constant(512, T(0.1)), 2);
    }

    kwxDataDirScope m_data;
    kwxTestCatalogue m_catalogue;
    kwxTestProbe m_probes[6];
    std::unique_ptr<Engine> m_engine;
};

using EngineTypes = ::testing::Types<kwxTestEngine<float, 0>, kwxTestEngine<double, 1>>;
TYPED_TEST_SUITE(BlockTest, EngineTypes);

TYPED_TEST(BlockTest, RawPeakAboveOneHundredOrNotANumberLeavesAsSilence)
{
    using T = typename TestFixture::T;
    auto& engine = *this->m_engine;
    engine.insertModuleLast(0);
    struct Row {
        const char* name;
        T peak;
        bool bProcessed;
    };
    const Row rows[] = {{"exactly 100", T(100.0), true},
                        {"100.5", T(100.5), false},
                        {"not a number", std::numeric_limits<T>::quiet_NaN(), false},
                        {"infinite", std::numeric_limits<T>::infinity(), false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine.m_outputLevel = T(0.5);
        engine.m_inputLevel = T(0.5);
        const int callsBefore = this->m_probes[0].processCalls;
        std::vector<T> block = this->constant(64, T(0.25));
        block[10] = row.peak;
        engine.runBlock(block, block, 2);
        EXPECT_EQ(this->m_probes[0].processCalls - callsBefore, row.bProcessed ? 1 : 0);
        if (!row.bProcessed) {
            for (T v : engine.output(0, 64))
                ASSERT_EQ(v, T(0));
            for (T v : engine.output(1, 64))
                ASSERT_EQ(v, T(0));
            EXPECT_EQ(engine.m_inputLevel.load(), T(0));
            EXPECT_EQ(engine.m_outputLevel.load(), T(0));
        }
    }
}

TYPED_TEST(BlockTest, SilentBlockSkipsTheChainUntilTheOutputMeterHasFallen)
{
    using T = typename TestFixture::T;
    auto& engine = *this->m_engine;
    engine.insertModuleLast(1); // gain 2 would show if it ran
    const std::vector<T> quiet = this->constant(64, T(9.6e-5));
    struct Row {
        const char* name;
        T outputMeter;
        bool bProcessed;
    };
    const Row rows[] = {{"meter below -80 dB", T(9.6e-5), false}, {"meter at 0.001", T(0.001), true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine.m_outputLevel = row.outputMeter;
        const int callsBefore = this->m_probes[1].processCalls;
        engine.runBlock(quiet, quiet, 2);
        EXPECT_EQ(this->m_probes[1].processCalls - callsBefore, row.bProcessed ? 1 : 0);
        if (!row.bProcessed) {
            EXPECT_EQ(engine.output(0, 64), quiet);
        }
    }
}

TYPED_TEST(BlockTest, InputAutoLevelMovesATenthOfTheWayTowardsMinusThreeDecibels)
{
    using T = typename TestFixture::T;
    auto& engine = *this->m_engine;
    engine.setInputAutoLevel(true);
    struct Row {
        const char* name;
        T hold;
        double firstDb;   // after one block from 0 dB
        double settledDb; // after many blocks
    };
    // Closed form: g(k+1) = 0.1 (-3 - 8.656 ln hold) + 0.9 g(k), capped at 16 dB; fixed point -3 - 8.656 ln hold.
    const Row rows[] = {{"hold 0.5", T(0.5), 0.1 * (-3.0 - 8.656 * std::log(0.5)), -3.0 - 8.656 * std::log(0.5)},
                        {"hold 0.01", T(0.01), 0.1 * (-3.0 - 8.656 * std::log(0.01)), 16.0},
                        // The threshold is the single-precision 0.00001 in both engines.
                        {"hold at the threshold", T(0.00001f), 0.0, 0.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine.setStockParameterFloat(KWX_STOCK_PARAMETER_INPUT_LEVEL, 0.0f);
        engine.m_inputPeak = row.hold;
        const std::vector<T> small = this->constant(64, T(1e-6)); // below every hold
        engine.runBlock(small, small, 2);
        float db = 0.0f;
        engine.getStockParameterFloat(KWX_STOCK_PARAMETER_INPUT_LEVEL, &db);
        EXPECT_NEAR(db, row.firstDb, 1e-4);
        for (int i = 0; i < 300; ++i)
            engine.runBlock(small, small, 2);
        engine.getStockParameterFloat(KWX_STOCK_PARAMETER_INPUT_LEVEL, &db);
        EXPECT_NEAR(db, row.settledDb, 1e-3);
        EXPECT_NEAR(engine.m_inputGainLinear, std::exp(row.settledDb / 8.656), 1e-3);
    }
    EXPECT_NEAR(0.1 * (-3.0 - 8.656 * std::log(0.5)), 0.3, 0.001); // 0.5 (-6.0 dB) gives 0.3 dB after one block
    // Switching it off keeps the gain it reached.
    engine.m_inputPeak = T(0.01);
    for (int i = 0; i < 300; ++i)
        engine.runBlock(this->constant(64, T(1e-6)), this->constant(64, T(1e-6)), 2);
    engine.setInputAutoLevel(false);
    engine.m_inputPeak = T(0.5);
    engine.runBlock(this->constant(64, T(1e-6)), this->constant(64, T(1e-6)), 2);
    float db = 0.0f;
    engine.getStockParameterFloat(KWX_STOCK_PARAMETER_INPUT_LEVEL, &db);
    EXPECT_NEAR(db, 16.0, 1e-6);
}

TYPED_TEST(BlockTest, MonoModuleGetsTheAverageAndTheNextStereoModuleAWidenedSet)
{
    using T = typename TestFixture::T;
    auto& engine = *this->m_engine;
    engine.insertModuleLast(2); // mono
    engine.insertModuleLast(3); // stereo
    this->warmUp();
    std::vector<T> left(64), right(64);
    for (int i = 0; i < 64; ++i) {
        left[i] = T(0.2 + 0.001 * i);
        right[i] = T(-0.1 + 0.002 * i);
    }
    engine.runBlock(left, right, 2);
    EXPECT_EQ(this->m_probes[2].lastChannels, 1);
    EXPECT_EQ(this->m_probes[3].lastChannels, 2);
    for (int i = 0; i < 8; ++i) {
        const double avg = (double(left[i]) + double(right[i])) * 0.5;
        EXPECT_NEAR(this->m_probes[2].lastIn0[i], avg, 1e-6);
        EXPECT_NEAR(this->m_probes[3].lastIn0[i], avg, 1e-6);
        EXPECT_EQ(this->m_probes[3].lastIn1[i], this->m_probes[3].lastIn0[i]);
    }
}

TYPED_TEST(BlockTest, MonoModuleLastGivesBothOutputsItsChannel)
{
    using T = typename TestFixture::T;
    auto& engine = *this->m_engine;
    engine.insertModuleLast(2);
    this->warmUp();
    engine.runBlock(this->constant(64, T(0.4)), this->constant(64, T(0.2)), 2);
    for (int i = 0; i < 64; ++i) {
        ASSERT_NEAR(engine.output(0, 64)[i], 0.3, 1e-6);
        ASSERT_EQ(engine.output(1, 64)[i], engine.output(0, 64)[i]);
    }
}

TYPED_TEST(BlockTest, OneChannelEngineCallsEveryModuleMono)
{
    using T = typename TestFixture::T;
    auto& engine = *this->m_engine;
    engine.insertModuleLast(3);
    engine.runBlock(this->constant(64, T(0.4)), {}, 1);
    EXPECT_EQ(this->m_probes[3].lastChannels, 1);
}

TYPED_TEST(BlockTest, SplitSendsTheChainOntoSetsAAndBAndTheMergeMixesThem)
{
    using T = typename TestFixture::T;
    auto& engine = *this->m_engine;
    engine.insertModuleLast(4); // merge: the engine adds A head, B head in front of it
    ASSERT_EQ(engine.getModuleCount(), 3);
    ASSERT_EQ(engine.getModuleTypeAt(0), KWX_MODULE_TYPE_CHAIN_A);
    ASSERT_EQ(engine.getModuleTypeAt(1), KWX_MODULE_TYPE_CHAIN_B);
    ASSERT_EQ(engine.getModuleTypeAt(2), KWX_MODULE_TYPE_MERGE);
    engine.insertModuleAfter(engine.chain()[0], 1); // chain A: gain 2
    engine.insertModuleAfter(engine.chain()[2], 5); // chain B: gain 3
    ASSERT_EQ(engine.getModuleCount(), 5);
    this->warmUp();
    engine.runBlock(this->constant(64, T(0.1)), this->constant(64, T(0.2)), 2);
    // The test merge mixes out = A + 0.5 B: 2x + 1.5x = 3.5x.
    for (int i = 0; i < 64; ++i) {
        ASSERT_NEAR(engine.output(0, 64)[i], 0.35, 1e-6);
        ASSERT_NEAR(engine.output(1, 64)[i], 0.70, 1e-6);
    }
    // Without the merge, what chain A writes never reaches the output.
    engine.deleteModule(engine.chain()[4]);
    engine.insertModuleLast(1);
    ASSERT_EQ(engine.getModuleTypeAt(0), KWX_MODULE_TYPE_ORDINARY);
}

TYPED_TEST(BlockTest, MergeAheadOfItsHeadsNeverFeedsABlockBack)
{
    using T = typename TestFixture::T;
    auto& engine = *this->m_engine;
    engine.insertModuleLast(4);
    ASSERT_TRUE(engine.moveModule(2, 0)); // merge, A head, B head: the merge reads sets no head filled yet
    double largest = 0.0;
    for (int b = 0; b < 400; ++b) {
        engine.runBlock(this->constant(64, T(0.1)), this->constant(64, T(0.1)), 2);
        for (T v : engine.output(0, 64))
            largest = std::max(largest, double(std::fabs(v)));
    }
    EXPECT_LE(largest, 0.1 + 1e-9);
}

TYPED_TEST(BlockTest, UnmergedSplitLeavesTheMainSetAsItWas)
{
    using T = typename TestFixture::T;
    auto& engine = *this->m_engine;
    // A lone A head (as a damaged program could leave) routes gain 2 onto set A only.
    auto* pHead = new utl_splitter_a<T, std::is_same_v<T, double> ? 1 : 0>(&engine);
    pHead->applyDefaultChannelMode();
    pHead->prepare();
    engine.m_chain.push_back(pHead);
    engine.insertModuleLast(1);
    this->warmUp();
    engine.runBlock(this->constant(64, T(0.1)), this->constant(64, T(0.1)), 2);
    EXPECT_EQ(this->m_probes[1].lastIn0.size(), 8u);
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(engine.output(0, 64)[i], 0.1, 1e-6);
}

TYPED_TEST(BlockTest, LimiterKeepsTheCeilingAndDecaysItsLamp)
{
    using T = typename TestFixture::T;
    auto& engine = *this->m_engine;
    engine.setOutputLimiter(true);
    // Exactly at the ceiling: no overshoot, samples untouched, gain stays 1.
    engine.runBlock(this->constant(512, T(0.75)), this->constant(512, T(0.75)), 2);
    EXPECT_EQ(engine.output(0, 512), this->constant(512, T(0.75)));
    EXPECT_EQ(engine.m_limiterGain, T(1));
    EXPECT_EQ(engine.m_limitLampLevel.load(), T(0));
    // Overshoot at the first sample: every sample gets 0.75 / peak.
    std::vector<T> loud = this->constant(512, T(0.5));
    loud[0] = T(1.5);
    engine.runBlock(loud, loud, 2);
    EXPECT_EQ(engine.m_limitLampLevel.load(), T(1));
    const std::vector<T> out = engine.output(0, 512);
    EXPECT_NEAR(out[0], 0.75, 1e-6);
    for (int i = 1; i < 512; ++i)
        ASSERT_NEAR(out[i], 0.25, 1e-6);
    // The lamp decays by 0.99^(frames/64 + 1) per quiet block: 0.99^9 at 512, 0.99^5 at 256.
    const T lampBefore = engine.m_limitLampLevel;
    engine.runBlock(this->constant(512, T(0.1)), this->constant(512, T(0.1)), 2);
    EXPECT_NEAR(engine.m_limitLampLevel.load() / lampBefore, std::pow(0.99, 9), 1e-6);
    const T lamp512 = engine.m_limitLampLevel;
    engine.runBlock(this->constant(256, T(0.1)), this->constant(256, T(0.1)), 2);
    EXPECT_NEAR(engine.m_limitLampLevel.load() / lamp512, std::pow(0.99, 5), 1e-6);
    // Off: lamp 0, gain 1.
    engine.setOutputLimiter(false);
    engine.runBlock(loud, loud, 2);
    EXPECT_EQ(engine.m_limitLampLevel.load(), T(0));
    EXPECT_EQ(engine.m_limiterGain, T(1));
}

// The gain moves to ceiling / peak along a raised cosine that arrives at each block's loudest sample, starting
// from the previous block's gain: before that sample a rising level can exceed the ceiling by what the peak
// grew since the previous block (ceiling x peak / previous peak), and never by more.
TYPED_TEST(BlockTest, LimiterBoundsASweptLevelSignal)
{
    using T = typename TestFixture::T;
    auto& engine = *this->m_engine;
    engine.setOutputLimiter(true);
    const double ceiling = 0.75;
    // A 1 kHz sine at 44.1 kHz whose level sweeps from 0.1 to 4 and back over 200 blocks of 256.
    double largest = 0.0;
    double largestAfterFirstBlocks = 0.0;
    double allowed = ceiling; // the bound over every block, from the input's block peaks
    double previousPeak = 0.0;
    const int blocks = 200, frames = 256;
    for (int b = 0; b < blocks; ++b) {
        std::vector<T> x(frames);
        double peak = 0.0;
        for (int i = 0; i < frames; ++i) {
            const double n = b * frames + i;
            const double phase = n / (blocks * frames);
            const double level = 0.1 + 3.9 * std::sin(M_PI * phase);
            x[i] = T(level * std::sin(2 * M_PI * 1000.0 * n / 44100.0));
            peak = std::max(peak, double(std::fabs(x[i])));
        }
        if (peak > ceiling)
            allowed = std::max(allowed, previousPeak > ceiling ? ceiling * peak / previousPeak : peak);
        previousPeak = peak;
        engine.runBlock(x, x, 2);
        for (T v : engine.output(0, frames)) {
            largest = std::max(largest, double(std::fabs(v)));
            if (b > 0)
                largestAfterFirstBlocks = std::max(largestAfterFirstBlocks, double(std::fabs(v)));
        }
    }
    ::testing::Test::RecordProperty("largest_limited_sample", std::to_string(largest));
    std::printf("largest limited output sample over the swept test signal: %.4f (bound %.4f)\n", largest, allowed);
    EXPECT_LT(allowed, 0.82); // the sweep rises by at most 0.062 per block around the ceiling
    EXPECT_LE(largest, allowed + 1e-5);
    EXPECT_LE(largestAfterFirstBlocks, allowed + 1e-5);
    EXPECT_GT(largestAfterFirstBlocks, ceiling * 0.99); // the loud part is held at the ceiling, not below it
}

// One infinite sample, at the input or out of a module, must not leave a gain at zero for good: the limiter
// and both auto-levels recover and a later ordinary signal is heard again.
TYPED_TEST(BlockTest, InfiniteSampleLeavesNoGainStuckAtZero)
{
    using T = typename TestFixture::T;
    const T inf = std::numeric_limits<T>::infinity();
    struct Row {
        const char* name;
        bool bLimiter, bInputAuto, bOutputAuto, bFromModule;
    };
    const Row rows[] = {{"limiter, module output", true, false, false, true},
                        {"output auto-level, module output", false, false, true, true},
                        {"input auto-level, host input", false, true, false, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        this->TearDown();
        this->SetUp();
        auto& engine = *this->m_engine;
        this->m_catalogue.specs[5].gain = double(inf); // a module whose output blows up
        engine.setOutputLimiter(row.bLimiter);
        engine.setInputAutoLevel(row.bInputAuto);
        engine.setOutputAutoLevel(row.bOutputAuto);
        engine.insertModuleLast(row.bFromModule ? 5 : 0);
        this->warmUp();
        std::vector<T> spike = this->constant(256, T(0.1));
        spike[7] = inf;
        engine.runBlock(spike, spike, 2);
        // The module is replaced by a clean one; a quiet block stream follows.
        engine.deleteModule(engine.chain()[0]);
        engine.insertModuleLast(0);
        this->warmUp();
        for (int b = 0; b < 400; ++b)
            engine.runBlock(this->constant(256, T(0.1)), this->constant(256, T(0.1)), 2);
        EXPECT_TRUE(std::isfinite(engine.m_inputGainDb));
        EXPECT_TRUE(std::isfinite(engine.m_outputGainDb));
        EXPECT_GT(engine.m_limiterGain, T(0.99));
        const T out = engine.output(0, 256)[100];
        EXPECT_TRUE(std::isfinite(out));
        EXPECT_GT(std::fabs(out), T(0.01)); // heard again (an auto-level may have moved its gain)
    }
}

TYPED_TEST(BlockTest, GainsAndLevelReadOuts)
{
    using T = typename TestFixture::T;
    auto& engine = *this->m_engine;
    EXPECT_TRUE(engine.setStockParameterFloat(KWX_STOCK_PARAMETER_OUTPUT_LEVEL, 6.0f));
    EXPECT_NEAR(engine.m_outputGainLinear, 2.000, 0.0005);
    float db = 0.0f;
    EXPECT_TRUE(engine.getStockParameterFloat(KWX_STOCK_PARAMETER_OUTPUT_LEVEL, &db));
    EXPECT_EQ(db, 6.0f);
    EXPECT_TRUE(engine.setStockParameterFloat(KWX_STOCK_PARAMETER_INPUT_LEVEL, -3.4028235e38f));
    EXPECT_EQ(engine.m_inputGainLinear, T(0));
    EXPECT_TRUE(engine.getStockParameterFloat(KWX_STOCK_PARAMETER_INPUT_LEVEL, &db));
    EXPECT_EQ(db, -3.4028235e38f);
    EXPECT_TRUE(engine.setStockParameterBool(KWX_STOCK_PARAMETER_OUTPUT_LEVEL, false));
    EXPECT_EQ(engine.m_outputGainLinear, T(1));
    EXPECT_TRUE(engine.setStockParameterInt(KWX_STOCK_PARAMETER_INPUT_LEVEL, 17));
    EXPECT_EQ(engine.m_inputGainDb, T(0));
    EXPECT_EQ(engine.m_inputGainLinear, T(1));
    // A finite huge stored gain never gives an infinite factor.
    engine.setStockParameterFloat(KWX_STOCK_PARAMETER_OUTPUT_LEVEL, 1e30f);
    EXPECT_TRUE(std::isfinite(engine.m_outputGainLinear));
    bool b = true;
    EXPECT_TRUE(engine.getStockParameterBool(KWX_STOCK_PARAMETER_INPUT_LEVEL, &b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(engine.getStockParameterBool(114, &b));
    EXPECT_FALSE(engine.setStockParameterFloat(114, 1.0f));
    // Level read-outs in dB with the factor 8.656.
    engine.m_inputLevel = T(0);
    EXPECT_EQ(engine.getInputLevelDb(), -3.4028235e38f);
    engine.m_inputLevel = T(1);
    EXPECT_EQ(engine.getInputLevelDb(), 0.0f);
    engine.m_inputLevel = T(0.5);
    EXPECT_NEAR(engine.getInputLevelDb(), -6.0, 0.001);
    engine.m_outputLevel = T(5000);
    EXPECT_NEAR(engine.getOutputLevelDb(), 59.79, 0.01);
    EXPECT_EQ(engine.m_outputLevel.load(), T(1000));
    engine.m_limitLampLevel = T(5e-21);
    EXPECT_EQ(engine.getLimitLampLevel(), 0.0f);
    EXPECT_EQ(engine.m_limitLampLevel.load(), T(0));
    engine.m_limitLampLevel = T(0.5);
    EXPECT_EQ(engine.getLimitLampLevel(), 0.5f);
}

// A gain given as not a number (a damaged chunk, a host's automation value) mutes as the lowest gain does and
// reads back as that gain; the output auto-level then climbs out of it instead of staying not a number.
TYPED_TEST(BlockTest, GainGivenAsNotANumberMutesAndStaysANumber)
{
    using T = typename TestFixture::T;
    auto& engine = *this->m_engine;
    for (int id : {KWX_STOCK_PARAMETER_OUTPUT_LEVEL, KWX_STOCK_PARAMETER_INPUT_LEVEL}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(engine.setStockParameterFloat(id, std::numeric_limits<float>::quiet_NaN()));
        float db = 0.0f;
        EXPECT_TRUE(engine.getStockParameterFloat(id, &db));
        EXPECT_EQ(db, -3.4028235e38f);
    }
    EXPECT_EQ(engine.m_outputGainLinear, T(0));
    EXPECT_EQ(engine.m_inputGainLinear, T(0));
    engine.setStockParameterFloat(KWX_STOCK_PARAMETER_INPUT_LEVEL, 0.0f);
    engine.setOutputAutoLevel(true);
    engine.insertModuleLast(0);
    for (int b = 0; b < 2000; ++b)
        engine.runBlock(this->constant(256, T(0.1)), this->constant(256, T(0.1)), 2);
    EXPECT_TRUE(std::isfinite(engine.m_outputGainDb));
    EXPECT_GT(std::fabs(engine.output(0, 256)[100]), T(0.01));
}

TYPED_TEST(BlockTest, OutputMeterAndGainFollowTheBlock)
{
    using T = typename TestFixture::T;
    auto& engine = *this->m_engine;
    engine.setStockParameterFloat(KWX_STOCK_PARAMETER_OUTPUT_LEVEL, 6.0f);
    engine.m_outputLevel = T(0);
    engine.runBlock(this->constant(64, T(0.1)), this->constant(64, T(0.1)), 2);
    const double factor = std::exp(6.0 / 8.656);
    EXPECT_NEAR(engine.output(0, 64)[5], 0.1 * factor, 1e-6);
    EXPECT_NEAR(engine.m_outputLevel.load(), 0.1 * 0.1 * factor, 1e-6);
    EXPECT_NEAR(engine.m_inputLevel.load(), 0.1 * 0.1, 1e-7);
}

} // namespace
