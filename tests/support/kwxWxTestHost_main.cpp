// A small wx (GTK 3) host program for the plug-in tests: it runs its own toolkit application, loads a plug-in
// library as a host does (with deep binding, as some hosts load their plug-ins, or without), scans it, plays a
// few blocks, opens and closes its editor ten times in a window of its own from its event loop, closes the
// effect, unloads the library and exits. Exit code 0 when every step behaved as a host expects.
//
//   kwx_wx_test_host <plug-in library> deep|local
#include "vst2/kwxVstAbi.h"

#include "kwxLibrarySymbol.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <gtk/gtk.h>
// After the toolkit's headers: Xlib's macros would clash with its names.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The leak check of a sanitizer build: what the host's own toolkit libraries keep until the process ends (the
// font library's configuration, the accessibility bus connection, GLib's one-time state) is theirs, never torn
// down by them; the plug-in's allocations stay checked.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\n";
}

extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

namespace {

typedef AEffect* (*EntryProc)(audioMasterCallback);

constexpr int kCycles = 10;
constexpr int kTickMs = 20;
constexpr int kIdleTicks = 3;
// The first paint of a process (fonts, skin art) takes longer: the first cycle waits for the screenshot.
constexpr int kFirstIdleTicks = 40;

// What a plain host answers.
std::intptr_t hostCallback(AEffect*, std::int32_t opcode, std::int32_t, std::intptr_t, void* ptr, float)
{
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterGetSampleRate:
        return 48000;
    case audioMasterGetBlockSize:
        return 512;
    case audioMasterGetVendorString:
        std::strcpy(static_cast<char*>(ptr), "Kestrune test host vendor");
        return 1;
    case audioMasterGetProductString:
        std::strcpy(static_cast<char*>(ptr), "kwx_wx_test_host");
        return 1;
    case audioMasterWantMidi:
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        return 1;
    default:
        return 0;
    }
}

std::intptr_t dispatch(AEffect* effect, std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                       void* ptr = nullptr, float opt = 0.0f)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

std::string className(Display* pDisplay, Window window)
{
    XClassHint hint{nullptr, nullptr};
    if (XGetClassHint(pDisplay, window, &hint) == 0)
        return {};
    std::string name = hint.res_class != nullptr ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return name;
}

// The classes of the window's children, as the X server has them now.
std::vector<std::string> childClasses(Window window)
{
    Display* pDisplay = gdk_x11_get_default_xdisplay();
    XSync(pDisplay, False);
    Window root = 0, parent = 0;
    Window* pChildren = nullptr;
    unsigned int count = 0;
    std::vector<std::string> classes;
    if (XQueryTree(pDisplay, window, &root, &parent, &pChildren, &count) == 0)
        return classes;
    for (unsigned int i = 0; i < count; ++i)
        classes.push_back(className(pDisplay, pChildren[i]));
    if (pChildren != nullptr)
        XFree(pChildren);
    return classes;
}

class kwxWxTestHostApp : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override
    {
        wxApp::OnRun();
        return m_iResult;
    }

private:
    bool fail(int code, const char* what);
    bool load();
    bool scan();
    bool play(AEffect* effect);
    void onTick(wxTimerEvent&);
    void step();
    void finish();
    void saveScreenshot();

    std::string m_sLibrary;
    bool m_bDeep = false;
    void* m_pLibrary = nullptr;
    EntryProc m_entry = nullptr;
    // The plug-in's count of its host calls' waits for its GUI thread.
    const std::atomic<unsigned>* m_pGuiThreadWaits = nullptr;
    AEffect* m_pEffect = nullptr;
    wxFrame* m_pFrame = nullptr;
    unsigned long m_hostWindow = 0;
    wxTimer m_timer;
    int m_iCycle = 0;
    int m_iTick = 0;
    bool m_bHasEditor = false;
    int m_iResult = 0;
    std::chrono::steady_clock::time_point m_giveUp;
};

