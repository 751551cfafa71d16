/*
 * Composes two kinds of skin control, a smoothed text and a picture, and builds both from XRC. The
 * text is drawn on a doubled copy of the face and scaled back, then blended with the saved
 * background and colour-shifted. A click on it either presses a captioned sibling or posts a
 * button event to the parent. The picture control owns one bitmap, which must be loaded before its
 * colours can be shifted or its face composed.
 */
#include "kwxStaticText.h"

#include "kwxBitmap/kwxFontBunch.h"
#include "kwxBitmap/kwxMemoryDC.h"
#include "kwxControl/kwxInputState.h"
#include "kwxControl/kwxSkinFiles.h"

#include <wx/font.h>

#include <algorithm>
#include <memory>

wxIMPLEMENT_DYNAMIC_CLASS(kwxStaticText, kwxControl);
wxIMPLEMENT_DYNAMIC_CLASS(kwxStaticBitmap, kwxControl);
wxIMPLEMENT_DYNAMIC_CLASS(kwxStaticTextXmlHandler, wxXmlResourceHandler);
wxIMPLEMENT_DYNAMIC_CLASS(kwxStaticBitmapXmlHandler, wxXmlResourceHandler);

// ---- static text ----

kwxStaticText::kwxStaticText(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxValidator& validator, const wxString& name)
    : kwxControl(parent, id, pos, size, style, validator, name)
{
}

void kwxStaticText::setLabel(const wxString& label)
{
    text = label;
    bitmapsLoaded = true; // no skin pictures: this lets the face compose
    // A label set before the window is created is just stored; there is nothing to redraw yet.
    if (GetHandle() != nullptr)
        redraw(false);
}

void kwxStaticText::setAdditionalID(const wxString& name)
{
    if (!name.empty()) {
        additionalId = wxXmlResource::GetXRCID(name);
        namedId = true; // this toolkit hands out negative ids for names: the flag, not the sign, marks it
    }
}

// An empty name removes the caption link, and clicks then fall back to the additional id.
void kwxStaticText::setCaptionFor(const wxString& name)
{
    captionForId = name.empty() ? wxID_NONE : wxXmlResource::GetXRCID(name);
}

void kwxStaticText::setAdditionalIDInt(int id)
{
    // A named id wins over a number, and a positive number already set is kept. Zero or less is
    // stored as -1, meaning no id.
    if (!namedId && additionalId < 0)
        additionalId = id > 0 ? id : -1;
}

// Stores the offsets without a redraw, so they show at the next composition. They count in pixels
// of the doubled bitmap: 2 here moves the text by one pixel on screen.
void kwxStaticText::setTextOffset(int x, int y)
{
    textOffsetX = x;
    textOffsetY = y;
}

bool kwxStaticText::OnDoComposeBitmap()
{
    std::unique_ptr<kwxBitmap> background;
    // The face still holds the background here and is overwritten below, so a copy is kept when it
    // has to be blended back in.
    if (faceOpacity != 1.0f)
        background = std::make_unique<kwxBitmap>(face.get());
    kwxBitmap doubled(2 * face->width, 2 * face->height);
    doubled.upscale2x(face.get());
    {
        kwxMemoryDC dc(doubled);
        const int S = 2 * faceHeight - 2 * textOffsetY;
        wxCoord w = 0, h = 0;
        fittedFontHeight = std::max(S - 10, 1);
        // Tries nine heights from large to small and stops at the first that fits the doubled
        // face. A face 20 high with no offset gives S = 40 and heights 38 down to 30; if even 30
        // is too big, it is used anyway and the text runs over the edge.
        for (int height = S - 2; height >= S - 10; --height) {
            const int asked = std::max(height, 1); // never a font below one pixel
            dc.SetFont(*fontBunch->getFont(asked, false));
            dc.GetTextExtent(text, &w, &h);
            fittedFontHeight = asked;
            if (h <= 2 * faceHeight && w <= 2 * faceWidth)
                break;
        }
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(GetForegroundColour());
        // faceWidth is the middle of the doubled bitmap, so subtracting half the text width
        // centres the text.
        dc.DrawText(text, faceWidth - w / 2 + textOffsetX, textOffsetY + 1);
    }
    face->downscale2x(&doubled);
    // Laying the saved background over the text at the remaining share fades it: an opacity of
    // 0.75 puts the background on top at 0.25.
    if (background)
        face->drawBitmap(background.get(), 0, 0, 1.0f - faceOpacity);
    // Comes last, so the shift also colours the background inside the face.
    face->shiftHsv(hueShift, saturationShift, lightnessShift, 1.0f);
    return true;
}

void kwxStaticText::OnDrawOverlay(wxDC& dc)
{
    // The pointer position is asked at each paint rather than tracked, so mouse handlers just have
    // to request a repaint.
    if (hoverFrame && !hoverFrameSuppressed && IsEnabled()) {
        const wxPoint at = ScreenToClient(kwxPointerPosition());
        if (at.x < 0 || at.x >= faceWidth || at.y < 0 || at.y >= faceHeight)
            return;
        drawInvertedDottedFrame(dc);
    }
    // The suppression set by a lost focus lasts for one paint; the next one may draw the frame
    // again.
    hoverFrameSuppressed = false;
}

