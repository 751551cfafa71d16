// The engine's answer to the skinned controls' gestures: a press opens the host edit, its release closes it.
// One per engine, made by its constructor and handed to every control; called on the GUI thread.
#pragma once

#include "kwxControl/kwxControlCallback.h"

template <typename T, int N>
class kwxcGenericNative;

template <typename T, int N>
class kwxcControlCallback_GN : public kwxControlCallback {
public:
    explicit kwxcControlCallback_GN(kwxcGenericNative<T, N>* pEngine) : m_pEngine(pEngine) {}

    void beginEdit() override;
    void endEdit() override;
    void onMotion() override;

private:
    kwxcGenericNative<T, N>* m_pEngine; // not owned
};
