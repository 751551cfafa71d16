#include "kwxPopupMenu.h"

#include "kwxBitmap/kwxBitmap.h"
#include "kwxControl/kwxControlMenu.h"
#include "kwxControl/kwxInputState.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>

wxBEGIN_EVENT_TABLE(kwxPopupMenu, wxPopupWindow)
    EVT_PAINT(kwxPopupMenu::OnPaint)
    EVT_ERASE_BACKGROUND(kwxPopupMenu::OnEraseBackground)
    EVT_MOTION(kwxPopupMenu::OnMotion)
    EVT_LEFT_DOWN(kwxPopupMenu::OnButtonDown)
    EVT_RIGHT_DOWN(kwxPopupMenu::OnButtonDown)
    EVT_LEFT_UP(kwxPopupMenu::OnButtonUp)
    EVT_RIGHT_UP(kwxPopupMenu::OnButtonUp)
    EVT_KILL_FOCUS(kwxPopupMenu::OnKillFocus)
    EVT_CLOSE(kwxPopupMenu::OnClose)
    EVT_TIMER(kwxPopupMenu::kTimerId, kwxPopupMenu::OnTimer)
wxEND_EVENT_TABLE()

namespace {
constexpr int kFontHeight = 14;
constexpr int kItemHeight = 26;
constexpr int kSeparatorHeight = 2;
// The glyph strips' thin strokes at this size cover half a pixel: regular weight reads as a disabled item.
constexpr bool kBoldText = true;

// WCAG relative luminance and contrast ratio of two colours.
double luminance(const wxColour& c)
{
    auto channel = [](unsigned char v) {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.Red()) + 0.7152 * channel(c.Green()) + 0.0722 * channel(c.Blue());
}

double contrast(const wxColour& a, const wxColour& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The toolkit's menu text colour, unless the theme hands one that reads as disabled on the menu's ground (some
// themes without a running desktop do): then its window text colour, else black or white.
wxColour readableText(const wxColour& ground, wxSystemColour preferred)
{
    constexpr double kReadable = 4.5;
    for (wxSystemColour which : {preferred, wxSYS_COLOUR_WINDOWTEXT, wxSYS_COLOUR_BTNTEXT}) {
        const wxColour c = wxSystemSettings::GetColour(which);
        if (c.IsOk() && contrast(c, ground) >= kReadable)
            return c;
    }
    return contrast(*wxBLACK, ground) >= contrast(*wxWHITE, ground) ? *wxBLACK : *wxWHITE;
}

int itemHeight(const wxMenuItem* item)
{
    if (item->IsSeparator())
        return kSeparatorHeight;
    const wxItemKind kind = item->GetKind();
    return kind == wxITEM_NORMAL || kind == wxITEM_CHECK ? kItemHeight : 0;
}

// The controls' right-click menus are shown as this popup.
[[maybe_unused]] const bool g_controlMenuShowerInstalled =
    (kwxSetControlMenuShower([](wxWindow* pOwner, wxMenu* pMenu) { kwxPopupMenu::showMenu(pOwner, pMenu); }), true);
} // namespace

kwxPopupMenu* kwxPopupMenu::showMenu(wxWindow* owner, wxMenu* menu)
{
    if (menu == nullptr)
        return nullptr;
    auto* root = new kwxPopupMenu(owner, owner, nullptr, menu);
    root->build();
    return root;
}

kwxPopupMenu::kwxPopupMenu(wxWindow* parent, wxWindow* owner, kwxPopupMenu* root, wxMenu* menu)
    : wxPopupWindow(parent, wxBORDER_NONE), m_pMenu(menu), m_owner(owner), m_pRoot(root ? root : this)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

kwxPopupMenu::~kwxPopupMenu()
{
    m_timer.Stop();
    wxPendingDelete.DeleteObject(this); // deleted with its owner before the idle time that would delete it
    if (m_pRoot == this)
        delete m_pMenu; // the root owns the caller's menu, sub-menus only borrow their level
    delete m_pNormal;
    delete m_pHighlight;
}

void kwxPopupMenu::build()
{
    kwxBitmap measure(1, 1);
    measure.fontPixelHeight = kFontHeight;
    measure.fontBold = kBoldText;
    int textWidth = 0, totalHeight = 0;
    bool bSubMenus = false;
    for (const wxMenuItem* item : m_pMenu->GetMenuItems()) {
        int w = 0;
        measure.getTextExtent(item->GetItemLabel(), &w, nullptr);
        textWidth = std::max(textWidth, w);
        bSubMenus = bSubMenus || item->GetSubMenu() != nullptr;
        totalHeight += itemHeight(item);
    }
    int arrowWidth = 0, arrowHeight = 0;
    measure.getTextExtent(">", &arrowWidth, &arrowHeight);
    const int menuWidth = bSubMenus ? textWidth + arrowWidth : textWidth;
    const wxSize size(menuWidth + 12, std::max(totalHeight, 1));
    m_pNormal = new kwxBitmap(size.x, size.y);
    m_pHighlight = new kwxBitmap(size.x, size.y);
    drawImages(menuWidth, arrowWidth, arrowHeight);

    const wxPoint pointer = kwxPointerPosition();
    int x = pointer.x;
    if (m_pParentMenu != nullptr) {
        const wxPoint origin = m_pParentMenu->GetScreenPosition();
        x = origin.x + m_pParentMenu->GetSize().x;
    }
    SetSize(x - 2, pointer.y - 6, size.x, size.y);
    if (m_pRoot == this) {
        m_timer.SetOwner(this, kTimerId);
        m_timer.Stop();
        m_timer.Start(kTickMs, wxTIMER_CONTINUOUS);
    }
    Show(true);
    SetFocus();
}

void kwxPopupMenu::drawImages(int menuWidth, int arrowWidth, int arrowHeight)
{
    const wxColour ground = wxSystemSettings::GetColour(wxSYS_COLOUR_MENU);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    m_pNormal->fill(ground, true);
    m_pNormal->textColour = readableText(ground, wxSYS_COLOUR_MENUTEXT);
    m_pNormal->drawFrame(wxColour(0, 0, 0));
    m_pHighlight->fill(highlight, true);
    m_pHighlight->textColour = readableText(highlight, wxSYS_COLOUR_HIGHLIGHTTEXT);
    const int width = m_pNormal->width;
    int y = 0;
    for (const wxMenuItem* item : m_pMenu->GetMenuItems()) {
        const int h = itemHeight(item);
        for (kwxBitmap* image : {m_pNormal, m_pHighlight}) {
            image->fontPixelHeight = kFontHeight;
            image->fontBold = kBoldText;
            if (item->IsSeparator())
                image->drawBevel(wxRect(3, y + h - 1, width - 5, 2), wxColour(128, 128, 128), false);
            else if (h > 0)
                image->drawText(item->GetItemLabel(), 6, y + 6, 1.0f);
            if (item->GetSubMenu() != nullptr)
                image->drawText(">", menuWidth - arrowWidth, y + h / 2 - arrowHeight / 2, 1.0f);
        }
        m_itemRects.emplace_back(0, y, width, h);
        y += h;
    }
}

int kwxPopupMenu::itemAt(int x, int y) const
{
    for (std::size_t i = 0; i < m_itemRects.size(); ++i)
        if (isSelectable(m_itemRects[i]) && m_itemRects[i].Contains(x, y))
            return static_cast<int>(i);
    return -1;
}

void kwxPopupMenu::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (m_pNormal == nullptr || m_pHighlight == nullptr)
        return;
    dc.DrawBitmap(m_pNormal->toWxBitmap(), 0, 0, false);
    const int i = itemAt(m_iMouseX, m_iMouseY);
    if (i >= 0) {
        const wxRect r = m_itemRects[static_cast<std::size_t>(i)].Deflate(2);
        kwxBitmap piece(r.width, r.height);
        piece.copyRect(m_pHighlight, 0, 0, r.width, r.height, r.x, r.y);
        dc.DrawBitmap(piece.toWxBitmap(), r.x, r.y, false);
    }
}

void kwxPopupMenu::OnMotion(wxMouseEvent& event)
{
    m_iMouseX = event.GetX();
    m_iMouseY = event.GetY();
    const int i = itemAt(m_iMouseX, m_iMouseY);
    if (i >= 0)
        openSubMenu(i);
    Refresh(false);
}

void kwxPopupMenu::openSubMenu(int index)
{
    if (index == m_iChildIndex)
        return;
    if (m_pChild != nullptr) {
        m_pChild->Close(true);
        m_pChild = nullptr;
    }
    m_iChildIndex = -1;
    const wxMenuItemList& items = m_pMenu->GetMenuItems();
    if (index < 0 || index >= static_cast<int>(items.size()))
        return;
    wxMenu* sub = items[static_cast<std::size_t>(index)]->GetSubMenu();
    if (sub == nullptr)
        return;
    m_iChildIndex = index;
    // Every window of a chain is a child of the owner, so closing one never deletes another with it; the
    // sub-menu is placed beside this window.
    m_pChild = new kwxPopupMenu(m_owner.get(), m_owner.get(), m_pRoot, sub);
    m_pChild->m_pParentMenu = this;
    m_pChild->build();
}

void kwxPopupMenu::OnButtonDown(wxMouseEvent&)
{
    m_iPressedIndex = itemAt(m_iMouseX, m_iMouseY);
}

void kwxPopupMenu::OnButtonUp(wxMouseEvent&)
{
    const int i = itemAt(m_iMouseX, m_iMouseY);
    if (i < 0 || i != m_iPressedIndex)
        return; // the release of the click that opened the menu, or a drag between items
    const wxMenuItem* item = m_pMenu->GetMenuItems()[static_cast<std::size_t>(i)];
    if (item->GetSubMenu() != nullptr)
        return;
    if (wxWindow* owner = m_owner.get()) {
        wxCommandEvent command(wxEVT_MENU, item->GetId());
        command.SetEventObject(owner);
        wxPostEvent(owner, command);
    }
    closeChain();
}

bool kwxPopupMenu::belongsToChain(wxWindow* w)
{
    for (kwxPopupMenu* m : chain())
        if (m == w)
            return true;
    return false;
}

// The focus may move between the chain's own windows (a sub-menu opening): only a focus that left the chain
// closes it. GTK often gives popups no focus at all; the root's tick then closes the chain.
void kwxPopupMenu::OnKillFocus(wxFocusEvent& event)
{
    wxWindow* next = event.GetWindow();
    if (next != nullptr && !belongsToChain(next))
        closeChain();
}

std::vector<kwxPopupMenu*> kwxPopupMenu::chain()
{
    std::vector<kwxPopupMenu*> windows;
    for (kwxPopupMenu* m = m_pRoot; m != nullptr; m = m->m_pChild)
        windows.push_back(m);
    return windows;
}

void kwxPopupMenu::OnTimer(wxTimerEvent&)
{
    const wxPoint pointer = kwxPointerPosition();
    for (kwxPopupMenu* m : chain()) {
        const wxRect screen(m->ClientToScreen(wxPoint(0, 0)), m->GetSize());
        if (screen.Contains(pointer))
            return;
    }
    closeChain();
}

void kwxPopupMenu::closeChain()
{
    if (!m_pRoot->m_bClosing)
        m_pRoot->Close(true);
}

void kwxPopupMenu::OnClose(wxCloseEvent&)
{
    if (m_bClosing)
        return;
    m_bClosing = true;
    m_timer.Stop();
    if (m_pChild != nullptr) {
        m_pChild->Close(false);
        m_pChild = nullptr;
    }
    Hide();
    // Deleted at idle time: the close may come from one of this window's own event handlers.
    if (wxTheApp != nullptr)
        wxTheApp->ScheduleForDestruction(this);
    else
        delete this;
}
