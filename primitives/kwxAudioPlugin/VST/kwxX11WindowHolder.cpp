#include "kwxX11WindowHolder.h"

#include "kwxLog/kwxLog.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

// XCB rather than Xlib: its requests report their errors to the caller, while Xlib's error handler is one for
// the whole process, and the toolkit's own.
struct kwxHeldWindows {
    std::mutex lock;
    xcb_connection_t* pConnection = nullptr;
    xcb_window_t holder = 0;
    bool bFailed = false; // no connection could be made: not tried again
};

// Made once and never closed: closing the connection would destroy the hidden window with the windows it holds.
kwxHeldWindows& heldWindows()
{
    static kwxHeldWindows* const pHeld = new kwxHeldWindows;
    return *pHeld;
}

// True when the request went through; else the error is logged and freed.
bool checked(xcb_connection_t* pConnection, xcb_void_cookie_t cookie, const char* pWhat)
{
    xcb_generic_error_t* pError = xcb_request_check(pConnection, cookie);
    if (pError == nullptr)
        return true;
    KWX_LOG(KWX_LOG_WARNING, "%s: X error %d", pWhat, static_cast<int>(pError->error_code));
    std::free(pError);
    return false;
}

xcb_screen_t* screenOf(xcb_connection_t* pConnection, int screenNumber)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(pConnection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    return screens.rem > 0 ? screens.data : nullptr;
}

// The connection (to the display the toolkit opened: $DISPLAY) and its hidden window: never mapped, and
// override-redirect, so no window manager ever shows what it holds.
bool connect(kwxHeldWindows& held)
{
    if (held.pConnection != nullptr || held.bFailed)
        return held.pConnection != nullptr;
    held.bFailed = true;
    int screenNumber = 0;
    xcb_connection_t* pConnection = xcb_connect(nullptr, &screenNumber);
    xcb_screen_t* pScreen = xcb_connection_has_error(pConnection) == 0 ? screenOf(pConnection, screenNumber) : nullptr;
    if (pScreen == nullptr) {
        KWX_LOG(KWX_LOG_WARNING, "The editor's window cannot be held apart: no X connection of the plug-in's own");
        xcb_disconnect(pConnection);
        return false;
    }
    const xcb_window_t holder = xcb_generate_id(pConnection);
    const std::uint32_t overrideRedirect = 1;
    const xcb_void_cookie_t made =
        xcb_create_window_checked(pConnection, XCB_COPY_FROM_PARENT, holder, pScreen->root, -1, -1, 1, 1, 0,
                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, pScreen->root_visual, XCB_CW_OVERRIDE_REDIRECT,
                                  &overrideRedirect);
    if (!checked(pConnection, made, "The window that holds the editor's windows apart could not be made")) {
        xcb_disconnect(pConnection);
        return false;
    }
    held.pConnection = pConnection;
    held.holder = holder;
    held.bFailed = false;
    return true;
}

} // namespace

bool kwxHoldWindowApart(unsigned long window)
{
    kwxHeldWindows& held = heldWindows();
    std::lock_guard<std::mutex> lock(held.lock);
    if (!connect(held))
        return false;
    const xcb_void_cookie_t moved =
        xcb_reparent_window_checked(held.pConnection, static_cast<xcb_window_t>(window), held.holder, 0, 0);
    return checked(held.pConnection, moved, "The editor's window could not be taken out of the host's window");
}
