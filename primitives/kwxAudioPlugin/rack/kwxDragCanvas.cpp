/*
 * Paints a canvas owned elsewhere into a popup window: a paint event draws all of it, showBand
 * only the rows that changed, straight to the window without waiting for a paint event.
 */
#include "kwxDragCanvas.h"

#include "kwxBitmap/kwxBitmap.h"

#include <wx/dcclient.h>

#include <algorithm>

wxBEGIN_EVENT_TABLE(kwxDragCanvas, wxPopupWindow)
    EVT_PAINT(kwxDragCanvas::OnPaint)
    EVT_ERASE_BACKGROUND(kwxDragCanvas::OnEraseBackground)
wxEND_EVENT_TABLE()

kwxDragCanvas::kwxDragCanvas(wxWindow* parent, const wxRect& screenRect, kwxBitmap* pCanvas)
    : wxPopupWindow(parent, wxBORDER_NONE), m_pCanvas(pCanvas)
{
    SetSize(screenRect);
}

void kwxDragCanvas::showBand(int top, int bottom)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, m_pCanvas->height);
    if (bottom <= top || !IsShown())
        return;
    // Only the band is copied and converted; rows 40 to 60 make a bitmap 20 high, drawn at y 40.
    kwxBitmap band(m_pCanvas->width, bottom - top);
    band.copyRect(m_pCanvas, 0, 0, m_pCanvas->width, bottom - top, 0, top);
    wxClientDC dc(this);
    dc.DrawBitmap(band.toWxBitmap(), 0, top, false);
}

void kwxDragCanvas::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.DrawBitmap(m_pCanvas->toWxBitmap(), 0, 0, false);
}
