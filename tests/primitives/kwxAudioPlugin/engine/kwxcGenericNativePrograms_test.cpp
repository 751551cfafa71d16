#include "kwxAllocationCounter.h"
#include "kwxBankEditing.h"
#include "kwxChunkTestEngine.h"
#include "kwxFileOpenCounter.h"
#include "kwxFileChooser.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxPresetManager.h"
#include "kwxTestSupport.h"
#include "kwxThreadId.h"
#include "kwxcSystemMetrics.h"
#include "kwxmmFileHandling/kwxUtf32Field.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace {

// The chunk test engine with its thread and program state open to the tests.
template <typename T, int N>
class ProgramEngine : public ChunkEngine<T, N> {
public:
    using Base = kwxcGenericNative<T, N>;
    using Base::m_iCriticalThreadId;
    using Base::m_pHost;
    using Base::m_programBank;
};

// Records each program-change notice with the thread that gave it and the program the engine then holds.
class ProgramNoticeHost : public kwxFakeHost {
public:
    explicit ProgramNoticeHost(std::function<int()> currentProgram) : m_currentProgram(std::move(currentProgram)) {}
    void programLoaded() override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        notices.emplace_back(std::this_thread::get_id(), m_currentProgram());
    }
    std::vector<std::pair<std::thread::id, int>> taken()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return std::exchange(notices, {});
    }

private:
    std::function<int()> m_currentProgram;
    std::mutex m_lock;
    std::vector<std::pair<std::thread::id, int>> notices;
};

// An editor that keeps what is posted to it, to run it later on the test's (GUI) thread.
class QueueingGUI : public kwxFakeGUI {
public:
    void QueueEvent(wxEvent* event) override { queued.emplace_back(event); }
    void runQueued()
    {
        for (auto& event : queued)
            ProcessEvent(*event);
        queued.clear();
    }
    std::vector<std::unique_ptr<wxEvent>> queued;
};

std::vector<unsigned char> programFile(std::int32_t version, const std::string& name, const std::vector<unsigned char>& data,
                                       std::int32_t announced)
{
    BankRecordHead head{};
    head.iPresetID = version;
    stringToUtf32BE(name, head.name, 512);
    head.iDataSize = announced;
    std::vector<std::uint8_t> bytes;
    appendRecordHead(bytes, head);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

template <typename E>
class EnginePrograms : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(std::filesystem::path(m_data.dir().path()) / "banks");
        // A refused program loaded by the loader thread (a MIDI program change) asks its box there.
        kwxMessageSetAnswerHook([this](long style, const char*, const char* text) {
            std::lock_guard<std::mutex> lock(m_messagesLock);
            m_messages.push_back(text);
            m_styles.push_back(style);
            return answerFor ? answerFor(style) : answer;
        });
        engine = std::make_unique<E>();
    }
    void TearDown() override
    {
        engine->stopProgramLoader(); // a load from MIDI may still run
        engine.reset();
        kwxMessageSetAnswerHook({});
        kwxSetFileChooserAnswer({});
    }
    // Bank 0 holds program 2 "Two" (chain a, b at -6 dB input) and program 5 "Five" (chain c).
    void makeBank()
    {
        kwxPresetManager* pManager = engine->getPresetManager();
        ASSERT_GE(pManager->newBank(), 0);
        engine->insertModuleLast(0);
        engine->insertModuleLast(1);
        engine->setGain(-6.0f, true, false);
        std::vector<unsigned char> two = engine->chunk();
        engine->clearPreset();
        engine->insertModuleLast(2);
        std::vector<unsigned char> five = engine->chunk();
        engine->clearPreset();
        ASSERT_EQ(pManager->savePresetToBank("", 0, "Two", 2, two.data(), static_cast<int>(two.size())), 2);
        ASSERT_EQ(pManager->savePresetToBank("", 0, "Five", 5, five.data(), static_cast<int>(five.size())), 5);
        ASSERT_TRUE(engine->setCurrentBank(0));
    }

    kwxDataDirScope m_data;
    std::unique_ptr<E> engine;
    std::vector<std::string> messages()
    {
        std::lock_guard<std::mutex> lock(m_messagesLock);
        return m_messages;
    }
    std::vector<long> styles()
    {
        std::lock_guard<std::mutex> lock(m_messagesLock);
        return m_styles;
    }
    void clearMessages()
    {
        std::lock_guard<std::mutex> lock(m_messagesLock);
        m_messages.clear();
        m_styles.clear();
    }
    int answer = wxID_OK;                     // set before the boxes come
    std::function<int(long style)> answerFor; // when set, answers in place of answer; set before the boxes come

