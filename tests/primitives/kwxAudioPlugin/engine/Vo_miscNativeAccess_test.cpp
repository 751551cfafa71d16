// The engine interface as the format wrapper and the host shells use it, on a real engine: an engine is deleted
// through the interface with its modules, and the lock it hands out is the recursive engine lock that its own
// operations take.
#include "kwxEngineTestSupport.h"
#include "kwxLockProbe.h"
#include "kwxFakeEngine.h"

#include <gtest/gtest.h>

#include <thread>
#include <type_traits>

namespace {

// The fake engine of the wrapper tests must stay a complete implementation of the interface.
static_assert(!std::is_abstract_v<kwxFakeEngine>);
static_assert(std::has_virtual_destructor_v<Vo_miscNativeAccess>);
static_assert(std::has_virtual_destructor_v<Vo_miscHostAccess>);

class EngineInterface : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_catalogue.specs.resize(2);
        m_catalogue.specs[1].name = "test_second";
        m_catalogue.probes = {nullptr, nullptr};
        kwxCurrentTestCatalogue() = &m_catalogue;
    }
    void TearDown() override { kwxCurrentTestCatalogue() = nullptr; }

    kwxDataDirScope m_data;
    kwxTestCatalogue m_catalogue;
};

} // namespace

TEST_F(EngineInterface, AnEngineDeletedThroughTheInterfaceTakesItsModulesWithIt)
{
    const int before = kwxTestModulesAlive().load();
    auto* pConcrete = new kwxTestEngine<float, 0>();
    pConcrete->loadTestCatalogue();
    Vo_miscNativeAccess* pEngine = pConcrete;
    pEngine->insertModuleLast(0);
    pEngine->insertModuleLast(1);
    EXPECT_EQ(pEngine->getModuleCount(), 2);
    EXPECT_EQ(kwxTestModulesAlive().load(), before + 2);
    delete pEngine;
    EXPECT_EQ(kwxTestModulesAlive().load(), before);
}

TEST_F(EngineInterface, TheEngineLockIsRecursiveAndHeldAgainstOtherThreads)
{
    kwxTestEngine<double, 1> engine;
    engine.loadTestCatalogue();
    Vo_miscNativeAccess& access = engine;
    wxCriticalSection* pLock = access.getCriticalSection();
    ASSERT_NE(pLock, nullptr);
    EXPECT_FALSE(kwxLockTakenElsewhere(pLock));
    pLock->Enter();
    pLock->Enter();
    // The engine's own operations take the same lock again on this thread.
    access.insertModuleLast(0);
    EXPECT_EQ(access.getModuleCount(), 1);
    pLock->Leave();
    EXPECT_TRUE(kwxLockTakenElsewhere(pLock));
    pLock->Leave();
    EXPECT_FALSE(kwxLockTakenElsewhere(pLock));
}
