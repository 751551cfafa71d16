/*
 * Plays the host side of a plug-in's editor on an X display: makes one plain window, and reads its
 * child windows and pixels back from the server. Methods that look at the server first sync the
 * connection, so that they see the effect of requests sent on it before. The connection and the
 * window id are the shared state: after a failed open both stay empty and the methods return a
 * neutral value or do nothing. destroy() clears the window id but keeps the connection, so the
 * questions about the root window still work after it.
 */
#include "kwxX11HostWindow.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <cairo.h>
#include <xcb/xcb.h>
// Last: Xlib's internal header (for the resource-id mask) defines min and max as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

// The header keeps the connection as void* and so needs no Xlib include; this turns it back.
Display* display(void* pDisplay)
{
    return static_cast<Display*>(pDisplay);
}

std::string className(Display* pDisplay, Window window)
{
    XClassHint hint{nullptr, nullptr};
    // On a zero status nothing was allocated, so there is nothing to free.
    if (XGetClassHint(pDisplay, window, &hint) == 0)
        return {};
    // Copied before the frees below; a std::string must not be built from a null pointer.
    std::string name = hint.res_class != nullptr ? hint.res_class : "";
    // Xlib allocates the two strings separately, and the caller frees both, although one alone is
    // wanted.
    if (hint.res_name != nullptr)
        XFree(hint.res_name);
    if (hint.res_class != nullptr)
        XFree(hint.res_class);
    return name;
}

// The window's contents as the server keeps them, null when it cannot tell.
XImage* grab(Display* pDisplay, Window window, int x, int y, int width, int height)
{
    // Without the sync the picture could miss requests still waiting in this connection's buffer.
    XSync(pDisplay, False);
    // The server gives the window a new pixmap when it is mapped or resized, so the name is asked
    // for afresh on each grab. It needs a redirected, viewable window.
    const Pixmap contents = XCompositeNameWindowPixmap(pDisplay, window);
    // The image is a copy on the client's side, which the caller frees with XDestroyImage. The
    // rectangle must lie inside the window.
    XImage* pImage = XGetImage(pDisplay, contents, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                               AllPlanes, ZPixmap);
    // Frees the name alone; the window keeps its contents.
    XFreePixmap(pDisplay, contents);
    return pImage;
}

// An X server resets itself whenever its last client leaves and drops connections meanwhile; the tests of a
// parallel run come and go. The first connection is kept for the life of the test program, so that no later
// one (the plug-in's among them) meets such a reset, and it is retried for a second to ride over a reset that
// another test's exit began.
Display* heldConnection()
{
    // Initialised once: a failure is kept as well, so later calls return null without another
    // second of waiting.
    static Display* const pHeld = [] {
        // 20 attempts with 50 ms after each make the second.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (Display* pDisplay = XOpenDisplay(nullptr))
                return pDisplay;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return static_cast<Display*>(nullptr);
    }();
    return pHeld;
}

} // namespace

std::string kwxX11HostWindow::whyNoDisplay()
{
    const char* name = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset.
    if (name == nullptr || name[0] == '\0')
        return "no display (DISPLAY is not set)";
    Display* pDisplay = heldConnection();
    if (pDisplay == nullptr)
        return std::string("the display ") + name + " cannot be opened";
    // pixel() and saveScreenshot() take pixel values as 0xRRGGBB, which needs 24 bits: a 16-bit
    // display is refused.
    const bool bTrueColour = DefaultDepth(pDisplay, DefaultScreen(pDisplay)) >= 24;
    int eventBase = 0, errorBase = 0;
    const bool bComposite = XCompositeQueryExtension(pDisplay, &eventBase, &errorBase);
    if (!bTrueColour)
        return "the display has fewer than 24 bits per pixel";
    return bComposite ? std::string() : "the display has no Composite extension";
}

