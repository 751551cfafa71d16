// The analysis dialogs' pass over a private tube stage, against a twin stage from the same record driven here
// through the per-sample routines the modules run: settling, the block by configuration, the test high pass's
// design, calls that process nothing, and stages measured one after another.
#include "kwxModeling/kwxcGenfilter.h"
#include "kwxModeling/kwxcTube3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

using Stage = kwxcTube3<float, 0>;
using Filter = kwxcGenfilter<float, 0>;
constexpr int kSettle = 44100;
constexpr double kPi = 3.14159265358979323846;

TubeParameters record(int type, int configuration)
{
    TubeParameters r;
    loadTubeTypeDefaults(type, &r);
    r.configuration = configuration;
    return r;
}

std::unique_ptr<Stage> design(TubeParameters r, float fs)
{
    auto stage = std::make_unique<Stage>();
    stage->setParameters(fs, &r);
    return stage;
}

// A 1 kHz sine of peak 0.8, then a 110 Hz one of peak 4, so the grid runs into its current and the cathode
// loop moves.
std::vector<float> testSignal(int n)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(i < n / 2 ? 0.8 * std::sin(2 * kPi * 1000.0 * i / 44100.0)
                                            : 4.0 * std::sin(2 * kPi * 110.0 * i / 44100.0));
    return x;
}

// The twin: the routine a module runs for the configuration, sample by sample; single ended also through a high
// pass designed here as the pass's settling designs its own.
struct Twin {
    Twin(const TubeParameters& r, float fs) : stage(design(r, fs)), configuration(r.configuration)
    {
        highPass.setupHP(fs, 30.0f, 0.5f);
    }
    float step(float x)
    {
        switch (configuration) {
        case TUBE_PLATE_FOLLOWER: return stage->processSample(x, 1.0f, 0);
        case TUBE_PUSH_PULL: return stage->processPushPull(x, -x, 1.0f, 0);
        case TUBE_SINGLE_ENDED: return highPass.processBiquad(stage->processPushPull(x, 0.0f, 1.0f, 0), 0);
        default: return x;
        }
    }
    void settle()
    {
        for (int i = 0; i < kSettle; ++i)
            step(0.0f);
    }
    std::unique_ptr<Stage> stage;
    int configuration;
    Filter highPass;
};

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Runs the pass over x in blocks of the given sizes, the last one repeated until x ends.
void runInBlocks(Stage& stage, std::vector<float>& x, std::initializer_list<int> sizes)
{
    int at = 0;
    int size = 1;
    auto next = sizes.begin();
    while (at < static_cast<int>(x.size())) {
        if (next != sizes.end())
            size = *next++;
        const int m = std::min(size, static_cast<int>(x.size()) - at);
        stage.processTestBlock(x.data() + at, m);
        at += m;
    }
}

struct PassRow {
    const char* name;
    int type;
    int configuration;
};

TEST(TubeTestPass, BlockEqualsTheTwinsRoutineBitForBit)
{
    const PassRow rows[] = {
        {"triode, plate follower", TUBE_12AX7_A, TUBE_PLATE_FOLLOWER},
        {"triode record, push-pull", TUBE_12AX7_A, TUBE_PUSH_PULL},
        {"triode record, single ended", TUBE_12AX7_A, TUBE_SINGLE_ENDED},
        {"triode record, configuration 1", TUBE_12AX7_A, 1},
        {"pentode, push-pull", TUBE_EL34, TUBE_PUSH_PULL},
        {"pentode, single ended", TUBE_EL34, TUBE_SINGLE_ENDED},
    };
    for (const PassRow& row : rows) {
        SCOPED_TRACE(row.name);
        const TubeParameters r = record(row.type, row.configuration);
        auto stage = design(r, 44100.0f);
        Twin twin(r, 44100.0f);
        stage->processTestBlock(nullptr, kSettle);
        twin.settle();
        const std::vector<float> input = testSignal(6000);
        std::vector<float> expected(input.size());
        for (size_t i = 0; i < input.size(); ++i)
            expected[i] = twin.step(input[i]);
        std::vector<float> output = input;
        // Odd splits across the pass's own chunking, then the rest at once.
        runInBlocks(*stage, output, {1, 7, 255, 256, 257, 5000});
        int differing = 0;
        for (size_t i = 0; i < input.size(); ++i)
            differing += sameBits(output[i], expected[i]) ? 0 : 1;
        EXPECT_EQ(differing, 0) << "first sample " << output[0] << ", the twin's " << expected[0];
        if (row.configuration == 1)
            EXPECT_EQ(output, input);
        else
            EXPECT_NE(output, input);
    }
}

