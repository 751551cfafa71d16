#include "kwxSlider.h"

#include "kwxControl/kwxSkinFiles.h"
#include "kwxControl/kwxValueText.h"
#include "kwxLog/kwxLog.h"

#include <algorithm>
#include <cmath>
#include <memory>

wxIMPLEMENT_DYNAMIC_CLASS(kwxSlider, kwxControl);
wxIMPLEMENT_DYNAMIC_CLASS(kwxSliderXmlHandler, wxXmlResourceHandler);

namespace {

// The relative luminance of a colour (sRGB), and the contrast ratio of two luminances, as text legibility
// is reckoned.
double luminanceOf(const wxColour& colour)
{
    auto linear = [](unsigned char v) {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.Red()) + 0.7152 * linear(colour.Green()) + 0.0722 * linear(colour.Blue());
}

double contrastOf(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace

kwxSlider::kwxSlider()
{
    valuePrintf = "%.02f %s";
}

kwxSlider::kwxSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                     const wxValidator& validator, const wxString& name)
    : kwxControl(parent, id, pos, size, style, validator, name)
{
    valuePrintf = "%.02f %s";
}

kwxSlider::~kwxSlider()
{
    OnReleaseBitmaps();
}

void kwxSlider::setVertical(bool v)
{
    vertical = v;
    OnReleaseBitmaps();
    loadBitmaps();
}

void kwxSlider::setValuePrintf(const wxString& format)
{
    valuePrintf = kwxIsValueFormat(format, true) ? format : wxString("%.02f %s");
}

wxSize kwxSlider::DoGetBestSize() const
{
    wxSize size = GetSize();
    if (vertical)
        size.x = handleWidth;
    else
        size.y = handleHeight + (sliderLabel.empty() ? 0 : kLabelRow);
    return size;
}

// ---- pictures ----

bool kwxSlider::OnLoadBitmaps()
{
    if (topImage != nullptr && bottomImage != nullptr)
        return false;
    const char* orientation = vertical ? "" : "h_";
    topImage = new kwxBitmap(kwxSkinPath(wxString::Format("%s/slider_%d_%stop.png", bitmapPath, skinType,
                                                          orientation)), wxBITMAP_TYPE_ANY);
    bottomImage = new kwxBitmap(kwxSkinPath(wxString::Format("%s/slider_%d_%sbottom.png", bitmapPath, skinType,
                                                             orientation)), wxBITMAP_TYPE_ANY);
    handleWidth = bottomImage->width;
    handleHeight = bottomImage->height;
    ensureOpaqueAlpha(topImage);
    ensureOpaqueAlpha(bottomImage);
    return true;
}

void kwxSlider::ensureOpaqueAlpha(kwxBitmap* image)
{
    if (!image->hasRawData() || image->width <= 0) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Could not access raw data of bitmap");
        return;
    }
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            if (image->row(y)[4 * x + 3] != 0) {
                kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Bitmap has alpha, leaving alpha channel untouced");
                return;
            }
    kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Bitmap has no alpha, solidifying alpha channel");
    image->setAlpha(1.0f);
}

bool kwxSlider::OnReleaseBitmaps()
{
    delete topImage;
    delete bottomImage;
    topImage = bottomImage = nullptr;
    return true;
}

void kwxSlider::OnApplyHslModifiers()
{
    if (topImage == nullptr || bottomImage == nullptr)
        return;
    topImage->shiftHsv(hueShift, saturationShift, lightnessShift, 1.0f);
    bottomImage->shiftHsv(hueShift, saturationShift, lightnessShift, 1.0f);
}

// ---- geometry ----

void kwxSlider::layOutTrack()
{
    trackX = 0;
    if (vertical) {
        trackWidth = handleWidth;
        trackY = sliderLabel.empty() ? 0 : kLabelRow;
        trackHeight = sliderLabel.empty() ? faceHeight : faceHeight - 2 * kLabelRow;
    } else {
        trackWidth = faceWidth;
        trackHeight = handleHeight;
        if (sliderLabel.empty())
            trackY = 0;
        else if (textsInTrackRow())
            trackY = std::max(faceHeight - handleHeight, 0) / 2;
        else
            trackY = kLabelRow;
    }
}

