// The audio devices dialog on the test run's own JACK server (dummy backend at 48000 Hz, 256-frame periods): a
// first run opens it, it offers the server's devices and rate, and its choice starts the stream.
#include "audiodevices.h"
#include "kwxFakeEngine.h"
#include "kwxLiveAudio.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxModalDriver.h"
#include "kwxPortAudio.h"
#include "kwxPref/kwxPref.h"
#include "kwxTestSupport.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Gives the test the latency label through the dialog's own member, where the other controls are
// looked up by window id.
struct kwxAudioDevicesTestAccess {
    static wxStaticText* latencyText(Audiodevices& d) { return d.m_pLatencyText; }
};

namespace {

// An engine that plays silence and counts its calls, so a rising count shows that the stream is
// really calling back.
class CountingEngine : public kwxFakeEngine {
public:
    // Runs on the audio callback's side while the test thread reads the count, hence the atomic
    // counter.
    void process(float**, float** out, int frames) override
    {
        blocks.fetch_add(1);
        // A channel without a buffer is skipped; the others are overwritten with zeros, since the
        // buffer's earlier content is not the engine's.
        for (int c = 0; c < 2; ++c)
            if (out[c])
                std::fill(out[c], out[c] + frames, 0.0f);
    }
    std::atomic<int> blocks{0};
};

// Matches the whole entry with case respected, so "System" would not count as "system".
bool lists(wxChoice* pChoice, const std::string& text)
{
    return pChoice->FindString(wxString::FromUTF8(text), true) != wxNOT_FOUND;
}

TEST(AudioDevicesJack, TheServersDevicesAndRateAreOfferedAndTheirChoiceStartsTheStream)
{
    // Checked before any global is changed, so a run without the server leaves the data folder and
    // the message hook as they were.
    ASSERT_FALSE(kwxJackTestServer().empty()) << "no JACK server of the tests' own is named: run through ctest";
    const std::string savedDataDir = kwxDataDir;
    kwxDataDir = KWX_TEST_DATA_DIR;
    std::vector<std::string> boxes;
    kwxMessageSetAnswerHook([&](long, const char*, const char* text) {
        boxes.emplace_back(text);
        return wxID_OK;
    });
    kwxPref pref;
    // The stored technology and rate differ from what the server gives, so JACK and 48000 further
    // down can only come from the dialog's choice.
    pref.setInt("audio tech", KWX_AUDIO_TECH_ALSA);
    pref.setInt("audio samplerate", 44100);
    CountingEngine engine;
    kwxLiveAudio audio(&engine, std::make_unique<kwxPortAudioLibrary>(), &pref);
    audio.setDeviceChooser(
        [&](wxWindow* pParent, const kwxAudioDeviceChoice& c) { kwxShowAudioDevices(pParent, audio.library(), c); });
    std::string latency;
    // Must exist before prepareAudioSubSystem, which does not return until the modal dialog is
    // closed.
    kwxModalDriver<Audiodevices> driver([&](Audiodevices& d) {
        auto* pTech = static_cast<wxChoice*>(d.FindWindow(Audiodevices::ID_TECHNOLOGY));
        auto* pIn = static_cast<wxChoice*>(d.FindWindow(Audiodevices::ID_INPUT_DEVICE));
        auto* pOut = static_cast<wxChoice*>(d.FindWindow(Audiodevices::ID_OUTPUT_DEVICE));
        auto* pRate = static_cast<wxChoice*>(d.FindWindow(Audiodevices::ID_SAMPLE_RATE));
        // The technology comes first, because the device and rate lists are refilled from it.
        EXPECT_TRUE(kwxChooseEntry(pTech, "JACK"));
        EXPECT_TRUE(lists(pIn, "system"));
        EXPECT_TRUE(lists(pOut, "system"));
        EXPECT_EQ(kwxChoiceEntries(pRate), (std::vector<std::pair<std::string, int>>{{"48.000", 48000}}));
        EXPECT_TRUE(kwxChooseEntry(pIn, "system"));
        EXPECT_TRUE(kwxChooseEntry(pOut, "system"));
        // Copied out while the dialog still exists; the label is gone once Done has ended it.
        latency = kwxAudioDevicesTestAccess::latencyText(d)->GetLabel().utf8_string();
        kwxClickButton(&d, Audiodevices::ID_DONE);
    });
    // No stored device set: the first run opens the dialog and starts with its choice.
    ASSERT_TRUE(audio.prepareAudioSubSystem());
    EXPECT_EQ(driver.handled(), 1);
    EXPECT_TRUE(boxes.empty());
    ASSERT_TRUE(audio.isRunning());
    EXPECT_EQ(audio.getAudioTech(), KWX_AUDIO_TECH_JACK);
    EXPECT_EQ(audio.getSampleRate(), 48000);
    EXPECT_EQ(pref.getInt("audio samplerate", 0), 48000);
    // One period of 256 frames at 48000 Hz lasts 256 / 48000 = 5.33 ms.
    EXPECT_EQ(latency, "256 smp / 5.3 ms (JACK)");
    // The stream plays: the server's periods reach the engine (the deadline only guards a hang).
    const int before = engine.blocks.load();
    EXPECT_TRUE(kwxWaitUntil([&] { return engine.blocks.load() - before > 50; }));
    audio.unprepareAudioSubSystem();
    kwxMessageSetAnswerHook({});
    kwxDataDir = savedDataDir;
}

} // namespace
