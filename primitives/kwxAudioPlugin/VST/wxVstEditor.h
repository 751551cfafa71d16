// The plug-in's editor object: places the engine's editor in the X11 window the host hands over and takes it
// out again on close. Any host thread calls it; the window work runs on the toolkit's GUI thread, which an open
// or a size request waits for with a bound, and a close from another thread does not wait for at all.
#pragma once

#include "vst2/AEffEditor.h"

#include <atomic>
#include <chrono>

class AudioEffectX;
class Vo_miscNativeAccess;
class kwxVSTWrapper;
class wxFrame;
class wxPanel;

class wxVstEditor : public AEffEditor {
public:
    // Registers itself as the wrapper's editor; no window yet.
    wxVstEditor(kwxVSTWrapper* pWrapper, Vo_miscNativeAccess* pVoPlugin);
    // Destroys a window kept for an open dialog (release does it earlier, while the engine exists).
    ~wxVstEditor() override;

    // Longest wait for the toolkit's thread to take an open (then the open is refused) or another request.
    static constexpr std::chrono::milliseconds kOpenBound{2000};
    static constexpr std::chrono::milliseconds kRequestBound{2000};

    // The engine's editor size with top and left 0, asked on the toolkit's thread (where the screen's metrics
    // are known); answered with or without a window.
    bool getRect(ERect** rect) override;
    // ptr: the host's X11 window id. The editor's borderless frame is reparented into it at the GUI offset and
    // the engine builds its editor inside. False (nothing created) without a GUI toolkit on X11 (GTK 2 in the
    // process: at once), for an id that names no window, or when the toolkit's thread did not take the open
    // within kOpenBound.
    bool open(void* ptr) override;
    // Takes the frame out of the host's window (which the host may destroy at once) and destroys it, unless a
    // dialog of the editor is still open: then the frame is kept hidden and the next open shows it again. From
    // another thread than the toolkit's, the frame leaves the host's window through an X connection of the
    // plug-in's own and the rest is handed to the toolkit's thread: the call returns without waiting for it.
    void close() override;
    // With the library's own GUI thread its loop serves the editor, and the call only answers. With a host's
    // toolkit, on its thread: runs the pending work (GLib's sources, the toolkit's pending events, deletions
    // and idle processing), also while closed so that late X events are taken.
    void idle() override;

    // The effect is going: closes the editor and destroys a kept frame, before the engine is deleted. On the
    // toolkit's thread whenever the editor has been open (endsOnToolkitThread).
    void release();
    // True once the editor has been open: its windows, and the work its closes handed over, end on the toolkit's
    // thread, and so does the effect, after them.
    bool endsOnToolkitThread() const { return m_bHasBeenOpen.load(std::memory_order_acquire); }

private:
    void logHost();
    bool canOpen();
    // On the toolkit's thread.
    void measure(ERect& rect);
    bool openHere(unsigned long hostWindow);
    void closeHere();
    void releaseHere();
    bool canOpenIn(unsigned long hostWindow);
    bool makeFrame();
    bool placeFrameIn(unsigned long hostWindow);
    void takeFrameOut();
    void destroyFrame();

    Vo_miscNativeAccess* m_pVoPlugin; // the engine whose editor is shown
    AudioEffectX* m_pEffect;          // the effect, for the host queries
    kwxVSTWrapper* m_pWrapper;        // the same object, for the GUI offsets
    ERect m_rect;
    wxFrame* m_pWindow;               // the borderless frame that holds the editor; kept while a dialog is open
    wxPanel* m_pPanel;                // the frame's panel, parent of the engine's editor
    // The frame's X11 window id while m_pWindow exists; read by a closing host thread.
    std::atomic<unsigned long> m_frameXid;
    bool m_bPlaced;                   // the frame sits in a host's window (toolkit's thread only)
    std::atomic<bool> m_bHasBeenOpen; // an open went through (set by the host's thread)
};