bool kwxSlider::textsInTrackRow() const
{
    return !vertical && !sliderLabel.empty() && faceHeight < handleHeight + kLabelRow;
}

int kwxSlider::handleCentre(float t) const
{
    if (!std::isfinite(t))
        t = 0.0f;
    const float c = vertical ? trackY + handleHeight / 2 + (trackHeight - handleHeight) * (1.0f - t)
                             : trackX + handleWidth / 2 + (trackWidth - handleWidth) * t;
    return static_cast<int>(std::clamp(c, -1.0e6f, 1.0e6f));
}

// ---- composition ----

bool kwxSlider::OnDoComposeBitmap()
{
    layOutTrack();
    if (trackWidth < handleWidth)
        return false;
    if (vertical)
        face->drawInnerShadow(wxRect(trackX + trackWidth / 2 - 1, trackY + handleHeight / 2, 2,
                                     trackHeight - handleHeight), 64);
    else
        face->drawInnerShadow(wxRect(trackX + handleWidth / 2, trackY + handleHeight / 2 - 1,
                                     trackWidth - handleWidth, 3), 64);
    face->drawInnerShadow(wxRect(trackX + 3, trackY + 3, trackWidth - 5, trackHeight - 5), 64);
    float t = curve(getNormalizedValue());
    if (!std::isfinite(t))
        t = 0.0f;
    face->textColour = GetForegroundColour();
    if (vertical) {
        const int span = std::max(trackHeight - handleHeight, 0);
        const int y0 = std::clamp(static_cast<int>((1.0f - t) * (trackHeight - handleHeight)), 0, span);
        face->drawBitmap(topImage, trackX, trackY + y0, faceOpacity);
        face->drawBitmap(bottomImage, trackX, trackY + y0, (1.0f - t) * faceOpacity);
        handleRect = wxRect(trackX, trackY + y0, handleWidth, handleHeight);
    } else {
        const int x = trackX + static_cast<int>(t * (trackWidth - handleWidth));
        // The pair's own sizes: a cross-fade over the whole face would be refused for pictures smaller than it.
        face->drawCrossfade(topImage, bottomImage, t, x, trackY, handleWidth, handleHeight, 0, 0, 0, 0, faceOpacity);
        handleRect = wxRect(x, trackY, handleWidth, handleHeight);
    }
    drawTexts();
    needsCompose = false;
    return true;
}

// A disabled slider's handle fades to a third; its caption and value fade less, so that the user can still read
// what the control is and where it stands.
void kwxSlider::drawTexts()
{
    shownLabel = sliderLabel;
    shownValue.clear();
    labelRect = valueRect = wxRect();
    if (sliderLabel.empty())
        return;
    const float faceOpacity = std::max(this->faceOpacity, kDisabledTextOpacity);
    const wxString valueText = kwxFormatValueText(valuePrintf, static_cast<double>(fValue), label);
    shownValue = valueText;
    if (!vertical) {
        drawRowTexts(valueText, faceOpacity);
        return;
    }
    auto fitted = [&](const wxString& text, int y, wxRect* drawn) {
        int w = 0, h = 0;
        for (int height : {12, 11, 10}) {
            face->fontPixelHeight = height;
            face->getTextExtent(text, &w, &h);
            if (w <= handleWidth)
                break;
        }
        face->drawText(text, handleWidth / 2 - w / 2, y, faceOpacity);
        *drawn = wxRect(handleWidth / 2 - w / 2, y, w, h);
    };
    fitted(sliderLabel, trackY + trackHeight - 1, &labelRect);
    fitted(valueText, trackY - kLabelRow, &valueRect);
}

