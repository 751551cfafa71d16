// The chain header's face.
#include "chainHeaderPanel.h"

#include "kwxLog/kwxLog.h"

// Hands its arguments to the module panel base, then builds the face from the skin, laying it out
// only once the load succeeds.
chainHeaderPanel::chainHeaderPanel(wxWindow* pParent, Vo_miscCoreAccess* pCore, Vo_miscNativeAccess* pEngine,
                                   const wxPoint& position)
    : kwxModulePanel(pParent, pCore, pEngine, position)
{
}

bool chainHeaderPanel::OnCreatePanelAndControls()
{
    const bool bLoaded = loadSkinPanel("IDS_CHAINHEADERPANEL");
    if (bLoaded)
        Layout();
    return bLoaded;
}
