// The placeholder panel's skin: a plain rack face for modules without a panel of their own, with the module's
// name in a label; the standard buttons are made by the panel at its default place.
#include "kwxSkinPanels.h"

kwxPanelSkin kwxSkinPanelPlaceholder()
{
    kwxPanelSkin skin;
    skin.backgrounds = {{"placeholder_background.jpg", 750, 128, "", {{120, 100, "NO PANEL OF ITS OWN YET"}}}};
    skin.panels = {{"IDS_PLACEHOLDER_GUI", 750, 128}};
    skin.controls = {{"IDS_PLACEHOLDER_GUI", "IDS_PLACEHOLDER_NAME", "kwxStaticText", 40, 40, 400, 32,
                      {{"style", "wxBORDER_NONE"}, {"fg", "#E8DCC0"}, {"Label", "Module name"}}}};
    return skin;
}
