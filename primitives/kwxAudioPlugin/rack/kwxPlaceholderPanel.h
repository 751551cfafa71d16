// The face of every module that has no panel of its own: the module's name over a plain background with the
// standard buttons (none on a splitter). Made by the modules' createGUI and by the engine's panel creation for a
// module whose createGUI answers none; GUI thread.
#pragma once

#include "kwxModulePanel.h"

class kwxStaticText;

class kwxPlaceholderPanel : public kwxModulePanel {
public:
    kwxPlaceholderPanel(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                        const wxPoint& position);

    int getButtonMask() override;
    wxString getBackgroundFileName() override;
    bool OnCreatePanelAndControls() override;

    // "Module name" of skins/<catalogue name>.ini, else the catalogue name.
    static wxString displayNameOf(const wxString& catalogueName);

protected:
    // The shared background would make every placeholder's images one file: each is named after its module.
    wxString getDocumentationBackgroundName() override;

private:
    // settings: read from the module at construction (the caller holds the engine lock)
    wxString m_catalogueName;
    int m_iModuleType;
    kwxStaticText* m_pNameLabel = nullptr;
};

// A placeholder panel for the module (null without a parent window to show it in).
kwxModulePanel* kwxCreatePlaceholderPanel(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                                          const wxPoint& position);
