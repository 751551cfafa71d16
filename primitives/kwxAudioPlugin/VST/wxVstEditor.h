// STAND-IN for the plug-in's editor object until the rack editor exists: it reports the engine's editor size
// to the host and opens no window (open answers false). The host calls it on its GUI thread.
#pragma once

#include "vst2/AEffEditor.h"

class AudioEffectX;
class Vo_miscNativeAccess;
class kwxVSTWrapper;
class wxWindow;

class wxVstEditor : public AEffEditor {
public:
    // Registers itself as the wrapper's editor; no window yet.
    wxVstEditor(kwxVSTWrapper* pWrapper, Vo_miscNativeAccess* pVoPlugin);
    ~wxVstEditor() override = default;

    // The engine's editor size with top and left 0; answered with or without a window.
    bool getRect(ERect** rect) override;
    // Logs the host and the GUI offset, then refuses: no editor window is built yet, and none can be without
    // a display.
    bool open(void* ptr) override;
    void close() override;

private:
    void logHost();

    Vo_miscNativeAccess* m_pVoPlugin; // the engine whose editor is shown
    AudioEffectX* m_pEffect;          // the effect, for the host queries
    kwxVSTWrapper* m_pWrapper;        // the same object, for the GUI offsets
    ERect m_rect;
    wxWindow* m_pWindow;              // the toolkit window bound to the host's window while open
    void* m_hOffsetWnd;               // the offset child window while open
};
