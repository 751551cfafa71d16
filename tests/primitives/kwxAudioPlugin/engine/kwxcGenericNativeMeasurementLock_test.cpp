// A block that meets the engine lock held by a measurement: silenced at once when the skip counter was raised
// between its counter check and its lock, waiting for the holder otherwise. Both engines.
#include "kwxEngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Run from the block's hook: optionally raises the counter, then has a thread of its own take the engine lock
// and returns once the lock is held. The holder lets go when released, or by itself after holdFor.
template <class Engine>
struct LockHolder {
    Engine* pEngine = nullptr;
    bool bRaiseCounter = false;
    std::chrono::milliseconds holdFor{0}; // 0: until release()
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    bool bHeld = false;
    bool bReleaseAsked = false;
    std::atomic<bool> bLetGo{false};
    int iHookCalls = 0;

    static void hook(void* pContext) { static_cast<LockHolder*>(pContext)->takeLock(); }
    void takeLock()
    {
        if (iHookCalls++ != 0)
            return;
        if (bRaiseCounter)
            pEngine->doSkipProcessing(false, false);
        thread = std::thread([this] { hold(); });
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [this] { return bHeld; });
    }
    void hold()
    {
        wxCriticalSection* pLock = pEngine->getCriticalSection();
        pLock->Enter();
        {
            std::lock_guard<std::mutex> lock(mutex);
            bHeld = true;
        }
        changed.notify_all();
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (holdFor.count() > 0)
                changed.wait_for(lock, holdFor, [this] { return bReleaseAsked; });
            else
                changed.wait_for(lock, std::chrono::seconds(10), [this] { return bReleaseAsked; });
        }
        bLetGo = true;
        pLock->Leave();
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            bReleaseAsked = true;
        }
        changed.notify_all();
        if (thread.joinable())
            thread.join();
    }
    ~LockHolder() { release(); }
};

template <class Engine>
class MeasurementLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_catalogue.specs.resize(1);
        m_catalogue.specs[0].name = "identity";
        m_catalogue.probes.push_back(&m_probe);
        kwxCurrentTestCatalogue() = &m_catalogue;
        m_engine = std::make_unique<Engine>();
        m_engine->loadTestCatalogue();
        m_engine->setChannels(2);
        m_engine->prepareProcessing();
        m_engine->insertModuleLast(0);
    }
    void TearDown() override
    {
        m_engine->setBeforeBlockLockHook(nullptr, nullptr);
        m_engine.reset();
        kwxCurrentTestCatalogue() = nullptr;
    }
    // One host block of 0.5 on both channels; answers the output of the left channel.
    std::vector<float> runHostBlock()
    {
        std::vector<float> inL(256, 0.5f), inR(256, 0.5f), outL(256, 1.0f), outR(256, 1.0f);
        float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        m_engine->process(in, out, 256);
        return outL;
    }

    kwxDataDirScope m_data;
    kwxTestCatalogue m_catalogue;
    kwxTestProbe m_probe;
    std::unique_ptr<Engine> m_engine;
};

using EngineTypes = ::testing::Types<kwxTestEngine<float, 0>, kwxTestEngine<double, 1>>;
TYPED_TEST_SUITE(MeasurementLockTest, EngineTypes);

TYPED_TEST(MeasurementLockTest, ThreadsBlockFindingTheCounterRaisedBeforeTheLockIsSilencedWithoutWaiting)
{
    LockHolder<TypeParam> holder;
    holder.pEngine = this->m_engine.get();
    holder.bRaiseCounter = true;
    this->m_engine->setBeforeBlockLockHook(&LockHolder<TypeParam>::hook, &holder);
    const int callsBefore = this->m_probe.processCalls.load();
    const std::vector<float> out = this->runHostBlock();
    // The block came back while the measurement still holds the lock: it did not wait for it.
    EXPECT_FALSE(holder.bLetGo.load());
    holder.release();
    ASSERT_EQ(holder.iHookCalls, 1);
    EXPECT_EQ(this->m_probe.processCalls.load(), callsBefore);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << "frame " << i;
    this->m_engine->dontSkipProcessing();
    EXPECT_EQ(this->m_engine->getSkipCounter(), 0);
}

TYPED_TEST(MeasurementLockTest, ThreadsBlockWaitsForAHolderWhenTheCounterStaysAtZero)
{
    LockHolder<TypeParam> holder;
    holder.pEngine = this->m_engine.get();
    holder.holdFor = std::chrono::milliseconds(200);
    this->m_engine->setBeforeBlockLockHook(&LockHolder<TypeParam>::hook, &holder);
    const int callsBefore = this->m_probe.processCalls.load();
    this->runHostBlock();
    EXPECT_TRUE(holder.bLetGo.load());
    holder.release();
    EXPECT_EQ(this->m_probe.processCalls.load(), callsBefore + 1);
}

} // namespace