// The label from the left and the value right-aligned, in the row above the track or, on a low face, centred in
// the handle's row; the label gives way to the value: shortened with "..." where both would not fit.
void kwxSlider::drawRowTexts(const wxString& valueText, float opacity)
{
    // Full weight: the regular glyph strip's strokes cover about half a pixel at this height and read faint.
    face->fontPixelHeight = kRowFontHeight;
    face->fontBold = true;
    int valueWidth = 0, textHeight = 0;
    face->getTextExtent(valueText, &valueWidth, &textHeight);
    const int y = textsInTrackRow() ? trackY + (handleHeight - textHeight) / 2 : trackY - kLabelRow;
    const int valueX = std::max(trackX + trackWidth - kRowRight - valueWidth, kRowLeft);
    shownLabel = labelWithin(valueX - kRowGap - kRowLeft);
    int labelWidth = 0;
    face->getTextExtent(shownLabel, &labelWidth, nullptr);
    if (!shownLabel.empty())
        labelRect = wxRect(kRowLeft, y, labelWidth, textHeight);
    valueRect = wxRect(valueX, y, valueWidth, textHeight);
    if (!textsInTrackRow()) {
        drawRowText(*face, shownLabel, labelRect.GetPosition(), face->textColour, nullptr, opacity);
        drawRowText(*face, valueText, valueRect.GetPosition(), face->textColour, nullptr, opacity);
        return;
    }
    // The handle, widened to the characters drawn on it, as it stands before the texts are drawn over the face.
    std::vector<RowCharacter> characters = rowCharacters(valueText);
    const wxRect area = takeOntoHandle(characters);
    std::unique_ptr<kwxBitmap> handle;
    if (!area.IsEmpty()) {
        handle = std::make_unique<kwxBitmap>(area.width, area.height);
        handle->copyRect(face.get(), 0, 0, area.width, area.height, area.x, area.y);
    }
    const wxColour background = GetBackgroundColour();
    drawRowText(*face, shownLabel, labelRect.GetPosition(), face->textColour, &background, opacity);
    drawRowText(*face, valueText, valueRect.GetPosition(), face->textColour, &background, opacity);
    if (handle != nullptr)
        drawTextsOnHandle(*handle, area, characters, valueText, opacity);
}

std::vector<kwxSlider::RowCharacter> kwxSlider::rowCharacters(const wxString& valueText)
{
    std::vector<RowCharacter> characters;
    auto add = [&](const wxString& text, const wxRect& at, bool inLabel) {
        if (at.IsEmpty())
            return;
        const std::vector<kwxBitmap::CharacterSpan> spans = face->getCharacterSpans(text);
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const kwxBitmap::CharacterSpan& c = spans[i];
            characters.push_back({inLabel, i, at.x + c.left, at.x + c.left + c.width - 1, at.x + c.inkFirst,
                                  at.x + c.inkLast, false});
        }
    };
    add(shownLabel, labelRect, true);
    add(valueText, valueRect, false);
    return characters;
}

// Which characters are drawn on the handle, and the face area that then shows the handle: a character whose ink
// or the rim round it meets the handle's columns is taken onto the handle whole, and the area grows by its cell, so
// that no glyph is split between the two inks. Empty when no character meets the handle.
wxRect kwxSlider::takeOntoHandle(std::vector<RowCharacter>& characters) const
{
    if (handleRect.IsEmpty())
        return wxRect();
    int left = handleRect.x, right = handleRect.GetRight();
    bool taken = false;
    for (RowCharacter& c : characters) {
        if (c.inkFirst > c.inkLast || c.inkLast + 1 < handleRect.x || c.inkFirst - 1 > handleRect.GetRight())
            continue;
        c.onHandle = taken = true;
        left = std::min(left, c.cellLeft);
        right = std::max(right, c.cellRight);
    }
    if (!taken)
        return wxRect();
    const wxRect row = labelRect.IsEmpty() ? valueRect : labelRect;
    const int top = std::min(handleRect.y, row.y - 1), bottom = std::max(handleRect.GetBottom(), row.GetBottom() + 1);
    return wxRect(left, top, right - left + 1, bottom - top + 1).Intersect(wxRect(0, 0, faceWidth, faceHeight));
}

