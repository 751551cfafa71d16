// The edition's module catalogue: one table row per entry in index order (name, category, stored block, channel
// mode, the class each precision's allocator makes), in the catalogue and in both engines' lists. Then every
// catalogue module in the edition engine of both precisions, alone in the rack and driven on the processing
// thread as a host or a MIDI input drives it between blocks: the blocks, host automation of every automatable
// parameter the module answers, its mapped controllers and the messages no map row names allocate nothing and
// open no file.
#include "KortusNative_nimbse.h"
#include "amp_tolvekEmberlin.h"
#include "amp_tolvekVarnok.h"
#include "chorus.h"
#include "compressor_simple.h"
#include "convolver.h"
#include "delay.h"
#include "fx_03.h"
#include "fx_gr8.h"
#include "kwxNimbseCatalogue.h"
#include "ped_screamer.h"
#include "power_01.h"
#include "power_tolvekEmberlin.h"
#include "pre_tolvekEmberlin.h"
#include "reverb_2.h"
#include "utl_levels.h"
#include "utl_tuner.h"
#include "wah.h"

#include "kwxEngineTestSupport.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxRealtimeSweep.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <memory>
#include <numbers>
#include <sstream>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace {

// Whether the two allocators of an entry made the float and the double build of the module class M.
template <template <class, int> class M>
bool makesBoth(Vo_miscCoreAccess* pFloat, Vo_miscCoreAccess* pDouble)
{
    return dynamic_cast<M<float, 0>*>(pFloat) != nullptr && dynamic_cast<M<double, 1>*>(pDouble) != nullptr;
}

struct kwxCatalogueRow {
    const char* name;
    int category;
    int payload; // bytes of the stored block
    int channelMode;
    bool (*makesBoth)(Vo_miscCoreAccess* pFloat, Vo_miscCoreAccess* pDouble);
};

// The catalogue in index order: a row's position is its entry's catalogue index, which stored banks refer to.
// A new module adds its row here.
const kwxCatalogueRow kCatalogue[] = {
    {"fx_gr8", KWX_CATEGORY_EFFECTS, 416, KWX_CHANNEL_MODE_STEREO, &makesBoth<fx_gr8>},
    {"reverb_2", KWX_CATEGORY_EFFECTS, 160, KWX_CHANNEL_MODE_STEREO, &makesBoth<reverb_2>}, // no placeholder block
    {"amp_tolvekEmberlin", KWX_CATEGORY_AMPS, 2696, KWX_CHANNEL_MODE_MONO, &makesBoth<amp_tolvekEmberlin>},
    {"amp_tolvekVarnok", KWX_CATEGORY_AMPS, 2696, KWX_CHANNEL_MODE_MONO, &makesBoth<amp_tolvekVarnok>},
    {"pre_tolvekEmberlin", KWX_CATEGORY_PREAMPS, 2696, KWX_CHANNEL_MODE_MONO, &makesBoth<pre_tolvekEmberlin>},
    {"power_tolvekEmberlin", KWX_CATEGORY_POWERAMPS, 2696, KWX_CHANNEL_MODE_MONO, &makesBoth<power_tolvekEmberlin>},
    {"power_01", KWX_CATEGORY_POWERAMPS, 992, KWX_CHANNEL_MODE_MONO, &makesBoth<power_01>},
    {"convolver", KWX_CATEGORY_SPEAKERS, 1132, KWX_CHANNEL_MODE_MONO, &makesBoth<convolver>},
    {"ped_screamer", KWX_CATEGORY_STOMP_BOXES, 92, KWX_CHANNEL_MODE_MONO, &makesBoth<ped_screamer>},
    {"compressor_simple", KWX_CATEGORY_STOMP_BOXES, 80, KWX_CHANNEL_MODE_MONO, &makesBoth<compressor_simple>},
    {"chorus", KWX_CATEGORY_STOMP_BOXES, 384, KWX_CHANNEL_MODE_MONO, &makesBoth<chorus>},
    {"wah", KWX_CATEGORY_STOMP_BOXES, 112, KWX_CHANNEL_MODE_MONO, &makesBoth<wah>},
    {"fx_03", KWX_CATEGORY_STOMP_BOXES, 120, KWX_CHANNEL_MODE_STEREO, &makesBoth<fx_03>},
    {"delay2", KWX_CATEGORY_STOMP_BOXES, 460, KWX_CHANNEL_MODE_MONO, &makesBoth<delay2>}, // the four-tap delay is not listed
    {"utl_tuner", KWX_CATEGORY_TOOLS, 44, KWX_CHANNEL_MODE_MONO, &makesBoth<utl_tuner>},
    {"utl_levels", KWX_CATEGORY_TOOLS, 68, KWX_CHANNEL_MODE_STEREO, &makesBoth<utl_levels>},
};
constexpr std::size_t kCatalogueRows = std::size(kCatalogue);

