// The toolkit's application object inside the plug-in library, and the library's one start of the toolkit.
// Started by the first VSTPluginMain on the host's thread; it runs until the process ends.
#pragma once

#include <wx/app.h>

#include <cstdint>

// Creates no window: the editor windows are children of the host's windows. Closing the last editor ends
// nothing, since the host's loop is the one that runs.
class MyDllApp : public wxApp {
public:
    bool OnInit() override
    {
        SetExitOnFrameDelete(false);
        return true;
    }
    int OnExit() override { return 0; }
};

// Starts the toolkit once per process; later calls only answer. With a display (X11) the toolkit runs with
// MyDllApp on GDK's X11 backend only (the editor lives in the host's X11 windows); without one, or when the display cannot be opened, only its base runs: the plug-in then
// processes audio and has no editor. False when not even the base could start.
bool startWxInDll();
// True when the toolkit runs with a GUI application (ours or the host's), so an editor can open.
bool isWxGuiRunningInDll();
// The thread that started the toolkit (the host's GUI thread): the only one on which the editor may touch it.
std::uint32_t wxThreadIdInDll();
bool isWxThreadInDll();
// Why the toolkit runs without a GUI, for the session log once it is open; null when it has one.
const char* wxStartNoteInDll();
