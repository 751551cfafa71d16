/*
 * Shows one picture in a borderless popup that owns it: setTip swaps the picture, and place fits
 * the window to it.
 */
#include "kwxTipWindow.h"

#include "kwxBitmap/kwxBitmap.h"

#include <wx/dcclient.h>

wxBEGIN_EVENT_TABLE(kwxTipWindow, wxPopupWindow)
    EVT_PAINT(kwxTipWindow::OnPaint)
    EVT_ERASE_BACKGROUND(kwxTipWindow::OnEraseBackground)
wxEND_EVENT_TABLE()

kwxTipWindow::kwxTipWindow(wxWindow* parent, kwxBitmap* bitmap, const wxPoint& position, wxWindow* owner)
    : wxPopupWindow(parent, wxBORDER_NONE), m_pBitmap(bitmap), m_pOwner(owner), m_position(position)
{
    // Together with the empty erase handler this leaves all drawing to OnPaint, so no background
    // flashes before the picture.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    place();
    Show(true);
}

kwxTipWindow::~kwxTipWindow()
{
    delete m_pBitmap;
}

void kwxTipWindow::setTip(kwxBitmap* bitmap, const wxPoint& position, bool refresh, wxWindow* owner)
{
    // The same picture may be handed in again; deleting it then would leave the member dangling.
    if (bitmap != m_pBitmap)
        delete m_pBitmap;
    m_pBitmap = bitmap;
    m_pOwner = owner;
    m_position = position;
    place();
    if (refresh)
        Refresh(false);
}

bool kwxTipWindow::Close(bool)
{
    Show(false);
    return Destroy();
}

void kwxTipWindow::place()
{
    // Without a picture, or with an empty one, the window still gets 1 x 1 pixels.
    const wxSize size = m_pBitmap ? wxSize(m_pBitmap->width, m_pBitmap->height) : wxSize(1, 1);
    SetSize(m_position.x, m_position.y, std::max(size.x, 1), std::max(size.y, 1));
}

void kwxTipWindow::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (m_pBitmap != nullptr && m_pBitmap->width > 0)
        dc.DrawBitmap(m_pBitmap->toWxBitmap(), 0, 0, false);
}
