// The engine interface is complete enough to implement: the fake engine overrides every operation (a missing
// override would make it abstract and this file would not compile), and the host services likewise.
#include "Vo_miscHostAccess.h"
#include "kwxFakeEngine.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace {

class kwxTestHost : public Vo_miscHostAccess {
public:
    void setParameterAutomatedBool(int, bool) override {}
    void setParameterAutomatedInt(int, int, int, int) override {}
    void setParameterAutomatedFloat(int, float, float, float) override {}
    wxString getHostName() override { return wxString("Test Host"); }
    void beginEdit(int) override {}
    void endEdit(int) override {}
};

static_assert(!std::is_abstract_v<kwxFakeEngine>);
static_assert(!std::is_abstract_v<kwxTestHost>);
static_assert(std::has_virtual_destructor_v<Vo_miscNativeAccess>);
static_assert(std::has_virtual_destructor_v<Vo_miscHostAccess>);

} // namespace

TEST(VoMiscNativeAccess, AnEngineIsDeletedThroughTheInterface)
{
    Vo_miscNativeAccess* pEngine = new kwxFakeEngine;
    std::int32_t size[2] = {0, 0};
    EXPECT_EQ(pEngine->getEditorSize(size), size);
    EXPECT_EQ(pEngine->getModuleIndex(nullptr), -2);
    delete pEngine;
}

TEST(VoMiscNativeAccess, TheEngineLockIsRecursive)
{
    kwxFakeEngine engine;
    wxCriticalSection* pLock = engine.getCriticalSection();
    pLock->Enter();
    pLock->Enter();
    EXPECT_TRUE(engine.isLockHeld());
    pLock->Leave();
    EXPECT_TRUE(engine.isLockHeld());
    pLock->Leave();
    EXPECT_FALSE(engine.isLockHeld());
}
