// A toolkit menu shown as a self-drawn popup in the system's menu colours, one window per menu level; the chosen
// item is posted to the owner as a menu command. Used by the controls' right-click menus and the module faces.
#pragma once

#include <wx/menu.h>
#include <wx/popupwin.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <vector>

class kwxBitmap;

class kwxPopupMenu : public wxPopupWindow {
public:
    static constexpr int kTimerId = 501;
    static constexpr int kTickMs = 500;

    // Shows the menu (which the popup then owns) next to the pointer and returns at once; the choice arrives
    // at the owner as a wxEVT_MENU command with the item's id. Answers the root window.
    static kwxPopupMenu* showMenu(wxWindow* owner, wxMenu* menu);

    ~kwxPopupMenu() override;

    // Closes the whole chain, from the root down to the last sub-menu.
    void closeChain();
    kwxPopupMenu* getChild() const { return m_pChild; }
    const std::vector<wxRect>& getItemRects() const { return m_itemRects; }
    static bool isSelectable(const wxRect& r) { return r.height > 2; }
    // The chain's windows from the root down.
    std::vector<kwxPopupMenu*> chain();

    // The steps the events run (tests call them with chosen positions).
    void OnTimer(wxTimerEvent& event);

private:
    kwxPopupMenu(wxWindow* parent, wxWindow* owner, kwxPopupMenu* root, wxMenu* menu);
    void build();
    void drawImages(int menuWidth, int arrowWidth, int arrowHeight);
    void openSubMenu(int index);
    int itemAt(int x, int y) const;
    bool belongsToChain(wxWindow* w);

    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnMotion(wxMouseEvent& event);
    void OnButtonDown(wxMouseEvent& event);
    void OnButtonUp(wxMouseEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnClose(wxCloseEvent& event);

    wxMenu* m_pMenu;
    wxWeakRef<wxWindow> m_owner;
    kwxPopupMenu* m_pRoot;
    kwxPopupMenu* m_pChild = nullptr;
    kwxPopupMenu* m_pParentMenu = nullptr; // the menu window this sub-menu opened from
    int m_iChildIndex = -1;
    std::vector<wxRect> m_itemRects;
    kwxBitmap* m_pNormal = nullptr;
    kwxBitmap* m_pHighlight = nullptr;
    int m_iMouseX = -1, m_iMouseY = -1;
    int m_iPressedIndex = -1;
    wxTimer m_timer;
    bool m_bClosing = false;

    wxDECLARE_EVENT_TABLE();
};