TEST(NimbseCatalogue, EachEntryMakesItsModuleInBothPrecisions)
{
    std::vector<MODULE_CORE_INFO*> cores;
    kwxLoadNimbseCatalogue(cores);
    ASSERT_EQ(cores.size(), kCatalogueRows);
    for (std::size_t i = 0; i < kCatalogueRows; ++i) {
        const kwxCatalogueRow& row = kCatalogue[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cores[i]->name, wxString(row.name)) << i;
        EXPECT_EQ(cores[i]->category, row.category);
        std::unique_ptr<Vo_miscCoreAccess> f(cores[i]->floatAllocator(nullptr));
        std::unique_ptr<Vo_miscCoreAccess> d(cores[i]->doubleAllocator(nullptr));
        EXPECT_TRUE(row.makesBoth(f.get(), d.get()));
        for (Vo_miscCoreAccess* m : {f.get(), d.get()}) {
            EXPECT_STREQ(m->getModuleName(), row.name);
            EXPECT_EQ(m->getCategory(), row.category);
            EXPECT_EQ(m->getPresetPayloadSize(), row.payload);
            EXPECT_EQ(m->getDefaultChannelMode(), row.channelMode);
        }
    }
    for (MODULE_CORE_INFO* c : cores)
        delete c;
}

// Both engines list the catalogue in its order, and make each entry's module by its index.
TEST(NimbseCatalogue, BothEnginesListAndMakeTheEntriesByIndex)
{
    kwxDataDirScope data;
    KortusNative_nimbse<float, 0> single(nullptr);
    single.postCtor(-1, -1);
    KortusNative_nimbse<double, 1> mixdown(nullptr);
    mixdown.postCtor(-1, -1);
    ASSERT_EQ(single.getModuleCoreList().size(), kCatalogueRows);
    ASSERT_EQ(mixdown.getModuleCoreList().size(), kCatalogueRows);
    for (std::size_t i = 0; i < kCatalogueRows; ++i) {
        const kwxCatalogueRow& row = kCatalogue[i];
        SCOPED_TRACE(row.name);
        for (const auto* list : {&single.getModuleCoreList(), &mixdown.getModuleCoreList()}) {
            EXPECT_EQ((*list)[i]->name, wxString(row.name));
            EXPECT_EQ((*list)[i]->category, row.category);
        }
        std::unique_ptr<Vo_miscCoreAccess> f(single.createNewModule(static_cast<int>(i), false));
        std::unique_ptr<Vo_miscCoreAccess> d(mixdown.createNewModule(static_cast<int>(i), false));
        ASSERT_TRUE(f && d);
        EXPECT_TRUE(row.makesBoth(f.get(), d.get()));
        for (Vo_miscCoreAccess* m : {f.get(), d.get()}) {
            EXPECT_STREQ(m->getModuleName(), row.name);
            EXPECT_EQ(m->getChannelMode(), row.channelMode);
        }
    }
}

constexpr int kFrames = kRealtimeFrames;

