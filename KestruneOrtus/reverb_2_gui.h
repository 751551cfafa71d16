// The reverb's face in the rack: length, amount, predelay, modulation and damping knobs, each showing and setting
// one stock parameter of the module, and three buttons opening the filter editor on its character filters.
#pragma once

#include "kwxBoundPanel.h"

class TweakModuleGenfilter;

class reverb_2_gui : public kwxBoundPanel {
public:
    reverb_2_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, const wxPoint& position);

    bool OnCreatePanelAndControls() override;
    // Also unbinds an open character editor (engine lock held) and has it closed on the GUI thread.
    void destroyFromModule() override;

    // The character editor while its window is open, else null (GUI thread).
    TweakModuleGenfilter* getOpenCharacterEditor() const { return m_pOpenEditor; }

private:
    void OnCharacter(wxCommandEvent& event);
    void editCharacter(int iFilter);

    TweakModuleGenfilter* m_pOpenEditor = nullptr; // set and cleared under the engine lock
};
