// The standalone program's audio side on a real JACK server (the dummy backend at 48000 Hz, 256-frame periods,
// started by the test run under a name of its own): device scan, the technology and rate it takes, the callback
// rate, and a sine played through the program's ports by a JACK client of the test.
#include "kwxFakeEngine.h"
#include "kwxLiveAudio.h"
#include "kwxPortAudio.h"
#include "kwxTestSupport.h"

#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxPref/kwxPref.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <md5.h>
#include <portaudio.h>
#include <wx/defs.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Counts blocks and halves the signal, as an engine would process it.
class HalvingEngine : public kwxFakeEngine {
public:
    void process(float** in, float** out, int frames) override
    {
        blocks.fetch_add(1);
        framesSeen.store(frames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                out[c][i] = in[c] ? 0.5f * in[c][i] : 0.0f;
    }
    std::atomic<int> blocks{0};
    std::atomic<int> framesSeen{0};
};

// A JACK client that plays a 1 kHz sine at -12 dB FS into the program's first input and records its first output.
class SineClient {
public:
    SineClient()
    {
        m_client = jack_client_open("kwx_audio_test", JackNoStartServer, nullptr);
        if (!m_client)
            return;
        m_out = jack_port_register(m_client, "sine", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        m_in = jack_port_register(m_client, "back", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_client, &SineClient::process, this);
        m_rate = jack_get_sample_rate(m_client);
        jack_activate(m_client);
    }
    ~SineClient()
    {
        if (m_client)
            jack_client_close(m_client);
    }
    bool ok() const { return m_client != nullptr; }
    bool connect()
    {
        return jack_connect(m_client, jack_port_name(m_out), "KestruneNIMBSE:in_0") == 0 &&
               jack_connect(m_client, "KestruneNIMBSE:out_0", jack_port_name(m_in)) == 0;
    }
    void startRecording()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_recorded.clear();
        m_bRecording = true;
    }
    std::size_t recordedFrames()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_recorded.size();
    }
    std::vector<float> recorded()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bRecording = false;
        return m_recorded;
    }
    static double amplitude() { return std::pow(10.0, -12.0 / 20.0); }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<SineClient*>(arg);
        auto* out = static_cast<float*>(jack_port_get_buffer(self->m_out, frames));
        auto* in = static_cast<const float*>(jack_port_get_buffer(self->m_in, frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
            out[i] = static_cast<float>(amplitude() * std::sin(2.0 * M_PI * 1000.0 * double(self->m_n++) / self->m_rate));
        std::unique_lock<std::mutex> lock(self->m_mutex, std::try_to_lock);
        if (lock.owns_lock() && self->m_bRecording)
            self->m_recorded.insert(self->m_recorded.end(), in, in + frames);
        return 0;
    }

    jack_client_t* m_client = nullptr;
    jack_port_t* m_out = nullptr;
    jack_port_t* m_in = nullptr;
    double m_rate = 48000.0;
    long m_n = 0;
    std::mutex m_mutex;
    bool m_bRecording = false;
    std::vector<float> m_recorded;
};

std::string md5Hex(const std::string& text)
{
    MD5_CTX c;
    MD5Init(&c);
    MD5Update(&c, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char hex[MD5_DIGEST_STRING_LENGTH];
    MD5End(&c, hex);
    return hex;
}

class LiveAudioJack : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(kwxJackTestServer().empty()) << "no JACK server of the tests' own is named: run through ctest";
        m_log = m_dir.file("Session.htm");
        kwxLogStartSession("audio", m_log);
        kwxLogSetLevel(KWX_LOG_TEXTDUMP);
        kwxMessageSetAnswerHook([this](long, const char*, const char* text) {
            boxes.emplace_back(text);
            return wxID_OK;
        });
        pref.setFileName(m_dir.file("preferences.dat"));
        pref.setInt("audio tech", 3);
        pref.setInt("audio samplerate", 44100);
    }
    void TearDown() override
    {
        kwxMessageSetAnswerHook({});
        kwxLogStopSession();
    }
    std::string log()
    {
        kwxLogStopSession();
        const std::string text = kwxReadFileText(m_log);
        kwxLogStartSession("audio", m_log);
        return text;
    }

    kwxTempDir m_dir;
    std::string m_log;
    kwxPref pref;
    HalvingEngine engine;
    std::vector<std::string> boxes;
};

