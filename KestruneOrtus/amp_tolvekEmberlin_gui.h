// The Emberlin amplifier's face in the rack: the channel switch, bright and the two boosts, and the gain, tone,
// presence, resonance, output and reverb knobs; the shared knobs show the selected channel. GUI thread.
#pragma once

#include "kwxModulePanel.h"
#include "kwxPanelBinding.h"

#include <cstddef>

// What tells one face of the amplifier's channels from another: its picture, its layout and its control rows.
struct EmberlinFace {
    const char* background;
    const char* layout;
    const kwxBindingRow* rows;
    std::size_t count;
};

class amp_tolvekEmberlin_gui : public kwxModulePanel {
public:
    amp_tolvekEmberlin_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                           const wxPoint& position);

    wxString getBackgroundFileName() override { return m_face.background; }
    bool OnCreatePanelAndControls() override;
    void getButtonGroupPosition(int* x, int* y) override;
    // The channel rules come after the blanket enable state of the base.
    void doEnableDisableAllControls() override;
    void OnReflectGUI() override;
    int getLearnParameter(kwxControl* pControl) override { return m_binding.learnParameter(pControl); }

    const kwxPanelBinding& binding() const { return m_binding; }

protected:
    // The preamp's face: the same controls without presence and resonance.
    amp_tolvekEmberlin_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                           const wxPoint& position, const EmberlinFace& face);

private:
    void OnValue(wxScrollEvent& event);
    void OnSwitch(wxCommandEvent& event);
    // Enables only what the selected channel uses, and nothing of a bypassed module.
    void applyChannelRules();
    void enableControl(const char* xrcName, bool bEnable);
    bool isModuleActive();

    EmberlinFace m_face;
    kwxPanelBinding m_binding;

    wxDECLARE_EVENT_TABLE();
};
