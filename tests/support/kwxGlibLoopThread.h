// A host thread that holds GLib's default main context and iterates it, as a Qt host's GUI thread with GLib's
// event dispatcher does. Work is handed to it as a source of that context (so it runs inside the loop's
// dispatch, as a host's event handler does), waited for or not. Made and ended by the test thread.
#pragma once

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

class kwxGlibLoopThread {
public:
    kwxGlibLoopThread() : m_thread([this] { run(); })
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_bOwning; });
    }
    // Ends the loop after what it was handed; work it was handed and has not begun is not run.
    ~kwxGlibLoopThread()
    {
        m_bQuit = true;
        g_main_context_wakeup(g_main_context_default());
        m_thread.join();
    }
    kwxGlibLoopThread(const kwxGlibLoopThread&) = delete;
    kwxGlibLoopThread& operator=(const kwxGlibLoopThread&) = delete;

    // Hands work to the loop thread and returns; it runs inside the loop's dispatch, after what was handed
    // before. The work is handed over under our own lock (GLib's, through which the source passes, is not one
    // a thread checker sees).
    void post(std::function<void()> work)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_pending.push_back(std::move(work));
        }
        g_main_context_invoke(g_main_context_default(), &kwxGlibLoopThread::runPending, this);
    }

    // Runs work on the loop thread inside its dispatch and waits for it. The end is told under the lock: the
    // caller's flag is gone as soon as it sees it.
    void call(const std::function<void()>& work)
    {
        bool bDone = false;
        post([&] {
            work();
            std::lock_guard<std::mutex> lock(m_lock);
            bDone = true;
            m_changed.notify_all();
        });
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return bDone; });
    }

private:
    // GLib source callback on the loop thread: the oldest work handed over.
    static gboolean runPending(gpointer pData)
    {
        auto* pLoop = static_cast<kwxGlibLoopThread*>(pData);
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> lock(pLoop->m_lock);
            if (pLoop->m_pending.empty())
                return G_SOURCE_REMOVE;
            work = std::move(pLoop->m_pending.front());
            pLoop->m_pending.pop_front();
        }
        work();
        return G_SOURCE_REMOVE;
    }

    void run()
    {
        GMainContext* pContext = g_main_context_default();
        g_main_context_acquire(pContext);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_bOwning = true;
        }
        m_changed.notify_all();
        while (!m_bQuit)
            g_main_context_iteration(pContext, TRUE);
        g_main_context_release(pContext);
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_pending;
    bool m_bOwning = false;
    std::atomic<bool> m_bQuit{false};
    std::thread m_thread;
};
