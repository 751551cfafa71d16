// The editor base of a VST 2.x plug-in: the host asks it for its size, opens it inside a window of the host's
// (an X11 window id here), services it from idle calls and closes it. All calls come on the host's GUI thread.
#pragma once

#include "kwxVstAbi.h"

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* pEffect = nullptr) : effect(pEffect), systemWindow(nullptr) {}
    // Deleted by its effect (AudioEffect's destructor).
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // Hands out the editor's size; the rectangle stays the editor's. The default has none.
    virtual bool getRect(ERect** rect);
    // ptr: the host's window. The default only keeps it.
    virtual bool open(void* ptr);
    virtual void close();
    virtual bool isOpen() const { return systemWindow != nullptr; }
    // The host's idle call while the editor is open; a Linux editor handles its window events here.
    virtual void idle() {}

    AudioEffect* getEffect() const { return effect; }

protected:
    AudioEffect* effect;
    void* systemWindow; // the host's window while open, else null
};