private:
    std::mutex m_messagesLock;
    std::vector<std::string> m_messages;
    std::vector<long> m_styles;
};

using EngineTypes = ::testing::Types<ProgramEngine<float, 0>, ProgramEngine<double, 1>>;
TYPED_TEST_SUITE(EnginePrograms, EngineTypes);

TYPED_TEST(EnginePrograms, BankSelection)
{
    this->makeBank();
    EXPECT_FALSE(this->engine->setCurrentBank(7));
    EXPECT_EQ(this->engine->getCurrentBank(), 0);
    EXPECT_TRUE(this->engine->loadProgram(2));
    EXPECT_TRUE(this->engine->setCurrentBank(0)); // the same bank keeps the program
    EXPECT_EQ(this->engine->getCurrentProgramId(), 2);
}

TYPED_TEST(EnginePrograms, LoadingProgramsByNumber)
{
    this->makeBank();
    ASSERT_TRUE(this->engine->loadProgram(2));
    EXPECT_EQ(this->engine->chainNames(), (std::vector<std::string>{"chunk_a", "chunk_b"}));
    EXPECT_EQ(this->engine->getCurrentProgramId(), 2);
    EXPECT_EQ(this->engine->getProgramNameString(), "Two");
    EXPECT_EQ(static_cast<float>(this->engine->m_inputGainDb), -6.0f);
    EXPECT_TRUE(this->engine->loadProgram(-1));
    EXPECT_EQ(this->engine->chainNames().size(), 2u);
    EXPECT_EQ(this->engine->getCurrentProgramId(), 2);
    // An empty slot: an empty rack at 0 dB, the program number kept.
    EXPECT_TRUE(this->engine->loadProgram(9));
    EXPECT_TRUE(this->engine->chainNames().empty());
    EXPECT_EQ(this->engine->m_inputGainLinear, 1);
    EXPECT_EQ(this->engine->getCurrentProgramId(), 2);
    // A Program Change through the MIDI entry loads by number, whatever the map holds.
    this->engine->setParameterMidiMapping(-1, 28, 0xC0, 5);
    EXPECT_TRUE(this->engine->receiveMidiMessage(0xC3, 5, 0));
    EXPECT_EQ(this->engine->chainNames(), (std::vector<std::string>{"chunk_c"}));
    EXPECT_EQ(this->engine->getCurrentProgramId(), 5);
}

