// The MIDI poll under a running event loop: its timer delivers queued events, and stops delivering once the
// input is stopped.
#include "kwxFakeEngine.h"
#include "kwxFakePortMidi.h"
#include "kwxLiveMidi.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <memory>

namespace {

class CountingWrapper : public kwxFakeEngine {
public:
    bool receiveMidiMessage(unsigned char, unsigned char, unsigned char) override
    {
        ++count;
        return true;
    }
    int count = 0;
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

TEST(LiveMidiPoll, QueuedEventsReachTheEngineFromTheTimerAndStopWithTheInput)
{
    kwxFakePortMidi::Shared lib;
    lib.devices = {kwxMidiDeviceInfo{"Keys", "ALSA", true, false}};
    lib.defaultInput = 0;
    CountingWrapper wrapper;
    kwxLiveMidi midi(&wrapper, std::make_unique<kwxFakePortMidi>(lib), nullptr);
    midi.prepareMidiSubSystem();
    for (int i = 0; i < 5; ++i)
        kwxFakePortMidi::queue(lib, 0x00400090u | (60u + i) << 8, 0);
    ASSERT_TRUE(midi.startMidi());
    // Only the poll timer delivers them, so the event loop must run; the deadline only guards a hang.
    EXPECT_TRUE(kwxWaitUntil([&] { return wrapper.count >= 5; }, [] { runEventLoop(10); }));
    runEventLoop(100); // several more periods: nothing is delivered twice
    ASSERT_EQ(wrapper.count, 5);

    EXPECT_TRUE(midi.stopMidi());
    for (int i = 0; i < 5; ++i)
        kwxFakePortMidi::queue(lib, 0x00400090u, 100);
    runEventLoop(100); // the periods in which a running timer would have delivered them
    EXPECT_EQ(wrapper.count, 5);
}

} // namespace