template <class Engine>
struct kwxEngineModules;
template <typename T, int N>
struct kwxEngineModules<KortusNative_nimbse<T, N>> {
    using Cabinet = convolver<T, N>;
};

template <class Engine>
class CatalogueRealtime : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(std::string(KWX_TEST_DATA_DIR) + "/reverbs"))
            GTEST_SKIP() << "no generated data folder at " << KWX_TEST_DATA_DIR;
        kwxInstallationDir = KWX_TEST_DATA_DIR; // impulses and reverbs, read at preparation (restored by m_install)
        // A cabinet toggled to a complete name finds no file and says so; no box is shown in the test.
        kwxMessageSetAnswerHook([](long, const char*, const char*) { return wxID_OK; });
    }
    void TearDown() override { kwxMessageSetAnswerHook({}); }

    // Runs the sweep over every catalogue module; one line per costly change.
    std::vector<std::string> sweep()
    {
        std::vector<std::string> findings;
        int modules = 0;
        {
            Engine catalogue(nullptr);
            catalogue.postCtor(-1, -1);
            modules = static_cast<int>(catalogue.getModuleCoreList().size());
        }
        EXPECT_EQ(modules, 16);
        for (int index = 0; index < modules; ++index) {
            kwxRealtimeRig<Engine> rig(index);
            if (rig.engine.chain().size() != 1) {
                ADD_FAILURE() << "catalogue module " << index << " was not inserted";
                continue;
            }
            kwxSweepModule(rig);
            findings.insert(findings.end(), rig.findings.begin(), rig.findings.end());
        }
        return findings;
    }

private:
    kwxInstallationDirScope m_install;
    kwxDataDirScope m_data; // options, banks and logs of the engines
};

using kwxEditionEngines = ::testing::Types<KortusNative_nimbse<float, 0>, KortusNative_nimbse<double, 1>>;
TYPED_TEST_SUITE(CatalogueRealtime, kwxEditionEngines);

TYPED_TEST(CatalogueRealtime, BlocksAutomationAndControllersAllocateNothingAndOpenNoFile)
{
    const std::vector<std::string> findings = this->sweep();
    EXPECT_TRUE(findings.empty()) << findings.size() << " changes cost on the processing thread:"
                                  << kwxFindingsReport(findings);
}

// The first block after the stream's start (and after a new prepare) allocates nothing and opens no file: the
// buffers were made for the announced block length beforehand.
TYPED_TEST(CatalogueRealtime, FirstBlockAfterPrepareAllocatesNothingAndOpensNoFile)
{
    std::vector<std::string> findings;
    for (int index = 0; index < 16; ++index) {
        kwxRealtimeRig<TypeParam> rig(index, false);
        if (rig.engine.chain().size() != 1)
            continue;
        const std::string name = rig.engine.chain()[0]->getModuleName();
        rig.measure(name + " first block", [] {});
        rig.engine.unprepareProcessing();
        rig.engine.prepareProcessing();
        rig.measure(name + " first block after a new prepare", [] {});
        findings.insert(findings.end(), rig.findings.begin(), rig.findings.end());
    }
    EXPECT_TRUE(findings.empty()) << findings.size() << " first blocks cost on the processing thread:"
                                  << kwxFindingsReport(findings);
}

