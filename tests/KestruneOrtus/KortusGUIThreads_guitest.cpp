// The rack editor against the engine's other threads: the audio thread's auto-level reaches no editor while
// editors open and close, and host threads' program loads change the rack before they return while the GUI
// thread rebuilds.
#include "kwxRackTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Blocks through the engine on a thread of its own, a sine whose level jumps every block so the auto-levels
// keep moving their gains.
class AudioThread {
public:
    explicit AudioThread(Vo_miscNativeAccess* pEngine) : m_pEngine(pEngine)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~AudioThread() { stop(); }
    void stop()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int editorCalls() const { return m_iEditorCalls.load(); }
    int blocks() const { return m_iBlocks.load(); }

private:
    void run()
    {
        constexpr int kFrames = 256;
        std::vector<float> in[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
        std::vector<float> out[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
        float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        for (int block = 0; !m_bStop; ++block) {
            const float level = (block % 8 < 4) ? 0.01f : 0.5f;
            for (int i = 0; i < kFrames; ++i)
                in[0][i] = in[1][i] = level * std::sin(0.05f * static_cast<float>(block * kFrames + i));
            m_pEngine->process(ins, outs, kFrames);
            m_iBlocks = block + 1;
            m_iEditorCalls = kwxEditorCallsOnThisThread();
        }
    }

    Vo_miscNativeAccess* m_pEngine;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_iEditorCalls{0};
    std::atomic<int> m_iBlocks{0};
    std::thread m_thread;
};

void prepare(kwxRackRig::Engine& engine)
{
    engine.setExternalSampleRate(44100.0f);
    engine.setChannels(2);
    engine.prepareProcessing();
}

TEST(RackEditorThreads, AutoLevelOnTheAudioThreadReachesNoEditorWhileEditorsOpenAndClose)
{
    kwxRackRig rig(8);
    prepare(*rig.engine);
    rig.engine->insertModuleLast(rig.index("utl_levels"));
    rig.engine->setInputAutoLevel(true);
    rig.engine->setOutputAutoLevel(true);
    AudioThread audio(rig.engine.get());
    bool bGainMoved = false;
    for (int i = 0; i < 50; ++i) {
        if (i == 25) {
            // Closed with its parent window, as a host closing its editor window does.
            auto* pOwnParent = new wxPanel(rig.frame, wxID_ANY, wxPoint(0, 0), wxSize(800, 600));
            ASSERT_NE(rig.engine->createGUI(pOwnParent), nullptr);
            rig.settle();
            delete pOwnParent;
            EXPECT_EQ(rig.engine->getGUI(), nullptr);
            continue;
        }
        ASSERT_NE(rig.open(), nullptr);
        rig.settle();
        bGainMoved = rig.engine->takeGainChange() || bGainMoved;
        rig.engine->OnDestroyGUI();
        rig.settle();
    }
    const int target = audio.blocks() + 50;
    while (audio.blocks() < target)
        std::this_thread::yield();
    audio.stop();
    EXPECT_EQ(audio.editorCalls(), 0);
    EXPECT_TRUE(bGainMoved || rig.engine->takeGainChange());
    EXPECT_GT(audio.blocks(), 50);
}

TEST(RackEditorThreads, HostLoadsChangeTheRackBeforeTheyReturnWhileTheGUIThreadRebuilds)
{
    kwxRackRig rig(8);
    std::filesystem::create_directories(rig.data.file("banks"));
    prepare(*rig.engine);
    ASSERT_NE(rig.open(), nullptr);
    rig.append({"chorus", "wah", "utl_levels"});
    const std::vector<char> a = kwxChunkOf(*rig.engine);
    rig.engine->clearPreset();
    rig.append({"fx_03"});
    const std::vector<char> b = kwxChunkOf(*rig.engine);
    rig.engine->clearPreset();
    rig.settle();

    // What an engine without an editor makes of chunk A.
    std::vector<char> expected;
    {
        kwxRackRig::Engine plain(nullptr);
        plain.postCtor(-1, -1);
        ASSERT_TRUE(plain.setPreset(a.data(), static_cast<int>(a.size()), false));
        expected = kwxChunkOf(plain);
    }

    AudioThread audio(rig.engine.get());
    std::vector<char> read;
    int modulesOnReturn = -1;
    std::thread([&] {
        rig.engine->setPreset(a.data(), static_cast<int>(a.size()), false);
        modulesOnReturn = rig.engine->getModuleCount();
        read = kwxChunkOf(*rig.engine);
    }).join();
    EXPECT_EQ(modulesOnReturn, 3);
    EXPECT_EQ(read, expected);
    rig.settle();
    int y = 128;
    for (int i = 0; i < 3; ++i) {
        kwxModulePanel* panel = rig.engine->getModuleGUI(i, rig.editor);
        ASSERT_NE(panel, nullptr);
        EXPECT_NE(panel->GetHandle(), nullptr);
        EXPECT_EQ(panel->GetPosition().y, y);
        y += panel->GetSize().GetHeight();
    }

    // Sets from a host thread while the GUI thread keeps taking the rebuild requests: the last one wins.
    std::atomic<bool> bDone{false};
    std::thread host([&] {
        for (int i = 0; i < 200; ++i) {
            const std::vector<char>& chunk = (i % 2 == 0) ? a : b;
            rig.engine->setPreset(chunk.data(), static_cast<int>(chunk.size()), false);
        }
        bDone = true;
    });
    while (!bDone)
        wxTheApp->ProcessPendingEvents();
    host.join();
    rig.settle();
    EXPECT_EQ(rig.chainNames(), (std::vector<std::string>{"fx_03"}));
    kwxModulePanel* last = rig.engine->getModuleGUI(0, rig.editor);
    EXPECT_EQ(last->GetPosition().y, 128);
    EXPECT_EQ(rig.emptySlotYs().front(), 128 + last->GetSize().GetHeight());
    EXPECT_FALSE(rig.editor->isDisplayFrozen());

    // A program of the current bank, loaded from a host thread: current on return.
    ASSERT_TRUE(rig.engine->setPreset(a.data(), static_cast<int>(a.size()), false));
    const int bank = rig.engine->newBank();
    ASSERT_GE(bank, 0);
    ASSERT_EQ(rig.engine->savePresetToBank("", bank, "two", 2), 2);
    rig.engine->clearPreset();
    int programOnReturn = -1;
    std::vector<std::string> namesOnReturn;
    std::thread([&] {
        rig.engine->loadProgram(2);
        programOnReturn = rig.engine->getCurrentProgramId();
        namesOnReturn = rig.chainNames();
    }).join();
    EXPECT_EQ(programOnReturn, 2);
    EXPECT_EQ(namesOnReturn, (std::vector<std::string>{"chorus", "wah", "utl_levels"}));
    audio.stop();
    rig.settle();
}

} // namespace
