// Where a control shows its right-click menu: the skinned popup menu installs itself here, so the control base
// needs no header of the popup menu. Installed once at start-up; shown on the GUI thread.
#pragma once

class wxMenu;
class wxWindow;

// Shows the menu (which it then owns) next to the pointer; the choice arrives at the owner as a menu command.
using kwxControlMenuShower = void (*)(wxWindow* pOwner, wxMenu* pMenu);

void kwxSetControlMenuShower(kwxControlMenuShower shower);
// The installed shower's menu; without one the toolkit's own menu, run at once and deleted.
void kwxShowControlMenu(wxWindow* pOwner, wxMenu* pMenu);