// A Program Change in the audio thread's block is only noted there: that block allocates nothing and opens no
// file, the engine's loader thread loads the program while the audio thread plays on, and the output around it stays within the
// level the two programs give (silent or fading on the way), never anything else.
TYPED_TEST(EnginePrograms, AMidiProgramChangeOnTheAudioThreadIsLoadedByTheLoaderThreads)
{
    this->makeBank();
    ASSERT_TRUE(this->engine->loadProgram(2)); // -6 dB in: a DC input of 0.5 leaves as 0.25
    this->engine->setChannels(2);
    this->engine->prepareProcessing();

    constexpr int kFrames = 64;
    std::size_t allocations = 1, opens = 1;
    std::vector<float> before, after;
    std::thread audio([&] {
        std::vector<float> left(kFrames, 0.5f), right(kFrames, 0.5f), outLeft(kFrames), outRight(kFrames);
        float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        auto block = [&](std::vector<float>& into) {
            this->engine->process(inputs, outputs, kFrames);
            into.insert(into.end(), outLeft.begin(), outLeft.end());
        };
        for (int i = 0; i < 800; ++i) // past the start-up fades
            block(before);
        after.reserve(kFrames); // the test's own record of the counted block
        {
            kwxThreadFileOpenCounter opened; // (made first: it allocates its record of paths)
            kwxThreadAllocationCounter allocated;
            this->engine->receiveMidiMessage(0xC0, 5, 0);
            block(after);
            allocations = allocated.count();
            opens = opened.count();
        }
        // The audio thread keeps playing while the loader works; the deadline only guards a hang.
        kwxWaitUntil([&] { return this->engine->getCurrentProgramId() == 5; }, [&] { block(after); });
        for (int i = 0; i < 800; ++i)
            block(after);
    });
    audio.join();

    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(opens, 0u);
    EXPECT_EQ(this->engine->getCurrentProgramId(), 5);
    EXPECT_EQ(this->engine->chainNames(), (std::vector<std::string>{"chunk_c"}));
    EXPECT_EQ(this->engine->getProgramNameString(), "Five");
    EXPECT_NEAR(before.back(), 0.25f, 1e-4f);
    EXPECT_NEAR(after.back(), 0.5f, 1e-4f); // program 5 plays at 0 dB
    // The down-sampler of the mix-down engine may ring by a few per cent on a fade's edge.
    float lowest = 1.0f;
    for (std::size_t i = 0; i < after.size(); ++i) {
        ASSERT_TRUE(std::isfinite(after[i])) << i;
        ASSERT_LE(std::fabs(after[i]), 0.5f * 1.05f) << i;
        lowest = std::min(lowest, after[i]);
    }
    EXPECT_LT(lowest, 0.05f); // the load was hidden behind silence and a fade
}

// Every finished program change tells the host, on the thread that loaded and once the program is in place: a
// load by number where it is asked (a host's program request, the rack's program box), a chunk, the rack's clear,
// and a MIDI program change on the loader thread. A chunk that is refused tells nothing.
TYPED_TEST(EnginePrograms, EveryProgramChangeTellsTheHostOnceItIsInPlaceThreads)
{
    this->makeBank();
    ProgramNoticeHost host([this] { return this->engine->getCurrentProgramId(); });
    this->engine->m_pHost = &host;
    const std::thread::id here = std::this_thread::get_id();
    using Notices = std::vector<std::pair<std::thread::id, int>>;

    ASSERT_TRUE(this->engine->loadProgram(5));
    EXPECT_EQ(host.taken(), (Notices{{here, 5}}));
    ASSERT_TRUE(this->engine->loadProgram(2));
    EXPECT_EQ(host.taken(), (Notices{{here, 2}}));
    std::vector<unsigned char> two = this->engine->chunk();
    ASSERT_TRUE(this->engine->loadProgram(5));
    host.taken();
    EXPECT_TRUE(this->engine->setPreset(reinterpret_cast<const char*>(two.data()), static_cast<int>(two.size()), false));
    EXPECT_EQ(host.taken(), (Notices{{here, 2}}));
    const char notAProgram[40] = "no program chunk at all";
    EXPECT_FALSE(this->engine->setPreset(notAProgram, sizeof notAProgram, false));
    EXPECT_TRUE(host.taken().empty());
    this->engine->deleteProgram(true); // the rack's "clear": an empty rack
    EXPECT_EQ(host.taken(), (Notices{{here, this->engine->getCurrentProgramId()}}));

    // A MIDI program change from a host thread is loaded by the loader thread, which gives the notice.
    std::thread::id sender;
    std::thread([&] {
        sender = std::this_thread::get_id();
        this->engine->receiveMidiMessage(0xC0, 5, 0);
    }).join();
    ASSERT_TRUE(this->engine->waitForWorkerIdle(30000));
    const Notices fromMidi = host.taken();
    ASSERT_EQ(fromMidi.size(), 1u);
    EXPECT_NE(fromMidi[0].first, here);
    EXPECT_NE(fromMidi[0].first, sender);
    EXPECT_EQ(fromMidi[0].second, 5);

    this->engine->stopProgramLoader(); // before the host goes
    this->engine->m_pHost = nullptr;
}

