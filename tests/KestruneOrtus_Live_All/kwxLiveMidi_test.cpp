// The standalone program's MIDI input over a scripted library: device choice, the poll drain and its filter,
// open and poll errors, device changes; then the real engine driven by it, and the real library on this machine.
#include "kwxEngineTestSupport.h"
#include "kwxFormatWrapper.h"
#include "StockParameter.h"
#include "kwxFakeEngine.h"
#include "kwxFakePortMidi.h"
#include "kwxLiveLineSink.h"
#include "kwxLiveMidi.h"
#include "kwxStderrCapture.h"
#include "kwxTestSupport.h"

#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxPref/kwxPref.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/defs.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <array>
#include <memory>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using Message = std::tuple<int, int, int>;

// Keeps the three bytes of each message as ints in order of arrival, so a whole vector can be
// compared and a lost, doubled or swapped message shows up.
class RecordingWrapper : public kwxFakeEngine {
public:
    bool receiveMidiMessage(unsigned char s, unsigned char d1, unsigned char d2) override
    {
        received.emplace_back(s, d1, d2);
        return true;
    }
    std::vector<Message> received;
};

// Keeps two views of the progress text: lines is what a user would see now, added is what came
// through addLine(). After adding "A" and replacing it with "B", lines holds "B" and added still
// holds "A".
class LineRecorder : public kwxLiveLineSink {
public:
    void addLine(const std::string& line) override
    {
        lines.push_back(line);
        added.push_back(line);
    }
    // A replacement with nothing to replace becomes the first line, since back() on an empty
    // vector is undefined; it does not enter added.
    void replaceLastLine(const std::string& line) override
    {
        if (lines.empty())
            lines.push_back(line);
        else
            lines.back() = line;
    }
    std::vector<std::string> lines;
    std::vector<std::string> added;
};

kwxMidiDeviceInfo device(const char* name, bool in, bool out)
{
    return kwxMidiDeviceInfo{name, "ALSA", in, out};
}

// Works like a small installation: a test scripts lib and pref, midi() builds the object over
// them, and pollOnce() stands in for the timer, as no event loop runs here. What reached the
// engine is in wrapper.received, and what reached the library in lib.calls.
class LiveMidiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_log = m_dir.file("Session.htm");
        kwxLogStartSession("midi", m_log);
        kwxMessageSetAnswerHook([this](long, const char*, const char* text) {
            boxes.emplace_back(text);
            return wxID_OK;
        });
    }
    // The MIDI object is destroyed before the hook and the log session, which it may still use
    // while closing.
    void TearDown() override
    {
        m_midi.reset();
        kwxMessageSetAnswerHook({});
        kwxLogStopSession();
    }
    // Built on first use, so the devices and the stored index must be set before the first call.
    // Resetting m_midi makes the next call act like a program restart.
    kwxLiveMidi& midi()
    {
        if (!m_midi)
            m_midi = std::make_unique<kwxLiveMidi>(&wrapper, std::make_unique<kwxFakePortMidi>(lib), &pref);
        return *m_midi;
    }
    // Closes the session to read its file, then opens it again on the same path so that later
    // messages have somewhere to go.
    std::string log()
    {
        kwxLogStopSession();
        const std::string text = kwxReadFileText(m_log);
        kwxLogStartSession("midi", m_log);
        return text;
    }
    // Inputs are 0 and 1, and 2 is output only. The default is 0, so opening 1 shows that the
    // stored index was used. A failed ASSERT here leaves this helper but not the calling test.
    void openDevice(int id)
    {
        lib.devices = {device("Keys", true, false), device("Pedal", true, false), device("Synth", false, true)};
        lib.defaultInput = 0;
        pref.setInt("midi device in", id);
        ASSERT_TRUE(midi().prepareMidiSubSystem());
        ASSERT_TRUE(midi().startMidi());
    }

    kwxTempDir m_dir;
    std::string m_log;
    kwxFakePortMidi::Shared lib;
    RecordingWrapper wrapper;
    kwxPref pref;
    std::vector<std::string> boxes;
    std::unique_ptr<kwxLiveMidi> m_midi;
};

