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

// One hand-over: the caller and the GUI thread share it, so either may be the last to let go.
struct kwxGuiThreadTask {
    enum class Phase { Waiting, Running, Done, Dropped };

    explicit kwxGuiThreadTask(const std::function<void()>& what) : work(what) {}

    std::function<void()> work;
    std::mutex lock;
    std::condition_variable changed;
    Phase phase = Phase::Waiting;
};

using kwxTaskRef = std::shared_ptr<kwxGuiThreadTask>;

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

// The tasks handed over and not yet taken, under a lock of ours: GLib's own locking, through which the idle
// source passes, is not one that a thread checker sees.
std::mutex g_queueLock;
std::deque<kwxTaskRef> g_queue;

kwxTaskRef takeQueued()
{
    std::lock_guard<std::mutex> lock(g_queueLock);
    if (g_queue.empty())
        return nullptr;
    kwxTaskRef task = std::move(g_queue.front());
    g_queue.pop_front();
    return task;
}

// GLib source callback, on the thread that runs the toolkit's loop: runs what is queued. A host thread that
// iterates GLib's default context may dispatch it too; the work then stays queued for the toolkit's thread.
gboolean runQueued(gpointer)
{
    if (!isWxThreadInDll())
        return G_SOURCE_REMOVE;
    while (kwxTaskRef task = takeQueued())
        if (beginTask(*task)) {
            task->work();
            endTask(*task);
        }
    return G_SOURCE_REMOVE;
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

bool kwxRunOnGuiThread(const std::function<void()>& work, std::chrono::milliseconds startBound)
{
    if (!isWxGuiRunningInDll() || whyNoEditorInDll() != nullptr)
        return false;
    if (isWxThreadInDll()) {
        work();
        return true;
    }
    auto task = std::make_shared<kwxGuiThreadTask>(work);
    {
        std::lock_guard<std::mutex> lock(g_queueLock);
        g_queue.push_back(task);
    }
    // The toolkit's loop serves GLib's default context; an idle source there wakes it from any thread.
    g_idle_add_full(G_PRIORITY_DEFAULT, runQueued, nullptr, nullptr);
    return awaitTask(*task, startBound);
}
