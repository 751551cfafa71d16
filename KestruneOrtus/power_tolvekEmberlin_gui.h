// The Emberlin power amp's face in the rack: presence, resonance and output knobs, each showing and setting one
// stock parameter of the module. GUI thread.
#pragma once

#include "kwxModulePanel.h"
#include "kwxPanelBinding.h"

class power_tolvekEmberlin_gui : public kwxModulePanel {
public:
    power_tolvekEmberlin_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                             const wxPoint& position);

    wxString getBackgroundFileName() override { return "power_tolvekEmberlin_background.jpg"; }
    bool OnCreatePanelAndControls() override;
    void getButtonGroupPosition(int* x, int* y) override;
    void doEnableDisableAllControls() override;
    void OnReflectGUI() override;
    int getLearnParameter(kwxControl* pControl) override { return m_binding.learnParameter(pControl); }

    const kwxPanelBinding& binding() const { return m_binding; }

private:
    void OnValue(wxScrollEvent& event);

    kwxPanelBinding m_binding;

    wxDECLARE_EVENT_TABLE();
};
