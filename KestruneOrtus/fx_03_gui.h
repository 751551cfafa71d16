// The phaser's face in the rack: sweep range, rate, feedback, depth, coloring and stereo knobs and the
// sine or ramp sweep shape as a pair of buttons.
#pragma once

#include "kwxModulePanel.h"
#include "kwxPanelBinding.h"

class fx_03_gui : public kwxModulePanel {
public:
    fx_03_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position);

    wxString getBackgroundFileName() override { return "fx_03_background.jpg"; }
    bool OnCreatePanelAndControls() override;
    void OnReflectGUI() override;
    int getLearnParameter(kwxControl* pControl) override { return m_binding.learnParameter(pControl); }

    const kwxPanelBinding& binding() const { return m_binding; }

private:
    void OnValue(wxScrollEvent& event);
    void OnButton(wxCommandEvent& event);

    kwxPanelBinding m_binding;

    wxDECLARE_EVENT_TABLE();
};
