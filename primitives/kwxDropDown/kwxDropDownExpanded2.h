// The drop-down's popup list: 300 pixels wide, at most 15 striped rows, a scroll thumb when longer, pointer
// hover and a choice by click, closed by a timer once the pointer stays outside, or by Escape without a choice.
// GUI thread.
#pragma once

#include "kwxBitmap/kwxBitmap.h"
#include "kwxDropDown.h"

#include <wx/popupwin.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <vector>

// One entry of the popup, copied from the drop-down's item; row width 0: not shown.
struct kwxDropDownListItem {
    kwxDropDownItem item;
    int index = 0;
    wxRect row;
};

class kwxDropDownExpanded2 : public wxPopupWindow {
public:
    static constexpr int kCloseTimerId = 501;
    static constexpr int kWidth = 300;
    static constexpr int kRowHeight = 16;
    static constexpr int kMaxRows = 15;
    static constexpr int kMargin = 4;
    static constexpr int kScrollBarWidth = 12;
    static constexpr int kLeaveMs = 500;
    static constexpr int kPressOutsideMs = 100;

    kwxDropDownExpanded2() = default;
    ~kwxDropDownExpanded2() override;

    // Makes the window over the owner and fills the list from its items.
    bool create(kwxDropDown* owner);
    void loadItems();
    // Clears the owner's pointer, then the window goes (at idle: the close may come from its own handler).
    bool Destroy() override;

    // The list image for the current view (rows, stripes, scroll bar, glare), built when missing.
    const kwxBitmap* listImage();
    // What a paint shows: the list image with the current row inverted and the hover frame.
    kwxBitmap* composeShown();

    const std::vector<kwxDropDownListItem>& getEntries() const { return entries; }
    int count() const { return static_cast<int>(entries.size()); }
    int rows = 0;
    int first = 0;
    int current = -1;
    int hover = -1;
    int scrollBarWidth = 0;
    wxRect thumb;
    bool dragging = false;
    bool thumbHover = false;
    wxTimer closeTimer;

    // The event steps (tests call them with chosen positions).
    void OnMotion(wxMouseEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    // Escape (no modifiers) closes the list choosing nothing; other keys go on. The popup rarely has the
    // keyboard: the key comes to the owner's top-level window, where the list listens while it is open.
    void OnCharHook(wxKeyEvent& event);

private:
    void dropListImage();
    void createGlows();
    void drawRows(kwxBitmap& image, wxColour stripe, int textX);
    void drawScrollBar(kwxBitmap& image, wxColour stripe, wxColour thumbColour, wxColour activeColour);
    bool outsideClient(int x, int y) const;
    int clampFirst(int f) const;
    void choose();
    void restartCloseTimer(int milliseconds);
    wxRect highlightRect(int entry) const;

    void OnPaint(wxPaintEvent& event);
    void OnIgnoredErase(wxEraseEvent&) {}
    void OnIgnoredActivate(wxActivateEvent&) {}
    void OnIgnoredFocus(wxFocusEvent&) {}
    void OnClose(wxCloseEvent& event);
    void stopListeningForKeys();

    kwxDropDown* owner = nullptr;
    wxWeakRef<wxWindow> keyWindow; // the owner's top-level window while the list listens there for Escape
    std::vector<kwxDropDownListItem> entries;
    int dragStartY = 0, dragStartFirst = 0;
    kwxBitmap* image = nullptr;
    kwxBitmap* glare = nullptr;
    kwxBitmap* thumbGlow = nullptr;
    kwxBitmap* activeThumbGlow = nullptr;
    bool destroying = false;

    wxDECLARE_DYNAMIC_CLASS(kwxDropDownExpanded2);
    wxDECLARE_EVENT_TABLE();
};
