#include "wxVstEditor.h"

#include "MyDllApp.h"
#include "kwxGuiThreadCall.h"
#include "Vo_miscNativeAccess.h"
#include "kwxGenericGUI.h"
#include "kwxThreadId.h"
#include "kwxVSTWrapper.h"
#include "kwxX11WindowHolder.h"
#include "kwxLog/kwxLog.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <gtk/gtk.h>
// After the toolkit's headers: Xlib's macros (None, Status, Bool...) would clash with its names.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// The class name of the editor's X11 window, by which a host or a test finds it among its window's children.
char g_offsetWindowClass[] = "KWX GUI OFFSET";
// GLib dispatches at most this many sources per idle call, so a host's idle call always returns.
constexpr int kMaxContextIterations = 64;

std::int16_t toRectSide(std::int32_t pixels)
{
    if (pixels < 0)
        return 0;
    return pixels > std::numeric_limits<std::int16_t>::max() ? std::numeric_limits<std::int16_t>::max()
                                                             : static_cast<std::int16_t>(pixels);
}

GdkDisplay* toolkitDisplay()
{
    return gdk_display_get_default();
}

bool toolkitRunsOnX11()
{
    GdkDisplay* pDisplay = toolkitDisplay();
    return pDisplay != nullptr && GDK_IS_X11_DISPLAY(pDisplay);
}

Display* xDisplay()
{
    return gdk_x11_display_get_xdisplay(toolkitDisplay());
}

// Under a trapping handler: a made-up or already destroyed id fails here, not later in the toolkit's own X
// error handler, which would end the host's process.
bool windowExists(Window window)
{
    GdkDisplay* pDisplay = toolkitDisplay();
    gdk_x11_display_error_trap_push(pDisplay);
    XWindowAttributes attributes;
    const Status status = XGetWindowAttributes(xDisplay(), window, &attributes);
    const int error = gdk_x11_display_error_trap_pop(pDisplay);
    return status != 0 && error == 0;
}

Window realizeAndGetXid(wxFrame* pFrame)
{
    GtkWidget* pWidget = pFrame->GetHandle();
    gtk_widget_realize(pWidget);
    return gdk_x11_window_get_xid(gtk_widget_get_window(pWidget));
}

void setOffsetWindowClass(Window window)
{
    XClassHint hint;
    hint.res_name = g_offsetWindowClass;
    hint.res_class = g_offsetWindowClass;
    XSetClassHint(xDisplay(), window, &hint);
}

} // namespace

wxVstEditor::wxVstEditor(kwxVSTWrapper* pWrapper, Vo_miscNativeAccess* pVoPlugin)
    : AEffEditor(pWrapper), m_pVoPlugin(pVoPlugin), m_pEffect(pWrapper), m_pWrapper(pWrapper),
      m_rect{0, 0, 10, 10}, m_pWindow(nullptr), m_pPanel(nullptr), m_frameXid(0), m_bPlaced(false),
      m_bHasBeenOpen(false)
{
    pWrapper->setEditor(this);
}

wxVstEditor::~wxVstEditor()
{
    // An editor that has been open is deleted on the toolkit's thread, its frame already gone (release).
    if (m_pWindow != nullptr && isWxThreadInDll())
        destroyFrame();
    else if (m_pWindow != nullptr)
        KWX_LOG(KWX_LOG_BUG, "The editor is deleted off the toolkit's thread: its window is left");
}

bool wxVstEditor::getRect(ERect** rect)
{
    // Written here, on the caller's thread: the host reads the rectangle after the answer.
    ERect measured{};
    const kwxGuiCall call = kwxRunOnGuiThread([this, &measured] { measure(measured); }, kRequestBound);
    if (call == kwxGuiCall::NotTaken)
        KWX_LOG(KWX_LOG_WARNING, "Editor size: the toolkit's thread did not take the request within %d ms; it is "
                "answered from the host's thread", static_cast<int>(kRequestBound.count()));
    if (call != kwxGuiCall::Ran)
        measure(measured);
    m_rect = measured;
    *rect = &m_rect;
    return true;
}

void wxVstEditor::measure(ERect& rect)
{
    std::int32_t size[2] = {0, 0};
    m_pVoPlugin->getEditorSize(size);
    rect.top = 0;
    rect.left = 0;
    rect.bottom = toRectSide(size[1]);
    rect.right = toRectSide(size[0]);
}

