// The installed shower of the controls' right-click menus.
#include "kwxControlMenu.h"

#include <wx/menu.h>
#include <wx/window.h>

namespace {

kwxControlMenuShower& installedShower()
{
    static kwxControlMenuShower shower = nullptr;
    return shower;
}

} // namespace

void kwxSetControlMenuShower(kwxControlMenuShower shower)
{
    installedShower() = shower;
}

void kwxShowControlMenu(wxWindow* pOwner, wxMenu* pMenu)
{
    if (pMenu == nullptr)
        return;
    if (const kwxControlMenuShower shower = installedShower()) {
        shower(pOwner, pMenu);
        return;
    }
    // PopupMenu returns only once the menu is dismissed, so the menu can be deleted right after
    // it. An installed shower owns the menu instead, hence the return above.
    pOwner->PopupMenu(pMenu);
    delete pMenu;
}
