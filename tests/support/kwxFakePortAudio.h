// A scripted audio library for the standalone program's tests: host APIs and devices as a table, a stream
// that never runs (tests call the block callback themselves), a CPU load to answer, every call recorded.
#pragma once

#include "kwxPortAudio.h"

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// The scripted answers and the record live in a Shared that the test owns, while the fake holds
// only a reference to it and a dummy stream. A test fills Shared through addApi and the error
// fields, lets the program enumerate and open devices, then takes callback and user from Shared to
// run audio blocks by hand. Lifecycle calls pass through record, which logs them and tells the
// observer; plain queries leave no trace in the log. The Shared has to outlive the fake, and can
// still be read once the fake is gone.
class kwxFakePortAudio : public kwxPortAudio {
public:
    struct Shared {
        std::vector<kwxPaHostApiInfo> apis;
        std::vector<kwxPaDeviceInfo> devices;
        int initError = 0;
        int openError = 0;
        int startError = 0;
        // Read afresh on each query, so a test can change the load while a stream counts as open.
        double cpuLoad = 0.1;
        std::string version = "PortAudio V19-test";
        std::vector<std::string> calls;
        // Told of each call as it is recorded (tests that order calls across the fakes).
        std::function<void(const std::string&)> observer;
        // The last open.
        kwxPaStreamSide in, out;
        // The values of the last open stay here after the stream is closed.
        double rate = 0.0;
        unsigned long framesPerBuffer = 0;
        unsigned long flags = 0;
        kwxPaBlockCallback callback = nullptr;
        void* user = nullptr;
        int streams = 0; // open streams
        // ASIO-style channel names by device (a missing name fails the query), control panel answers.
        std::map<int, std::vector<std::string>> asioInputNames, asioOutputNames;
        int controlPanelError = 0;
        std::vector<int> controlPanels;
    };
    explicit kwxFakePortAudio(Shared& s) : m_s(s) {}

    // Adds a host API of the type with devices of the given channel counts (name, inputs, outputs).
    static void addApi(Shared& s, int type, const std::string& name,
                       const std::vector<std::tuple<std::string, int, int>>& devices, double rate = 48000.0)
    {
        // Taken before the push, so it is the index the new API is about to get, and each of its
        // devices must carry it in hostApi. Device numbers run on across APIs: if the first API
        // has two devices, the second API's first device is number 2.
        const int index = static_cast<int>(s.apis.size());
        s.apis.push_back({type, name, static_cast<int>(devices.size())});
        for (const auto& [dname, in, out] : devices) {
            kwxPaDeviceInfo d;
            d.name = dname;
            d.hostApi = index;
            d.maxInputChannels = in;
            d.maxOutputChannels = out;
            d.defaultSampleRate = rate;
            s.devices.push_back(d);
        }
    }

    void setJackClientName(const char* name) override { record(std::string("client ") + name); }
    int initialize() override
    {
        record("initialize");
        return m_s.initError;
    }
    int terminate() override
    {
        record("terminate");
        return 0;
    }
    std::string versionText() override { return m_s.version; }
    int version() override { return 1246720; }
    int hostApiCount() override { return static_cast<int>(m_s.apis.size()); }
    int deviceCount() override { return static_cast<int>(m_s.devices.size()); }
    bool deviceInfo(int i, kwxPaDeviceInfo& info) override
    {
        // An index out of range leaves info unchanged, as in hostApiInfo.
        if (i < 0 || i >= deviceCount())
            return false;
        info = m_s.devices[static_cast<std::size_t>(i)];
        return true;
    }
    int hostApiTypeIdToHostApiIndex(int type) override
    {
        // The first match wins, so when two APIs share a type the later one can be reached only by
        // its index.
        for (std::size_t i = 0; i < m_s.apis.size(); ++i)
            if (m_s.apis[i].type == type)
                return static_cast<int>(i);
        return kHostApiNotFound;
    }
    bool hostApiInfo(int i, kwxPaHostApiInfo& info) override
    {
        if (i < 0 || i >= hostApiCount())
            return false;
        info = m_s.apis[static_cast<std::size_t>(i)];
        return true;
    }
    int openStream(void** pp, const kwxPaStreamSide& in, const kwxPaStreamSide& out, double rate,
                   unsigned long frames, unsigned long flags, kwxPaBlockCallback cb, void* user) override
    {
        // Recorded before the arguments are stored, so an observer called from here still sees the
        // values of the previous open.
        record("open " + std::to_string(in.device) + " " + std::to_string(out.device));
        m_s.in = in;
        m_s.out = out;
        m_s.rate = rate;
        m_s.framesPerBuffer = frames;
        m_s.flags = flags;
        m_s.callback = cb;
        m_s.user = user;
        // Checked after the arguments are stored, so a test can also inspect what a refused open
        // asked for. A refused open yields a null stream and is not counted in streams.
        if (m_s.openError != 0) {
            *pp = nullptr;
            return m_s.openError;
        }
        ++m_s.streams;
        *pp = &m_stream;
        return 0;
    }
    int startStream(void*) override
    {
        record("start");
        return m_s.startError;
    }
    int stopStream(void*) override
    {
        record("stop");
        return 0;
    }
    int closeStream(void*) override
    {
        record("close");
        --m_s.streams;
        return 0;
    }
    bool streamInfo(void*, kwxPaStreamInfo& info) override
    {
        // Echoes the rate passed to openStream, as if the device had accepted it exactly.
        info.sampleRate = m_s.rate;
        info.outputLatency = 0.005;
        return true;
    }
    double streamCpuLoad(void*) override { return m_s.cpuLoad; }
    std::string errorText(int e) override { return "error " + std::to_string(e); }
    bool asioChannelName(int iDevice, int iChannel, bool bInput, std::string& name) override
    {
        const auto& names = bInput ? m_s.asioInputNames : m_s.asioOutputNames;
        // Looked up with find because indexing a map would add an empty entry for an unknown
        // device. With two names listed for device 3, channels 0 and 1 succeed and channel 2
        // returns false with name unchanged.
        const auto it = names.find(iDevice);
        if (it == names.end() || iChannel < 0 || iChannel >= static_cast<int>(it->second.size()))
            return false;
        name = it->second[static_cast<std::size_t>(iChannel)];
        return true;
    }
    int showAsioControlPanel(int iDevice, void*) override
    {
        // Kept in a list of its own and not sent through record, so the observer does not hear of
        // it.
        m_s.controlPanels.push_back(iDevice);
        return m_s.controlPanelError;
    }

private:
    void record(const std::string& call)
    {
        // Logged before the observer runs, so the observer finds this call as the last entry. The
        // check matters because calling an empty std::function throws.
        m_s.calls.push_back(call);
        if (m_s.observer)
            m_s.observer(call);
    }
    Shared& m_s;
    // Only its address is used, as a non-null stream handle; its value is never read.
    int m_stream = 0;
};
