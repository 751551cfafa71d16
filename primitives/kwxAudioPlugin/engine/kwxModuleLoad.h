// A module's load that must not hold the engine lock (a file read, resampling, partitioning): made by the module
// under the lock, run by the engine's loader thread without it, then handed back to the module under the lock.
#pragma once

#include <atomic>

class kwxModuleLoad {
public:
    virtual ~kwxModuleLoad() = default;

    // Runs the load once and marks it done (the loader thread, or the module itself when there is no loader).
    void perform()
    {
        if (BeforeRunHook pHook = s_pBeforeRun.load(std::memory_order_acquire))
            pHook(s_pBeforeRunContext.load(std::memory_order_acquire));
        run();
        m_bDone.store(true, std::memory_order_release);
    }
    bool isDone() const { return m_bDone.load(std::memory_order_acquire); }

    // Test seam: called by perform before every load, on the thread that runs it (null: none). Set while no load
    // runs.
    using BeforeRunHook = void (*)(void* pContext);
    static void setBeforeRunHook(BeforeRunHook pHook, void* pContext)
    {
        s_pBeforeRunContext.store(pContext, std::memory_order_release);
        s_pBeforeRun.store(pHook, std::memory_order_release);
    }

protected:
    // The load itself. It reads and writes only what the load owns (its copy of the settings, its result), never
    // the module: the module may be deleted while it runs.
    virtual void run() = 0;

private:
    std::atomic<bool> m_bDone{false};
    static inline std::atomic<BeforeRunHook> s_pBeforeRun{nullptr};
    static inline std::atomic<void*> s_pBeforeRunContext{nullptr};
};
