/*
 * Composes a level bar by splitting two equally large pictures at the pixel where the curved,
 * normalized value falls, or by cross-fading them whole when they are square. Loading takes the
 * geometry, including the face size, from the min picture, and composing relies on it to choose
 * the direction and place the split. The XML handler creates the control from a resource and
 * applies its properties before finishing it.
 */
#include "kwxSimpleProgress.h"

#include "kwxControl/kwxSkinFiles.h"
#include "kwxLog/kwxLog.h"

#include <cmath>
#include <memory>

wxIMPLEMENT_DYNAMIC_CLASS(kwxSimpleProgress, kwxControl);
wxIMPLEMENT_DYNAMIC_CLASS(kwxSimpleProgressXmlHandler, wxXmlResourceHandler);

kwxSimpleProgress::kwxSimpleProgress(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                     long style, const wxValidator& validator, const wxString& name)
    : kwxControl(parent, id, pos, size, style, validator, name)
{
}

kwxSimpleProgress::~kwxSimpleProgress()
{
    delete minImage;
    delete maxImage;
}

bool kwxSimpleProgress::OnLoadBitmaps()
{
    // Holding either picture counts as loaded: loading again would overwrite the owned pointers
    // and leak the bitmaps.
    if (minImage != nullptr || maxImage != nullptr)
        return false;
    minImage = new kwxBitmap(kwxSkinPath(wxString::Format("%s/progress_min_%d.png", bitmapPath, skinType)),
                             wxBITMAP_TYPE_ANY);
    maxImage = new kwxBitmap(kwxSkinPath(wxString::Format("%s/progress_max_%d.png", bitmapPath, skinType)),
                             wxBITMAP_TYPE_ANY);
    barWidth = minImage->width;
    barHeight = minImage->height;
    vertical = barWidth < barHeight;
    square = barWidth == barHeight;
    barLength = std::max(barWidth, barHeight);
    faceWidth = barWidth;
    faceHeight = barHeight;
    return true;
}

void kwxSimpleProgress::drawPart(const kwxBitmap* image, int x, int y, int w, int h)
{
    // Source and target share one position, so the picture stays put while the split moves. At the
    // ends of the range the callers pass sizes of 0 or -1, which are skipped here.
    if (w > 0 && h > 0)
        face->drawBitmap(image, x, y, w, h, x, y, 1.0f);
}

void kwxSimpleProgress::drawBoundary(const kwxBitmap* a, const kwxBitmap* b, float f, int x, int y, int w, int h)
{
    if (w > 0 && h > 0)
        face->drawCrossfade(a, b, f, x, y, w, h, x, y, 1.0f);
}

bool kwxSimpleProgress::OnDoComposeBitmap()
{
    if (minImage == nullptr || maxImage == nullptr)
        return false;
    std::unique_ptr<kwxBitmap> background;
    // Must be taken before the bar is drawn, as it is blended back over it at the end.
    if (faceOpacity != 1.0f) {
        kwxScopeTrace trace(__FILE__, __LINE__, "kwxSimpleProgress::OnDoComposeBitmap");
        background = std::make_unique<kwxBitmap>(face.get());
    }
    // A covers the top or left part and B the rest; a range that is reversed or has equal limits
    // swaps the two pictures.
    const kwxBitmap* A = fMin < fMax ? maxImage : minImage;
    const kwxBitmap* B = fMin < fMax ? minImage : maxImage;
    // A max picture of another size than the min picture: the min picture alone.
    const bool bPair = maxImage->width == minImage->width && maxImage->height == minImage->height;
    float q = curve(getNormalizedValue());
    // A NaN would pass through the clamps below, and converting it to int is undefined.
    if (!std::isfinite(q))
        q = 0.0f;
    if (!bPair) {
        drawPart(minImage, 0, 0, barWidth, barHeight);
    } else if (square) {
        face->drawCrossfade(A, B, q, 0, 0, -1, -1, 0, 0, 1.0f);
    } else if (vertical) {
        // The split moves up as q grows. With barLength 10 and q 0.25, y0 is 7.5: rows 0 to 6 show
        // A, row 7 mixes both with f 0.5, and rows 8 and 9 show B.
        const float y0 = std::clamp((1.0f - q) * barLength, 0.0f, static_cast<float>(barLength));
        const int n = static_cast<int>(std::floor(y0));
        const float f = y0 - n;
        drawPart(A, 0, 0, barWidth, n);
        drawBoundary(A, B, f, 0, n, barWidth, n < barHeight ? 1 : 0);
        drawPart(B, 0, n + 1, barWidth, barHeight - n - 1);
    } else {
        // Here the split moves right with q; at q 1, n equals barWidth and A alone is drawn.
        const float x0 = std::clamp(q * barLength, 0.0f, static_cast<float>(barLength));
        const int n = static_cast<int>(std::floor(x0));
        const float f = x0 - n;
        drawPart(A, 0, 0, n, barHeight);
        drawBoundary(A, B, f, n, 0, n < barWidth ? 1 : 0, barHeight);
        drawPart(B, n + 1, 0, barWidth - n - 1, barHeight);
    }
    // The parts were drawn at full strength, so one pass fades the whole bar evenly: at
    // faceOpacity 0.25 the background returns at 0.75.
    if (background)
        face->drawBitmap(background.get(), 0, 0, 1.0f - faceOpacity);
    return true;
}

wxObject* kwxSimpleProgressXmlHandler::DoCreateResource()
{
    kwxSimpleProgress* c = createControl<kwxSimpleProgress>();
    applyProperties(c, {"fLog", "fMin", "fMax", "fValue", "BITMAP_PATH", "Type", "kwxToolTip"});
    finishControl(c);
    return c;
}
