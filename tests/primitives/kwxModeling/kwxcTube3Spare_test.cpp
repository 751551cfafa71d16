// A tube stage designed in a spare and copied back equals the same stage designed in place: the same output
// sample for sample afterwards, the same readouts and record, and the copy back asks for no memory.
#include "kwxModeling/kwxcTube3.h"

#include "kwxAllocationCounter.h"
#include "kwxTestEngines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

template <class P>
class TubeSpareTest : public ::testing::Test {};
TYPED_TEST_SUITE(TubeSpareTest, kwxtest::Engines);

constexpr float kRate = 48000.0f;

// A 220 Hz sine at -6 dBFS with a phase offset per call, through the stage's routine for its configuration.
template <class T, int N>
std::vector<T> play(kwxcTube3<T, N>& stage, int frames, int offset)
{
    std::vector<T> in(static_cast<std::size_t>(frames)), out(in.size());
    for (int i = 0; i < frames; ++i)
        in[static_cast<std::size_t>(i)] = T(0.5 * std::sin(2.0 * M_PI * 220.0 * (i + offset) / kRate));
    if (stage.getConfiguration() == TUBE_PUSH_PULL) {
        std::vector<T> pull(in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
            pull[i] = -in[i];
        stage.processPushPullBlock(in.data(), pull.data(), out.data(), frames, T(1), 0);
    } else {
        stage.processBlock(in.data(), out.data(), frames, T(1), 0);
    }
    return out;
}

TYPED_TEST(TubeSpareTest, DesignInTheSpareEqualsTheDesignInPlace)
{
    using T = typename TypeParam::T;
    constexpr int N = TypeParam::N;
    struct Row {
        const char* name;
        int type;
        float plateLoadFactor;
        int character;
    };
    const Row rows[] = {{"triode type 1", 1, 0.5f, 3}, {"pentode type 10", 10, 2.0f, 7}, {"type 5", 5, 1.0f, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TubeParameters first;
        std::memset(static_cast<void*>(&first), 0, sizeof first);
        kwxcTube3<T, N> live, reference;
        live.loadDefaults(row.type, &first);
        TubeParameters forLive = first, forReference = first;
        live.setParameters(kRate, &forLive);
        reference.setParameters(kRate, &forReference);
        // Both have played, so the copy must carry histories, not a fresh state.
        play(live, 700, 0);
        play(reference, 700, 0);

        TubeParameters second = first;
        second.plateLoadKOhm *= row.plateLoadFactor;
        second.character = row.character;
        second.biasShiftFrequencyHz = 0.0f; // repaired by the design, in the record given
        TubeParameters spareRecord = second, referenceRecord = second;

        std::unique_ptr<kwxcTubeSpare> spare = live.createSpare();
        ASSERT_NE(spare, nullptr);
        ASSERT_TRUE(live.copyToSpare(*spare));
        spare->stage().setParameters(kRate, &spareRecord);
        {
            kwxAllocationCounter allocations;
            ASSERT_TRUE(live.takeFromSpare(*spare));
            EXPECT_EQ(allocations.count(), 0u);
        }
        reference.setParameters(kRate, &referenceRecord);

        EXPECT_EQ(std::memcmp(&spareRecord, &referenceRecord, sizeof spareRecord), 0);
        EXPECT_EQ(std::memcmp(&live.getParameters(), &reference.getParameters(), sizeof(TubeParameters)), 0);
        EXPECT_EQ(live.getMillerFrequency(), reference.getMillerFrequency());
        EXPECT_EQ(live.getBypassFrequency(), reference.getBypassFrequency());
        EXPECT_EQ(live.getBypassGainDB(), reference.getBypassGainDB());
        EXPECT_EQ(live.getConfiguration(), reference.getConfiguration());
        const std::vector<T> a = play(live, 2048, 700), b = play(reference, 2048, 700);
        int differing = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i]))
                ++differing;
        EXPECT_EQ(differing, 0);
        EXPECT_GT(std::fabs(a[512]) + std::fabs(a[700]), 0.0); // the stage plays
    }
}

// A stage that never had tables takes a designed spare while no memory can be had: refused, and the stage plays
// silence from silent tables instead of reading a released or null store.
TYPED_TEST(TubeSpareTest, CopyWithoutMemoryLeavesSilentTables)
{
    using T = typename TypeParam::T;
    constexpr int N = TypeParam::N;
    kwxcTube3<T, N> designed, empty;
    TubeParameters record;
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    designed.loadDefaults(1, &record);
    designed.setParameters(kRate, &record);
    std::unique_ptr<kwxcTubeSpare> spare = designed.createSpare();
    ASSERT_TRUE(designed.copyToSpare(*spare));
    {
        kwxAllocationFailure noMemory;
        EXPECT_FALSE(empty.takeFromSpare(*spare));
    }
    for (int r = 0; r < 2; ++r)
        EXPECT_NE(empty.getLut().lookupTable(r), nullptr) << r;
    EXPECT_EQ(empty.getLut().lookup(T(0.5), 1), T(0));
}

TYPED_TEST(TubeSpareTest, SpareOfTheOtherPrecisionIsRefused)
{
    using T = typename TypeParam::T;
    constexpr int N = TypeParam::N;
    kwxcTube3<T, N> stage;
    kwxcTube3<float, 0> floatStage;
    kwxcTube3<double, 1> doubleStage;
    std::unique_ptr<kwxcTubeSpare> other =
        std::is_same_v<T, float> ? doubleStage.createSpare() : floatStage.createSpare();
    EXPECT_FALSE(stage.copyToSpare(*other));
    EXPECT_FALSE(stage.takeFromSpare(*other));
}

} // namespace