bool wxVstEditor::open(void* ptr)
{
    KWX_TRACE_SCOPE("wxVstEditor::open");
    // The host is asked on its own thread: the toolkit's thread never calls the host.
    logHost();
    KWX_LOG(KWX_LOG_STATUS, "GUI offset (%d, %d)", m_pWrapper->getGuiOffsetX(), m_pWrapper->getGuiOffsetY());
    if (!canOpen())
        return false;
    const unsigned long hostWindow = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(ptr));
    bool bOpened = false;
    switch (kwxRunOnGuiThread([this, hostWindow, &bOpened] { bOpened = openHere(hostWindow); }, kOpenBound)) {
    case kwxGuiCall::Ran:
        break;
    case kwxGuiCall::Refused: {
        const char* pWhy = whyNoEditorInDll();
        KWX_LOG(KWX_LOG_WARNING, "No editor: %s", pWhy != nullptr ? pWhy : "the toolkit runs without a GUI");
        return false;
    }
    case kwxGuiCall::NotTaken:
        KWX_LOG(KWX_LOG_ERROR, "No editor: the toolkit's thread did not take the open within %d ms",
                static_cast<int>(kOpenBound.count()));
        return false;
    }
    // What the rack made for the process is there now: the exit ends the GUI thread before it goes.
    if (bOpened)
        kwxEndGuiThreadBeforeStaticsGo();
    systemWindow = bOpened ? ptr : nullptr;
    if (bOpened)
        m_bHasBeenOpen.store(true, std::memory_order_release);
    return bOpened;
}

bool wxVstEditor::openHere(unsigned long hostWindow)
{
    if (!canOpenIn(hostWindow))
        return false;
    if (m_bPlaced) {
        KWX_LOG(KWX_LOG_WARNING, "The editor is already open: it moves to the new window");
        closeHere();
    }
    m_pVoPlugin->doSkipProcessing(false, false);
    m_bPlaced = (m_pWindow != nullptr || makeFrame()) && placeFrameIn(hostWindow);
    if (m_bPlaced) {
        m_pVoPlugin->createGUI(m_pPanel);
        wxTheApp->SetTopWindow(m_pWindow);
    }
    m_pVoPlugin->dontSkipProcessing();
    return m_bPlaced;
}

void wxVstEditor::close()
{
    KWX_TRACE_SCOPE("wxVstEditor::close");
    if (!isOpen())
        return;
    systemWindow = nullptr;
    if (isWxThreadInDll()) {
        closeHere();
        return;
    }
    // The toolkit's thread may be waiting for this one (a host's GUI thread waiting for its audio thread), so it
    // is not waited for: the frame leaves the host's window here, the rest follows on that thread.
    if (const unsigned long frame = m_frameXid.load(std::memory_order_acquire); frame != 0)
        kwxHoldWindowApart(frame);
    if (!kwxPostToGuiThread([this] { closeHere(); }))
        KWX_LOG(KWX_LOG_ERROR, "The toolkit's thread has ended: the editor's window stays where it was taken");
}

void wxVstEditor::closeHere()
{
    if (m_pWindow == nullptr || !m_bPlaced)
        return;
    kwxGenericGUI* pGUI = m_pVoPlugin->getGUI();
    const bool bDialogOpen = pGUI != nullptr && pGUI->getModalWindowCount() > 0;
    if (bDialogOpen)
        KWX_LOG(KWX_LOG_WARNING, "A dialog window is still opened.");
    takeFrameOut();
    m_bPlaced = false;
    if (!bDialogOpen)
        destroyFrame();
}

void wxVstEditor::idle()
{
    if (isOwnGuiThreadInDll() || !isWxGuiRunningInDll() || !isWxThreadInDll())
        return;
    // A host that runs a GLib loop itself calls from inside its dispatch: its loop already serves our sources.
    if (g_main_depth() == 0)
        for (int i = 0; i < kMaxContextIterations && g_main_context_iteration(nullptr, FALSE); ++i) {
        }
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
}

void wxVstEditor::release()
{
    systemWindow = nullptr;
    if (isWxThreadInDll())
        releaseHere();
    else if (m_frameXid.load(std::memory_order_acquire) != 0)
        KWX_LOG(KWX_LOG_BUG, "The editor is released off the toolkit's thread: its window is left");
}

void wxVstEditor::releaseHere()
{
    closeHere();
    if (m_pWindow != nullptr)
        destroyFrame();
}

void wxVstEditor::logHost()
{
    char vendor[kVstMaxVendorStrLen + 1] = {};
    char product[kVstMaxProductStrLen + 1] = {};
    m_pEffect->getHostVendorString(vendor);
    m_pEffect->getHostProductString(product);
    KWX_LOG(KWX_LOG_STATUS, "VST host Vendor: \"%s\"", vendor);
    KWX_LOG(KWX_LOG_STATUS, "VST host Product: \"%s\"", product);
    KWX_LOG(KWX_LOG_STATUS, "VST host Product version: %d", m_pEffect->getHostVendorVersion());
    KWX_LOG(KWX_LOG_STATUS, "VST host version, %d", m_pEffect->getMasterVersion());
}

