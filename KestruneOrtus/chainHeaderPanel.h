// The strip at the top of the rack: the engine's levels, meters, programs and banks. It has no module: every
// setting goes to the engine. Made by the product editor on its first rebuild; GUI thread.
#pragma once

#include "kwxModulePanel.h"

class chainHeaderPanel : public kwxModulePanel {
public:
    chainHeaderPanel(wxWindow* pParent, Vo_miscCoreAccess* pCore, Vo_miscNativeAccess* pEngine,
                     const wxPoint& position);

    // None of the module panels' standard buttons.
    int getButtonMask() override { return 0; }
    wxString getBackgroundFileName() override { return "chainHeader_background.jpg"; }
    // Loads the skin's IDS_CHAINHEADERPANEL into the header.
    bool OnCreatePanelAndControls() override;
};