// Hosts read the program name on their threads while MIDI program changes load programs on the loader thread:
// every name read is one of the names the programs have, whole.
TYPED_TEST(EnginePrograms, ProgramNamesReadBesideMidiProgramChangesThreads)
{
    this->makeBank();
    ASSERT_TRUE(this->engine->loadProgram(2));
    std::atomic<bool> bStop{false};
    std::thread midi([&] {
        for (int i = 0; i < 200 && !bStop; ++i) {
            this->engine->receiveMidiMessage(0xC0, i % 2 == 0 ? 5 : 2, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const std::set<std::string> names{"Two", "Five"};
    std::set<std::string> seen;
    int bad = 0;
    for (int i = 0; i < 5000; ++i) {
        char name[kwxProgramNameCapacity];
        this->engine->getProgramName(name);
        const std::string fromString(this->engine->getProgramNameString().utf8_str());
        const int program = this->engine->getCurrentProgramId();
        bad += names.count(name) == 0 || names.count(fromString) == 0 || (program != 2 && program != 5);
        seen.insert(name);
    }
    bStop = true;
    midi.join();
    EXPECT_EQ(bad, 0);
}

// A slot whose data the chunk reader refuses leaves the rack playing, and the program number and name stay
// those of what plays.
TYPED_TEST(EnginePrograms, ARefusedSlotKeepsTheProgramThatPlays)
{
    this->makeBank();
    std::vector<unsigned char> wrongId = this->engine->chunk();
    std::memcpy(wrongId.data(), "XXXX", 4);
    const struct {
        const char* what;
        std::vector<unsigned char> data;
    } cases[] = {{"too short", {0, 0, 0, 0}}, {"wrong id", wrongId}};
    kwxPresetManager* pManager = this->engine->getPresetManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(pManager->savePresetToBank("", 0, "Bad", 7, c.data.data(), static_cast<int>(c.data.size())), 7);
        ASSERT_TRUE(this->engine->loadProgram(2));
        EXPECT_TRUE(this->engine->loadProgram(7));
        EXPECT_EQ(this->engine->chainNames(), (std::vector<std::string>{"chunk_a", "chunk_b"}));
        EXPECT_EQ(this->engine->getCurrentProgramId(), 2);
        EXPECT_EQ(this->engine->getProgramNameString(), "Two");
    }
}

TYPED_TEST(EnginePrograms, SavingDeletingAndHostChunks)
{
    this->makeBank();
    this->engine->insertModuleLast(1);
    EXPECT_EQ(this->engine->savePresetToBank("", 0, "Saved", -1), 0);
    EXPECT_EQ(this->engine->getCurrentProgramId(), 0);
    EXPECT_EQ(this->engine->getPresetManager()->getPresetName(0, 0), "Saved");

    const std::vector<unsigned char> chunk = this->engine->chunk();
    EXPECT_TRUE(this->engine->setPreset(reinterpret_cast<const char*>(chunk.data()), static_cast<int>(chunk.size()), true));
    EXPECT_EQ(this->engine->getCurrentProgramId(), 0);
    // A host's chunk that is the stored program unchanged is that program; a changed one is none.
    EXPECT_TRUE(this->engine->setPreset(reinterpret_cast<const char*>(chunk.data()), static_cast<int>(chunk.size()), false));
    EXPECT_EQ(this->engine->getCurrentProgramId(), 0);
    std::vector<unsigned char> changed = chunk;
    const float fLouder = 3.0f;
    std::memcpy(changed.data() + 16, &fLouder, sizeof(fLouder)); // the output gain
    EXPECT_TRUE(this->engine->setPreset(reinterpret_cast<const char*>(changed.data()), static_cast<int>(changed.size()), false));
    EXPECT_EQ(this->engine->getCurrentProgramId(), -1);

    EXPECT_FALSE(this->engine->deleteProgram(false)); // no current program: only cleared
    EXPECT_TRUE(this->engine->chainNames().empty());
    ASSERT_TRUE(this->engine->loadProgram(5));
    EXPECT_TRUE(this->engine->deleteProgram(false));
    EXPECT_EQ(this->engine->getPresetManager()->getPresetName(0, 5), "<EMPTY>");
    EXPECT_EQ(this->engine->getCurrentProgramId(), -1);
}

TYPED_TEST(EnginePrograms, GetPresetOnTheCriticalThreadSuspendsProcessing)
{
    this->engine->insertModuleLast(0);
    int seen = -1;
    this->engine->m_iCriticalThreadId = kwxGetCurrentThreadId();
    // The module's record is taken inside the suspension: the counter shows it.
    auto* pModule = this->engine->module(0);
    pModule->onGetPreset = [&] { seen = this->engine->getSkipCounter(); };
    char* p = nullptr;
    int size = 0;
    ASSERT_TRUE(this->engine->getPreset(&p, &size));
    delete[] p;
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(this->engine->getSkipCounter(), 0);
    this->engine->m_iCriticalThreadId = 0;
    ASSERT_TRUE(this->engine->getPreset(&p, &size));
    delete[] p;
    EXPECT_EQ(seen, 0);
}

// The timer reads the wall clock: "too close" is asked with a span of an hour, which no run of the test reaches
// however loaded the machine, and with one that ended before the start.
TYPED_TEST(EnginePrograms, PresetTimer)
{
    constexpr int kHourMs = 3600 * 1000;
    EXPECT_FALSE(this->engine->testPresetTimerTooClose(1000));
    this->engine->startPresetTimer();
    EXPECT_TRUE(this->engine->testPresetTimerTooClose(kHourMs));
    EXPECT_FALSE(this->engine->testPresetTimerTooClose(-1000));
}

// A host thread's load changes the rack before it returns, editor or not (a host saves the chunk it reads right
// after setting one); the editor only hears the rebuild request.
TYPED_TEST(EnginePrograms, LoadsFromOtherThreadsRunWhereTheyAreAskedAlsoWithAnEditor)
{
    this->makeBank();
    std::thread([&] { this->engine->loadProgram(2); }).join();
    EXPECT_EQ(this->engine->chainNames().size(), 2u); // no editor: loaded where it was asked

    QueueingGUI gui;
    this->engine->m_pGUI = &gui;
    std::thread([&] { EXPECT_TRUE(this->engine->loadProgram(5)); }).join();
    EXPECT_EQ(this->engine->chainNames(), (std::vector<std::string>{"chunk_c"}));
    EXPECT_EQ(this->engine->getCurrentProgramId(), 5);
    EXPECT_GE(gui.refreshes.load(), 1);

    const std::vector<unsigned char> chunk = this->engine->chunk();
    this->engine->clearPreset();
    const int refreshes = gui.refreshes.load();
    std::thread([&] {
        EXPECT_TRUE(this->engine->setPreset(reinterpret_cast<const char*>(chunk.data()), static_cast<int>(chunk.size()), false));
    }).join();
    EXPECT_EQ(this->engine->chainNames(), (std::vector<std::string>{"chunk_c"}));
    EXPECT_EQ(this->engine->getCurrentProgramId(), 5); // the chunk is program 5 unchanged
    EXPECT_EQ(gui.refreshes.load(), refreshes + 1);
    EXPECT_TRUE(gui.queued.empty()); // nothing of the load itself waits for the GUI thread
    this->engine->m_pGUI = nullptr;
}

// A chunk that cannot be read is refused where it is asked, also while an editor exists: the host hears false,
// nothing is posted, and the rack stays (a zero-length chunk does not clear it).
TYPED_TEST(EnginePrograms, UnreadableChunksFromOtherThreadsAreRefusedAtOnce)
{
    this->makeBank();
    ASSERT_TRUE(this->engine->loadProgram(2));
    QueueingGUI gui;
    this->engine->m_pGUI = &gui;
    std::vector<unsigned char> bankImage(1032, 0);
    bankImage[0] = 2;
    const std::vector<unsigned char> good = this->engine->chunk();
    struct Row {
        const char* name;
        const unsigned char* data;
        int size;
    };
    const Row rows[] = {{"zero length", good.data(), 0},
                        {"negative length", good.data(), -5},
                        {"75 bytes", good.data(), 75},
                        {"bank image", bankImage.data(), static_cast<int>(bankImage.size())}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool result = true;
        std::thread([&] { result = this->engine->setPreset(reinterpret_cast<const char*>(row.data), row.size, false); })
            .join();
        EXPECT_FALSE(result);
        EXPECT_TRUE(gui.queued.empty());
        gui.runQueued();
        EXPECT_EQ(this->engine->chainNames(), (std::vector<std::string>{"chunk_a", "chunk_b"}));
        EXPECT_EQ(this->engine->getCurrentProgramId(), 2);
    }
    this->engine->m_pGUI = nullptr;
}

TYPED_TEST(EnginePrograms, ImportingProgramFiles)
{
    this->makeBank();
    ASSERT_TRUE(this->engine->loadProgram(2));
    const std::vector<unsigned char> chunk = this->engine->chunk();
    const std::string path = this->m_data.file("in.Kortusprogram");
    kwxSetFileChooserAnswer([&](kwxFileChooserMode, const std::string&, const std::string&) { return path; });
    struct Row {
        const char* name;
        std::vector<unsigned char> file;
        int result;
        const char* message;
    };
    std::vector<Row> rows;
    rows.push_back({"version 2", programFile(2, "x", chunk, static_cast<int>(chunk.size())), -1, "Wrong file format version."});
    rows.push_back({"no data", programFile(1, "x", {}, 0), -1, "File is corrupt."});
    rows.push_back({"more than the file holds", programFile(1, "x", chunk, static_cast<int>(chunk.size()) + 1), -1,
                    "File is corrupt."});
    rows.push_back({"short head", std::vector<unsigned char>(519, 0), -1, nullptr});
    rows.push_back({"valid", programFile(1, "Imported", chunk, static_cast<int>(chunk.size())), 0, nullptr});
    this->answer = wxID_NO; // into the first free slot, not over program 2
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        this->clearMessages();
        kwxWriteFileBytes(path, row.file);
        EXPECT_EQ(this->engine->importProgram("Kortusprogram"), row.result);
        if (row.message != nullptr) {
            const std::vector<std::string> messages = this->messages();
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages.back(), row.message);
        }
    }
    EXPECT_EQ(this->engine->getPresetManager()->getPresetName(0, 0), "Imported");
    EXPECT_EQ(this->engine->getCurrentProgramId(), 2);
}

// Before an import overwrites the current program the question names it, and only a Yes overwrites: No, Enter
// (the box's default answer) and a box closed from outside (Cancel) import into a free position and leave the
// current program's stored bytes as they were.
TYPED_TEST(EnginePrograms, OnlyAYesLetsAnImportReplaceTheCurrentProgram)
{
    this->makeBank();
    kwxPresetManager* pManager = this->engine->getPresetManager();
    ASSERT_TRUE(this->engine->loadProgram(5));
    const std::vector<unsigned char> five = this->engine->chunk();
    const std::string path = this->m_data.file("five.Kortusprogram");
    kwxWriteFileBytes(path, programFile(1, "Imported", five, static_cast<int>(five.size())));
    kwxSetFileChooserAnswer([&](kwxFileChooserMode, const std::string&, const std::string&) { return path; });
    const auto stored = [&](int id) {
        std::vector<std::uint8_t> bytes;
        pManager->getPresetContent(0, id, bytes, nullptr);
        return bytes;
    };
    struct Row {
        const char* name;
        std::function<int(long)> answer;
        bool bReplaces;
    };
    const Row rows[] = {
        {"No", [](long) { return wxID_NO; }, false},
        {"Enter", [](long style) { return kwxMessageDefaultAnswer(style); }, false},
        {"closed from outside", [](long) { return wxID_CANCEL; }, false},
        {"Yes", [](long) { return wxID_YES; }, true}, // last: the program it replaces is gone after it
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(this->engine->loadProgram(2));
        const std::vector<std::uint8_t> two = stored(2);
        ASSERT_FALSE(two.empty());
        this->clearMessages();
        this->answerFor = row.answer;
        const int id = this->engine->importProgram("Kortusprogram");
        const std::vector<std::string> messages = this->messages();
        const std::vector<long> styles = this->styles();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Replace current preset \"Two\"?\n\nPress No to import preset into an empty "
                               "position,\nor Yes to replace the current preset.");
        EXPECT_EQ(styles[0] & (wxYES | wxNO | wxOK | wxCANCEL), wxYES_NO);
        EXPECT_NE(styles[0] & wxNO_DEFAULT, 0);
        ASSERT_GE(id, 0);
        EXPECT_EQ(pManager->getPresetName(0, id), "Imported");
        const std::vector<std::uint8_t> imported = stored(id);
        EXPECT_EQ(std::vector<unsigned char>(imported.begin(), imported.end()), five);
        if (row.bReplaces) {
            EXPECT_EQ(id, 2);
        } else {
            EXPECT_NE(id, 2);
            EXPECT_EQ(pManager->getPresetName(0, 2), "Two");
            EXPECT_EQ(stored(2), two);
        }
        EXPECT_EQ(this->engine->getCurrentProgramId(), 2);
    }
    this->answerFor = {};
}

