// Test aids of the skinned-control tests: a temporary data folder with skin pictures written by the test, a frame
// with a panel to place controls on, and pixel helpers. GUI tests only.
#pragma once

#include "kwxBitmap/kwxBitmap.h"
#include "kwxKgeEncoder.h"
#include "kwxTestSupport.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using kwxPx = std::array<int, 4>; // blue, green, red, alpha

inline kwxPx kwxPixelAt(const kwxBitmap& b, int x, int y)
{
    const std::uint8_t* p = b.row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// A picture filled by a function of the position.
inline kwxBitmap* kwxMakePicture(int w, int h, const std::function<kwxPx(int, int)>& colour)
{
    auto* b = new kwxBitmap(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const kwxPx c = colour(x, y);
            std::uint8_t* p = b->row(y) + 4 * x;
            for (int k = 0; k < 4; ++k)
                p[k] = static_cast<std::uint8_t>(c[k]);
        }
    return b;
}

inline void kwxRunEvents(int ms)
{
    wxEventLoop loop;
    wxTimer stop;
    stop.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
    stop.StartOnce(ms);
    loop.Run();
}

// Delivers the events controls posted (AddPendingEvent) without waiting for the event loop's turn.
inline void kwxDeliverPosted()
{
    for (int i = 0; i < 50; ++i)
        wxTheApp->ProcessPendingEvents();
}

// Runs the event loop until the condition holds or the time is up (timers under a loaded machine run late).
inline bool kwxRunUntil(const std::function<bool()>& condition, int maxMs)
{
    for (int waited = 0; waited < maxMs && !condition(); waited += 10)
        kwxRunEvents(10);
    return condition();
}

// Runs the event loop until what was queued for the handler so far (posted events, CallAfter calls) has been
// delivered: a marker queued behind it arrives after it, as a handler's queue is delivered in order. A test can
// then say that something was not sent, rather than that it did not come within a time. The deadline guards a hang.
inline bool kwxRunPastQueued(wxEvtHandler* handler, int maxMs = 20000)
{
    auto arrived = std::make_shared<bool>(false); // outlives a handler deleted with the marker still queued
    handler->CallAfter([arrived] { *arrived = true; });
    return kwxRunUntil([arrived] { return *arrived; }, maxMs);
}

// Runs the event loop until a one-shot timer of the given length, started now, has ticked. Any timer started
// before it that is due no later has ticked by then too (due timers tick in the order they were started), so a
// test can say that such a tick did not do something. The deadline guards a hang.
inline bool kwxRunPastTimer(int ms, int maxMs = 20000)
{
    bool ticked = false;
    wxTimer marker;
    marker.Bind(wxEVT_TIMER, [&ticked](wxTimerEvent&) { ticked = true; });
    marker.StartOnce(ms);
    const bool past = kwxRunUntil([&ticked] { return ticked; }, maxMs);
    marker.Stop();
    return past;
}

// Runs the event loop until each of the windows has painted itself after this call (each is refreshed), so that
// a read of the screen shows what they draw: a window just mapped paints at its first expose. The deadline guards
// a hang.
inline bool kwxRunUntilPainted(const std::vector<wxWindow*>& windows, int maxMs = 20000)
{
    struct PaintWatch : wxEventFilter {
        std::vector<wxObject*> waiting;
        int FilterEvent(wxEvent& event) override
        {
            if (event.GetEventType() == wxEVT_PAINT)
                waiting.erase(std::remove(waiting.begin(), waiting.end(), event.GetEventObject()), waiting.end());
            return Event_Skip;
        }
    } watch;
    watch.waiting.assign(windows.begin(), windows.end());
    wxEvtHandler::AddFilter(&watch);
    for (wxWindow* w : windows)
        w->Refresh(false);
    const bool painted = kwxRunUntil([&watch] { return watch.waiting.empty(); }, maxMs);
    wxEvtHandler::RemoveFilter(&watch);
    return painted;
}

// Recomposes and paints a control (the toolkit paints from its event loop).
inline void kwxPaintNow(wxWindow* w)
{
    w->Refresh(true);
    w->Update();
    for (int i = 0; i < 5; ++i) {
        kwxRunEvents(10);
        wxYield();
    }
}

// The data folder of a test, with a frame and panel for the controls.
class kwxSkinFixture {
public:
    kwxSkinFixture() : m_saved(kwxDataDir)
    {
        kwxDataDir = m_dir.path().string();
        frame = new wxFrame(nullptr, wxID_ANY, "skin", wxPoint(20, 20), wxSize(800, 300));
        panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(750, 250));
        frame->Show();
        wxYield();
    }
    ~kwxSkinFixture()
    {
        // Deleted at once with its queued events: they would reach handlers whose captures are already gone.
        delete panel;
        frame->Destroy();
        wxYield();
        kwxDataDir = m_saved;
    }
    // Writes a picture (PNG) under the data folder and deletes it.
    void write(const std::string& relative, kwxBitmap* picture)
    {
        const std::filesystem::path path = std::filesystem::path(kwxDataDir) / relative;
        std::filesystem::create_directories(path.parent_path());
        kwxWriteBytes(path.string(), kwxPngBytes(*picture));
        delete picture;
    }
    std::string path(const std::string& relative) const { return (std::filesystem::path(kwxDataDir) / relative).string(); }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;

private:
    kwxTempDir m_dir;
    std::string m_saved;
};
