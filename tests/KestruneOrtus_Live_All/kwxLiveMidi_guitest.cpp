// The MIDI poll under a running event loop: its timer delivers queued events within a few periods, and stops
// delivering once the input is stopped.
#include "kwxFakeEngine.h"
#include "kwxFakePortMidi.h"
#include "kwxLiveMidi.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <chrono>
#include <memory>

namespace {

class CountingWrapper : public kwxFakeEngine {
public:
    bool receiveMidiMessage(unsigned char, unsigned char, unsigned char) override
    {
        ++count;
        if (count == expected)
            reachedAt = std::chrono::steady_clock::now();
        return true;
    }
    int count = 0;
    int expected = 5;
    std::chrono::steady_clock::time_point reachedAt{};
};

// Runs the GUI thread's event loop for the given time.
void runEventLoop(int ms)
{
    wxEventLoop loop;
    wxTimer stop;
    stop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    stop.StartOnce(ms);
    loop.Run();
}

TEST(LiveMidiPoll, QueuedEventsReachTheEngineWithinThreePeriods)
{
    kwxFakePortMidi::Shared lib;
    lib.devices = {kwxMidiDeviceInfo{"Keys", "ALSA", true, false}};
    lib.defaultInput = 0;
    CountingWrapper wrapper;
    kwxLiveMidi midi(&wrapper, std::make_unique<kwxFakePortMidi>(lib), nullptr);
    midi.prepareMidiSubSystem();
    for (int i = 0; i < 5; ++i)
        kwxFakePortMidi::queue(lib, 0x00400090u | (60u + i) << 8, 0);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(midi.startMidi());
    runEventLoop(150);
    ASSERT_EQ(wrapper.count, 5);
    EXPECT_LT(wrapper.reachedAt - start, std::chrono::milliseconds(60));

    EXPECT_TRUE(midi.stopMidi());
    for (int i = 0; i < 5; ++i)
        kwxFakePortMidi::queue(lib, 0x00400090u, 100);
    runEventLoop(100);
    EXPECT_EQ(wrapper.count, 5);
}

} // namespace