TEST(TubeTestPass, SettlingDesignsTheHighPassForTheStageRate)
{
    for (float fs : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(fs);
        auto stage = design(record(TUBE_EL34, TUBE_SINGLE_ENDED), fs);
        // Before any settling call the high pass keeps its first design: type 1 at 44100 Hz.
        const Filter first(GENFILTER_PEAKING, 44100.0f);
        EXPECT_EQ(stage->getTestHighPass().m_type, GENFILTER_PEAKING);
        EXPECT_EQ(stage->getTestHighPass().m_b0, first.m_b0);
        EXPECT_EQ(stage->getTestHighPass().m_a1, first.m_a1);
        stage->processTestBlock(nullptr, 0);
        Filter expected;
        expected.setupHP(fs, 30.0f, 0.5f);
        const Filter& hp = stage->getTestHighPass();
        EXPECT_EQ(hp.m_type, GENFILTER_HIGHPASS);
        EXPECT_EQ(hp.m_b0, expected.m_b0);
        EXPECT_EQ(hp.m_b1, expected.m_b1);
        EXPECT_EQ(hp.m_b2, expected.m_b2);
        EXPECT_EQ(hp.m_a1, expected.m_a1);
        EXPECT_EQ(hp.m_a2, expected.m_a2);
        // The closed form of a second-order high pass at 30 Hz, Q 0.5 (the filters' angular factor 6.283).
        const double w = static_cast<double>(6.283f) * 30.0 / fs;
        const double alpha = std::sin(w) / (2 * 0.5);
        EXPECT_NEAR(hp.m_b0, (1 + std::cos(w)) / 2 / (1 + alpha), 1e-6);
        EXPECT_NEAR(hp.m_a2, (1 - alpha) / (1 + alpha), 1e-6);
    }
}

TEST(TubeTestPass, CallsThatProcessNothingChangeNoState)
{
    // A stage that saw (buffer, 0), (buffer, -5), (null, 0) and (null, -5) goes on exactly as one that did not;
    // the single-ended high pass keeps its history.
    for (int configuration : {TUBE_SINGLE_ENDED, TUBE_PUSH_PULL}) {
        SCOPED_TRACE(configuration);
        const TubeParameters r = record(TUBE_EL34, configuration);
        auto stage = design(r, 44100.0f);
        auto plain = design(r, 44100.0f);
        stage->processTestBlock(nullptr, 3000);
        plain->processTestBlock(nullptr, 3000);
        std::vector<float> a = testSignal(2000), b = a;
        stage->processTestBlock(a.data(), 1000);
        plain->processTestBlock(b.data(), 1000);
        const Filter before = stage->getTestHighPass();
        float untouched[4] = {0.25f, -0.5f, 1.0f, 2.0f};
        stage->processTestBlock(untouched, 0);
        stage->processTestBlock(untouched, -5);
        stage->processTestBlock(nullptr, 0);
        stage->processTestBlock(nullptr, -5);
        EXPECT_EQ(untouched[0], 0.25f);
        EXPECT_EQ(untouched[3], 2.0f);
        const Filter& after = stage->getTestHighPass();
        EXPECT_EQ(after.m_x1[0], before.m_x1[0]);
        EXPECT_EQ(after.m_x2[0], before.m_x2[0]);
        EXPECT_EQ(after.m_y1[0], before.m_y1[0]);
        EXPECT_EQ(after.m_y2[0], before.m_y2[0]);
        EXPECT_EQ(after.m_b0, before.m_b0); // the same rate designs the same coefficients
        stage->processTestBlock(a.data() + 1000, 1000);
        plain->processTestBlock(b.data() + 1000, 1000);
        EXPECT_EQ(a, b);
    }
}

TEST(TubeTestPass, SettlingBringsTheStageToRest)
{
    const PassRow rows[] = {
        {"triode, plate follower", TUBE_12AX7_A, TUBE_PLATE_FOLLOWER},
        {"pentode, push-pull", TUBE_EL34, TUBE_PUSH_PULL},
        {"power pentode, push-pull", TUBE_6L6GC_5881, TUBE_PUSH_PULL},
    };
    for (const PassRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto stage = design(record(row.type, row.configuration), 44100.0f);
        stage->processTestBlock(nullptr, kSettle);
        std::vector<float> zeros(4410, 0.0f);
        stage->processTestBlock(zeros.data(), 4410);
        float peak = 0;
        for (float y : zeros)
            peak = std::max(peak, std::fabs(y));
        EXPECT_LT(peak, 1e-3f);
    }
}

TEST(TubeTestPass, AStageMeasuredAfterAnotherGivesItsOwnAnswer)
{
    // Stage A, driven hard at another rate, leaves nothing in B's measurement: B after A equals B alone.
    const TubeParameters ra = record(TUBE_6L6GC_5881, TUBE_SINGLE_ENDED);
    const TubeParameters rb = record(TUBE_EL34, TUBE_SINGLE_ENDED);
    auto a = design(ra, 48000.0f);
    a->processTestBlock(nullptr, kSettle);
    std::vector<float> loud(8000, 0.0f);
    for (size_t i = 0; i < loud.size(); ++i)
        loud[i] = static_cast<float>(20.0 * std::sin(2 * kPi * 60.0 * double(i) / 48000.0));
    a->processTestBlock(loud.data(), static_cast<int>(loud.size()));

    auto b = design(rb, 44100.0f);
    auto alone = design(rb, 44100.0f);
    std::vector<float> x = testSignal(3000), y = x;
    b->processTestBlock(nullptr, kSettle);
    b->processTestBlock(x.data(), static_cast<int>(x.size()));
    alone->processTestBlock(nullptr, kSettle);
    alone->processTestBlock(y.data(), static_cast<int>(y.size()));
    EXPECT_EQ(x, y);
}

} // namespace