// The characters on the handle: in whichever of the window's two colours stands further from the handle's own,
// rimmed with the other, over their cells cleared of what the ink would not read on, so a character reads on
// the handle as it does beside it. Drawn into the area's copy taken before the texts, which then covers the face.
void kwxSlider::drawTextsOnHandle(kwxBitmap& area, const wxRect& areaRect, const std::vector<RowCharacter>& characters,
                                  const wxString& valueText, float opacity)
{
    if (!area.isReady())
        return;
    area.fontPixelHeight = face->fontPixelHeight;
    area.fontBold = face->fontBold;
    const wxPoint origin = areaRect.GetPosition();
    // The handle's own pixels decide the ink, not the row's ground the area was widened over.
    const wxRect own = wxRect(handleRect.GetPosition() - origin, handleRect.GetSize())
                           .Intersect(wxRect(0, 0, area.width, area.height));
    double under = 0.0;
    for (int y = own.y; y <= own.GetBottom(); ++y)
        for (int x = own.x; x <= own.GetRight(); ++x) {
            const std::uint8_t* p = area.row(y) + 4 * x;
            under += luminanceOf(wxColour(p[2], p[1], p[0]));
        }
    under /= std::max(own.width * own.height, 1);
    const wxColour a = face->textColour, b = GetBackgroundColour();
    const bool inkA = contrastOf(luminanceOf(a), under) >= contrastOf(luminanceOf(b), under);
    const wxColour ink = inkA ? a : b, rim = inkA ? b : a;
    // A faded text shows its ink mixed with the rim under it.
    wxColour shown;
    kwxBitmap::mixColours(&shown, ink, rim, opacity);
    for (bool inLabel : {true, false}) {
        const wxString& text = inLabel ? shownLabel : valueText;
        const wxRect& at = inLabel ? labelRect : valueRect;
        // The characters of a text on the handle are one run (the area is one span of columns).
        const RowCharacter* first = nullptr;
        const RowCharacter* last = nullptr;
        for (const RowCharacter& c : characters)
            if (c.inLabel == inLabel && c.onHandle) {
                first = first != nullptr ? first : &c;
                last = &c;
            }
        if (first == nullptr)
            continue;
        const int left = first->cellLeft, right = last->cellRight;
        clearGroundUnder(area, wxRect(left - origin.x, at.y - origin.y, right - left + 1, at.height), shown, rim);
        drawRowText(area, text.Mid(first->index, last->index - first->index + 1), wxPoint(left, at.y) - origin, ink,
                    &rim, opacity);
    }
    face->copyRect(&area, areaRect.x, areaRect.y, areaRect.width, areaRect.height, 0, 0);
}

// Under a run of characters on the handle, what the ink would not read on (the handle's blended edges, its grip,
// the row's ground the area was widened over) takes the rim's colour: the handle's shape and grip show above and
// below the text row.
void kwxSlider::clearGroundUnder(kwxBitmap& area, const wxRect& box, wxColour ink, wxColour rim)
{
    const wxRect cleared = box.Intersect(wxRect(0, 0, area.width, area.height));
    const double inkLuminance = luminanceOf(ink);
    for (int y = cleared.y; y < cleared.y + cleared.height; ++y)
        for (int x = cleared.x; x < cleared.x + cleared.width; ++x) {
            unsigned char r = 0, g = 0, b = 0, alpha = 0;
            area.getPixel(x, y, &r, &g, &b, &alpha);
            if (contrastOf(luminanceOf(wxColour(r, g, b)), inkLuminance) < kLegibleContrast)
                area.setPixel(x, y, rim.Red(), rim.Green(), rim.Blue(), alpha);
        }
}

// A text in ink, over a rim of one pixel all round where a rim colour is given: the rim hides what would run
// through the glyphs (the groove, the handle's grip).
void kwxSlider::drawRowText(kwxBitmap& target, const wxString& text, wxPoint at, wxColour ink, const wxColour* rim,
                            float opacity)
{
    if (text.empty())
        return;
    if (rim != nullptr) {
        target.textColour = *rim;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx != 0 || dy != 0)
                    target.drawText(text, at.x + dx, at.y + dy, opacity);
    }
    target.textColour = ink;
    target.drawText(text, at.x, at.y, opacity);
}

// The label as it fits into width pixels at the current font: whole, or its longest head followed by "...", or
// nothing when not even that fits.
wxString kwxSlider::labelWithin(int width)
{
    int w = 0;
    face->getTextExtent(sliderLabel, &w, nullptr);
    if (w <= width)
        return sliderLabel;
    const wxString ellipsis = "...";
    for (size_t n = sliderLabel.length(); n-- > 0;) {
        const wxString head = sliderLabel.Left(n).Trim() + ellipsis;
        face->getTextExtent(head, &w, nullptr);
        if (w <= width && n > 0)
            return head;
    }
    return wxString();
}

