// The wah pedal's face in the rack: corner frequencies and Qs, amount, mix and overtones knobs, a row of
// control-mode buttons and a row of filter-type buttons; a new mode shows the amount the module keeps for it.
#pragma once

#include "kwxModulePanel.h"
#include "kwxPanelBinding.h"

class wah_gui : public kwxModulePanel {
public:
    wah_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position);

    wxString getBackgroundFileName() override { return "wah_background.jpg"; }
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