TYPED_TEST(EnginePrograms, ExportingProgramsAndBanks)
{
    this->makeBank();
    EXPECT_FALSE(this->engine->exportProgram("Kortusprogram"));
    ASSERT_EQ(this->messages().size(), 1u);
    ASSERT_TRUE(this->engine->loadProgram(5));
    const std::string chosen = this->m_data.file("mine.txt");
    std::string title;
    kwxSetFileChooserAnswer([&](kwxFileChooserMode, const std::string&, const std::string& t) {
        title = t;
        return chosen;
    });
    EXPECT_TRUE(this->engine->exportProgram("Kortusprogram"));
    EXPECT_EQ(title, "Exporting program ID 5...");
    EXPECT_TRUE(std::filesystem::exists(this->m_data.file("mine.Kortusprogram")));
    EXPECT_TRUE(this->engine->exportBank());
    EXPECT_TRUE(std::filesystem::exists(this->m_data.file("mine.bank")));
    kwxcSetShiftKeySource([] { return true; });
    EXPECT_TRUE(this->engine->exportBank());
    kwxcSetShiftKeySource({});
    EXPECT_TRUE(std::filesystem::exists(this->m_data.file("mine_02_Two.Kortusprogram")));
    EXPECT_TRUE(std::filesystem::exists(this->m_data.file("mine_05_Five.Kortusprogram")));
}

