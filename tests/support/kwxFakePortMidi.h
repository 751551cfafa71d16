// A scripted MIDI library for the standalone program's tests: a device table, a queue of events (and errors)
// that poll and read hand out, and a record of every call in order. Tests only; one thread.
#pragma once

#include "kwxPortMidi.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

class kwxFakePortMidi : public kwxPortMidi {
public:
    struct Shared {
        std::vector<kwxMidiDeviceInfo> devices;
        int defaultInput = -1;
        int openError = 0;
        int filters = 0;
        std::deque<int> results;          // per read: 1 takes the next event, anything else is answered as is
        std::deque<kwxMidiEvent> events;  // what reads deliver
        int pollError = 0;                // answered by poll when not 0
        std::vector<std::string> calls;   // "count", "open 2", "close", "read", ...
        // Told of each call as it is recorded (tests that order calls across the fakes).
        std::function<void(const std::string&)> observer;
        bool bOpen = false;
    };
    explicit kwxFakePortMidi(Shared& shared) : m_s(shared) {}

    // Queues one event per message word, each read answering it.
    static void queue(Shared& s, std::uint32_t message, std::int32_t timestamp = 0)
    {
        s.events.push_back({message, timestamp});
        s.results.push_back(1);
    }

    int countDevices() override
    {
        record("count");
        return static_cast<int>(m_s.devices.size());
    }
    bool deviceInfo(int i, kwxMidiDeviceInfo& info) override
    {
        if (i < 0 || i >= static_cast<int>(m_s.devices.size()))
            return false;
        info = m_s.devices[static_cast<std::size_t>(i)];
        return true;
    }
    int defaultInputDevice() override { return m_s.defaultInput; }
    void startTime() override { record("time"); }
    int openInput(int iDevice, int iBufferSize) override
    {
        record("open " + std::to_string(iDevice) + " " + std::to_string(iBufferSize));
        m_s.bOpen = m_s.openError == 0;
        return m_s.openError;
    }
    int setFilter(int iFilters) override
    {
        m_s.filters = iFilters;
        return 0;
    }
    int poll() override
    {
        record("poll");
        if (m_s.pollError != 0)
            return m_s.pollError;
        return m_s.results.empty() ? 0 : 1;
    }
    int read(kwxMidiEvent& event) override
    {
        record("read");
        if (m_s.results.empty())
            return 0;
        const int r = m_s.results.front();
        m_s.results.pop_front();
        if (r != 1)
            return r;
        event = m_s.events.front();
        m_s.events.pop_front();
        return 1;
    }
    void close() override
    {
        record("close");
        m_s.bOpen = false;
    }
    void terminate() override { record("terminate"); }
    std::string errorText(int iError) override { return "error " + std::to_string(iError); }

private:
    void record(const std::string& call)
    {
        m_s.calls.push_back(call);
        if (m_s.observer)
            m_s.observer(call);
    }
    Shared& m_s;
};
