// The audio device library as the standalone program uses it: initialisation, the device and host API lists,
// one full-duplex stream of separate float channel buffers. kwxPortAudioLibrary calls PortAudio; tests use a fake.
#pragma once

#include <string>

struct kwxPaDeviceInfo {
    std::string name;
    int hostApi = -1; // index of the host API the device belongs to
    int maxInputChannels = 0;
    int maxOutputChannels = 0;
    double defaultLowInputLatency = 0.0;
    double defaultLowOutputLatency = 0.0;
    double defaultHighInputLatency = 0.0;
    double defaultHighOutputLatency = 0.0;
    double defaultSampleRate = 0.0;
};

struct kwxPaHostApiInfo {
    int type = 0; // the host API type id (JACK 12, ALSA 8, OSS 7, ...)
    std::string name;
    int deviceCount = 0;
};

struct kwxPaStreamInfo {
    double inputLatency = 0.0;
    double outputLatency = 0.0;
    double sampleRate = 0.0;
};

// One side of the stream: device index, channel count, suggested latency, host-specific record (or null).
struct kwxPaStreamSide {
    int device = -1;
    int channels = 0;
    double suggestedLatency = 0.0;
    const void* hostApiSpecific = nullptr;
};

// The block callback: arrays of channel buffers (non-interleaved float), the frame count, the user data.
using kwxPaBlockCallback = int (*)(const void* input, void* output, unsigned long frames, void* user);

class kwxPortAudio {
public:
    // Error codes of the library that the program tells apart.
    static constexpr int kStreamIsStopped = -9983;
    static constexpr int kHostApiNotFound = -9979;

    virtual ~kwxPortAudio() = default;
    // The name JACK shows for the program's client; before initialise.
    virtual void setJackClientName(const char* name) = 0;
    virtual int initialize() = 0;
    virtual int terminate() = 0;
    virtual std::string versionText() = 0;
    virtual int version() = 0;
    virtual int hostApiCount() = 0;
    virtual int deviceCount() = 0;
    virtual bool deviceInfo(int iDevice, kwxPaDeviceInfo& info) = 0;
    // The index of the host API of a type id, or a negative error (kHostApiNotFound).
    virtual int hostApiTypeIdToHostApiIndex(int iType) = 0;
    virtual bool hostApiInfo(int iIndex, kwxPaHostApiInfo& info) = 0;
    virtual int openStream(void** ppStream, const kwxPaStreamSide& input, const kwxPaStreamSide& output,
                           double sampleRate, unsigned long framesPerBuffer, unsigned long flags,
                           kwxPaBlockCallback callback, void* user) = 0;
    virtual int startStream(void* pStream) = 0;
    virtual int stopStream(void* pStream) = 0;
    virtual int closeStream(void* pStream) = 0;
    virtual bool streamInfo(void* pStream, kwxPaStreamInfo& info) = 0;
    // Fraction of the block time the callback takes (0 to 1). Any thread.
    virtual double streamCpuLoad(void* pStream) = 0;
    virtual std::string errorText(int iError) = 0;
    // The ASIO host API's channel names and driver control panel. This build has no ASIO host API, so the
    // library answers no name and kHostApiNotFound; the devices dialog keeps its per-channel entries for them.
    virtual bool asioChannelName(int /*iDevice*/, int /*iChannel*/, bool /*bInput*/, std::string& /*name*/)
    {
        return false;
    }
    virtual int showAsioControlPanel(int /*iDevice*/, void* /*pOwnerWindow*/) { return kHostApiNotFound; }
};

class kwxPortAudioLibrary : public kwxPortAudio {
public:
    void setJackClientName(const char* name) override;
    int initialize() override;
    int terminate() override;
    std::string versionText() override;
    int version() override;
    int hostApiCount() override;
    int deviceCount() override;
    bool deviceInfo(int iDevice, kwxPaDeviceInfo& info) override;
    int hostApiTypeIdToHostApiIndex(int iType) override;
    bool hostApiInfo(int iIndex, kwxPaHostApiInfo& info) override;
    int openStream(void** ppStream, const kwxPaStreamSide& input, const kwxPaStreamSide& output, double sampleRate,
                   unsigned long framesPerBuffer, unsigned long flags, kwxPaBlockCallback callback,
                   void* user) override;
    int startStream(void* pStream) override;
    int stopStream(void* pStream) override;
    int closeStream(void* pStream) override;
    bool streamInfo(void* pStream, kwxPaStreamInfo& info) override;
    double streamCpuLoad(void* pStream) override;
    std::string errorText(int iError) override;

    // What the library's callback hands on to the program's block callback (one stream at a time).
    struct Forward {
        kwxPaBlockCallback callback = nullptr;
        void* user = nullptr;
    };

private:
    Forward m_forward;
};
