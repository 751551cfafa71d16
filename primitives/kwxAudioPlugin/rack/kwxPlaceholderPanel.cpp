/*
 * Shows a module by its name alone: the constructor copies the name and type out of the core, so
 * the later methods need only the copies, and OnCreatePanelAndControls puts the display name on
 * the skin's label.
 */
#include "kwxPlaceholderPanel.h"

#include "Vo_miscCoreAccess.h"
#include "kwxStaticText/kwxStaticText.h"
#include "kwxTextFile/kwxTextFile.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/filefn.h>
#include <wx/xrc/xmlres.h>

kwxPlaceholderPanel::kwxPlaceholderPanel(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                                         const wxPoint& position)
    : kwxModulePanel(parent, core, engine, position),
      m_catalogueName(core != nullptr ? wxString::FromUTF8(core->getModuleName()) : wxString()),
      m_iModuleType(core != nullptr ? core->getModuleType() : KWX_MODULE_TYPE_ORDINARY)
{
}

int kwxPlaceholderPanel::getButtonMask()
{
    // A panel made with a null core counts as ordinary and gets the standard buttons.
    return m_iModuleType == KWX_MODULE_TYPE_ORDINARY ? KWX_BUTTONS_STANDARD : 0;
}

wxString kwxPlaceholderPanel::getBackgroundFileName()
{
    return "placeholder_background.jpg";
}

wxString kwxPlaceholderPanel::getDocumentationBackgroundName()
{
    // A module named "abc" gives "abc_background.jpg".
    return m_catalogueName + "_background.jpg";
}

bool kwxPlaceholderPanel::OnCreatePanelAndControls()
{
    if (!loadSkinPanel("IDS_PLACEHOLDER_GUI"))
        return false;
    m_pNameLabel = dynamic_cast<kwxStaticText*>(FindWindow(XRCID("IDS_PLACEHOLDER_NAME")));
    // A skin without the label still yields a finished panel, only without the name.
    if (m_pNameLabel != nullptr)
        m_pNameLabel->setLabel(displayNameOf(m_catalogueName));
    Layout();
    return true;
}

wxString kwxPlaceholderPanel::displayNameOf(const wxString& catalogueName)
{
    const std::string path = kwxDataDir + "/skins/" + std::string(catalogueName.utf8_str()) + ".ini";
    if (!catalogueName.empty() && wxFileExists(wxString::FromUTF8(path))) {
        kwxTextFile file;
        std::string name;
        // A missing file, a failed open, an absent key and an empty value all fall through to the
        // catalogue name.
        if (file.Open(path) && file.getSectionValue("module", "Module name", &name, true) && !name.empty())
            return wxString::FromUTF8(name);
    }
    return catalogueName;
}

kwxModulePanel* kwxCreatePlaceholderPanel(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                                          const wxPoint& position)
{
    // Only the parent is required; a null core is handled by the constructor.
    if (parent == nullptr)
        return nullptr;
    return new kwxPlaceholderPanel(parent, core, engine, position);
}
