// Hands a piece of editor work from any host thread to the toolkit's GUI thread and waits for it. Called by
// the plug-in's editor object for the host's open, close, idle and size requests.
#pragma once

#include <chrono>
#include <functional>

// Runs `work` on the toolkit's thread: at once when the caller is that thread, else from the thread's event
// loop while the caller waits. The caller waits at most `startBound` for the work to begin; once it began it
// waits for its end (editor work takes no host lock, so it ends). False when no GUI toolkit runs, or when the
// work had not begun within the bound: it is then dropped and never runs. False at once when no editor can
// open in the process (whyNoEditorInDll).
bool kwxRunOnGuiThread(const std::function<void()>& work, std::chrono::milliseconds startBound);
