// The borderless window that shows a module panel's drag feedback over the editor: it draws the panel's drag
// canvas, the whole of it when exposed and only the changed band after each motion. GUI thread.
#pragma once

#include <wx/popupwin.h>

class kwxBitmap;

class kwxDragCanvas : public wxPopupWindow {
public:
    // Covers the screen rectangle; pCanvas (not owned) has the rectangle's size and outlives the window.
    kwxDragCanvas(wxWindow* parent, const wxRect& screenRect, kwxBitmap* pCanvas);

    // Draws the canvas rows top .. bottom (end-exclusive, clipped) onto the window now.
    void showBand(int top, int bottom);

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}

    kwxBitmap* m_pCanvas;

    wxDECLARE_EVENT_TABLE();
};
