#include "kwxGuiThreadCall.h"

#include "MyDllApp.h"

#include <glib.h>

#include <condition_variable>
#include <memory>
#include <mutex>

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

// GLib source callback, on the thread that runs the toolkit's loop.
gboolean runTask(gpointer pData)
{
    kwxGuiThreadTask& task = **static_cast<kwxTaskRef*>(pData);
    if (beginTask(task)) {
        task.work();
        endTask(task);
    }
    return G_SOURCE_REMOVE;
}

void releaseTask(gpointer pData)
{
    delete static_cast<kwxTaskRef*>(pData);
}

// Waits for the start within the bound, then for the end; drops the task when it had not begun.
bool awaitTask(kwxGuiThreadTask& task, std::chrono::milliseconds startBound)
{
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
    if (!isWxGuiRunningInDll())
        return false;
    if (isWxThreadInDll()) {
        work();
        return true;
    }
    auto task = std::make_shared<kwxGuiThreadTask>(work);
    // The toolkit's loop serves GLib's default context; an idle source there wakes it from any thread.
    g_idle_add_full(G_PRIORITY_DEFAULT, runTask, new kwxTaskRef(task), releaseTask);
    return awaitTask(*task, startBound);
}
