// The measurement frame around a module: every feed under the lock with the skip counter raised, and after it the
// lock free, the counter back at 0 and no leftover tail, on every way out. Both precisions of the module.
#include "kwxModuleMeasurement.h"

#include "kwxAllocationCounter.h"
#include "kwxAnalysisTestModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Drives the measurement frame the way a dialog does and then reads the traces it left in the fake
// engine and the test module. The engine logs every change of the skip counter, and the module
// logs each block with the lock and counter state it saw. The tests compare these logs after the
// frame has gone out of scope, because its destructor does the releasing.
template <class Module>
class kwxModuleMeasurementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_engine.m_fProcessingRate = 48000.0f;
        m_module.prepare();
        // Drops whatever preparing the module logged, so the first entry a test sees belongs to
        // the measurement.
        m_engine.m_skipCalls.clear();
    }

    // A dialog's measurement: buffers asked for without exceptions, an early return when there are none.
    bool measure(int frames, float level)
    {
        // Comes first so that every return below passes through its destructor.
        kwxModuleMeasurement measurement(&m_module);
        if (!measurement.isRunning())
            return false;
        kwxcAlignedBuffer<float> left(frames), right(frames);
        if (left.isEmpty() || right.isEmpty())
            return false;
        left[0] = level;
        right[0] = level;
        float* channels[2] = {left.data(), right.data()};
        // Declared last, so it is destroyed first: the lock is given back before the buffers go
        // and before the frame ends.
        kwxModuleMeasurement::LockScope lock(measurement);
        // Feeds at most 1024 frames at a time, 4096 frames in four calls; a remainder would go out
        // as a shorter last block. The module writes its output over the input.
        for (int start = 0; start < frames; start += 1024) {
            float* block[2] = {channels[0] + start, channels[1] + start};
            if (!measurement.process(block, std::min(1024, frames - start), 2))
                return false;
        }
        // Copied because the buffers end with this function. A failed run leaves the previous
        // output in place.
        m_lastOutput.assign(left.data(), left.data() + frames);
        return true;
    }
    void expectReleased()
    {
        EXPECT_EQ(m_engine.m_iSkipCounter, 0);
        EXPECT_FALSE(m_engine.isLockHeld());
    }

    kwxFakeEngine m_engine;
    Module m_module{&m_engine};
    std::vector<float> m_lastOutput;
};

using Modules = ::testing::Types<kwxAnalysisTestModule<float, 0>, kwxAnalysisTestModule<double, 1>>;
TYPED_TEST_SUITE(kwxModuleMeasurementTest, Modules);

TYPED_TEST(kwxModuleMeasurementTest, EveryFeedIsLockedWithTheCounterRaisedAndAllIsReleasedAfter)
{
    ASSERT_TRUE(this->measure(4096, 0.5f));
    ASSERT_EQ(this->m_module.m_calls.size(), 4u);
    for (const kwxAnalysisTestCall& call : this->m_module.m_calls) {
        EXPECT_EQ(call.iFrames, 1024);
        EXPECT_EQ(call.iChannels, 2);
        EXPECT_TRUE(call.bLockHeld);
        EXPECT_GE(call.iSkipCounter, 1);
    }
    EXPECT_EQ(this->m_lastOutput[0], 0.5f);
    this->expectReleased();
    // The leftovers are cleared while the engine is still suspended: the last skip call is the frame's own.
    ASSERT_FALSE(this->m_engine.m_skipCalls.empty());
    EXPECT_TRUE(this->m_engine.m_skipCalls.front().bRaise);
    EXPECT_EQ(this->m_engine.m_skipCalls.back().iCounter, 0);
    // Every entry but the last must show a raised counter, so the engine is not resumed in
    // between. Writing i + 1 < size() keeps the unsigned bound from wrapping on an empty log.
    for (std::size_t i = 0; i + 1 < this->m_engine.m_skipCalls.size(); ++i)
        EXPECT_GE(this->m_engine.m_skipCalls[i].iCounter, 1) << "call " << i;
    // The lock is already free when the counter returns to 0.
    EXPECT_FALSE(this->m_engine.m_skipCalls.back().bLockHeld);
    EXPECT_EQ(this->m_module.m_iUnprepares, 1);
    // One prepare comes from SetUp() and one from the frame, which unprepares and prepares the
    // module again to drop its leftovers.
    EXPECT_EQ(this->m_module.m_iPrepares, 2);
    EXPECT_TRUE(this->m_module.isPrepared());
}