bool kwxWxTestHostApp::fail(int code, const char* what)
{
    std::fprintf(stderr, "kwx_wx_test_host: %s\n", what);
    if (m_iResult == 0)
        m_iResult = code;
    return false;
}

bool kwxWxTestHostApp::OnInit()
{
    if (argc != 3)
        return fail(2, "usage: kwx_wx_test_host <plug-in library> deep|local");
    m_sLibrary = std::string(argv[1].utf8_str());
    m_bDeep = argv[2] == "deep";
    m_pFrame = new wxFrame(nullptr, wxID_ANY, "kwx_wx_test_host", wxDefaultPosition, wxSize(900, 1100));
    wxPanel* pHostPanel = new wxPanel(m_pFrame, wxID_ANY, wxDefaultPosition, wxSize(900, 1100));
    pHostPanel->SetBackgroundColour(*wxRED);
    // As a host application does, its own code reads the toolkit's application object and event types.
    pHostPanel->Bind(wxEVT_PAINT, [pHostPanel](wxPaintEvent&) { wxPaintDC dc(pHostPanel); });
    SetTopWindow(m_pFrame);
    m_pFrame->Show();
    GdkWindow* pGdkWindow = gtk_widget_get_window(pHostPanel->GetHandle());
    if (pGdkWindow == nullptr || !gdk_window_ensure_native(pGdkWindow))
        return fail(3, "the host window has no X window");
    m_hostWindow = gdk_x11_window_get_xid(pGdkWindow);
    // A failed start ends the program before its loop, with a non-zero exit code.
    if (!load() || !scan())
        return false;
    m_pEffect = m_entry(hostCallback);
    if (m_pEffect == nullptr || !play(m_pEffect))
        return fail(10, "the second instance did not play");
    m_bHasEditor = (m_pEffect->flags & effFlagsHasEditor) != 0;
    m_giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    m_timer.Bind(wxEVT_TIMER, &kwxWxTestHostApp::onTick, this);
    m_timer.Start(kTickMs);
    return true;
}

bool kwxWxTestHostApp::load()
{
    const int flags = RTLD_NOW | RTLD_LOCAL | (m_bDeep ? RTLD_DEEPBIND : 0);
    m_pLibrary = dlopen(m_sLibrary.c_str(), flags);
    if (m_pLibrary == nullptr)
        return fail(4, dlerror());
    m_entry = reinterpret_cast<EntryProc>(dlsym(m_pLibrary, "VSTPluginMain"));
    if (m_entry == nullptr)
        return fail(5, "no VSTPluginMain");
    m_pGuiThreadWaits = static_cast<const std::atomic<unsigned>*>(
        kwxLibrarySymbol(m_pLibrary, m_sLibrary, "kwxGuiThreadWaitCount"));
    if (m_pGuiThreadWaits == nullptr)
        return fail(16, "the plug-in's symbol table has no kwxGuiThreadWaitCount");
    return true;
}

// What a host's scan asks of one instance, which it then closes.
bool kwxWxTestHostApp::scan()
{
    AEffect* effect = m_entry(hostCallback);
    if (effect == nullptr || effect->magic != kEffectMagic)
        return fail(6, "no effect");
    dispatch(effect, effOpen);
    char text[256] = {};
    dispatch(effect, effGetEffectName, 0, 0, text);
    if (text[0] == '\0')
        return fail(7, "no effect name");
    dispatch(effect, effGetVendorString, 0, 0, text);
    dispatch(effect, effGetProductString, 0, 0, text);
    for (std::int32_t i = 0; i < effect->numParams; ++i)
        dispatch(effect, effGetParamName, i, 0, text);
    for (std::int32_t i = 0; i < effect->numPrograms; ++i)
        dispatch(effect, effGetProgramNameIndexed, i, 0, text);
    if (dispatch(effect, effGetPlugCategory) != kPlugCategEffect || (effect->flags & effFlagsIsSynth) != 0)
        return fail(8, "not an effect");
    ERect* pRect = nullptr;
    dispatch(effect, effEditGetRect, 0, 0, &pRect);
    if (!play(effect))
        return fail(9, "the scanned instance did not play");
    dispatch(effect, effClose);
    return true;
}

