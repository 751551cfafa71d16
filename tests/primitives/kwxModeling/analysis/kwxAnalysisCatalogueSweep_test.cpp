// Every module of the catalogue, in both engines, takes the harmonic distortion, oscilloscope and transient
// measurements at their loudest and longest settings: finite output, and the skip counter and the lock released.
#include "kwxScopeMeasurement.h"
#include "kwxThdMeasurement.h"

#include "KortusNative_nimbse.h"
#include "kwxModuleCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>

namespace {

template <class Engine>
class kwxAnalysisCatalogueSweep : public ::testing::Test {};

using Engines = ::testing::Types<KortusNative_nimbse<float, 0>, KortusNative_nimbse<double, 1>>;
TYPED_TEST_SUITE(kwxAnalysisCatalogueSweep, Engines);

// Whether another thread can take the engine lock: the lock is recursive, so the measuring thread itself would
// always get it.
bool isFreeForAnotherThread(wxCriticalSection& lock)
{
    bool bTaken = false;
    std::thread probe([&] {
        bTaken = lock.TryEnter();
        if (bTaken)
            lock.Leave();
    });
    probe.join();
    return bTaken;
}

bool allFinite(const std::vector<float>& samples)
{
    for (float s : samples)
        if (!std::isfinite(s))
            return false;
    return true;
}

TYPED_TEST(kwxAnalysisCatalogueSweep, EveryModuleTakesTheLoudestAndLongestSettings)
{
    auto engine = std::make_unique<TypeParam>(nullptr);
    engine->postCtor(-1, -1);
    engine->setExternalSampleRate(44100.0f);
    const auto& catalogue = engine->getModuleCoreList();
    int measured = 0, offered = 0;
    for (std::size_t index = 0; index < catalogue.size(); ++index) {
        if (catalogue[index]->category == KWX_CATEGORY_WITHDRAWN)
            continue;
        ++offered;
        const std::string name = catalogue[index]->name.ToStdString();
        SCOPED_TRACE(name);
        engine->insertModuleLast(static_cast<int>(index));
        ASSERT_FALSE(engine->chain().empty());
        Vo_miscCoreAccess* pModule = engine->chain().back();
        engine->prepareProcessing();

        const kwxThdResult thd = kwxMeasureThd(pModule, 150.0f, 64.0f, 12);
        ASSERT_TRUE(thd.measured);
        for (float level : thd.levels)
            ASSERT_FALSE(std::isnan(level));
        const kwxScopeResult scope = kwxMeasureOscilloscope(pModule, 50.0f, 50.0f, 10.0f);
        ASSERT_TRUE(scope.measured);
        EXPECT_TRUE(allFinite(scope.output));
        EXPECT_TRUE(std::isfinite(scope.outputScale));
        const kwxScopeResult transient = kwxMeasureTransient(pModule, 50.0f, 50.0f, 1000.0f, 5000.0f);
        ASSERT_TRUE(transient.measured);
        // 5 s at the processing rate in one call: 220,500 frames at 44.1 kHz, four times that in the 4x engine.
        EXPECT_EQ(transient.output.size(), static_cast<std::size_t>(5.0f * pModule->getProcessingSampleRate()));
        EXPECT_TRUE(allFinite(transient.output));
        EXPECT_TRUE(std::isfinite(transient.outputScale));

        EXPECT_EQ(engine->getSkipCounter(), 0);
        EXPECT_TRUE(isFreeForAnotherThread(*engine->getCriticalSection()))
            << "the engine lock is still held after the measurements";
        engine->deleteModule(pModule);
        ++measured;
    }
    // The edition's catalogue: 16 modules, none withdrawn; every one of them measured.
    EXPECT_EQ(offered, 16);
    EXPECT_EQ(measured, offered);
}

} // namespace