TYPED_TEST(kwxModuleMeasurementTest, FailedAllocationReturnsEarlyAndStillReleases)
{
    {
        kwxAllocationFailure noMemory;
        EXPECT_FALSE(this->measure(4096, 0.5f));
    }
    EXPECT_TRUE(this->m_module.m_calls.empty());
    this->expectReleased();
    // Nothing was fed, so there is no tail to clear and the module is not prepared anew.
    EXPECT_EQ(this->m_module.m_iUnprepares, 0);
}

TYPED_TEST(kwxModuleMeasurementTest, UnusableRatesRunNothing)
{
    const float rates[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::infinity()};
    for (float rate : rates) {
        SCOPED_TRACE(rate);
        this->m_engine.m_fProcessingRate = rate;
        // Built directly, without the helper, so that each call on a frame that is not running can
        // be checked for its own refusal.
        kwxModuleMeasurement measurement(&this->m_module);
        EXPECT_FALSE(measurement.isRunning());
        EXPECT_FALSE(measurement.lock());
        float sample = 1.0f;
        float* channels[1] = {&sample};
        EXPECT_FALSE(measurement.process(channels, 1, 1));
    }
    EXPECT_TRUE(this->m_module.m_calls.empty());
    // The counter is not even raised for such a rate, so there is nothing to lower later.
    EXPECT_TRUE(this->m_engine.m_skipCalls.empty());
    this->expectReleased();
}

TYPED_TEST(kwxModuleMeasurementTest, FeedingWithoutTheLockIsRefused)
{
    kwxModuleMeasurement measurement(&this->m_module);
    ASSERT_TRUE(measurement.isRunning());
    float sample = 1.0f;
    float* channels[1] = {&sample};
    EXPECT_FALSE(measurement.process(channels, 1, 1));
    {
        kwxModuleMeasurement::LockScope lock(measurement);
        EXPECT_TRUE(lock.isLocked());
        EXPECT_TRUE(measurement.process(channels, 1, 1));
    }
    EXPECT_FALSE(measurement.isLocked());
    EXPECT_FALSE(this->m_engine.isLockHeld());
    // Only the feed inside the scope reached the module; the refused one left no trace.
    EXPECT_EQ(this->m_module.m_calls.size(), 1u);
}

TYPED_TEST(kwxModuleMeasurementTest, LoudDelayTailIsGoneAfterTheMeasurement)
{
    kwxClosedFormSettings delay;
    delay.behaviour = kwxClosedForm::DelayFeedback;
    delay.delayFrames = 4800;
    delay.feedback = 0.9;
    this->m_module.setSettings(delay);
    // The module is prepared afresh once the delay settings are in place.
    this->m_module.unprepare();
    this->m_module.prepare();
    // 50 dB is a factor of about 316, loud enough that a leftover echo could not be missed.
    const float loud = std::pow(10.0f, 50.0f / 20.0f);
    // The echo at frame 4800 falls inside the 8192 frames, while the next one, due at 9600, does
    // not. Left in the delay, it would sound at frame 1408 of the silence fed below.
    ASSERT_TRUE(this->measure(8192, loud));
    // The tone's echo is in the measurement: the delay and its feedback work.
    EXPECT_FLOAT_EQ(this->m_lastOutput[4800], static_cast<float>(0.9 * loud));
    this->expectReleased();

    // 48000 frames are ten delay lengths, enough for a leftover to come round repeatedly.
    std::vector<float> silence(48000, 0.0f);
    float* channels[2] = {silence.data(), silence.data()};
    // This feed bypasses the frame, so the test takes the engine lock itself.
    this->m_module.lockEngine();
    this->m_module.processFloat(channels, 48000, 1);
    this->m_module.unlockEngine();
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ(silence[static_cast<std::size_t>(i)], 0.0f) << "frame " << i;
}

} // namespace
