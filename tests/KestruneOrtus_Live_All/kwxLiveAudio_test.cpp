// The standalone program's audio side over a scripted audio library: channel codes, the technology that
// stands in for one this system lacks, the device-set fingerprint, the stream set-up and the block callback.
#include "kwxFakeEngine.h"
#include "kwxFakePortAudio.h"
#include "kwxLiveAudio.h"
#include "kwxTestSupport.h"

#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxPref/kwxPref.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <array>
#include <memory>
#include <vector>

// Writes the three channel counts straight into the object, so the callback test can present a
// layout that the two-channel fake devices would not give. It stands at global scope because a
// type in the unnamed namespace below would belong to this translation unit alone, and no header
// could name it.
struct kwxLiveAudioTestAccess {
    static void setChannels(kwxLiveAudio& a, int in, int out, int process)
    {
        a.m_iInputChannels = in;
        a.m_iOutputChannels = out;
        a.m_iProcessChannels = process;
    }
};

namespace {

// Engine double that notes what the audio side hands over and in what order, without touching a
// sample.
class RecordingWrapper : public kwxFakeEngine {
public:
    // Reads three entries of each array, so the caller must pass at least three pointers: two
    // channels and the entry that ends the list. The pointers themselves are kept, not the
    // samples, so a test can tell which device channel was handed over.
    void process(float** in, float** out, int frames) override
    {
        ++calls;
        lastIn = {in[0], in[1], in[2]};
        lastOut = {out[0], out[1], out[2]};
        lastFrames = frames;
    }
    void setChannels(int c) override { channels = c; }
    bool prepareProcessing() override
    {
        ++prepares;
        return true;
    }
    // Notes how many prepares came before the size. If the size arrives and one prepare follows,
    // preparesAtMaxBlock equals prepares - 1, which proves the order; -1 means no size was
    // announced.
    void setMaxBlockSize(int frames) override
    {
        maxBlock = frames;
        preparesAtMaxBlock = prepares;
    }
    int calls = 0, channels = 0, prepares = 0, lastFrames = 0, maxBlock = 0, preparesAtMaxBlock = -1;
    std::array<float*, 3> lastIn{}, lastOut{};
};

using Devices = std::vector<std::tuple<std::string, int, int>>;

// Each test scripts lib and pref first, then calls audio(). The fake library works on the shared
// lib, so errors, load and devices set later still take effect, and lib.calls shows the order of
// the library calls.
class LiveAudioTest : public ::testing::Test {
protected:
    // The hook answers each message box at once and keeps its text, so no test waits for a user.
    // It captures this, which is why TearDown takes it out again.
    void SetUp() override
    {
        m_log = m_dir.file("Session.htm");
        kwxLogStartSession("audio", m_log);
        kwxMessageSetAnswerHook([this](long, const char*, const char* text) {
            boxes.emplace_back(text);
            return wxID_OK;
        });
        pref.setFileName(m_dir.file("preferences.dat"));
    }
    // The audio object goes first, while the hook and the log session it may still use are in
    // place.
    void TearDown() override
    {
        m_audio.reset();
        kwxMessageSetAnswerHook({});
        kwxLogStopSession();
    }
    // Builds the object on first use, so devices and preferences can be set before it. After
    // m_audio.reset() the next call builds a new one over the same library, wrapper and
    // preferences, which stands for a restart of the program.
    kwxLiveAudio& audio()
    {
        if (!m_audio) {
            m_audio = std::make_unique<kwxLiveAudio>(&wrapper, std::make_unique<kwxFakePortAudio>(lib), &pref);
            m_audio->setDeviceChooser([this](wxWindow*, const kwxAudioDeviceChoice& c) {
                chooserMessages.push_back(*c.pMessage);
                // Recorded before the next line overwrites both indices with the pick; the other
                // way round the test would see its own answer.
                chooserSawDevices.emplace_back(*c.piDeviceIn, *c.piDeviceOut);
                *c.piDeviceIn = *c.piDeviceOut = chooserPick;
            });
        }
        return *m_audio;
    }
    // Device indices run through all technologies in the order added: "hw:0" is 0, "default" is 1
    // and "system" is 2. Tests rely on these numbers, so adding JACK first would shift them.
    void jackAndAlsa()
    {
        kwxFakePortAudio::addApi(lib, KWX_AUDIO_TECH_ALSA, "ALSA", Devices{{"hw:0", 2, 2}, {"default", 32, 32}},
                                 44100.0);
        kwxFakePortAudio::addApi(lib, KWX_AUDIO_TECH_JACK, "JACK Audio Connection Kit", Devices{{"system", 2, 2}});
    }
    // Ends the session so that the file can be read, then starts one on the same path so that code
    // running afterwards still has a log.
    std::string log()
    {
        kwxLogStopSession();
        const std::string text = kwxReadFileText(m_log);
        kwxLogStartSession("audio", m_log);
        return text;
    }
    // Must build the same text as the program: the library version, then the device names in list
    // order with no separator. For jackAndAlsa() that is the version followed by
    // "hw:0defaultsystem". Channel counts are left out, so a change in them alone gives the same
    // digest.
    std::string digestOfDevices()
    {
        std::string text = lib.version;
        for (const auto& d : lib.devices)
            text += d.name;
        return kwxAudioConfigurationDigest(text);
    }