bool kwxWxTestHostApp::play(AEffect* effect)
{
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effect, effSetBlockSize, 0, 512);
    dispatch(effect, effMainsChanged, 0, 1);
    std::vector<float> in(512, 0.1f), outL(512, 9.0f), outR(512, 9.0f);
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {outL.data(), outR.data()};
    for (int block = 0; block < 4; ++block)
        effect->processReplacing(effect, inputs, outputs, 512);
    for (float x : outL)
        if (!std::isfinite(x) || x == 9.0f)
            return false;
    return true;
}

void kwxWxTestHostApp::onTick(wxTimerEvent&)
{
    if (std::chrono::steady_clock::now() > m_giveUp) {
        fail(11, "the editor cycles did not end within their bound");
        finish();
        return;
    }
    step();
}

// One tick of the cycles: open, a few idle ticks with the rack checked, close and the host window checked
// empty. Without an editor every open must be refused.
void kwxWxTestHostApp::step()
{
    if (m_iCycle == kCycles) {
        finish();
        return;
    }
    if (m_iTick == 0) {
        // Refused at once: without waiting for the plug-in's GUI thread, however long the call took.
        const unsigned waitsBefore = m_pGuiThreadWaits->load();
        const std::intptr_t opened = dispatch(m_pEffect, effEditOpen, 0, 0, reinterpret_cast<void*>(m_hostWindow));
        if (opened != (m_bHasEditor ? 1 : 0))
            fail(12, m_bHasEditor ? "an open was refused" : "an open without an editor was taken");
        if (!m_bHasEditor && m_pGuiThreadWaits->load() != waitsBefore)
            fail(13, "the refusal waited for the plug-in's GUI thread");
    } else if (m_iTick <= (m_iCycle == 0 ? kFirstIdleTicks : kIdleTicks)) {
        dispatch(m_pEffect, effEditIdle);
    } else {
        if (m_iCycle == 0)
            saveScreenshot();
        const std::vector<std::string> open = childClasses(m_hostWindow);
        const bool bRack = open.size() == 1 && open[0] == "KWX GUI OFFSET";
        if (bRack != m_bHasEditor)
            fail(14, "the host window does not hold what the open answered");
        dispatch(m_pEffect, effEditClose);
        if (!childClasses(m_hostWindow).empty())
            fail(15, "the close left a window in the host's");
        m_iTick = 0;
        ++m_iCycle;
        return;
    }
    ++m_iTick;
}

// The host's window as it is on the screen, into the build's screenshots folder.
void kwxWxTestHostApp::saveScreenshot()
{
    GdkWindow* pWindow = gtk_widget_get_window(m_pFrame->GetHandle());
    const int width = gdk_window_get_width(pWindow);
    const int height = gdk_window_get_height(pWindow);
    GdkPixbuf* pPicture = gdk_pixbuf_get_from_window(pWindow, 0, 0, width, height);
    if (pPicture == nullptr)
        return;
    const std::string path = std::string(KWX_TEST_BINARY_DIR "/screenshots/plugin-editor-wx-host-") +
                             (m_bDeep ? "deep" : "local") + ".png";
    g_mkdir_with_parents(KWX_TEST_BINARY_DIR "/screenshots", 0755);
    gdk_pixbuf_save(pPicture, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pPicture);
}

// The host closes the effect, unloads the library and ends.
void kwxWxTestHostApp::finish()
{
    m_timer.Stop();
    dispatch(m_pEffect, effClose);
    m_pEffect = nullptr;
    dlclose(m_pLibrary);
    m_pLibrary = nullptr;
    std::fprintf(stderr, "kwx_wx_test_host: %d cycles, editor %s\n", m_iCycle, m_bHasEditor ? "shown" : "refused");
    m_pFrame->Destroy();
    wxTheApp->ExitMainLoop();
}

} // namespace

wxIMPLEMENT_APP(kwxWxTestHostApp);
