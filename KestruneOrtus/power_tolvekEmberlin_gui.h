// The Emberlin power amp's face in the rack: presence, resonance and output knobs, each showing and setting one
// stock parameter of the module. GUI thread.
#pragma once

#include "kwxBoundPanel.h"

class power_tolvekEmberlin_gui : public kwxBoundPanel {
public:
    power_tolvekEmberlin_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                             const wxPoint& position);

    void getButtonGroupPosition(int* x, int* y) override;
    void doEnableDisableAllControls() override;
};
