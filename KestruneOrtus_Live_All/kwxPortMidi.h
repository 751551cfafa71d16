// The MIDI input library as the standalone program uses it: device list, one input stream, polling, and
// the millisecond clock. kwxPortMidiLibrary calls PortMidi and PortTime; tests put a scripted fake in its place.
#pragma once

#include <cstdint>
#include <string>

struct kwxMidiDeviceInfo {
    std::string name;
    std::string interfaceName;
    bool bInput = false;
    bool bOutput = false;
};

// One event as read: status in bits 0-7, first data byte in bits 8-15, second in bits 16-23; milliseconds.
struct kwxMidiEvent {
    std::uint32_t message = 0;
    std::int32_t timestamp = 0;
};

class kwxPortMidi {
public:
    // Filter bits of the input stream (the library's values).
    static constexpr int kFilterActiveSensing = 1 << 0x0E;
    static constexpr int kFilterSysex = 1 << 0x00;
    static constexpr int kFilterClock = 1 << 0x08;
    static constexpr int kFilterRealtime = (1 << 0x00) | (1 << 0x08) | (1 << 0x09) | (1 << 0x0A) | (1 << 0x0B) | (1 << 0x0C) |
                                           (1 << 0x0D) | (1 << 0x0E) | (1 << 0x0F);
    // Answers of poll and read below 0; the buffer overflow code of the library.
    static constexpr int kBufferOverflow = -9996;

    virtual ~kwxPortMidi() = default;
    // The first call initialises the library.
    virtual int countDevices() = 0;
    // False when the library has no information for the id.
    virtual bool deviceInfo(int iDevice, kwxMidiDeviceInfo& info) = 0;
    virtual int defaultInputDevice() = 0;
    // Starts the millisecond clock (1 ms resolution, no callback); a second start is harmless.
    virtual void startTime() = 0;
    // Opens the one input stream on the clock; 0 or the library's error code.
    virtual int openInput(int iDevice, int iBufferSize) = 0;
    virtual int setFilter(int iFilters) = 0;
    // 1 when events are waiting, 0 when none, below 0 on a host error.
    virtual int poll() = 0;
    // Reads at most one event: 1, 0 when none, below 0 on an error.
    virtual int read(kwxMidiEvent& event) = 0;
    virtual void close() = 0;
    virtual void terminate() = 0;
    virtual std::string errorText(int iError) = 0;
};

class kwxPortMidiLibrary : public kwxPortMidi {
public:
    ~kwxPortMidiLibrary() override;
    int countDevices() override;
    bool deviceInfo(int iDevice, kwxMidiDeviceInfo& info) override;
    int defaultInputDevice() override;
    void startTime() override;
    int openInput(int iDevice, int iBufferSize) override;
    int setFilter(int iFilters) override;
    int poll() override;
    int read(kwxMidiEvent& event) override;
    void close() override;
    void terminate() override;
    std::string errorText(int iError) override;

private:
    void* m_pStream = nullptr;
};
