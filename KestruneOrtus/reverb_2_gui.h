// The reverb's face in the rack: length, amount, predelay, modulation and damping knobs, each showing and setting
// one stock parameter of the module, and three buttons opening the filter editor on its character filters.
#pragma once

#include "kwxModulePanel.h"
#include "kwxPanelBinding.h"

class TweakModuleGenfilter;

class reverb_2_gui : public kwxModulePanel {
public:
    reverb_2_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position);

    wxString getBackgroundFileName() override { return "reverb_2_background.jpg"; }
    bool OnCreatePanelAndControls() override;
    void OnReflectGUI() override;
    int getLearnParameter(kwxControl* pControl) override { return m_binding.learnParameter(pControl); }
    // Also unbinds an open character editor (engine lock held) and has it closed on the GUI thread.
    void destroyFromModule() override;

    // The character editor while its window is open, else null (GUI thread).
    TweakModuleGenfilter* getOpenCharacterEditor() const { return m_pOpenEditor; }

private:
    void OnValue(wxScrollEvent& event);
    void OnCharacter(wxCommandEvent& event);
    void editCharacter(int iFilter);

    kwxPanelBinding m_binding;
    TweakModuleGenfilter* m_pOpenEditor = nullptr; // set and cleared under the engine lock

    wxDECLARE_EVENT_TABLE();
};
