/*
 * Sizes and positions a dialog within one screen's work area. The area is chosen first, from the
 * parent or else the dialog; the dialog is then shrunk to it, and only afterwards centred, because
 * centring needs the final size. The last step pulls the position back inside the area.
 */
#include "kwxDialogPlacement.h"

#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>

#include <algorithm>

kwxScreenArea kwxWorkAreaFor(const wxWindow* pWindow)
{
    int index = pWindow != nullptr ? wxDisplay::GetFromWindow(pWindow) : wxNOT_FOUND;
    if (index == wxNOT_FOUND)
        index = 0;
    const wxRect area = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
    return {area.x, area.y, area.width, area.height};
}

namespace {

void shrinkToArea(wxTopLevelWindow* pDialog, wxWindow* pShrinkable, const kwxScreenArea& area)
{
    wxSize size = pDialog->GetSize();
    if (pShrinkable != nullptr && size.y > area.height) {
        const wxSize list = pShrinkable->GetMinSize();
        const int excess = size.y - area.height;
        // The scrolling list gives up the excess but keeps 64 pixels: 200 too many turn a list of
        // 400 into 200, while one of 240 stops at 64 and the cut below takes the rest.
        pShrinkable->SetMinSize(wxSize(list.x, std::max(64, list.y - excess)));
        pShrinkable->SetSize(wxSize(pShrinkable->GetSize().x, std::max(64, list.y - excess)));
        if (pDialog->GetSizer() != nullptr)
            pDialog->GetSizer()->SetSizeHints(pDialog);
        pDialog->Layout();
        size = pDialog->GetSize();
    }
    if (size.x > area.width || size.y > area.height)
        pDialog->SetSize(std::min(size.x, area.width), std::min(size.y, area.height));
}

} // namespace

void kwxPlaceDialog(wxTopLevelWindow* pDialog, wxWindow* pShrinkable)
{
    if (pDialog == nullptr)
        return;
    wxWindow* pParent = pDialog->GetParent();
    const kwxScreenArea area = kwxWorkAreaFor(pParent != nullptr ? pParent : pDialog);
    shrinkToArea(pDialog, pShrinkable, area);
    const wxSize size = pDialog->GetSize();
    wxPoint position(area.x + (area.width - size.x) / 2, area.y + (area.height - size.y) / 2);
    if (pParent != nullptr && pParent->IsShownOnScreen()) {
        const wxRect parent = pParent->GetScreenRect();
        position = wxPoint(parent.x + (parent.width - size.x) / 2, parent.y + (parent.height - size.y) / 2);
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow.
    position.x = std::clamp(position.x, area.x, std::max(area.x, area.x + area.width - size.x));
    position.y = std::clamp(position.y, area.y, std::max(area.y, area.y + area.height - size.y));
    pDialog->Move(position);
}