kwxX11HostWindow::kwxX11HostWindow(int width, int height, unsigned long colour)
    : m_iWidth(width), m_iHeight(height)
{
    // A connection of its own, apart from the held one, so that the destructor may close it. A
    // failure shows as isOpen() being false.
    Display* pDisplay = XOpenDisplay(nullptr);
    if (pDisplay == nullptr)
        return;
    m_pDisplay = pDisplay;
    XSetWindowAttributes attributes{};
    // The server paints the background itself, so the window needs no event loop or drawing code.
    attributes.background_pixel = colour;
    const int screen = DefaultScreen(pDisplay);
    // The border is 0 wide because the Composite pixmap includes the border: with one, the
    // coordinates in grab() would be shifted by its width.
    m_window = XCreateWindow(pDisplay, RootWindow(pDisplay, screen), 0, 0, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel, &attributes);
    // Its contents, children included, are kept off the screen as well: tests that run side by side on one
    // display overlap their windows, and a window may reach past the screen's edge.
    XCompositeRedirectWindow(pDisplay, m_window, CompositeRedirectAutomatic);
    XMapWindow(pDisplay, m_window);
    // Once this returns the server knows the window, and its id can be given to a client on
    // another connection.
    XSync(pDisplay, False);
}

kwxX11HostWindow::~kwxX11HostWindow()
{
    // Comes first, since destroying the window needs the open connection.
    destroy();
    if (m_pDisplay != nullptr)
        XCloseDisplay(display(m_pDisplay));
}

void* kwxX11HostWindow::handle() const
{
    // The id's number itself becomes the pointer value (0x2400007 stays 0x2400007); it must not be
    // dereferenced.
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(m_window));
}

std::vector<kwxX11HostWindow::Child> kwxX11HostWindow::children() const
{
    // Lists direct children, not their descendants; positions are relative to this window.
    std::vector<Child> result;
    if (!isOpen())
        return result;
    Display* pDisplay = display(m_pDisplay);
    XSync(pDisplay, False);
    Window root = 0, parent = 0;
    Window* pChildren = nullptr;
    unsigned int count = 0;
    if (XQueryTree(pDisplay, m_window, &root, &parent, &pChildren, &count) == 0)
        return result;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        // A child whose attributes cannot be had is left out rather than listed with zeros.
        if (XGetWindowAttributes(pDisplay, pChildren[i], &attributes) == 0)
            continue;
        // IsViewable asks that the ancestors be mapped too: a mapped child of an unmapped host
        // window is not viewable.
        result.push_back({pChildren[i], attributes.x, attributes.y, attributes.width, attributes.height,
                          attributes.map_state == IsViewable, className(pDisplay, pChildren[i])});
    }
    // The list is null when there are no children.
    if (pChildren != nullptr)
        XFree(pChildren);
    return result;
}

std::vector<unsigned long> kwxX11HostWindow::rootChildren() const
{
    std::vector<unsigned long> result;
    // Asks for the connection alone, not isOpen(), so it still answers after destroy().
    if (m_pDisplay == nullptr)
        return result;
    Display* pDisplay = display(m_pDisplay);
    XSync(pDisplay, False);
    Window root = 0, parent = 0;
    Window* pChildren = nullptr;
    unsigned int count = 0;
    if (XQueryTree(pDisplay, DefaultRootWindow(pDisplay), &root, &parent, &pChildren, &count) == 0)
        return result;
    result.assign(pChildren, pChildren + count);
    if (pChildren != nullptr)
        XFree(pChildren);
    return result;
}

int kwxX11HostWindow::rootChildCountOfClientOf(unsigned long window) const
{
    // -1 tells a missing connection from a count of 0.
    if (m_pDisplay == nullptr)
        return -1;
    // Every client's ids share one mask of low bits; the bits above it name the client.
    const XID clientBits = ~reinterpret_cast<_XDisplay*>(display(m_pDisplay))->resource_mask;
    int owned = 0;
    // With a mask of 0x1FFFFF, 0x2400007 and 0x2400010 both reduce to 0x2400000, one client;
    // 0x2600003 reduces to 0x2600000, another.
    for (unsigned long child : rootChildren())
        if ((child & clientBits) == (window & clientBits))
            ++owned;
    return owned;
}

bool kwxX11HostWindow::rootHasChild(unsigned long window) const
{
    for (unsigned long child : rootChildren())
        if (child == window)
            return true;
    return false;
}

