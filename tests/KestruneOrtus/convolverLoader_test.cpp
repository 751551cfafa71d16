// The cabinet's impulse choice in an edition engine of both precisions: the new impulse is made on the engine's
// loader thread while the engine lock stays free and the old impulse plays, a newer choice made meanwhile wins,
// and the module or the whole engine may go while a load runs. A load is held at its start by the loads' test
// seam, so that each case meets the loader at a known point.
#include "KortusNative_nimbse.h"
#include "convolver.h"

#include "kwxEngineTestSupport.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxModuleLoad.h"
#include "kwxTestWave.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFrames = 64;
constexpr int kHangGuardMs = 10000;

// Holds every load of another thread than the test's (the loader's) at its start until released; counts them. The
// test thread's own loads (a prepare's) pass. The loader reads the gate when it wakes, so the gate stays until
// every load it held has left it.
class LoadGate {
public:
    LoadGate() { kwxModuleLoad::setBeforeRunHook(&LoadGate::hold, this); }
    // New loads no longer come here; the held ones are let go and waited for (hang guard of seconds: a load that
    // never leaves ends the run, as the gate cannot go while it waits).
    ~LoadGate()
    {
        kwxModuleLoad::setBeforeRunHook(nullptr, nullptr);
        release();
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_condition.wait_for(lock, std::chrono::milliseconds(kHangGuardMs), [this] { return m_iWaiting == 0; })) {
            ADD_FAILURE() << m_iWaiting << " load(s) still wait at the gate";
            std::abort();
        }
    }
    // True once a load waits at the gate (hang guard of seconds).
    bool waitForALoad()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_condition.wait_for(lock, std::chrono::milliseconds(kHangGuardMs), [this] { return m_iWaiting > 0; });
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bReleased = true;
        }
        m_condition.notify_all();
    }
    int started()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_iStarted;
    }

private:
    static void hold(void* pContext)
    {
        auto* pGate = static_cast<LoadGate*>(pContext);
        if (std::this_thread::get_id() == pGate->m_owner)
            return;
        std::unique_lock<std::mutex> lock(pGate->m_mutex);
        ++pGate->m_iStarted;
        ++pGate->m_iWaiting;
        pGate->m_condition.notify_all();
        pGate->m_condition.wait(lock, [pGate] { return pGate->m_bReleased; });
        --pGate->m_iWaiting;
        pGate->m_condition.notify_all(); // under the lock: the gate may go as soon as the lock is free
    }

    const std::thread::id m_owner = std::this_thread::get_id();
    std::mutex m_mutex;
    std::condition_variable m_condition;
    int m_iStarted = 0;
    int m_iWaiting = 0;
    bool m_bReleased = false;
};

// Exponential decays of different lengths: the trimmed impulses differ in length.
std::vector<float> decay(double frames)
{
    std::vector<float> samples(std::size_t(8 * frames));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.8 * std::exp(-double(i) / frames));
    return samples;
}

template <typename T>
class CabinetLoaderThreads : public ::testing::Test {
protected:
    static constexpr int N = sizeof(T) == 8 ? 1 : 0;
    using Engine = KortusNative_nimbse<T, N>;
    using Cabinet = convolver<T, N>;

    void SetUp() override
    {
        kwxMessageSetAnswerHook([](long, const char*, const char*) { return wxID_OK; });
        const std::string impulses = m_install.file("impulses");
        std::filesystem::create_directories(impulses);
        kwxWriteTestWave(impulses + "/Default 4x12.ewav", decay(30.0), 1, 44100, 5);
        kwxWriteTestWave(impulses + "/a.wav", decay(120.0), 1, 44100);
        kwxWriteTestWave(impulses + "/b.wav", decay(480.0), 1, 44100);
        m_pEngine = std::make_unique<Engine>(nullptr);
        m_pEngine->postCtor(-1, -1);
        m_pEngine->setExternalSampleRate(44100.0f);
        m_pEngine->setChannels(2);
        m_pEngine->setMaxBlockSize(kFrames);
        m_pEngine->prepareProcessing();
        m_pEngine->insertModuleLast(m_pEngine->findModuleCore("convolver"));
        ASSERT_TRUE(m_pEngine->waitForWorkerIdle(kHangGuardMs));
        ASSERT_EQ(m_pEngine->chain().size(), 1u);
        m_pCabinet = dynamic_cast<Cabinet*>(m_pEngine->chain()[0]);
        ASSERT_NE(m_pCabinet, nullptr);
        m_pCabinet->setStockParameterBool(KWX_STOCK_CABINET_RELATIVE_NAME, true);
    }
    void TearDown() override
    {
        if (m_pEngine)
            m_pEngine->stopProgramLoader();
        m_pEngine.reset();
        kwxMessageSetAnswerHook({});
    }

    // The length the file gives when read directly for the engine's rate at the normal trim.
    int referenceLength(const std::string& name) const
    {
        const kwxcConvolver<T, N> direct(m_install.file("impulses/" + name), m_pEngine->getProcessingSampleRate(),
                                         -32.0f);
        return direct.m_iLength;
    }
    int playingLength()
    {
        wxCriticalSectionLocker lock(*m_pEngine->getCriticalSection());
        return m_pCabinet->impulse() != nullptr ? m_pCabinet->impulse()->m_iLength : -1;
    }
    const kwxcConvolver<T, N>* playingImpulse()
    {
        wxCriticalSectionLocker lock(*m_pEngine->getCriticalSection());
        return m_pCabinet->impulse();
    }
    std::string storedName()
    {
        wxString text;
        m_pCabinet->getStockParameterString(KWX_STOCK_CABINET_IMPULSE_NAME, text);
        return text.utf8_string();
    }
    // One block of a tone; true when it came back finite (the block needs the engine lock).
    bool block()
    {
        std::vector<float> left(kFrames), right(kFrames), out(2 * kFrames);
        for (int i = 0; i < kFrames; ++i)
            left[i] = right[i] = float(0.3 * std::sin(0.05 * double(m_iSample++)));
        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {out.data(), out.data() + kFrames};
        m_pEngine->process(inputs, outputs, kFrames);
        for (float x : out)
            if (!std::isfinite(x))
                return false;
        return true;
    }
    void choose(const char* name) { m_pCabinet->setStockParameterString(KWX_STOCK_CABINET_IMPULSE_NAME, name); }

