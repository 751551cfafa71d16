// A host's editor window for the plug-in tests: a top-level X11 window on the test program's own connection,
// filled with one colour, whose id the plug-in gets with effEditOpen. Xlib (and cairo for pictures) only: a
// host links no toolkit of the plug-in's. Its contents are read back from the server's copy of the window
// (Composite), so windows of tests run side by side may overlap. Test thread only.
#pragma once

#include <string>
#include <vector>

class kwxX11HostWindow {
public:
    // One child window of the host's window, as the X server reports it.
    struct Child {
        unsigned long id;
        int x, y, width, height;
        bool viewable;
        std::string className; // the class of its WM_CLASS hint, empty without one
    };

    // Empty when a display can be opened, else why not (the plug-in's editor tests are skipped then). Call it
    // first: it opens the connection that the test program keeps to the end.
    static std::string whyNoDisplay();

    // Creates and maps the window (width x height, background 0xRRGGBB).
    kwxX11HostWindow(int width = 900, int height = 1100, unsigned long colour = 0xFF00FF);
    // Destroys the window when it still exists, and closes the connection.
    ~kwxX11HostWindow();
    kwxX11HostWindow(const kwxX11HostWindow&) = delete;
    kwxX11HostWindow& operator=(const kwxX11HostWindow&) = delete;

    bool isOpen() const { return m_pDisplay != nullptr && m_window != 0; }
    // The window id as a host hands it to effEditOpen.
    void* handle() const;
    unsigned long id() const { return m_window; }

    std::vector<Child> children() const;
    // Children of the root window that the X client owning `window` made (another client's window id:
    // the plug-in's), after the server has handled all requests so far. Tests that run side by side share
    // the root window, so only the plug-in's own windows are counted.
    int rootChildCountOfClientOf(unsigned long window) const;
    // Whether the window is a child of the root window now (the editor's frame would be, once out of ours).
    bool rootHasChild(unsigned long window) const;
    // Whether a window of that id exists on the display now, whoever made it; asked on a connection of its own
    // that reports a missing window as an answer (an error would end the process under the toolkit's handler).
    static bool windowExists(unsigned long window);
    // Waits until the window no longer exists; false when it still does after the hang guard of seconds.
    static bool awaitWindowGone(unsigned long window, int guardSeconds = 30);
    // The colour on the screen at (x, y) of the window (0xRRGGBB), children drawn over the window included.
    unsigned long pixel(int x, int y) const;
    // The host resizes its window, as when its user drags the window's edge.
    void resize(int width, int height);
    // Height in pixels of the screen the window is on.
    int screenHeight() const;
    // Unmaps and maps the window again: the server exposes it and its children afresh.
    void remap();
    // The host destroys its window, as after an editor's close.
    void destroy();
    // PNG of the window as it is on the screen now, into build/screenshots/.
    bool saveScreenshot(const std::string& name) const;

private:
    std::vector<unsigned long> rootChildren() const;

    void* m_pDisplay = nullptr; // Display*
    unsigned long m_window = 0;
    int m_iWidth = 0, m_iHeight = 0;
};
