/*
 * Composes a knob face from two independent labels, a plate and a strip frame, with the plate,
 * when present, setting the size of the face and of each frame. The XRC handler sets the
 * properties, OnLoadBitmaps derives the geometry, and OnDoComposeBitmap refreshes the cached
 * pictures before drawing. Both labels share the labelsStale flag, so a change to either renders
 * both again. Each label is sampled from the face rows it will cover, so its render row and draw
 * row have to agree.
 */
#include "kwxFilmStripControl2.h"

wxIMPLEMENT_DYNAMIC_CLASS(kwxFilmStripControl2, kwxKnob);
wxIMPLEMENT_DYNAMIC_CLASS(kwxFilmStripControl2XmlHandler, wxXmlResourceHandler);

wxBEGIN_EVENT_TABLE(kwxFilmStripControl2, kwxKnob)
wxEND_EVENT_TABLE()

kwxFilmStripControl2::kwxFilmStripControl2(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                           long style, const wxValidator& validator, const wxString& name)
    : kwxKnob(parent, id, pos, size, style | wxNO_BORDER, validator, name)
{
}

kwxFilmStripControl2::~kwxFilmStripControl2()
{
    // Returns the reference taken through kwxLoadSharedFilmStrip; the strip is never deleted here
    // because the cache holds it.
    kwxBitmap::releaseSharedBitmap(strip);
    strip = nullptr;
}

void kwxFilmStripControl2::setLabelText(wxString& field, const wxString& text)
{
    field = text;
    labelsStale = true;
    // Before the native window exists there is nothing to repaint; the flag set above is enough
    // for the first compose to pick the text up.
    if (GetHandle() != nullptr)
        redraw(false);
}

void kwxFilmStripControl2::setTopLabel(const wxString& text)
{
    setLabelText(topLabelText, text);
}

void kwxFilmStripControl2::setBottomLabel(const wxString& text)
{
    setLabelText(bottomLabelText, text);
}

bool kwxFilmStripControl2::OnLoadBitmaps()
{
    if (strip)
        return false; // once loaded, a strip stays
    strip = kwxLoadSharedFilmStrip(bitmapPath, skinType);
    if (!kwxIsPlatePresent(loadedPlate))
        loadedPlate = kwxLoadFilmStripPlate(bitmapPath, skinType, alternativeDecorationType);
    if (!strip)
        return false;
    // The plate test also guards the division below, since a plate counts as present only with a
    // height above 0. A 64 x 80 plate over a strip 800 high gives 10 frames, whereas without a
    // plate a strip 64 wide is cut into rows of 64.
    if (kwxIsPlatePresent(loadedPlate)) {
        faceWidth = loadedPlate->width;
        faceHeight = loadedPlate->height;
    } else {
        faceWidth = faceHeight = strip->width;
    }
    frameCount = strip->height / faceHeight;
    plate = kwxDimmedPlate(loadedPlate, depthFactor());
    return true;
}

// Empty text yields an empty pointer, which makes OnDoComposeBitmap skip that label and also drops
// the picture of a text that has been cleared.
boost::shared_ptr<kwxBitmap> kwxFilmStripControl2::renderLabel(const wxString& text, int y0)
{
    if (text.empty())
        return {};
    return kwxRenderFilmStripLabel(*face, faceWidth, kwxFilmStripLabelSize(labelSize), y0, text,
                                   kwxDimmedColour(GetForegroundColour(), depthFactor()), *fontBunch, nullptr);
}

bool kwxFilmStripControl2::OnDoComposeBitmap()
{
    // The depth factor follows positionInParent, so a move outdates the plate and, through the
    // text colour, both labels.
    if (movedSinceCompose)
        plate = kwxDimmedPlate(loadedPlate, depthFactor());
    if (labelsStale || movedSinceCompose) {
        labelsStale = false;
        // Both labels are rendered before either is drawn, so neither copies the other's text into
        // its background. Code that changes an offset or labelSize after a compose has to set
        // labelsStale, or the old picture stays in use.
        const int L = kwxFilmStripLabelSize(labelSize);
        topLabelImage = renderLabel(topLabelText, topLabelOffset);
        bottomLabelImage = renderLabel(bottomLabelText, face->height - L + bottomLabelOffset);
    }
    if (topLabelImage)
        face->drawBitmap(topLabelImage.get(), 0, topLabelOffset, faceOpacity);
    // The picture is L rows high, so this is the row it was sampled from: face height 100, L 10
    // and offset -2 give 88 both times.
    if (bottomLabelImage)
        face->drawBitmap(bottomLabelImage.get(), 0, face->height - bottomLabelImage->height + bottomLabelOffset,
                         faceOpacity);
    if (kwxIsPlatePresent(plate))
        face->drawBitmap(plate.get(), 0, internalYOffset, faceOpacity);
    // A plate taller than the strip leaves no whole frame: nothing to show.
    if (frameCount > 0)
        kwxDrawFilmStripFrame(*face, *strip, kwxFilmStripFrames(frameCount, kwxFilmStripPosition(*this)),
                              internalYOffset, faceWidth, faceHeight, faceOpacity);
    return true;
}

// ---- XRC ----

wxObject* kwxFilmStripControl2XmlHandler::DoCreateResource()
{
    auto* c = createControl<kwxFilmStripControl2>();
    applyProperties(c, {"fLog", "fMin", "fMax", "fValue", "BITMAP_PATH"}, ValueProperty::SetDefault);
    if (HasParam("AlternativeDecorationType"))
        c->alternativeDecorationType = static_cast<int>(GetLong("AlternativeDecorationType", -1));
    if (HasParam("ColorDepthEffect"))
        c->setColorDepthEffect(getFloat("ColorDepthEffect"));
    applyProperties(c, {"Type", "INTEGER_LOCKED", "HSL_MODIFIERS", "kwxToolTip", "midiAware"});
    if (HasParam("TopLabel"))
        c->setTopLabel(GetText("TopLabel", true));
    if (HasParam("BottomLabel"))
        c->setBottomLabel(GetText("BottomLabel", true));
    if (HasParam("LabelSize"))
        c->labelSize = kwxFilmStripLabelSize(static_cast<int>(GetLong("LabelSize", 10)));
    if (HasParam("MOVEMENT_WEIGHT"))
        c->setMovementWeight(getFloat("MOVEMENT_WEIGHT"));
    if (HasParam("INTERNAL_Y_OFFSET"))
        c->internalYOffset = kwxFilmStripOffset(GetLong("INTERNAL_Y_OFFSET", 0));
    // Label offsets move only their own label; the plate and the frame follow internalYOffset.
    if (HasParam("toplabeloffsety"))
        c->topLabelOffset = kwxFilmStripOffset(GetLong("toplabeloffsety", 0));
    if (HasParam("bottomlabeloffsety"))
        c->bottomLabelOffset = kwxFilmStripOffset(GetLong("bottomlabeloffsety", 0));
    finishControl(c);
    return c;
}
