/*
 * Draws text rows onto a copy of a skin background, lays a highlight over them and keeps the
 * result in face as a cache. setText() and a size change delete the cache, and the next paint
 * rebuilds it through paintFace() and composeFace(). setType() loads the pictures from bitmapPath,
 * so the path has to be set first. Without a background no face is built and the window is cleared
 * to its own colour.
 */
#include "kwxTextDisplay.h"

#include "kwxBitmap/kwxBitmap.h"
#include "kwxBitmap/kwxFontBunch.h"
#include "kwxBitmap/kwxMemoryDC.h"
#include "kwxControl/kwxSkinFiles.h"
#include "kwxLog/kwxLog.h"

#include <wx/dcclient.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(kwxTextDisplay, wxControl);
wxIMPLEMENT_DYNAMIC_CLASS(kwxTextDisplayXmlHandler, wxXmlResourceHandler);

wxBEGIN_EVENT_TABLE(kwxTextDisplay, wxControl)
    EVT_PAINT(kwxTextDisplay::OnPaint)
    EVT_ERASE_BACKGROUND(kwxTextDisplay::OnEraseBackground)
    EVT_SIZE(kwxTextDisplay::OnSize)
wxEND_EVENT_TABLE()

kwxTextDisplay::kwxTextDisplay()
{
    init();
}

kwxTextDisplay::kwxTextDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                               const wxValidator& validator, const wxString& name)
{
    init();
    // Set before Create() so that the window has the style from the start and leaves its
    // background to OnPaint().
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, size, style | wxBORDER_NONE, validator, name);
}

void kwxTextDisplay::init()
{
    fontBunch = new kwxFontBunch(wxString());
    // With the default of one row, a new display shows this until setText() replaces it.
    rows[0] = "Welcome...";
}

// These four are owned and may be null. panelBackground belongs to the caller and is not deleted.
// The destructor stands here because the header just forward-declares the bitmap and font types,
// and delete needs them complete.
kwxTextDisplay::~kwxTextDisplay()
{
    delete face;
    delete background;
    delete fontBunch;
    delete highlight;
}

void kwxTextDisplay::setType(int type)
{
    kwxScopeTrace trace(__FILE__, __LINE__, "kwxTextDisplay::setType");
    skinType = type;
    wxString folder = bitmapPath.empty() ? wxString("resources/images") : bitmapPath;
    // One trailing separator is dropped, as the format adds its own. Type 3 with an empty path
    // asks for "resources/images/textdisplay_highlight_3.png".
    if (!folder.empty() && (folder.Last() == '/' || folder.Last() == '\\'))
        folder.RemoveLast();
    const wxString hl = kwxSkinPath(wxString::Format("%s/textdisplay_highlight_%d.png", folder, skinType));
    // A picture whose file is missing keeps its former bitmap, or stays null if there was none.
    if (kwxSkinFileExists(hl)) {
        delete highlight;
        highlight = new kwxBitmap(hl, wxBITMAP_TYPE_ANY);
    }
    const wxString bg = kwxSkinPath(wxString::Format("%s/textdisplay_background_%d.png", folder, skinType));
    if (kwxSkinFileExists(bg)) {
        delete background;
        background = new kwxBitmap(bg, wxBITMAP_TYPE_ANY);
    }
}

void kwxTextDisplay::setText(const wxString& text, int row)
{
    if (row < 0 || row >= kRows)
        return;
    rows[row] = text;
    delete face;
    face = nullptr;
    Refresh(true);
}

// Leaves a face already built as it is; the new count is used when the face is next composed.
void kwxTextDisplay::setRowCount(int count)
{
    rowCount = std::clamp(count, 0, kRows);
}

void kwxTextDisplay::setPanelBackground(kwxBitmap** pp)
{
    panelBackground = pp;
    delete face;
    face = nullptr;
    Refresh(true);
}

void kwxTextDisplay::composeFace()
{
    delete face;
    face = nullptr;
    // face stays null here, which paintFace() reports as false.
    if (background == nullptr || background->width <= 0)
        return;
    face = new kwxBitmap(background->width, background->height);
    face->copyBitmap(background, 0, 0, background->width, background->height, 0, 0);
    {
        // The inner block ends the DC, and with it its hold on the bitmap, before the highlight is
        // drawn into the same face.
        kwxMemoryDC dc(*face);
        dc.SetFont(*fontBunch->getFont(11, false));
        for (int r = 0; r < rowCount; ++r)
            dc.DrawText(rows[r], 5, 5 + 11 * r);
    }
    if (highlight != nullptr)
        face->drawBitmap(highlight, 0, 0, 1.0f);
}

void kwxTextDisplay::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (paintFace(dc))
        return;
    // No background picture: the window colour, so nothing stale shows.
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
}

bool kwxTextDisplay::paintFace(wxDC& dc)
{
    if (face == nullptr)
        composeFace();
    // Still null after composing means there is no usable background.
    if (face == nullptr)
        return false;
    dc.DrawBitmap(face->toWxBitmap(), 0, 0, false);
    return true;
}

void kwxTextDisplay::OnSize(wxSizeEvent& event)
{
    delete face;
    face = nullptr;
    event.Skip();
}

// The background's size is the natural one; without it the current size is kept.
wxSize kwxTextDisplay::DoGetBestSize() const
{
    if (background != nullptr && background->width > 0)
        return wxSize(background->width, background->height);
    return GetSize();
}

kwxTextDisplayXmlHandler::kwxTextDisplayXmlHandler()
{
    // Registers the common window style names, so that GetStyle() can read them from the resource.
    AddWindowStyles();
}

wxObject* kwxTextDisplayXmlHandler::DoCreateResource()
{
    kwxTextDisplay* d = m_instance ? wxStaticCast(m_instance, kwxTextDisplay) : new kwxTextDisplay;
    d->SetBackgroundStyle(wxBG_STYLE_PAINT);
    d->Create(m_parentAsWindow, GetID(), GetPosition("pos"), GetSize("size"), GetStyle("style", 0),
              wxDefaultValidator, "control");
    // Must come before TYPE, because setType() builds its file names from bitmapPath.
    if (HasParam("BITMAP_PATH"))
        d->bitmapPath = GetText("BITMAP_PATH", true);
    if (HasParam("TYPE"))
        d->setType(static_cast<int>(GetLong("TYPE", 0)));
    if (HasParam("ROWS"))
        d->setRowCount(static_cast<int>(GetLong("ROWS", 0)));
    SetupWindow(d);
    return d;
}
