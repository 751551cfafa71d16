// Where a rack dialog opens: centred on its parent and kept inside the work area of the screen it opens on
// (a dialog running past the screen's bottom hides its buttons). The dialogs call it on the GUI thread once
// their size is known.
#pragma once

class wxTopLevelWindow;
class wxWindow;

// The screen's work area the window opens on (the parent's screen, else the first), in screen pixels.
struct kwxScreenArea {
    int x, y, width, height;
};
kwxScreenArea kwxWorkAreaFor(const wxWindow* pWindow);

// Centres the dialog on its parent (on the screen without one) and moves it inside the work area; a dialog
// taller or wider than the area first shrinks pShrinkable (a list that scrolls) by the excess, then is cut to
// the area.
void kwxPlaceDialog(wxTopLevelWindow* pDialog, wxWindow* pShrinkable = nullptr);