TYPED_TEST(EnginePrograms, BankImagesAndNewBanks)
{
    this->makeBank();
    char* p = nullptr;
    int size = 0;
    ASSERT_TRUE(this->engine->getBank(&p, &size));
    std::unique_ptr<char[]> image(p);
    EXPECT_GT(size, 1032);
    EXPECT_FALSE(this->engine->setBank(image.get(), 1031));
    std::vector<char> wrong(image.get(), image.get() + size);
    wrong[0] = 3;
    EXPECT_FALSE(this->engine->setBank(wrong.data(), size));
    EXPECT_TRUE(this->engine->setBank(image.get(), size));
    EXPECT_EQ(this->engine->getCurrentBank(), 1);
    EXPECT_EQ(this->engine->getPresetManager()->getPresetName(1, 5), "Five");
    EXPECT_EQ(this->engine->newBank(), 2);
    EXPECT_EQ(this->engine->getCurrentBank(), 2);
    this->engine->deleteCurrentBank(-1);
    EXPECT_EQ(this->engine->getCurrentBank(), 0);
    EXPECT_EQ(this->engine->getCurrentProgramId(), -1);
}

// A bank whose delete the disk refuses stays on disk, so it stays selected with the program that plays.
TYPED_TEST(EnginePrograms, ARefusedBankDeleteKeepsTheCurrentBank)
{
    this->makeBank();
    ASSERT_TRUE(this->engine->loadProgram(2));
    setBankFileReplacer([](const std::string&, const void*, std::size_t) { return false; });
    this->engine->deleteCurrentBank(-1); // the only bank: emptied, which the disk refuses
    setBankFileReplacer(nullptr);
    EXPECT_EQ(this->engine->getCurrentBank(), 0);
    EXPECT_EQ(this->engine->getCurrentProgramId(), 2);
    EXPECT_EQ(this->engine->getPresetManager()->getPresetName(0, 2), "Two");
}

} // namespace
