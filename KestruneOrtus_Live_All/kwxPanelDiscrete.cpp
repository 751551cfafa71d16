#include "kwxPanelDiscrete.h"

#include <wx/dcbuffer.h>

wxBEGIN_EVENT_TABLE(wxPanelDiscrete, wxPanel)
    EVT_ERASE_BACKGROUND(wxPanelDiscrete::OnEraseBackground)
    EVT_PAINT(wxPanelDiscrete::OnPaint)
wxEND_EVENT_TABLE()

wxPanelDiscrete::wxPanelDiscrete(wxWindow* pParent, int iWidth, int iHeight)
    : m_iBestWidth(iWidth), m_iBestHeight(iHeight)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(pParent, wxID_ANY, wxPoint(0, 0), wxSize(iWidth, iHeight), wxBORDER_NONE | wxCLIP_CHILDREN, "panel");
}

void wxPanelDiscrete::OnEraseBackground(wxEraseEvent&)
{
}

// Paints the panel's own surface: a dark ground with the window's label (the product and its program) until
// an editor covers it.
void wxPanelDiscrete::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxColour(32, 32, 36)));
    dc.Clear();
    dc.SetTextForeground(wxColour(230, 230, 230));
    const wxString text = GetLabel();
    if (!text.empty())
        dc.DrawLabel(text, wxRect(GetClientSize()), wxALIGN_CENTRE);
}
