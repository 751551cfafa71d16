/*
 * Supplies the stateless steps from skin files to pixels for the film-strip controls. Loading
 * tries candidate file names in order, and the numeric helpers bound skin values before they reach
 * blit or font code. For drawing, kwxFilmStripPosition turns the control's value into a position,
 * kwxFilmStripFrames turns that into two frame indices and a weight, and kwxDrawFilmStripFrame
 * blends them. Labels are rendered separately into a picture the caller keeps.
 */
#include "kwxFilmStripParts.h"

#include "kwxBitmap/kwxFontBunch.h"
#include "kwxBitmap/kwxMemoryDC.h"
#include "kwxControl/kwxControl.h"
#include "kwxControl/kwxSkinFiles.h"

#include <wx/font.h>

#include <algorithm>
#include <cmath>

int kwxFilmStripLabelSize(int asked)
{
    return std::clamp(asked, kwxFilmStripMinLabelSize, kwxFilmStripMaxLabelSize);
}

int kwxFilmStripOffset(long asked)
{
    // Clamped while still a long, so a huge skin number cannot wrap when narrowed to int.
    return static_cast<int>(std::clamp<long>(asked, -kwxBitmap::kMaxSide, kwxBitmap::kMaxSide));
}

float kwxFilmStripDepthEffect(float asked)
{
    // The negated comparison also catches NaN, for which asked > 1.0f would be false and let it
    // through.
    if (!(asked <= 1.0f))
        return 1.0f;
    return asked < 0.0f ? 0.0f : asked;
}

float kwxFilmStripDepthFactor(float positionInParent, float effect)
{
    // With effect 0.4, position 0 gives 0.6 and position 25 gives 0.8. Positions outside 0..100 go
    // lower still and can turn the factor negative, which kwxDimmedColour clips to black.
    return 1.0f - std::fabs(positionInParent - 50.0f) * effect / 50.0f;
}

wxString kwxFilmStripFamilyText(int number)
{
    wxString text = wxString::Format("%d", number);
    text.RemoveLast();
    return text + "x";
}

namespace {
wxString skinFile(const wxString& folder, const wxString& name)
{
    return kwxSkinPath(folder + "/" + name);
}
} // namespace

kwxBitmap* kwxLoadSharedFilmStrip(const wxString& folder, int type)
{
    for (const char* extension : {"png", "kge"}) {
        const wxString file = skinFile(folder, wxString::Format("filmstrip_%d.%s", type, extension));
        if (!kwxSkinFileExists(file))
            continue;
        // A file that exists but does not load falls through to the next extension. The caller
        // must hand the strip back with releaseSharedBitmap.
        if (kwxBitmap* strip = kwxBitmap::getSharedBitmap(file))
            return strip;
    }
    return nullptr;
}

bool kwxIsPlatePresent(const boost::shared_ptr<kwxBitmap>& plate)
{
    return plate && plate->IsOk() && plate->width > 0 && plate->height > 0;
}

boost::shared_ptr<kwxBitmap> kwxLoadFilmStripPlate(const wxString& folder, int type, int alternativeType)
{
    const wxString own = wxString::Format("%d", type);
    // Type 23 tries "23" and then "2x"; with alternativeType 40 it tries "23" and then "4x". The
    // alternative replaces only the family, never the type's own plate.
    const wxString family = kwxFilmStripFamilyText(alternativeType >= 0 ? alternativeType : type);
    boost::shared_ptr<kwxBitmap> plate;
    for (const wxString& stem : {own, family})
        for (const char* extension : {"png", "kge"}) {
            const wxString file = skinFile(folder, "filmstrip_" + stem + "_b." + extension);
            if (!kwxSkinFileExists(file))
                continue;
            plate.reset(new kwxBitmap(file, wxBITMAP_TYPE_ANY));
            if (kwxIsPlatePresent(plate))
                return plate;
        }
    return plate;
}

boost::shared_ptr<kwxBitmap> kwxDimmedPlate(const boost::shared_ptr<kwxBitmap>& loaded, float factor)
{
    if (!kwxIsPlatePresent(loaded))
        return loaded;
    boost::shared_ptr<kwxBitmap> dimmed(new kwxBitmap(loaded.get()));
    dimmed->multiplyChannels(factor, factor, factor, 1.0f);
    return dimmed;
}

