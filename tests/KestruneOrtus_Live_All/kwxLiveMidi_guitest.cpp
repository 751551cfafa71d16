// The MIDI poll under a running event loop: its timer delivers queued events, and stops delivering once the
// input is stopped.
#include "kwxFakeEngine.h"
#include "kwxFakePortMidi.h"
#include "kwxLiveMidi.h"
#include "kwxSkinTestSupport.h"
#include "kwxTestSupport.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <algorithm>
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
    // Several more polls (each asks the library once when nothing waits): nothing is delivered twice.
    const auto polls = [&] { return std::count(lib.calls.begin(), lib.calls.end(), "poll"); };
    const auto before = polls();
    EXPECT_TRUE(kwxWaitUntil([&] { return polls() >= before + 3; }, [] { runEventLoop(10); }));
    ASSERT_EQ(wrapper.count, 5);

    EXPECT_TRUE(midi.stopMidi());
    for (int i = 0; i < 5; ++i)
        kwxFakePortMidi::queue(lib, 0x00400090u, 100);
    // Past the periods in which a running poll timer would have delivered them: a timer of three periods, started
    // now, ticks after them.
    ASSERT_TRUE(kwxRunPastTimer(3 * kwxLiveMidi::kPollIntervalMs));
    EXPECT_EQ(wrapper.count, 5);
}

} // namespace
