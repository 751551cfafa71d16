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
};

// Starts the toolkit once per process; later calls only answer. With a display (X11) and no GTK 2 in the
// process, the toolkit runs with MyDllApp on GDK's X11 backend on the library's GUI thread (the editor lives
// in the host's X11 windows); without a display, when the display cannot be opened or when the host runs GTK 2
// (GTK 3 cannot run beside it), only its base runs: the plug-in then processes audio and has no editor. False
// when not even the base could start.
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
// Why the toolkit runs without a GUI, for the session log once it is open; null when it has one.
const char* wxStartNoteInDll();