// Answered without a GDK call: with GTK 2 in the process, GTK 3's display type cannot be asked for.
bool wxVstEditor::canOpen()
{
    if (isGtk2InProcess()) {
        KWX_LOG(KWX_LOG_WARNING, "No editor: the host runs GTK 2, beside which GTK 3 cannot run");
        return false;
    }
    if (const char* pWhy = whyNoEditorInDll()) {
        KWX_LOG(KWX_LOG_WARNING, "No editor: %s", pWhy);
        return false;
    }
    if (!isWxGuiRunningInDll()) {
        KWX_LOG(KWX_LOG_WARNING, "No editor: the toolkit runs without a display");
        return false;
    }
    // GLib's loop that serves our toolkit runs on that host thread; another thread's open would wait on it.
    if (isHostLoopThreadInDll() && !isWxThreadInDll()) {
        KWX_LOG(KWX_LOG_WARNING, "No editor: it opens only on the host thread that runs GLib's main loop");
        return false;
    }
    return true;
}

bool wxVstEditor::canOpenIn(unsigned long hostWindow)
{
    if (!toolkitRunsOnX11()) {
        KWX_LOG(KWX_LOG_WARNING, "No editor: the toolkit does not run on X11, so it cannot use the host's window");
        return false;
    }
    if (!windowExists(hostWindow)) {
        KWX_LOG(KWX_LOG_WARNING, "No editor: the host window 0x%lx does not exist", hostWindow);
        return false;
    }
    return true;
}

// A borderless frame of the editor's size, realized but not shown: it is shown only once it sits in the
// host's window, so no window manager ever sees it as a window of its own.
bool wxVstEditor::makeFrame()
{
    std::int32_t size[2] = {0, 0};
    m_pVoPlugin->getEditorSize(size);
    const wxSize editorSize(std::max(1, size[0]), std::max(1, size[1]));
    m_pWindow = new wxFrame(nullptr, wxID_ANY, "Kestrune NIMBSE", wxDefaultPosition, editorSize,
                            wxBORDER_NONE | wxFRAME_NO_TASKBAR);
    m_pPanel = new wxPanel(m_pWindow, wxID_ANY, wxPoint(0, 0), editorSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    m_pPanel->SetBackgroundColour(*wxBLACK); // the rack's colour, until the engine's editor covers it
    m_frameXid.store(realizeAndGetXid(m_pWindow), std::memory_order_release);
    if (m_frameXid.load(std::memory_order_relaxed) == 0) {
        KWX_LOG(KWX_LOG_ERROR, "No editor: the editor's window could not be made");
        destroyFrame();
        return false;
    }
    setOffsetWindowClass(m_frameXid.load(std::memory_order_relaxed));
    return true;
}

// The frame itself sits at the GUI offset inside the host's window. The toolkit keeps the same position for
// the window, so its own later moves leave it there.
bool wxVstEditor::placeFrameIn(unsigned long hostWindow)
{
    const int x = m_pWrapper->getGuiOffsetX();
    const int y = m_pWrapper->getGuiOffsetY();
    gtk_window_move(GTK_WINDOW(m_pWindow->GetHandle()), x, y);
    GdkDisplay* pDisplay = toolkitDisplay();
    gdk_x11_display_error_trap_push(pDisplay);
    XReparentWindow(xDisplay(), m_frameXid.load(std::memory_order_relaxed), hostWindow, x, y);
    if (gdk_x11_display_error_trap_pop(pDisplay) != 0) {
        KWX_LOG(KWX_LOG_WARNING, "No editor: the host window 0x%lx went away while the editor opened", hostWindow);
        if (m_pVoPlugin->getGUI() == nullptr || m_pVoPlugin->getGUI()->getModalWindowCount() == 0)
            destroyFrame();
        return false;
    }
    m_pWindow->Show();
    gdk_display_sync(pDisplay);
    return true;
}

// Nothing of ours stays in the host's window, which the host may destroy right after the close: a window
// destroyed with its parent would leave the toolkit holding a dead window.
void wxVstEditor::takeFrameOut()
{
    GdkDisplay* pDisplay = toolkitDisplay();
    gdk_x11_display_error_trap_push(pDisplay);
    m_pWindow->Hide();
    Display* pXDisplay = xDisplay();
    XReparentWindow(pXDisplay, m_frameXid.load(std::memory_order_relaxed), DefaultRootWindow(pXDisplay), 0, 0);
    if (gdk_x11_display_error_trap_pop(pDisplay) != 0)
        KWX_LOG(KWX_LOG_WARNING, "The editor's window was already gone from the host's window");
}

// Destroys the frame with the engine's editor inside and processes that deletion at once. The window id is
// forgotten once the window is gone, so a closing host thread never moves a window that is not there.
void wxVstEditor::destroyFrame()
{
    wxFrame* pFrame = m_pWindow;
    m_pWindow = nullptr;
    m_pPanel = nullptr;
    pFrame->Destroy();
    // The toolkit deletes top-level windows from its idle processing.
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    gdk_display_sync(toolkitDisplay());
    m_frameXid.store(0, std::memory_order_release);
}