TEST_F(LiveMidiTest, ABurstIsDrainedInOnePollInOrder)
{
    openDevice(1);
    EXPECT_EQ(lib.calls.back(), "open 1 100");
    std::vector<Message> sent;
    for (int i = 0; i < 250; ++i) {
        // Velocity runs from 1 to 127, since a note-on with velocity 0 counts as a note-off in
        // MIDI. For i = 130 the note is 2 and the velocity 4, packed with the status in the low
        // byte as 0x040290.
        const int note = i % 128, velocity = 1 + i % 127;
        kwxFakePortMidi::queue(lib, 0x90u | (note << 8) | (velocity << 16), i);
        sent.emplace_back(0x90, note, velocity);
    }
    midi().pollOnce();
    EXPECT_EQ(wrapper.received, sent);
    // Starting has also set up the repeating timer that calls the poll in the running program; a
    // one-shot timer would read the input once and then go quiet.
    ASSERT_NE(midi().getTimer(), nullptr);
    EXPECT_TRUE(midi().getTimer()->IsRunning());
    EXPECT_FALSE(midi().getTimer()->IsOneShot());
    EXPECT_EQ(midi().getTimer()->GetInterval(), 20);
}

TEST_F(LiveMidiTest, OnlyChannelMessagesReachTheEngine)
{
    openDevice(0);
    // The stream filters clocks, active sensing, real-time and system exclusive at the source too.
    EXPECT_EQ(lib.filters & kwxPortMidi::kFilterClock, kwxPortMidi::kFilterClock);
    // Compared with the whole mask, not just for non-zero, so a mask of several bits must be set
    // completely.
    EXPECT_EQ(lib.filters & kwxPortMidi::kFilterActiveSensing, kwxPortMidi::kFilterActiveSensing);
    EXPECT_EQ(lib.filters & kwxPortMidi::kFilterSysex, kwxPortMidi::kFilterSysex);
    struct Row {
        const char* name;
        std::vector<std::uint32_t> words;
        std::vector<Message> expected;
    };
    // The low byte is the status, then come the two data bytes: 0x00643C90 gives 0x90 = 144, 0x3C
    // = 60 and 0x64 = 100. In 0xF701 the low byte is 0x01, below 0x80 and so no status, and the
    // word is dropped. A program change still carries a third byte, 0.
    const Row rows[] = {
        {"note on", {0x00643C90}, {{144, 60, 100}}},
        {"clock", {0xF8}, {}},
        {"active sensing", {0xFE}, {}},
        {"sysex and its continuation word", {0x097F7EF0, 0xF701}, {}},
        {"controller on channel 6", {0x007F07B5}, {{181, 7, 127}}},
        {"program change", {0x05C0}, {{192, 5, 0}}},
        {"pitch bend", {0x7F7FE0}, {{224, 127, 127}}},
        {"data bytes masked to 7 bits", {0xFFFFB0}, {{176, 127, 127}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cleared for each row, so a message wrongly let through is reported under its own name.
        wrapper.received.clear();
        for (std::uint32_t w : row.words)
            kwxFakePortMidi::queue(lib, w);
        midi().pollOnce();
        EXPECT_EQ(wrapper.received, row.expected);
    }
}

// Having no input is not an error: preparing succeeds, no box appears, and starting returns false.
TEST_F(LiveMidiTest, NoInputDeviceLeavesMidiOff)
{
    LineRecorder splash;
    lib.devices = {device("Synth", false, true)}; // output only
    lib.defaultInput = -1;
    // Set before preparing, which is when the lines are written.
    midi().setLineSink(&splash);
    EXPECT_TRUE(midi().prepareMidiSubSystem());
    EXPECT_EQ(midi().getDeviceIn(), -1);
    EXPECT_FALSE(midi().startMidi());
    // One line was added and the device count then took its place, so the display ends with a
    // single line.
    EXPECT_EQ(splash.added, std::vector<std::string>{"Finding midi devices..."});
    EXPECT_EQ(splash.lines, std::vector<std::string>{"0 midi input devices found"});
    EXPECT_TRUE(boxes.empty());
    const std::string text = log();
    EXPECT_NE(text.find("No midi input devices, disabling midi..."), std::string::npos);
    EXPECT_NE(text.find("No midi device selected. Will not use midi."), std::string::npos);
    EXPECT_EQ(std::count(lib.calls.begin(), lib.calls.end(), "open"), 0);
}

TEST_F(LiveMidiTest, AStoredDeviceThatIsNoLongerAnInputFallsBackToTheDefault)
{
    // Three ways to be unusable in a list of three: 7 is past the end, 2 exists but is output
    // only, and -5 is negative. Each must give the default, 1.
    for (int stored : {7, 2, -5}) {
        SCOPED_TRACE(stored);
        m_midi.reset();
        lib = {};
        lib.devices = {device("Keys", true, false), device("Pedal", true, false), device("Synth", false, true)};
        lib.defaultInput = 1;
        pref.setInt("midi device in", stored);
        midi().prepareMidiSubSystem();
        EXPECT_EQ(midi().getDeviceIn(), 1);
        EXPECT_NE(log().find("Stored midi device " + std::to_string(stored)), std::string::npos);
    }
    m_midi.reset();
    // The default is still 1 from the last round, so getting 0 shows that the stored input was
    // kept and not replaced.
    pref.setInt("midi device in", 0); // a present input is kept
    midi().prepareMidiSubSystem();
    EXPECT_EQ(midi().getDeviceIn(), 0);
}

// The box names the device, not its index. No timer may be left after the failure, as it would
// poll an input that is not open.
TEST_F(LiveMidiTest, AnOpenErrorShowsTheBoxAndLeavesMidiOff)
{
    lib.devices = {device("Keys", true, false)};
    lib.defaultInput = 0;
    lib.openError = -9999;
    midi().prepareMidiSubSystem();
    EXPECT_FALSE(midi().startMidi());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Could not open MIDI device Keys.\nError code -9999");
    EXPECT_FALSE(midi().isOpen());
    EXPECT_EQ(midi().getTimer(), nullptr);
    EXPECT_NE(log().find("Could not open MIDI device Keys"), std::string::npos);
}

TEST_F(LiveMidiTest, ADeviceChangeClosesTheOldInputFirst)
{
    EXPECT_FALSE(midi().stopMidi()); // not prepared
    openDevice(0);
    midi().setDeviceChooser([](wxWindow*, int* piDevice) { *piDevice = 1; });
    // Drops the calls made by openDevice(), so the expected list holds the change alone: close
    // device 0, then open device 1.
    lib.calls.clear();
    midi().OnMidiDevices(nullptr);
    const std::vector<std::string> expected = {"close", "time", "open 1 100"};
    EXPECT_EQ(lib.calls, expected);
    EXPECT_EQ(pref.getInt("midi device in", -7), 1);
    EXPECT_TRUE(midi().stopMidi());
    EXPECT_FALSE(midi().stopMidi()); // already closed: no second close
    // One close belongs to the device change and one to the first stop; the stop that returned
    // false added none.
    EXPECT_EQ(std::count(lib.calls.begin(), lib.calls.end(), "close"), 2);
}

TEST_F(LiveMidiTest, APollErrorClosesTheInput)
{
    openDevice(0);
    // An event is waiting when the error comes, so the empty result below shows that nothing is
    // read once the poll reports a failure.
    kwxFakePortMidi::queue(lib, 0x90);
    lib.pollError = -10000; // host error: a device unplugged
    lib.calls.clear();
    midi().pollOnce();
    EXPECT_TRUE(wrapper.received.empty());
    EXPECT_FALSE(midi().isOpen());
    const std::vector<std::string> expected = {"poll", "close"};
    EXPECT_EQ(lib.calls, expected);
    // A timer event can already be queued when the input closes, so a poll without an open input
    // must return without calling the library.
    midi().pollOnce(); // a stray timer event reads nothing
    EXPECT_EQ(lib.calls, expected);
    EXPECT_EQ(kwxCountOccurrences(log(), "MIDI input failed"), 1);
}

// A poll makes at most 1024 reads, so a device that sends faster than it is read cannot hold the
// GUI thread. What remains waits for the next poll: 1500 - 1022 = 478 events.
TEST_F(LiveMidiTest, AFloodingDeviceIsReadInBoundedPolls)
{
    openDevice(0);
    for (int i = 0; i < 1500; ++i)
        kwxFakePortMidi::queue(lib, 0x00407B0u);
    // Each of these answers uses up one read and brings no event. An overflow keeps the input
    // open, and two in a row are logged once.
    lib.results.push_front(kwxPortMidi::kBufferOverflow);
    lib.results.push_front(kwxPortMidi::kBufferOverflow);
    midi().pollOnce();
    EXPECT_EQ(wrapper.received.size(), 1022u); // two of the 1024 reads answered the overflow
    midi().pollOnce();
    EXPECT_EQ(wrapper.received.size(), 1500u);
    EXPECT_EQ(kwxCountOccurrences(log(), "MIDI input buffer overflowed"), 1);
}

TEST_F(LiveMidiTest, TheEventLineShowsItsValues)
{
    // The event line belongs to this detailed level, so it is set before the poll that writes it.
    kwxLogSetLevel(KWX_LOG_TEXTDUMP);
    openDevice(0);
    kwxFakePortMidi::queue(lib, 0x00643C90, 1234);
    midi().pollOnce();
    EXPECT_NE(log().find("MIDI event: time 1234, 90 3c 64"), std::string::npos);
}

// The real engine behind the format wrapper, driven by the poll: a controller on the engine's own output level,
// and a Program Change loading from the current bank.
class LiveMidiEngine : public ::testing::Test {
protected:
    // Points the engine's settings at a temporary directory, so it must run before any engine is
    // created. The old variable is copied into a string first, because setenv() may invalidate the
    // pointer that getenv() returned.
    void SetUp() override
    {
        const char* previous = std::getenv("KWX_REGISTRY_FILE");
        m_bHadRegistry = previous != nullptr;
        if (previous)
            m_previousRegistry = previous;
        const std::string registry = m_data.file("registry.ini");
        kwxWriteFileText(registry, "[SOFTWARE\\Tolvek Electronics\\Kestrune Nimbse]\nInstallationDir=" +
                                       m_data.dir().path().string() + "\n");
        ::setenv("KWX_REGISTRY_FILE", registry.c_str(), 1);
        std::filesystem::create_directories(std::filesystem::path(m_data.dir().path()) / "banks");
        kwxWriteFileText(m_data.file("options.ini"), "[options]\nqualitymode = false\n");
        kwxMessageSetAnswerHook([](long, const char*, const char*) { return wxID_OK; });
    }
    void TearDown() override
    {
        kwxMessageSetAnswerHook({});
        // The flag tells a variable that was unset from one that was set but empty; each is put
        // back as it was.
        if (m_bHadRegistry)
            ::setenv("KWX_REGISTRY_FILE", m_previousRegistry.c_str(), 1);
        else
            ::unsetenv("KWX_REGISTRY_FILE");
    }
    // Bank 0 with programs 0, 1 and 2, holding one, two and three modules.
    void makeBank(Vo_miscNativeAccess& engine)
    {
        ASSERT_GE(engine.newBank(), 0);
        // Program p holds p + 1 modules, so the module count alone tells which one was loaded. The
        // preset is cleared each time, or the modules of the previous program would add up.
        for (int program = 0; program < 3; ++program) {
            engine.clearPreset();
            for (int m = 0; m <= program; ++m)
                engine.insertModuleLast(engine.findModuleCore("wah"));
            ASSERT_EQ(engine.savePresetToBank("", 0, "Program " + std::to_string(program), program), program);
        }
        // Leaves the engine empty, so three modules later on can come from nothing but the program
        // change. The bank must be current, because a program change carries no bank number.
        engine.clearPreset();
        ASSERT_TRUE(engine.setCurrentBank(0));
    }

    kwxDataDirScope m_data;
    std::string m_previousRegistry;
    // Whether the variable existed before the test; the string alone could not tell unset from
    // empty.
    bool m_bHadRegistry = false;
};

TEST_F(LiveMidiEngine, ControllerAndProgramChangeReachTheEngine)
{
    kwxFormatWrapperLive wrapper;
    createEngines(wrapper);
    Vo_miscNativeAccess* pEngine = wrapper.getSelectedEngine();
    ASSERT_NE(pEngine, nullptr);
    wrapper.setChannels(2);
    wrapper.setExternalSampleRate(48000.0f);
    wrapper.prepareProcessing();
    makeBank(*pEngine);
    // The mapping is made with status 0xB0, while the controllers below arrive as 0xB3, so a match
    // must not depend on the channel bits.
    wrapper.setParameterMidiMapping(-1, KWX_STOCK_PARAMETER_OUTPUT_LEVEL, 0xB0, 7);

    kwxFakePortMidi::Shared lib;
    lib.devices = {device("Keys", true, false)};
    lib.defaultInput = 0;
    {
        // The inner block destroys the MIDI object, which holds a pointer to the wrapper, before
        // deleteEngines() takes the engines away.
        kwxLiveMidi midi(&wrapper, std::make_unique<kwxFakePortMidi>(lib), nullptr);
        midi.prepareMidiSubSystem();
        ASSERT_TRUE(midi.startMidi());
        struct Row {
            unsigned value;
            float expectedDb;
        };
        // The controller's 0..127 spans -32..+32 dB: 64 gives -32 + 64 * 64 / 127 = 0.252 dB.
        for (const Row& row : {Row{0, -32.0f}, Row{64, 0.252f}, Row{127, 32.0f}}) {
            SCOPED_TRACE(row.value);
            kwxFakePortMidi::queue(lib, 0xB3u | (7u << 8) | (row.value << 16)); // channel 4
            midi.pollOnce();
            float db = 0.0f;
            ASSERT_TRUE(wrapper.getStockParameterFloat(KWX_STOCK_PARAMETER_OUTPUT_LEVEL, &db));
            // One controller step is 64 / 127, about 0.504 dB, so this tolerance also catches a
            // value that is off by one.
            EXPECT_NEAR(db, row.expectedDb, 0.001f);
        }

        // A program change has one data byte: 0x02C3 asks for program 2 on channel 4.
        kwxFakePortMidi::queue(lib, 0xC3u | (2u << 8));
        midi.pollOnce();
        // The program loads on the engine's loader thread; the deadline only guards a hang.
        kwxWaitUntil([&] { return pEngine->getCurrentProgram() == 2; }, [] {
            wxMilliSleep(1);
            if (wxTheApp)
                wxTheApp->ProcessPendingEvents();
        });
        EXPECT_EQ(pEngine->getCurrentProgram(), 2);
        EXPECT_EQ(pEngine->getModuleCount(), 3);
    }
    deleteEngines(wrapper);
}

// The real library on this machine: no crash whatever it finds; without the sequencer there is no device, and
// what the sequencer library prints about it goes into the log.
TEST(LiveMidiLibrary, PrepareStartAndUnprepareRunOnThisMachine)
{
    kwxTempDir dir;
    kwxLogStartSession("midi", dir.file("Session.htm"));
    kwxMessageSetAnswerHook([](long, const char*, const char*) { return wxID_OK; });
    RecordingWrapper wrapper;
    // Kept outside the block, as it is compared after the MIDI object is gone.
    int deviceIn = 0;
    {
        kwxLiveMidi midi(&wrapper, std::make_unique<kwxPortMidiLibrary>(), nullptr);
        EXPECT_TRUE(midi.prepareMidiSubSystem());
        deviceIn = midi.getDeviceIn();
        // Whether this succeeds depends on the machine, so the result is left unchecked. The poll
        // and the stop after it must also cope with an input that did not open.
        midi.startMidi();
        midi.pollOnce();
        midi.stopMidi();
        EXPECT_TRUE(midi.unprepareMidiSubSystem());
    }
    kwxMessageSetAnswerHook({});
    kwxLogStopSession();
    // A second library object counts the devices independently, after the first was terminated.
    // Its stderr is captured, so what the sequencer library prints here does not end up in the
    // test output.
    kwxStderrCapture quiet;
    kwxPortMidiLibrary probe;
    const int count = probe.countDevices();
    probe.terminate();
    quiet.finish();
    const std::string text = kwxReadFileText(dir.file("Session.htm"));
    EXPECT_NE(text.find("Midi device counts: " + std::to_string(count)), std::string::npos);
    // With devices present the chosen index depends on the machine, so it is checked for an empty
    // list alone. If the sequencer node is absent too, the library's complaint must have gone into
    // the log.
    if (count == 0) {
        EXPECT_EQ(deviceIn, -1);
        if (access("/dev/snd/seq", F_OK) != 0) {
            EXPECT_NE(text.find("MIDI library: ALSA lib"), std::string::npos);
        }
    }
}

} // namespace
