// The toolkit's application object inside the plug-in library, and the library's one start of the toolkit.
// Started by the first VSTPluginMain (any host thread) on a GUI thread of the library's own, whose event loop
// then runs until the process ends; the editor hands its work to that thread (kwxGuiThreadCall).
#pragma once

#include <wx/app.h>

#include <cstdint>

// Creates no window: the editor windows are reparented into the host's windows. Closing the last editor ends
// nothing: the loop runs as long as the process.
class MyDllApp : public wxApp {
public:
    bool OnInit() override
    {
        SetExitOnFrameDelete(false);
        return true;
    }
    int OnExit() override { return 0; }
    // Once the process's exit has begun, the GUI thread paints, composes and times nothing more (a thread the
    // exit gave up on stops here for good).
    int FilterEvent(wxEvent& event) override;
    // A failed check of the toolkit's is logged, without the dialog (a modal loop) it would open in the host.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override;

    // Where this library's code finds the toolkit's application pointer (compared with where the host's
    // program finds it).
    static const void* instanceSlot() { return &ms_appInstance; }
};

// Starts the toolkit once per process; later calls only answer. A host whose own toolkit runs keeps it: the
// plug-in uses it as it is (never starting or cleaning it up), or has no editor when it was loaded with deep
// binding and so does not see the host's copy of the toolkit. Else, with a display (X11) and no GTK 2 in the
// process, the toolkit runs with MyDllApp on GDK's X11 backend (the editor lives in the host's X11 windows):
// on the calling host thread when that thread runs GLib's main loop (whose default context serves GDK), else
// on the library's own GUI thread; when another host thread runs GLib's main loop, without a display, when the
// display cannot be opened or when the host runs GTK 2 (GTK 3 cannot run beside it), only its base runs: the
// plug-in then processes audio and has no editor. False when not even the base could start.
bool startWxInDll();
// True when the toolkit runs with a GUI application (ours or the host's), so an editor can open.
bool isWxGuiRunningInDll();
// True when the host's process runs GTK 2: decided once, before the plug-in makes any GDK call.
bool isGtk2InProcess();
// The thread on which the toolkit runs (the library's GUI thread, or the host's when the host runs the
// toolkit): the only one on which the editor may touch it.
std::uint32_t wxThreadIdInDll();
bool isWxThreadInDll();
// True when the toolkit's event loop runs on the library's own GUI thread (the host's idle calls then only
// answer: the loop serves the editor by itself).
bool isOwnGuiThreadInDll();
// True when our toolkit runs on the host thread that runs GLib's main loop (the editor opens on that thread).
bool isHostLoopThreadInDll();
// Why no editor can open in this process now (the host's toolkit bound apart from the library's, GLib's main
// loop run by a host thread the toolkit cannot use, the library's GUI thread not serving its loop); null when
// one can. Answered without a GDK call.
const char* whyNoEditorInDll();
// Why the toolkit runs without a GUI, for the session log once it is open; null when it has one.
const char* wxStartNoteInDll();

// The process's exit and the library's own GUI thread. The exit, before the statics made until this call go,
// lets the GUI thread finish the work posted to it for as long as the thread makes progress (uses processor
// time; a thread that makes none for 3 s is given up), then ends its loops and joins it. A thread
// given up on is stopped for good at its next step into the toolkit or the library. What the exit found is
// logged, and written to the host's error output when work was pending or the thread could not be joined.
// Called again by each hand-over that may have made new statics (an open, a post); any thread.
void kwxEndGuiThreadBeforeStaticsGo();
// On the library's GUI thread after the exit gave up on it: never returns. Elsewhere: nothing.
void kwxStopHereIfLeftAtExit();