TEST_F(LiveAudioJack, PlaysThroughTheJackServerAtItsRateAndPeriod)
{
    kwxLiveAudio audio(&engine, std::make_unique<kwxPortAudioLibrary>(), &pref);
    ASSERT_TRUE(audio.prepareAudioSubSystem());
    ASSERT_TRUE(audio.isRunning()) << "no stream; log:\n" << log();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(audio.getAudioTech(), KWX_AUDIO_TECH_JACK);
    EXPECT_EQ(audio.getSampleRate(), 48000);
    EXPECT_EQ(engine.m_fProcessingRate, 48000.0f);
    EXPECT_NE(log().find("Actual soundcard samplerate: 48000.000000"), std::string::npos);

    // The device list the program fingerprinted, as the library gives it.
    std::string configuration = Pa_GetVersionText();
    int system = -1;
    for (int i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* d = Pa_GetDeviceInfo(i);
        configuration += d->name;
        if (std::string(d->name) == "system") {
            system = i;
            EXPECT_EQ(d->maxInputChannels, 2);
            EXPECT_EQ(d->maxOutputChannels, 2);
        }
    }
    ASSERT_GE(system, 0);
    EXPECT_EQ(audio.getDeviceIn(), system);
    EXPECT_EQ(audio.getDeviceOut(), system);

    // The server's periods reach the engine, 256 frames each; the deadline only guards a hang.
    const int before = engine.blocks.load();
    EXPECT_TRUE(kwxWaitUntil([&] { return engine.blocks.load() - before >= 100; }));
    EXPECT_EQ(engine.framesSeen.load(), 256);
    const PaStreamInfo* info = Pa_GetStreamInfo(audio.getStream());
    ASSERT_NE(info, nullptr);
    EXPECT_NEAR(info->outputLatency, 256.0 / 48000.0, 0.001);
    const double load = audio.getCpuLoad();
    EXPECT_GE(load, 0.0);
    EXPECT_LE(load, 0.95);

    // Saved on the start: the technology, the devices, the fingerprint.
    kwxPref saved(m_dir.file("preferences.dat"));
    ASSERT_TRUE(saved.load());
    EXPECT_EQ(saved.getInt("audio tech", 0), 12);
    EXPECT_EQ(saved.getInt("audio device in", -1), system);
    EXPECT_EQ(saved.getInt("audio device out", -1), system);
    EXPECT_EQ(saved.getText("audio configuration md5", ""), md5Hex(configuration));
    saved.setFileName(""); // leave the file as the program wrote it

    // Stopped: the stream is stopped and closed, and a closed stream is never called back, so no more blocks.
    // Then the whole cycle once more.
    EXPECT_TRUE(audio.stopAudio());
    EXPECT_EQ(audio.getStream(), nullptr);
    const int stopped = engine.blocks.load();
    EXPECT_TRUE(audio.unprepareAudioSubSystem());
    EXPECT_TRUE(audio.prepareAudioSubSystem());
    EXPECT_TRUE(audio.startAudio());
    EXPECT_TRUE(kwxWaitUntil([&] { return engine.blocks.load() > stopped; }));
    audio.unprepareAudioSubSystem();
}

TEST_F(LiveAudioJack, ASinePlayedIntoTheProgramComesBackAtTheEnginesGain)
{
    kwxLiveAudio audio(&engine, std::make_unique<kwxPortAudioLibrary>(), &pref);
    ASSERT_TRUE(audio.prepareAudioSubSystem());
    ASSERT_TRUE(audio.isRunning());
    SineClient client;
    ASSERT_TRUE(client.ok());
    ASSERT_TRUE(client.connect());
    // Some sixty periods through the connection first (past the start's fades), then a second recorded.
    const int connected = engine.blocks.load();
    ASSERT_TRUE(kwxWaitUntil([&] { return engine.blocks.load() - connected >= 60; }));
    client.startRecording();
    ASSERT_TRUE(kwxWaitUntil([&] { return client.recordedFrames() >= 48000; }));
    const std::vector<float> back = client.recorded();
    ASSERT_GE(back.size(), 48000u);
    // Whole periods of 1 kHz at 48 kHz: 48 frames each.
    const std::size_t n = back.size() / 48 * 48;
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += double(back[i]) * back[i];
    const double rmsDb = 10.0 * std::log10(sum / double(n));
    const double inputDb = 20.0 * std::log10(SineClient::amplitude() / std::sqrt(2.0));
    EXPECT_NEAR(inputDb - rmsDb, 6.02, 0.1);
    audio.unprepareAudioSubSystem();
}

} // namespace
