// The gesture interface of the skinned controls: told when a press on a control begins and ends.
// Implemented by the engine; called by the controls on the GUI thread.
#pragma once

class kwxControlCallback {
public:
    virtual void beginEdit() = 0; // left button down on a control
    virtual void endEdit() = 0;   // left button up
    virtual void onMotion() = 0;  // the control's other notification
    virtual ~kwxControlCallback() = default;
};
