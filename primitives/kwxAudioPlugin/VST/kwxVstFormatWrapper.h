// The format wrapper as the plug-in effect's second base: it sends the engine's two edit-gesture services to
// the effect's host callback. The engine calls them on the thread of the user's gesture.
#pragma once

#include "kwxFormatWrapper.h"

class AudioEffectX;

// The effect base has operations named beginEdit and endEdit with the same arguments as the two host services
// but another result, so one class cannot override both; this layer keeps the two apart. It is constructed
// after the effect base, which it reaches through the reference.
class kwxVstFormatWrapper : public kwxFormatWrapper {
public:
    explicit kwxVstFormatWrapper(AudioEffectX& effect);

    // Host services: the effect's beginEdit / endEdit (audioMasterBeginEdit / audioMasterEndEdit).
    void beginEdit(int iAutoIndex) final;
    void endEdit(int iAutoIndex) final;

private:
    AudioEffectX& m_rEffect;
};
