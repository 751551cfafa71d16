// The toolkit's application object inside the plug-in library, and the library's one start of the toolkit.
// Started by the first VSTPluginMain on the host's thread; it runs until the process ends.
#pragma once

#include <wx/app.h>

// Creates no window: the editor windows are children of the host's windows.
class MyDllApp : public wxApp {
public:
    bool OnInit() override { return true; }
    int OnExit() override { return 0; }
};

// Starts the toolkit once per process; later calls only answer. With a display (X11) the toolkit runs with
// MyDllApp; without one, or when the display cannot be opened, only its base runs: the plug-in then
// processes audio and has no editor. False when not even the base could start.
bool startWxInDll();
// True when the toolkit runs with a GUI application (ours or the host's), so an editor can open.
bool isWxGuiRunningInDll();
// Why the toolkit runs without a GUI, for the session log once it is open; null when it has one.
const char* wxStartNoteInDll();
