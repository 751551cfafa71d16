// Stand-in for the rack editor's module panel: only what the module core and the engine call on a panel.
// The rack editor replaces it with its panel window and keeps these operations; GUI thread unless noted.
#pragma once

class kwxModulePanel {
public:
    virtual ~kwxModulePanel() = default;
    // Refreshes the controls from the module: bNow false posts the refresh to the GUI thread (any thread).
    virtual void reflectGUI(bool bNow) = 0;
    // Enables or disables the controls as the module's on switch says.
    virtual void doEnableDisableAllControls() = 0;
    // Called by the module that owns the panel when it lets the panel go (any thread, engine lock held): the panel
    // forgets the module at once, so it never reaches it again, and its window is destroyed on the GUI thread.
    virtual void destroyFromModule() = 0;
};