float kwxFilmStripPosition(const kwxControl& c)
{
    float p = c.getNormalizedValue();
    if (c.isIntegerLocked()) {
        // The value is floored, then held to whole numbers inside the range. For 0..4, not
        // reversed, fValue 2.6 and p 0.65 give n = 2, snapped = 0.5 and p = (0.65 + 1) / 3 = 0.55.
        const float v = c.reversed ? c.normalizedToValue(1.0f - p) : c.fValue;
        const float n = std::max(std::min(std::floor(v), std::floor(c.fMax)), std::ceil(c.fMin));
        // An empty range has no whole number to follow: the snapped part counts as 0.
        const float span = c.fMax - c.fMin;
        const float snapped = span != 0.0f ? (n - c.fMin) / span : 0.0f;
        p = (p + 2.0f * snapped) / 3.0f;
    }
    return c.curve(p);
}

kwxFilmStripBlend kwxFilmStripFrames(int frameCount, float position)
{
    // Five frames at position 0.6 give x = 2.4: frames 2 and 3, the first weighted 0.6. At
    // position 1 both indices are 4. NaN has to go before the clamp, which would pass it on, and
    // the clamp has to precede the cast, as an out-of-range float to int conversion is undefined.
    float x = static_cast<float>(frameCount - 1) * position;
    if (!std::isfinite(x))
        x = 0.0f;
    x = std::clamp(x, -1.0e6f, 1.0e6f); // whole frames past either end all give the end frame
    const float i = std::floor(x);
    kwxFilmStripBlend blend;
    blend.firstWeight = i + 1.0f - x;
    blend.first = std::min(std::max(static_cast<int>(i), 0), frameCount - 1);
    blend.second = std::min(std::max(blend.first + 1, 0), frameCount - 1);
    return blend;
}

void kwxDrawFilmStripFrame(kwxBitmap& face, const kwxBitmap& strip, const kwxFilmStripBlend& blend, int y,
                           int width, int frameHeight, float alpha)
{
    face.drawCrossfade(&strip, &strip, blend.firstWeight, 0, y, width, frameHeight, 0, blend.first * frameHeight, 0,
                       blend.second * frameHeight, alpha);
}

wxColour kwxDimmedColour(wxColour colour, float factor)
{
    auto dim = [factor](unsigned char c) {
        const float v = c * factor;
        return static_cast<unsigned char>(v <= 0.0f ? 0 : (v >= 255.0f ? 255 : static_cast<int>(v)));
    };
    return wxColour(dim(colour.Red()), dim(colour.Green()), dim(colour.Blue()));
}

boost::shared_ptr<kwxBitmap> kwxRenderFilmStripLabel(const kwxBitmap& face, int width, int size, int y0,
                                                     const wxString& text, wxColour colour, kwxFontBunch& fonts,
                                                     kwxFilmStripLabelFit* fit)
{
    const int L = kwxFilmStripLabelSize(size);
    boost::shared_ptr<kwxBitmap> label(new kwxBitmap(width, L));
    label->drawBitmap(&face, 0, 0, width, L, 0, y0, 1.0f);
    kwxBitmap doubled(2 * width, 2 * L);
    doubled.upscale2x(label.get());
    kwxFilmStripLabelFit chosen;
    {
        // The DC lives in its own scope so that it has let go of the doubled picture before
        // downscale2x reads it.
        kwxMemoryDC dc(doubled);
        wxCoord w = 0, h = 0;
        // L = 10 tries heights 20 down to 12. If none fits, the last one stays and the text is
        // clipped.
        for (int s = 2 * L; s >= 2 * L - 8; --s) {
            dc.SetFont(*fonts.getFont(s, false));
            dc.GetTextExtent(text, &w, &h);
            chosen.fontHeight = s;
            if (h <= 2 * L && w <= 2 * width)
                break;
        }
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(colour);
        chosen.textWidth = w;
        // The doubled picture is 2 * width wide, so its middle is at width: width 80 and text 100
        // start at 30, leaving 30 on the right.
        chosen.textX = width - w / 2;
        dc.DrawText(text, chosen.textX, 1);
    }
    label->downscale2x(&doubled);
    // Drawing text through a DC need not preserve alpha, so it is set afresh after the halving.
    label->setAlpha(1.0f);
    if (fit)
        *fit = chosen;
    return label;
}
