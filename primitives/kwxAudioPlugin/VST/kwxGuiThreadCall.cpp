#include "kwxGuiThreadCall.h"

#include "MyDllApp.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

// How many times a host thread has waited here for the toolkit's thread, in this process: a call that was refused
// at once never did. Not exported; a test host reads it from the library's symbol table.
extern "C" {
std::atomic<unsigned> kwxGuiThreadWaitCount{0};
}

namespace {

// One hand-over: the caller and the GUI thread share it, so either may be the last to let go. Posted work has
// no caller waiting for it.
struct kwxGuiThreadTask {
    enum class Phase { Waiting, Running, Done, Dropped };

    kwxGuiThreadTask(std::function<void()> what, bool bPosted) : work(std::move(what)), posted(bPosted) {}

    std::function<void()> work;
    const bool posted;
    std::mutex lock;
    std::condition_variable changed;
    Phase phase = Phase::Waiting;
};

using kwxTaskRef = std::shared_ptr<kwxGuiThreadTask>;

// The tasks handed over and not yet taken, under a lock of ours: GLib's own locking, through which the idle
// source passes, is not one that a thread checker sees. Made once and never destroyed: a GLib source may still
// run while the process's statics go.
struct kwxGuiThreadQueue {
    std::mutex lock;
    std::condition_variable postedDone;
    std::deque<kwxTaskRef> tasks;
    int iPostedPending = 0; // posted tasks queued or running
};

kwxGuiThreadQueue& queue()
{
    static kwxGuiThreadQueue* const pQueue = new kwxGuiThreadQueue;
    return *pQueue;
}

bool beginTask(kwxGuiThreadTask& task)
{
    std::lock_guard<std::mutex> lock(task.lock);
    if (task.phase == kwxGuiThreadTask::Phase::Dropped)
        return false;
    task.phase = kwxGuiThreadTask::Phase::Running;
    return true;
}

void endTask(kwxGuiThreadTask& task)
{
    {
        std::lock_guard<std::mutex> lock(task.lock);
        task.phase = kwxGuiThreadTask::Phase::Done;
    }
    task.changed.notify_all();
}

void endPosted()
{
    kwxGuiThreadQueue& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.lock);
        --q.iPostedPending;
    }
    q.postedDone.notify_all();
}

kwxTaskRef takeQueued()
{
    kwxGuiThreadQueue& q = queue();
    std::lock_guard<std::mutex> lock(q.lock);
    if (q.tasks.empty())
        return nullptr;
    kwxTaskRef task = std::move(q.tasks.front());
    q.tasks.pop_front();
    return task;
}

// GLib source callback, on the thread that runs the toolkit's loop: runs what is queued. A host thread that
// iterates GLib's default context may dispatch it too; the work then stays queued for the toolkit's thread.
gboolean runQueued(gpointer)
{
    if (!isWxThreadInDll())
        return G_SOURCE_REMOVE;
    kwxStopHereIfLeftAtExit();
    while (kwxTaskRef task = takeQueued()) {
        if (!beginTask(*task))
            continue;
        task->work();
        endTask(*task);
        if (task->posted)
            endPosted();
    }
    return G_SOURCE_REMOVE;
}

void enqueue(kwxTaskRef task)
{
    kwxGuiThreadQueue& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.lock);
        q.tasks.push_back(std::move(task));
    }
    // The toolkit's loop serves GLib's default context; an idle source there wakes it from any thread.
    g_idle_add_full(G_PRIORITY_DEFAULT, runQueued, nullptr, nullptr);
}

// Waits for the start within the bound, then for the end; drops the task when it had not begun.
bool awaitTask(kwxGuiThreadTask& task, std::chrono::milliseconds startBound)
{
    kwxGuiThreadWaitCount.fetch_add(1, std::memory_order_relaxed);
    std::unique_lock<std::mutex> lock(task.lock);
    const bool bBegun = task.changed.wait_for(lock, startBound,
                                              [&] { return task.phase != kwxGuiThreadTask::Phase::Waiting; });
    if (!bBegun) {
        task.phase = kwxGuiThreadTask::Phase::Dropped;
        return false;
    }
    task.changed.wait(lock, [&] { return task.phase == kwxGuiThreadTask::Phase::Done; });
    return true;
}

} // namespace

kwxGuiCall kwxRunOnGuiThread(const std::function<void()>& work, std::chrono::milliseconds startBound)
{
    if (!isWxGuiRunningInDll() || whyNoEditorInDll() != nullptr)
        return kwxGuiCall::Refused;
    if (isWxThreadInDll()) {
        work();
        return kwxGuiCall::Ran;
    }
    auto task = std::make_shared<kwxGuiThreadTask>(work, false);
    enqueue(task);
    return awaitTask(*task, startBound) ? kwxGuiCall::Ran : kwxGuiCall::NotTaken;
}

bool kwxPostToGuiThread(std::function<void()> work)
{
    if (!isWxGuiRunningInDll() || whyNoEditorInDll() != nullptr)
        return false;
    // The work is left to the GUI thread: the process's exit waits for it before any static made so far goes.
    kwxEndGuiThreadBeforeStaticsGo();
    kwxGuiThreadQueue& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.lock);
        ++q.iPostedPending;
    }
    enqueue(std::make_shared<kwxGuiThreadTask>(std::move(work), true));
    return true;
}

int kwxPostedWorkPending()
{
    kwxGuiThreadQueue& q = queue();
    std::lock_guard<std::mutex> lock(q.lock);
    return q.iPostedPending;
}

bool kwxAwaitPostedWork(std::chrono::milliseconds slice)
{
    kwxGuiThreadQueue& q = queue();
    std::unique_lock<std::mutex> lock(q.lock);
    return q.postedDone.wait_for(lock, slice, [&] { return q.iPostedPending == 0; });
}
