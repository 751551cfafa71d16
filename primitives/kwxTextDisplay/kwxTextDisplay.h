// A small read-only display of up to eight text lines over a skin background, with a highlight picture laid over
// the text. A plain toolkit control (no value, no input); panels place it from their skin. GUI thread only.
#pragma once

#include <wx/control.h>
#include <wx/xrc/xmlres.h>

class wxDC;

class kwxBitmap;
class kwxFontBunch;

class kwxTextDisplay : public wxControl {
public:
    static constexpr int kRows = 8;

    kwxTextDisplay();
    kwxTextDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = 0,
                   const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    ~kwxTextDisplay() override;

    void setType(int type);
    // Rows outside 0..7 are ignored.
    void setText(const wxString& text, int row);
    // Lines drawn, limited to 0..8.
    void setRowCount(int count);
    // The module panel's set-up: the panel's background, the face rebuilt at the next paint.
    void setPanelBackground(kwxBitmap** pp);
    void composeFace();
    // Paints the face as the window shows it at the DC's origin; false without a background picture.
    bool paintFace(wxDC& dc);

    kwxFontBunch* fontBunch = nullptr;
    kwxBitmap* face = nullptr;
    kwxBitmap* background = nullptr;
    kwxBitmap* highlight = nullptr;
    wxString rows[kRows];
    kwxBitmap** panelBackground = nullptr;
    wxString bitmapPath;
    int skinType = 0;
    int rowCount = 1;

protected:
    wxSize DoGetBestSize() const override;

private:
    void init();
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnSize(wxSizeEvent& event);

    wxDECLARE_DYNAMIC_CLASS(kwxTextDisplay);
    wxDECLARE_EVENT_TABLE();
};

class kwxTextDisplayXmlHandler : public wxXmlResourceHandler {
public:
    kwxTextDisplayXmlHandler();
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "kwxTextDisplay"); }

private:
    wxDECLARE_DYNAMIC_CLASS(kwxTextDisplayXmlHandler);
};
