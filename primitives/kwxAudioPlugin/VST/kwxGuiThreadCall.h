// Hands a piece of editor work from any host thread to the toolkit's GUI thread, waiting for it or not. Called
// by the plug-in's editor object for the host's open and size requests (waited for) and for its closes and the
// instance's end (handed over without a wait).
#pragma once

#include <chrono>
#include <functional>

// How a waited hand-over went.
enum class kwxGuiCall {
    Ran,       // the work ran to its end
    Refused,   // at once: no GUI toolkit runs, or no editor can open in the process (whyNoEditorInDll)
    NotTaken,  // the toolkit's thread did not begin it within the bound: it was dropped and never runs
};

// Runs `work` on the toolkit's thread: at once when the caller is that thread, else from the thread's event
// loop while the caller waits. The caller waits at most `startBound` for the work to begin; once it began it
// waits for its end (editor work takes no host lock, so it ends).
kwxGuiCall kwxRunOnGuiThread(const std::function<void()>& work, std::chrono::milliseconds startBound);

// Queues `work` for the toolkit's thread and returns at once, also on that thread: for a host thread that must
// not wait (the toolkit's thread may be waiting for it). Work handed over this way and by kwxRunOnGuiThread
// runs in the order it was handed over. False, with nothing queued, when no GUI toolkit runs or no editor can
// open in the process (whyNoEditorInDll: no editor window then exists, or none can be served).
bool kwxPostToGuiThread(std::function<void()> work);

// For the process's exit: how many pieces of posted work are queued or running, and a wait of at most `slice`
// for none to be left (true when none is).
int kwxPostedWorkPending();
bool kwxAwaitPostedWork(std::chrono::milliseconds slice);