// The cabinet's preparation switch set on the processing thread takes effect on the engine's loader thread:
// the impulse is rebuilt there for the new rate within moments while the blocks play on, finite. (A mapped
// controller reaches the switch through its float setter, which turns it off.)
TYPED_TEST(CatalogueRealtime, CabinetSwitchFromTheProcessingThreadReloadsOnTheLoaderThreads)
{
    using Cabinet = typename kwxEngineModules<TypeParam>::Cabinet;
    TypeParam catalogue(nullptr);
    catalogue.postCtor(-1, -1);
    const int index = catalogue.findModuleCore("convolver");
    ASSERT_GE(index, 0);
    kwxRealtimeRig<TypeParam> rig(index);
    auto* pCabinet = dynamic_cast<Cabinet*>(rig.engine.chain()[0]);
    ASSERT_NE(pCabinet, nullptr);
    ASSERT_FALSE(pCabinet->isHalfRate());
    auto playUntilHalfRateIs = [&](bool bWanted) {
        const auto start = std::chrono::steady_clock::now();
        bool bFinite = true;
        for (;;) {
            {
                wxCriticalSectionLocker lock(*rig.engine.getCriticalSection());
                if (pCabinet->isHalfRate() == bWanted && pCabinet->impulse() != nullptr)
                    break;
            }
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) { // a hang guard only
                ADD_FAILURE() << "the impulse was not rebuilt for half rate " << bWanted;
                break;
            }
            rig.block();
            bFinite = bFinite && std::isfinite(rig.out[0]) && std::isfinite(rig.out[kFrames - 1]);
        }
        EXPECT_TRUE(bFinite);
    };
    pCabinet->setStockParameterBool(KWX_STOCK_CABINET_FORCE_DOWNSAMPLING, true);
    playUntilHalfRateIs(true);
    rig.engine.setParameterMidiMapping(0, KWX_STOCK_CABINET_FORCE_DOWNSAMPLING, 0xB0, 20);
    rig.engine.receiveMidiMessage(0xB0, 20, 127);
    playUntilHalfRateIs(false);
}

// An impulse chosen on the cabinet's face (on a thread of its own, through the setters the face calls, between two
// blocks): every block while the loader thread makes the new impulse, and the blocks after it is taken in,
// allocate nothing and open no file on the processing thread. The file is read, resampled and partitioned on the
// loader thread, and the old impulse freed there.
TYPED_TEST(CatalogueRealtime, ImpulseChangeFromTheFaceAllocatesNothingAndOpensNoFileThreads)
{
    using Cabinet = typename kwxEngineModules<TypeParam>::Cabinet;
    TypeParam catalogue(nullptr);
    catalogue.postCtor(-1, -1);
    const int index = catalogue.findModuleCore("convolver");
    ASSERT_GE(index, 0);
    kwxRealtimeRig<TypeParam> rig(index);
    auto* pCabinet = dynamic_cast<Cabinet*>(rig.engine.chain()[0]);
    ASSERT_NE(pCabinet, nullptr);
    ASSERT_TRUE(rig.engine.waitForWorkerIdle(10000));
    auto playing = [&] {
        wxCriticalSectionLocker lock(*rig.engine.getCriticalSection());
        return pCabinet->impulse();
    };
    for (const std::string name : {"Kestrune Cabinets/Open 2x12/Condenser far.ewav",
                                   "Tolvek Collection/Varnok 4x12/mdx441 (a).ewav"}) {
        SCOPED_TRACE(name);
        const auto* pBefore = playing();
        std::thread face([&] {
            pCabinet->setStockParameterBool(KWX_STOCK_CABINET_RELATIVE_NAME, true);
            pCabinet->setStockParameterString(KWX_STOCK_CABINET_IMPULSE_NAME, name.c_str());
        });
        face.join();
        const std::string whileLoading = "block while " + name + " loads";
        const auto start = std::chrono::steady_clock::now();
        while (!rig.engine.waitForWorkerIdle(0)) {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
                ADD_FAILURE() << "the impulse was not loaded";
                break;
            }
            rig.measure(whileLoading, [] {});
        }
        const std::string after = "block after " + name + " was taken in";
        for (int b = 0; b < 4; ++b)
            rig.measure(after, [] {});
        ASSERT_NE(playing(), nullptr);
        EXPECT_NE(playing(), pBefore);
        EXPECT_GT(playing()->m_iLength, 0);
    }
    std::ostringstream report;
    for (const std::string& line : rig.findings)
        report << "\n  " << line;
    EXPECT_TRUE(rig.findings.empty()) << rig.findings.size() << " costs on the processing thread:" << report.str();
}

} // namespace
