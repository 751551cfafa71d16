// The standalone program's audio side: initialises the audio library once, scans and fingerprints the devices,
// runs one full-duplex stream through the format wrapper. Owned by the main window; GUI thread except the callback.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class kwxLiveLineSink;
class kwxPortAudio;
class kwxPref;
class Vo_miscNativeAccess;
class wxWindow;

// Driver technologies: the audio library's host API type ids.
enum : int {
    KWX_AUDIO_TECH_DIRECTSOUND = 1,
    KWX_AUDIO_TECH_MME = 2,
    KWX_AUDIO_TECH_ASIO = 3,
    KWX_AUDIO_TECH_OSS = 7,
    KWX_AUDIO_TECH_ALSA = 8,
    KWX_AUDIO_TECH_WDMKS = 11,
    KWX_AUDIO_TECH_JACK = 12,
};

// The technology's name for log lines and messages ("" past the end of the table, id 13 on).
const char* kwxAudioTechName(int iTech);

// Fills the channel selectors of an ASIO channel code; answers their count (0 for a negative code).
int asioChannelSelectors(int iChannelCode, int* pSelectors);

// The device-set fingerprint: MD5 of the text, lower-case hexadecimal.
std::string kwxAudioConfigurationDigest(const std::string& text);

// The values the devices dialog reads and updates.
struct kwxAudioDeviceChoice {
    int* piAudioTech;
    int* piDeviceIn;
    int* piDeviceOut;
    int* piSampleRate;
    int* piBufferMultiplier;
    const std::string* pMessage;
};

// Host-specific stream records of the Windows technologies; kept for their settings, applied only where the
// library reports that host API.
struct kwxMmeStreamInfo {
    unsigned long size = 32;
    int hostApiType = KWX_AUDIO_TECH_MME;
    unsigned long version = 1;
    unsigned long flags = 1; // use the low-level latency parameters
    unsigned long framesPerBuffer = 0;
    unsigned long bufferCount = 3;
    int* devices = nullptr;
    unsigned long deviceCount = 0;
};
struct kwxAsioStreamInfo {
    unsigned long size = 20;
    int hostApiType = KWX_AUDIO_TECH_ASIO;
    unsigned long version = 1;
    unsigned long flags = 1; // use channel selectors
    int* channelSelectors = nullptr;
};

class kwxLiveAudio {
public:
    static constexpr const char* kJackClientName = "KestruneNIMBSE";
    static constexpr float kOverloadPercent = 95.0f;

    kwxLiveAudio(Vo_miscNativeAccess* pWrapper, std::unique_ptr<kwxPortAudio> library, kwxPref* pPref);
    ~kwxLiveAudio();
    kwxLiveAudio(const kwxLiveAudio&) = delete;
    kwxLiveAudio& operator=(const kwxLiveAudio&) = delete;

    void setLineSink(kwxLiveLineSink* pSink) { m_pLineSink = pSink; }
    // The audio devices dialog. Until it exists the hook is empty: valid stored values are kept, else the
    // technology's first device with two inputs and two outputs is taken.
    using DeviceChooser = std::function<void(wxWindow* pParent, const kwxAudioDeviceChoice& choice)>;
    void setDeviceChooser(DeviceChooser chooser) { m_chooseDevices = std::move(chooser); }
    // The device list the dialog reads (GUI thread, while no stream runs).
    kwxPortAudio& library() { return *m_library; }

    bool prepareAudioSubSystem();
    bool startAudio();
    bool stopAudio();
    bool unprepareAudioSubSystem();
    void OnAudioDevices(wxWindow* pParent);

    // The stream callback (the audio library's thread).
    static int audioStreamCallback(const void* input, void* output, unsigned long frames, void* user);
    // Logs the blocks the callback zeroed for overload since the last call (GUI thread timer).
    void reportOverloads();

    bool isPrepared() const { return m_bAudioPrepared; }
    bool isRunning() const { return m_pStream != nullptr; }
    int getAudioTech() const { return m_iAudioTech; }
    int getDeviceIn() const { return m_iDeviceIn; }
    int getDeviceOut() const { return m_iDeviceOut; }
    int getSampleRate() const { return m_iSampleRate; }
    int getProcessChannels() const { return m_iProcessChannels; }
    int getOverloadCount() const { return m_overloads.load(std::memory_order_relaxed); }
    double getCpuLoad();
    std::string getConfigurationDigest() const { return m_sDigest; }
    void* getStream() const { return m_pStream; }

private:
    friend struct kwxLiveAudioTestAccess;

    bool initialiseLibrary();
    void scanDevices();
    int availableTechnology(int iStored);
    bool hostApiHasDevice(int iTech);
    void checkConfiguration(const std::string& stored);
    void rescanDevices();
    void runDevicesDialog(wxWindow* pParent);
    void chooseDefaultDevices();
    bool isUsableDevice(int iValue, int iInputs, int iOutputs);
    bool setUpChannels();
    bool checkDevices();
    void followJackRate();
    int framesPerBuffer() const;
    bool openStream();
    void logStreamInfo();
    std::string deviceName(int iDevice);
    void addSplashLine(const std::string& line);
    void replaceSplashLine(const std::string& line);

    Vo_miscNativeAccess* m_pWrapper;
    std::unique_ptr<kwxPortAudio> m_library;
    kwxPref* m_pPref;
    kwxLiveLineSink* m_pLineSink = nullptr;
    DeviceChooser m_chooseDevices;

    // settings: from the preferences and the devices dialog
    int m_iAudioTech = KWX_AUDIO_TECH_ASIO;
    int m_iDeviceIn = -1;
    int m_iDeviceOut = -1;
    int m_iProcessingChunk = 1024;
    int m_iSampleRate = 44100;
    int m_iBufferMultiplier = 4;
    std::string m_sDeviceMessage;

    // derived: the device scan and the stream set-up
    bool m_bAudioPrepared = false;
    bool m_bLibraryInitialised = false;
    std::string m_sConfiguration;
    std::string m_sDigest;
    int m_iDeviceCount = 0;
    int m_iProcessChannels = -1;
    int m_iInputChannels = -1;
    int m_iOutputChannels = -1;
    int m_asioSelectorsIn[2] = {0, 1};
    int m_asioSelectorsOut[2] = {0, 1};
    kwxAsioStreamInfo m_asioIn;
    kwxAsioStreamInfo m_asioOut;
    kwxMmeStreamInfo m_mme;
    const void* m_pHostSpecificIn = nullptr;
    const void* m_pHostSpecificOut = nullptr;

    // run state: written by the GUI thread only while no stream runs; the callback reads them
    void* m_pStream = nullptr;
    void* m_pCallbackStream = nullptr;
    std::atomic<int> m_overloads{0};
    int m_iReportedOverloads = 0;
};

bool kwxPaStopStream(kwxPortAudio& library, void* pStream);
bool kwxPaCloseStream(kwxPortAudio& library, void** ppStream);