int kwxSlider::wholeLabelWidth() const
{
    if (vertical || sliderLabel.empty())
        return 0;
    kwxBitmap measure(1, 1);
    measure.fontPixelHeight = kRowFontHeight;
    measure.fontBold = true;
    int labelWidth = 0, valueWidth = 0;
    measure.getTextExtent(sliderLabel, &labelWidth, nullptr);
    for (float v : {fMin, fMax, fValue}) {
        int w = 0;
        measure.getTextExtent(kwxFormatValueText(valuePrintf, static_cast<double>(v), label), &w, nullptr);
        valueWidth = std::max(valueWidth, w);
    }
    return kRowLeft + labelWidth + kRowGap + valueWidth + kRowRight;
}

void kwxSlider::widenToWholeLabel()
{
    const int width = wholeLabelWidth();
    if (width <= GetSize().x)
        return;
    SetMinSize(wxSize(width, GetMinSize().y > 0 ? GetMinSize().y : GetSize().y));
    SetSize(wxSize(width, GetSize().y));
}

wxString kwxSlider::valueTipText() const
{
    const wxString tip = kwxControl::valueTipText();
    if (shownLabel == sliderLabel)
        return tip;
    return tip.empty() ? sliderLabel : sliderLabel + "\n" + tip;
}

// ---- input ----

void kwxSlider::OnLDownControl(wxMouseEvent& event)
{
    pressX = event.GetX();
    pressY = event.GetY();
    const int c = handleCentre(curve(getNormalizedValue()));
    int left, width, top, height;
    if (vertical) {
        left = 0;
        width = handleWidth + 1;
        top = c - handleHeight / 2;
        height = 2 * (handleHeight / 2) + 1;
    } else {
        left = c - handleWidth / 2;
        width = 2 * (handleWidth / 2) + 1;
        top = trackY;
        height = handleHeight + 1;
    }
    if (pressX >= left && pressX < left + width && pressY >= top && pressY < top + height)
        grabOffset = (vertical ? pressY : pressX) - c;
}

void kwxSlider::OnDragControl(wxMouseEvent& event)
{
    if (!pressed)
        return;
    const int span = vertical ? trackHeight - handleHeight : trackWidth - handleWidth;
    if (span <= 0)
        return; // a track no longer than the handle: no position to read
    const int p = (vertical ? event.GetY() : event.GetX()) - grabOffset;
    float s = vertical ? 1.0f - static_cast<float>(p - handleHeight / 2 - trackY) / span
                       : static_cast<float>(p - handleWidth / 2 - trackX) / span;
    s = uncurve(s);
    if (reversed)
        s = 1.0f - s;
    const float v = normalizedToValue(s);
    setValue(v);
    postValue(v);
    needsCompose = true;
    Refresh(true, nullptr);
}

void kwxSlider::postValue(float value)
{
    wxScrollEvent e(wxEVT_SCROLL_THUMBTRACK, GetId(), std::isfinite(value) ? static_cast<int>(std::clamp(
                                                                                 value, -2.0e9f, 2.0e9f))
                                                                           : 0,
                    0);
    e.SetEventObject(this);
    GetEventHandler()->ProcessEvent(e);
}

void kwxSlider::sendValueEvent()
{
    if (GetParent() == nullptr)
        return;
    wxScrollEvent e(wxEVT_SCROLL_THUMBTRACK, GetId(), static_cast<int>(std::clamp(fValue, -2.0e9f, 2.0e9f)), 0);
    e.SetEventObject(this);
    GetParent()->GetEventHandler()->ProcessEvent(e);
}

wxObject* kwxSliderXmlHandler::DoCreateResource()
{
    kwxSlider* c = createControl<kwxSlider>();
    applyProperties(c, {"midiAware", "fLog"});
    if (HasParam("IsVertical"))
        c->setVertical(GetBool("IsVertical", false));
    applyProperties(c, {"fMin", "fMax", "fValue", "BITMAP_PATH", "Type"});
    if (HasParam("Label"))
        c->setLabel(GetText("Label", true));
    if (HasParam("ValuePrintf"))
        c->setValuePrintf(GetText("ValuePrintf", false));
    finishControl(c);
    return c;
}