void kwxStaticText::OnLDownControl(wxMouseEvent&)
{
    if (captionForId != wxID_NONE) {
        // A press and release on the captioned control, as if the pointer were on it; after this press has
        // ended, so that the text's own capture and focus are done with first.
        CallAfter([this] {
            wxWindow* target = GetParent() != nullptr ? GetParent()->FindWindow(captionForId) : nullptr;
            // The target is looked up when the call runs, as it may have gone or been disabled
            // since the press. Without the test against this, a text captioning itself would press
            // itself endlessly.
            if (target == nullptr || target == this || !target->IsEnabled())
                return;
            wxMouseEvent down(wxEVT_LEFT_DOWN), up(wxEVT_LEFT_UP);
            target->GetEventHandler()->ProcessEvent(down);
            target->GetEventHandler()->ProcessEvent(up);
        });
        return;
    }
    // A plain number must be at least 1 to count as an id, while a named id may be negative.
    if ((!namedId && additionalId < 1) || GetParent() == nullptr)
        return;
    wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, additionalId);
    // Queued rather than processed here, so the parent's handler runs after this mouse event has
    // ended.
    GetParent()->GetEventHandler()->AddPendingEvent(click);
}

void kwxStaticText::OnDragControl(wxMouseEvent&)
{
    if (hoverFrame)
        Refresh(true, nullptr);
}

void kwxStaticText::OnLeaveControl(wxMouseEvent& event)
{
    // The repaint finds the pointer outside the face and so leaves the frame out.
    OnDragControl(event);
}

void kwxStaticText::OnLostFocusControl(wxFocusEvent&)
{
    if (hoverFrame) {
        hoverFrameSuppressed = true;
        Refresh(true);
    }
}

// ---- static bitmap ----

kwxStaticBitmap::kwxStaticBitmap(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                 long style, const wxString& name)
    : kwxControl(parent, id, pos, size, style, wxDefaultValidator, name)
{
}

kwxStaticBitmap::~kwxStaticBitmap()
{
    delete image;
}

bool kwxStaticBitmap::setBitmapFile(const wxString& path)
{
    bitmapPath = path;
    skinType = 1;
    loadBitmaps();
    return image != nullptr && imageFromFile;
}

bool kwxStaticBitmap::OnLoadBitmaps()
{
    // A picture already held is kept; OnReleaseBitmaps() must drop it before another can load.
    if (image != nullptr)
        return false;
    const wxString path = kwxSkinPath(bitmapPath);
    imageFromFile = false;
    if (kwxSkinFileExists(path)) {
        image = new kwxBitmap(path, wxBITMAP_TYPE_ANY);
        imageFromFile = image->width > 0;
        if (!imageFromFile) {
            delete image;
            image = nullptr;
        }
    }
    if (image == nullptr)
        image = new kwxBitmap(1, 1);
    faceWidth = image->width;
    faceHeight = image->height;
    return true;
}

bool kwxStaticBitmap::OnReleaseBitmaps()
{
    delete image;
    image = nullptr;
    imageFromFile = false;
    return true;
}

// Changes the pixels of the held picture itself, so the original colours come back only by
// releasing and loading it again.
void kwxStaticBitmap::OnApplyHslModifiers()
{
    if (image != nullptr)
        image->shiftHsv(hueShift, saturationShift, lightnessShift, 1.0f);
}

bool kwxStaticBitmap::OnDoComposeBitmap()
{
    face->drawBitmap(image, 0, 0, faceOpacity);
    return true;
}

// ---- XRC ----

wxObject* kwxStaticTextXmlHandler::DoCreateResource()
{
    kwxStaticText* c = createControl<kwxStaticText>();
    if (HasParam("SETLABEL"))
        c->setLabel(GetText("SETLABEL", true));
    else if (HasParam("Label"))
        c->setLabel(GetText("Label", true));
    // The named id is set before the numeric one, which then gives way to it.
    if (HasParam("setAdditionalID"))
        c->setAdditionalID(GetText("setAdditionalID", false));
    if (HasParam("CaptionFor"))
        c->setCaptionFor(GetParamValue("CaptionFor").Strip(wxString::both));
    if (HasParam("SetAdditionalID_int"))
        c->setAdditionalIDInt(static_cast<int>(GetLong("SetAdditionalID_int", 0)));
    applyProperties(c, {"kwxToolTip"});
    finishControl(c);
    return c;
}

wxObject* kwxStaticBitmapXmlHandler::DoCreateResource()
{
    // XRC may pass an existing object to be filled; otherwise a new one is made.
    kwxStaticBitmap* c = m_instance ? wxStaticCast(m_instance, kwxStaticBitmap) : new kwxStaticBitmap;
    c->Create(m_parentAsWindow, GetID(), GetPosition("pos"), GetSize("size"), GetStyle("style", 0),
              wxDefaultValidator, "control");
    applyProperties(c, {"kwxToolTip"});
    if (HasParam("BitmapFile"))
        c->setBitmapFile(GetParamValue("BitmapFile")); // a path: taken as written (no mnemonic conversion of "_")
    // Follows BitmapFile because the colour shift needs a loaded picture and skips a null one.
    applyProperties(c, {"HSL_MODIFIERS"});
    finishControl(c, false);
    return c;
}