bool kwxX11HostWindow::windowExists(unsigned long window)
{
    // xcb_connect returns an object even on failure, which is why the error is asked for
    // separately and the disconnect below runs either way.
    xcb_connection_t* pConnection = xcb_connect(nullptr, nullptr);
    bool bExists = false;
    if (xcb_connection_has_error(pConnection) == 0) {
        const xcb_get_geometry_cookie_t cookie = xcb_get_geometry(pConnection, static_cast<xcb_drawable_t>(window));
        xcb_generic_error_t* pError = nullptr;
        xcb_get_geometry_reply_t* pReply = xcb_get_geometry_reply(pConnection, cookie, &pError);
        // The server sends either a reply or an error; the pointer not filled stays null, which
        // free() accepts.
        bExists = pReply != nullptr;
        std::free(pReply);
        std::free(pError);
    }
    xcb_disconnect(pConnection);
    return bExists;
}

bool kwxX11HostWindow::awaitWindowGone(unsigned long window, int guardSeconds)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    while (windowExists(window)) {
        // Checked after a look that still found the window, so a guard of 0 seconds gives at least
        // one look.
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

unsigned long kwxX11HostWindow::pixel(int x, int y) const
{
    if (!isOpen())
        return 0;
    XImage* pImage = grab(display(m_pDisplay), m_window, x, y, 1, 1);
    if (pImage == nullptr)
        return 0;
    // Drops whatever lies above the 24 colour bits: 0xFFFF00FF becomes 0xFF00FF.
    const unsigned long value = XGetPixel(pImage, 0, 0) & 0xFFFFFFul;
    XDestroyImage(pImage);
    return value;
}

void kwxX11HostWindow::remap()
{
    if (!isOpen())
        return;
    XUnmapWindow(display(m_pDisplay), m_window);
    XSync(display(m_pDisplay), False);
    XMapWindow(display(m_pDisplay), m_window);
    XSync(display(m_pDisplay), False);
}

void kwxX11HostWindow::destroy()
{
    if (!isOpen())
        return;
    // The server destroys the window's children with it, those made by another client included.
    XDestroyWindow(display(m_pDisplay), m_window);
    XSync(display(m_pDisplay), False);
    // Makes a second call, and the one from the destructor, do nothing.
    m_window = 0;
}

bool kwxX11HostWindow::saveScreenshot(const std::string& name) const
{
    if (!isOpen())
        return false;
    XImage* pImage = grab(display(m_pDisplay), m_window, 0, 0, m_iWidth, m_iHeight);
    if (pImage == nullptr)
        return false;
    cairo_surface_t* pSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, m_iWidth, m_iHeight);
    // Cairo asks for a flush before its pixels are written directly, and for mark_dirty
    // afterwards.
    cairo_surface_flush(pSurface);
    unsigned char* pData = cairo_image_surface_get_data(pSurface);
    const int stride = cairo_image_surface_get_stride(pSurface);
    for (int y = 0; y < m_iHeight; ++y) {
        // The stride is in bytes and may exceed four times the width, so the row is found on the
        // byte pointer. An RGB24 pixel is a native 32-bit word, 0x00RRGGBB, and takes the masked
        // value unchanged.
        auto* pRow = reinterpret_cast<std::uint32_t*>(pData + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < m_iWidth; ++x)
            pRow[x] = static_cast<std::uint32_t>(XGetPixel(pImage, x, y) & 0xFFFFFFul);
    }
    cairo_surface_mark_dirty(pSurface);
    XDestroyImage(pImage);
    const std::filesystem::path dir = std::filesystem::path(KWX_TEST_BINARY_DIR) / "screenshots";
    // A folder that cannot be made shows up as a failed write below.
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    const bool bWritten = cairo_surface_write_to_png(pSurface, (dir / name).c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pSurface);
    return bWritten;
}

void kwxX11HostWindow::resize(int width, int height)
{
    if (!isOpen())
        return;
    // saveScreenshot() reads these, so they must follow the window's size. Both must be above 0,
    // as X refuses an empty window.
    m_iWidth = width;
    m_iHeight = height;
    XResizeWindow(display(m_pDisplay), m_window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display(m_pDisplay), False);
}

int kwxX11HostWindow::screenHeight() const
{
    if (m_pDisplay == nullptr)
        return 0;
    Display* pDisplay = display(m_pDisplay);
    return DisplayHeight(pDisplay, DefaultScreen(pDisplay));
}
