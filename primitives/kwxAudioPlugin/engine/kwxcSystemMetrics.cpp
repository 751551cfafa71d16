/*
 * Answers two desktop queries from an installed replacement function when there is one, otherwise
 * from wxWidgets, provided a GUI application exists and the caller is on the main thread. One
 * mutex guards both replacements, so they can be swapped from another thread while queries run.
 */
#include "kwxcSystemMetrics.h"

#include <wx/app.h>
#include <wx/settings.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <mutex>

namespace {

std::mutex g_lock;
std::function<int()> g_screenHeight;
std::function<bool()> g_shiftKey;

bool toolkitCanAnswer()
{
    // Not wxTheApp: it casts the instance to a GUI application, which it is not in a console process.
    const wxAppConsole* app = wxAppConsole::GetInstance();
    return app != nullptr && app->IsGUI() && wxThread::IsMain();
}

} // namespace

int kwxcScreenHeight()
{
    {
        // The source runs with the lock still held, so it must not call the setters or this query
        // again: std::mutex is not recursive.
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_screenHeight)
            return g_screenHeight();
    }
    if (!toolkitCanAnswer())
        return -1;
    return wxSystemSettings::GetMetric(wxSYS_SCREEN_Y);
}

bool kwxcShiftKeyHeld()
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_shiftKey)
            return g_shiftKey();
    }
    if (!toolkitCanAnswer())
        return false;
    return wxGetKeyState(WXK_SHIFT);
}

void kwxcSetScreenHeightSource(std::function<int()> source)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_screenHeight = std::move(source);
}

void kwxcSetShiftKeySource(std::function<bool()> source)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_shiftKey = std::move(source);
}