    kwxTempDir m_dir;
    std::string m_log;
    kwxFakePortAudio::Shared lib;
    RecordingWrapper wrapper;
    kwxPref pref;
    std::vector<std::string> boxes;
    std::vector<std::string> chooserMessages;
    std::vector<std::pair<int, int>> chooserSawDevices;
    // Index the scripted chooser answers for input and output; 2 is "system" after jackAndAlsa().
    // A test with a shorter list has to set its own.
    int chooserPick = 2;
    std::unique_ptr<kwxLiveAudio> m_audio;
};

TEST(LiveAudioChannels, AsioChannelCodes)
{
    struct Row {
        int code;
        std::vector<int> selectors;
    };
    // From 1 upward the codes come in threes for each channel pair: first channel, second channel,
    // both. So 4, 5 and 6 give 2, 3 and {2, 3}. Codes 0 and 0xFFFF both mean the first pair, and
    // -1 selects nothing.
    const Row rows[] = {{0, {0, 1}}, {1, {0}},    {2, {1}},       {3, {0, 1}}, {4, {2}},
                        {5, {3}},    {6, {2, 3}}, {0xFFFF, {0, 1}}, {-1, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        // The marker -7 shows which entries were written: code 5 returns 1 and sets s[0] to 3, and
        // s[1] must still be -7.
        int s[2] = {-7, -7};
        const int count = asioChannelSelectors(row.code, s);
        ASSERT_EQ(count, static_cast<int>(row.selectors.size()));
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ(s[k], k < count ? row.selectors[static_cast<std::size_t>(k)] : -7);
    }
}

TEST(LiveAudioChannels, ConfigurationDigestIsTheMd5InLowerCaseHex)
{
    // The well-known MD5 test value for "abc"; the comparison also fixes lower case and the full
    // 32 digits, as stored digests are compared as text.
    EXPECT_EQ(kwxAudioConfigurationDigest("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_STREQ(kwxAudioTechName(12), "JACK");
    // A number without a name gives an empty string, not null, so callers can put the result into
    // text.
    EXPECT_STREQ(kwxAudioTechName(13), "");
}

TEST_F(LiveAudioTest, AStoredTechnologyThisSystemLacksBecomesJackOrAlsa)
{
    struct Row {
        int stored;
        std::vector<int> apis;
        int expected;
    };
    // A stored technology that is present stays, even next to JACK (8 with {12, 8} gives 8). One
    // that is absent becomes JACK, type 12, when there is one (3 with {12, 8} gives 12), else
    // ALSA, type 8.
    const Row rows[] = {{3, {12, 8}, 12}, {3, {8}, 8}, {12, {8}, 8}, {8, {12, 8}, 8}, {0, {8}, 8}, {7, {7, 8}, 7}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        // The old object must go before the library state is replaced, so that its shutdown still
        // meets the devices it was prepared with.
        m_audio.reset();
        lib = {};
        for (int type : row.apis)
            kwxFakePortAudio::addApi(lib, type, kwxAudioTechName(type), Devices{{kwxAudioTechName(type), 2, 2}});
        pref.setInt("audio tech", row.stored);
        ASSERT_TRUE(audio().prepareAudioSubSystem());
        EXPECT_EQ(audio().getAudioTech(), row.expected);
    }
}

// With no stored digest there is no earlier choice to explain, so the chooser gets an empty
// message and -1 for both devices. Its answer starts the stream within prepareAudioSubSystem().
TEST_F(LiveAudioTest, TheFirstRunAsksOnceWithoutMessageAndStoresTheDigest)
{
    jackAndAlsa();
    ASSERT_TRUE(audio().prepareAudioSubSystem());
    ASSERT_EQ(chooserMessages.size(), 1u);
    EXPECT_EQ(chooserMessages[0], "");
    EXPECT_EQ(chooserSawDevices[0], std::make_pair(-1, -1));
    EXPECT_EQ(pref.getText("audio configuration md5", ""), digestOfDevices());
    EXPECT_TRUE(audio().isRunning());
    {
        kwxPref saved(m_dir.file("preferences.dat")); // the start saved the new fingerprint with the devices
        ASSERT_TRUE(saved.load());
        EXPECT_EQ(saved.getText("audio configuration md5", ""), digestOfDevices());
        EXPECT_EQ(saved.getInt("audio device in", -1), 2);
        saved.setFileName("");
    }
    EXPECT_EQ(lib.calls.front(), "client KestruneNIMBSE"); // named before the library starts
    EXPECT_EQ(lib.calls[1], "initialize");

    // The next run with the same devices goes straight to the stream.
    m_audio.reset();
    // The preferences still hold the matching digest and device 2, which is below the count of 3,
    // so nothing is asked. In this case preparing leaves the stream stopped.
    chooserMessages.clear();
    ASSERT_TRUE(audio().prepareAudioSubSystem());
    EXPECT_TRUE(chooserMessages.empty());
    EXPECT_EQ(audio().getDeviceIn(), 2);
    EXPECT_FALSE(audio().isRunning()); // the program's start timer starts it
    EXPECT_TRUE(audio().startAudio());
}

// Device 1 exists in the list of three, so the wrong digest alone must cause the question. The
// stored choice is cleared before the chooser sees it, because an index may mean another device
// once the list has changed.
TEST_F(LiveAudioTest, AChangedDeviceSetClearsTheChoiceAndSaysWhy)
{
    jackAndAlsa();
    pref.setText("audio configuration md5", "0123456789abcdef0123456789abcdef");
    pref.setInt("audio device in", 1);
    pref.setInt("audio device out", 1);
    audio().prepareAudioSubSystem();
    ASSERT_EQ(chooserMessages.size(), 1u);
    EXPECT_EQ(chooserMessages[0], "Please select a device for audio input and output.\nThe number of available "
                                  "devices has changed.\n ");
    EXPECT_EQ(chooserSawDevices[0], std::make_pair(-1, -1));
    EXPECT_NE(log().find("MD5 does not match."), std::string::npos);

    // A stored index equal to the device count counts as changed, even with the right digest.
    m_audio.reset();
    chooserMessages.clear();
    // The first pass stored the right digest, so the index is now the single cause. With three
    // devices the valid indices are 0 to 2, and 3 is the first one outside.
    pref.setInt("audio device in", 3);
    audio().prepareAudioSubSystem();
    EXPECT_EQ(chooserMessages.size(), 1u);
}

// The first stereo device of the whole list is "hw:0" at 0, but it belongs to ALSA. The expected 2
// shows that the search stays within the technology in use.
TEST_F(LiveAudioTest, WithoutAChooserValidValuesAreKeptElseTheFirstStereoDevice)
{
    jackAndAlsa();
    m_audio = std::make_unique<kwxLiveAudio>(&wrapper, std::make_unique<kwxFakePortAudio>(lib), &pref);
    ASSERT_TRUE(m_audio->prepareAudioSubSystem());
    EXPECT_EQ(m_audio->getAudioTech(), KWX_AUDIO_TECH_JACK);
    EXPECT_EQ(m_audio->getDeviceIn(), 2); // "system", the JACK device
    EXPECT_EQ(m_audio->getDeviceOut(), 2);
    EXPECT_TRUE(m_audio->isRunning());
}

// The same wrapper and library serve both halves, so what the JACK half leaves behind is the
// starting point of the ALSA half.
TEST_F(LiveAudioTest, TheStreamFollowsTheTechnology)
{
    jackAndAlsa();
    pref.setInt("audio samplerate", 44100);
    audio().prepareAudioSubSystem(); // JACK: the server's rate, its period
    EXPECT_EQ(lib.rate, 48000.0);
    EXPECT_EQ(audio().getSampleRate(), 48000);
    EXPECT_EQ(wrapper.m_fProcessingRate, 48000.0f);
    // The server's rate replaces the stored 44100, so the preference shows what really runs.
    EXPECT_EQ(pref.getInt("audio samplerate", 0), 48000);
    EXPECT_EQ(lib.framesPerBuffer, 0u);
    EXPECT_EQ(lib.flags, 3u);
    EXPECT_EQ(lib.in.channels, 2);
    EXPECT_EQ(lib.in.suggestedLatency, 0.0);
    EXPECT_EQ(lib.in.hostApiSpecific, nullptr);
    EXPECT_EQ(wrapper.channels, 2);
    EXPECT_NE(log().find("The JACK server runs at 48000 Hz"), std::string::npos);
    EXPECT_EQ(wrapper.maxBlock, 0); // the server's period is not known before the stream: nothing announced

    m_audio.reset();
    lib.calls.clear();
    // These are set after the old object is gone and before audio() builds the next. The digest
    // still matches, so devices 1 and 1 are taken without a question.
    pref.setInt("audio tech", KWX_AUDIO_TECH_ALSA);
    pref.setInt("audio device in", 1);
    pref.setInt("audio device out", 1);
    pref.setInt("audio samplerate", 44100);
    pref.setInt("audio buffer multiplier", 4);
    audio().prepareAudioSubSystem(); // ALSA: the chosen rate, 64 x the multiplier
    EXPECT_TRUE(audio().startAudio());
    EXPECT_EQ(lib.rate, 44100.0);
    EXPECT_EQ(lib.framesPerBuffer, 256u);
    EXPECT_EQ(wrapper.maxBlock, 256); // the stream buffer, announced before the engine was prepared
    // Exactly one prepare follows the announcement of 64 * 4 = 256 frames; announcing it
    // afterwards would leave the engine prepared without knowing the size.
    EXPECT_EQ(wrapper.preparesAtMaxBlock, wrapper.prepares - 1);
    EXPECT_EQ(std::count(lib.calls.begin(), lib.calls.end(), "open 1 1"), 1);
    EXPECT_TRUE(audio().startAudio()); // while running: nothing more
    // Counts the streams open now, so 1 also shows that the earlier JACK stream was closed with
    // its object.
    EXPECT_EQ(lib.streams, 1);
    EXPECT_TRUE(std::filesystem::exists(m_dir.file("preferences.dat"))); // saved on a successful start
}

TEST_F(LiveAudioTest, ADeviceThatDoesNotFitNeverReachesTheOpen)
{
    jackAndAlsa();
    kwxFakePortAudio::addApi(lib, KWX_AUDIO_TECH_OSS, "OSS", Devices{{"/dev/dsp", 0, 2}});
    // A matching digest keeps the stored indices from being cleared, so the bad values get as far
    // as the start.
    pref.setText("audio configuration md5", digestOfDevices());
    struct Row {
        const char* name;
        int tech, in, out;
    };
    // The list is "hw:0" 0, "default" 1, "system" 2 and "/dev/dsp" 3. Device 3 has no inputs, and
    // device 2 is JACK while ALSA is chosen. In 0x10001 the low 16 bits are 1, a valid ALSA
    // device, so cutting the index to 16 bits would hide the bad value.
    const Row rows[] = {{"an output-only device as input", KWX_AUDIO_TECH_OSS, 3, 3},
                        {"a device of another technology", KWX_AUDIO_TECH_ALSA, 2, 2},
                        {"an index past the list in the high bits", KWX_AUDIO_TECH_ALSA, 0x10000 | 1, 9}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_audio.reset();
        lib.calls.clear();
        pref.setInt("audio tech", row.tech);
        pref.setInt("audio device in", row.in);
        pref.setInt("audio device out", row.out);
        m_audio = std::make_unique<kwxLiveAudio>(&wrapper, std::make_unique<kwxFakePortAudio>(lib), &pref);
        // Without a chooser, unusable indices would be replaced by a stereo device and the check
        // before the open would not be reached.
        m_audio->setDeviceChooser([](wxWindow*, const kwxAudioDeviceChoice&) {}); // keeps the values
        m_audio->prepareAudioSubSystem();
        m_audio->startAudio();
        EXPECT_FALSE(m_audio->isRunning());
        // Calls are recorded with their arguments, as in "open 1 1", hence the comparison of the
        // beginning.
        EXPECT_TRUE(std::none_of(lib.calls.begin(), lib.calls.end(),
                                 [](const std::string& c) { return c.rfind("open", 0) == 0; }));
    }
}

// An open error leaves the library prepared, so the second start needs no new prepare. When the
// open works and the start fails, the stream must be closed again, or it would stay open unused.
TEST_F(LiveAudioTest, OpenAndStartErrorsAreShown)
{
    jackAndAlsa();
    lib.openError = -9996;
    audio().prepareAudioSubSystem();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "error -9996\nInput device = system (2)\nOutput device = system (2)\nDriver mode = JACK\n"
                        "PortAudioChannels = 2->2\nProcessChannels = 2");
    EXPECT_FALSE(audio().isRunning());

    lib.openError = 0;
    lib.startError = -9999;
    EXPECT_FALSE(audio().startAudio());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], "error -9999");
    EXPECT_EQ(lib.streams, 0); // closed again
    EXPECT_FALSE(audio().isRunning());
}

// PortAudio wants a terminate for each successful initialize and none for a failed one.
// Unpreparing still returns true, as there is nothing left to undo.
TEST_F(LiveAudioTest, ALibraryThatCannotStartIsNeverTerminated)
{
    lib.initError = -10000;
    EXPECT_FALSE(audio().prepareAudioSubSystem());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Could not init audio!");
    EXPECT_TRUE(audio().unprepareAudioSubSystem());
    EXPECT_EQ(std::count(lib.calls.begin(), lib.calls.end(), "terminate"), 0);
    EXPECT_NE(log().find("Audio could not initialize! error -10000"), std::string::npos);
}

// The technology exists but its list is empty. Preparing still succeeds, so the program can run
// without sound, and the advice goes to both stderr and the log.
TEST_F(LiveAudioTest, NoDeviceAtAllIsOneLineAndNoDialog)
{
    kwxFakePortAudio::addApi(lib, KWX_AUDIO_TECH_ALSA, "ALSA", Devices{});
    testing::internal::CaptureStderr();
    EXPECT_TRUE(audio().prepareAudioSubSystem());
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "No audio device found: start a JACK server (for example jackd -d alsa) or connect a "
                             "sound card, then choose File > Audio devices.";
    EXPECT_NE(err.find(line), std::string::npos);
    EXPECT_NE(log().find("No audio device found: start a JACK server (for example jackd -d alsa)"),
              std::string::npos);
    EXPECT_TRUE(chooserMessages.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(audio().isRunning());
}

TEST_F(LiveAudioTest, TheDevicesDialogRescansWhileNoStreamRuns)
{
    kwxFakePortAudio::addApi(lib, KWX_AUDIO_TECH_ALSA, "ALSA", Devices{{"hw:0", 2, 2}});
    // With a single device, 0 is the one valid answer.
    chooserPick = 0;
    audio().prepareAudioSubSystem();
    audio().stopAudio();
    // A JACK server started since: found only by starting the library again.
    kwxFakePortAudio::addApi(lib, KWX_AUDIO_TECH_JACK, "JACK", Devices{{"system", 2, 2}});
    lib.calls.clear();
    audio().OnAudioDevices(nullptr);
    ASSERT_GE(lib.calls.size(), 2u);
    EXPECT_EQ(lib.calls[0], "terminate");
    EXPECT_EQ(lib.calls[2], "initialize");
    EXPECT_EQ(pref.getText("audio configuration md5", ""), digestOfDevices());
    EXPECT_TRUE(audio().isRunning());
    {
        kwxPref saved(m_dir.file("preferences.dat")); // the start saved the new fingerprint with the devices
        ASSERT_TRUE(saved.load());
        EXPECT_EQ(saved.getText("audio configuration md5", ""), digestOfDevices());
        EXPECT_EQ(saved.getInt("audio device in", -1), audio().getDeviceIn());
        saved.setFileName("");
    }
    EXPECT_EQ(audio().getDeviceIn(), 0);

    lib.calls.clear();
    // A rescan has to terminate the library, which in PortAudio also closes open streams. With one
    // running, the dialog therefore works on the known list.
    audio().OnAudioDevices(nullptr); // a running stream: stopped, no rescan
    EXPECT_EQ(lib.calls[0], "stop");
    EXPECT_EQ(std::count(lib.calls.begin(), lib.calls.end(), "initialize"), 0);
}

TEST_F(LiveAudioTest, TheCallbackZeroesAnOverloadedBlockAndUsesTheLastChannels)
{
    jackAndAlsa();
    audio().prepareAudioSubSystem();
    ASSERT_NE(lib.callback, nullptr);
    // Filled with 0.5, so any zero found later was written by the callback. Four channels are
    // there for the second half, although the stream itself has two.
    std::vector<std::vector<float>> in(4, std::vector<float>(64, 0.5f)), out(4, std::vector<float>(64, 0.5f));
    float* ins[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    float* outs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};

    // At this load the engine is skipped and the block silenced, yet the callback returns 0,
    // PortAudio's value for going on, so the stream survives the overload.
    lib.cpuLoad = 0.96;
    EXPECT_EQ(lib.callback(ins, outs, 64, lib.user), 0);
    EXPECT_EQ(wrapper.calls, 0);
    EXPECT_EQ(audio().getOverloadCount(), 1);
    EXPECT_TRUE(std::all_of(out[0].begin(), out[0].end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(out[1].begin(), out[1].end(), [](float v) { return v == 0.0f; }));
    audio().reportOverloads();
    EXPECT_NE(log().find("blocks zeroed"), std::string::npos);

    lib.cpuLoad = 0.5;
    // With 4 device channels and 2 processed, the pair starts at 4 - 2 = 2, so the engine gets
    // channels 2 and 3 and a null after them.
    kwxLiveAudioTestAccess::setChannels(audio(), 4, 4, 2);
    EXPECT_EQ(lib.callback(ins, outs, 64, lib.user), 0);
    EXPECT_EQ(wrapper.calls, 1);
    EXPECT_EQ(wrapper.lastFrames, 64);
    EXPECT_EQ(wrapper.lastIn[0], ins[2]);
    EXPECT_EQ(wrapper.lastIn[1], ins[3]);
    EXPECT_EQ(wrapper.lastIn[2], nullptr);
    EXPECT_EQ(wrapper.lastOut[0], outs[2]);
    EXPECT_EQ(wrapper.lastOut[1], outs[3]);
    // Puts back the counts that fit the two-channel stream, which is still to be closed.
    kwxLiveAudioTestAccess::setChannels(audio(), 2, 2, 2);
}

// The first call builds the object before any device exists; the later prepare still finds them
// through the shared library state. Both kinds of stop without a stream return false, and after
// unpreparing the object can be prepared and started again.
TEST_F(LiveAudioTest, StopAndUnprepare)
{
    EXPECT_FALSE(audio().stopAudio()); // not prepared
    jackAndAlsa();
    audio().prepareAudioSubSystem();
    EXPECT_TRUE(audio().stopAudio());
    EXPECT_FALSE(audio().stopAudio()); // no stream
    EXPECT_TRUE(audio().unprepareAudioSubSystem());
    EXPECT_EQ(std::count(lib.calls.begin(), lib.calls.end(), "terminate"), 1);
    EXPECT_TRUE(audio().prepareAudioSubSystem());
    EXPECT_TRUE(audio().startAudio());
}

} // namespace
