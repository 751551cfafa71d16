// The Emberlin amplifier's face in the rack: the channel switch, bright and the two boosts, and the gain, tone,
// presence, resonance, output and reverb knobs; the shared knobs show the selected channel. GUI thread.
#pragma once

#include "kwxBoundPanel.h"

class amp_tolvekEmberlin_gui : public kwxBoundPanel {
public:
    amp_tolvekEmberlin_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                           const wxPoint& position);

    void getButtonGroupPosition(int* x, int* y) override;
    // The channel rules come after the blanket enable state of the base.
    void doEnableDisableAllControls() override;
    void OnReflectGUI() override;

protected:
    // The preamp's face: the same controls without presence and resonance.
    amp_tolvekEmberlin_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                           const wxPoint& position, const kwxPanelFace& face);

private:
    // A switch toggles: it sends whether it now shows its row's constant.
    void OnButton(wxCommandEvent& event) override;
    // Enables only what the selected channel uses, and nothing of a bypassed module.
    void applyChannelRules();
    void enableControl(const char* xrcName, bool bEnable);
    bool isModuleActive();
};
