// The one small window that shows a control's value tip: a ready-made picture at a screen position. Only its
// owner (the control layer) moves, refills or closes it; outside clicks leave it alone. GUI thread only.
#pragma once

#include <wx/popupwin.h>

class kwxBitmap;

class kwxTipWindow : public wxPopupWindow {
public:
    // Takes the picture, places the window at the position with the picture's size and shows it.
    kwxTipWindow(wxWindow* parent, kwxBitmap* bitmap, const wxPoint& position, wxWindow* owner);
    ~kwxTipWindow() override;

    void setTip(kwxBitmap* bitmap, const wxPoint& position, bool refresh, wxWindow* owner);
    // Hides and destroys the window.
    bool Close(bool force = false);

    wxWindow* getOwner() const { return m_pOwner; }
    const kwxBitmap* getBitmap() const { return m_pBitmap; }

private:
    void place();
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}

    kwxBitmap* m_pBitmap;
    wxWindow* m_pOwner;
    wxPoint m_position;

    wxDECLARE_EVENT_TABLE();
};
