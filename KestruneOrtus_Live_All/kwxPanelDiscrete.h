// The panel the engine builds its editor into: it keeps the editor's size for every sizer and is never
// cleared before the editor paints.
#pragma once

#include <wx/panel.h>

class wxPanelDiscrete : public wxPanel {
public:
    wxPanelDiscrete(wxWindow* pParent, int iWidth, int iHeight);

protected:
    wxSize DoGetBestSize() const override { return wxSize(m_iBestWidth, m_iBestHeight); }

private:
    void OnEraseBackground(wxEraseEvent& event);
    void OnPaint(wxPaintEvent& event);

    int m_iBestWidth;
    int m_iBestHeight;

    wxDECLARE_EVENT_TABLE();
};
