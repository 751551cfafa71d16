// The chorus pedal's face in the rack: delay, mix, feedback, speed, depth, width and coloring knobs,
// each showing and setting one stock parameter of the module.
#pragma once

#include "kwxModulePanel.h"
#include "kwxPanelBinding.h"

class chorus_gui : public kwxModulePanel {
public:
    chorus_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position);

    wxString getBackgroundFileName() override { return "chorus_background.jpg"; }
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