    kwxInstallationDirScope m_install;
    kwxDataDirScope m_data;
    std::unique_ptr<Engine> m_pEngine;
    Cabinet* m_pCabinet = nullptr;
    long m_iSample = 0;
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CabinetLoaderThreads, Precisions);

// While the loader reads the chosen file the lock is free (blocks run) and the old impulse plays; the choice is
// stored at once. The new impulse is the one a direct read gives.
TYPED_TEST(CabinetLoaderThreads, ChoiceLoadsOnTheLoaderWhileTheOldImpulsePlays)
{
    const int oldLength = this->playingLength();
    ASSERT_EQ(oldLength, this->referenceLength("Default 4x12.ewav"));
    const auto* pOld = this->playingImpulse();
    {
        LoadGate gate;
        this->choose("a.wav");
        ASSERT_TRUE(gate.waitForALoad());
        EXPECT_EQ(this->storedName(), "a.wav");
        for (int b = 0; b < 8; ++b)
            EXPECT_TRUE(this->block());
        EXPECT_EQ(this->playingImpulse(), pOld);
        EXPECT_EQ(this->playingLength(), oldLength);
    }
    ASSERT_TRUE(this->m_pEngine->waitForWorkerIdle(kHangGuardMs));
    EXPECT_EQ(this->playingLength(), this->referenceLength("a.wav"));
    EXPECT_NE(this->playingLength(), oldLength);
    EXPECT_TRUE(this->block());
}

// A choice made while the load of an earlier one runs wins: the earlier load ends, is not taken in, and the newer
// name is loaded after it. The same for a choice followed by a switch of the trim.
TYPED_TEST(CabinetLoaderThreads, NewerChoiceMadeWhileALoadRunsWins)
{
    {
        LoadGate gate;
        this->choose("a.wav");
        ASSERT_TRUE(gate.waitForALoad());
        this->choose("b.wav");
        gate.release();
        ASSERT_TRUE(this->m_pEngine->waitForWorkerIdle(kHangGuardMs));
        EXPECT_EQ(gate.started(), 2);
    }
    EXPECT_EQ(this->storedName(), "b.wav");
    EXPECT_EQ(this->playingLength(), this->referenceLength("b.wav"));

    {
        LoadGate gate;
        this->choose("a.wav");
        ASSERT_TRUE(gate.waitForALoad());
        this->m_pCabinet->setStockParameterBool(KWX_STOCK_CABINET_HI_RES, true);
        gate.release();
        ASSERT_TRUE(this->m_pEngine->waitForWorkerIdle(kHangGuardMs));
    }
    const kwxcConvolver<TypeParam, TestFixture::N> hiRes(this->m_install.file("impulses/a.wav"),
                                                         this->m_pEngine->getProcessingSampleRate(), -48.0f);
    EXPECT_EQ(this->playingLength(), hiRes.m_iLength);
    EXPECT_GT(hiRes.m_iLength, this->referenceLength("a.wav"));
}

// A prepare while a load runs makes the impulse itself; the load that ends after it is not taken in.
TYPED_TEST(CabinetLoaderThreads, PrepareWhileALoadRunsSupersedesIt)
{
    {
        LoadGate gate;
        this->choose("a.wav");
        ASSERT_TRUE(gate.waitForALoad());
        this->m_pEngine->setExternalSampleRate(48000.0f); // unprepares and prepares the chain
        const auto* pPrepared = this->playingImpulse();
        EXPECT_EQ(this->playingLength(), this->referenceLength("a.wav"));
        gate.release();
        ASSERT_TRUE(this->m_pEngine->waitForWorkerIdle(kHangGuardMs));
        EXPECT_EQ(this->playingImpulse(), pPrepared);
    }
    EXPECT_TRUE(this->block());
}

// The module deleted while its load runs: the load ends, finds no module to take it and is dropped.
TYPED_TEST(CabinetLoaderThreads, ModuleDeletedWhileItsLoadRuns)
{
    {
        LoadGate gate;
        this->choose("b.wav");
        ASSERT_TRUE(gate.waitForALoad());
        this->m_pEngine->deleteModule(this->m_pCabinet);
        this->m_pCabinet = nullptr;
        EXPECT_EQ(this->m_pEngine->getModuleCount(), 0);
        gate.release();
        ASSERT_TRUE(this->m_pEngine->waitForWorkerIdle(kHangGuardMs));
    }
    EXPECT_TRUE(this->block());
    EXPECT_EQ(this->m_pEngine->getModuleCount(), 0);
}

// The engine deleted on another thread while a load runs: the deletion waits for the loader, which ends the load
// and lets it go before the modules are deleted.
TYPED_TEST(CabinetLoaderThreads, EngineDeletedWhileALoadRuns)
{
    LoadGate gate;
    this->choose("b.wav");
    ASSERT_TRUE(gate.waitForALoad());
    std::thread deleter([this] {
        this->m_pEngine->stopProgramLoader();
        this->m_pEngine.reset();
    });
    gate.release();
    deleter.join();
    EXPECT_EQ(this->m_pEngine, nullptr);
}

} // namespace
