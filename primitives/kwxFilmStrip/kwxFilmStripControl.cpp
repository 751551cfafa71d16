/*
 * Shows a knob's value by composing a label, a plate and a strip frame, in that order, onto the
 * inherited face bitmap. The XRC handler fills in the properties, OnLoadBitmaps fetches the
 * pictures and derives the face size and frame count, and OnDoComposeBitmap draws from them. The
 * dimmed plate and the label picture are caches: a move refreshes both, while labelsStale
 * refreshes the label alone.
 */
#include "kwxFilmStripControl.h"

wxIMPLEMENT_DYNAMIC_CLASS(kwxFilmStripControl, kwxKnob);
wxIMPLEMENT_DYNAMIC_CLASS(kwxFilmStripControlXmlHandler, wxXmlResourceHandler);

wxBEGIN_EVENT_TABLE(kwxFilmStripControl, kwxKnob)
wxEND_EVENT_TABLE()

kwxFilmStripControl::kwxFilmStripControl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                         long style, const wxValidator& validator, const wxString& name)
    : kwxKnob(parent, id, pos, size, style | wxNO_BORDER, validator, name)
{
}

kwxFilmStripControl::~kwxFilmStripControl()
{
    // The strip belongs to the shared cache, so it is given back there rather than deleted; plates
    // and label are freed by their shared_ptr.
    kwxBitmap::releaseSharedBitmap(strip);
    strip = nullptr;
}

void kwxFilmStripControl::setLabel(const wxString& text)
{
    labelText = text;
    labelsStale = true;
    if (GetHandle() != nullptr)
        redraw(false);
}

// True comes only from the call that loads the strip. False means it was loaded before or could
// not be found, and in the second case a later call tries again, keeping a plate that already
// loaded.
bool kwxFilmStripControl::OnLoadBitmaps()
{
    if (strip)
        return false; // once loaded, a strip stays
    strip = kwxLoadSharedFilmStrip(bitmapPath, skinType);
    if (!kwxIsPlatePresent(loadedPlate))
        loadedPlate = kwxLoadFilmStripPlate(bitmapPath, skinType, alternativeDecorationType);
    if (!strip)
        return false;
    faceWidth = faceHeight = strip->width;
    // Frames are square, so a strip 64 wide and 6464 high holds 101; rows left over after the last
    // whole frame are ignored.
    frameCount = strip->height / strip->width;
    plate = kwxDimmedPlate(loadedPlate, depthFactor());
    return true;
}

void kwxFilmStripControl::rebuildLabel()
{
    if (labelText.empty()) {
        labelImage.reset();
        return;
    }
    const int L = kwxFilmStripLabelSize(labelSize);
    // Must be the row where OnDoComposeBitmap draws the picture, because the label carries a copy
    // of the face rows behind it: height 80 and L 10 give row 70.
    const int y0 = labelAtBottom ? face->height - L : 0;
    labelImage = kwxRenderFilmStripLabel(*face, faceWidth, L, y0, labelText,
                                         kwxDimmedColour(GetForegroundColour(), depthFactor()), *fontBunch,
                                         &labelFit);
}

bool kwxFilmStripControl::OnDoComposeBitmap()
{
    if (movedSinceCompose)
        plate = kwxDimmedPlate(loadedPlate, depthFactor());
    if (labelsStale || movedSinceCompose) {
        labelsStale = false;
        rebuildLabel();
    }
    if (labelImage)
        face->drawBitmap(labelImage.get(), 0, labelAtBottom ? face->height - labelImage->height : 0, faceOpacity);
    if (kwxIsPlatePresent(plate))
        face->drawBitmap(plate.get(), 0, internalYOffset, faceOpacity);
    // A strip shorter than wide has no whole frame: the offsets of frame -1 clip to the strip's top.
    kwxDrawFilmStripFrame(*face, *strip, kwxFilmStripFrames(frameCount, kwxFilmStripPosition(*this)),
                          internalYOffset, faceWidth, faceHeight, faceOpacity);
    return true;
}

// ---- XRC ----

wxObject* kwxFilmStripControlXmlHandler::DoCreateResource()
{
    auto* c = createControl<kwxFilmStripControl>();
    applyProperties(c, {"fLog", "fMin", "fMax", "fValue", "BITMAP_PATH"}, ValueProperty::SetDefault);
    // Needed before OnLoadBitmaps runs: it selects the plate there, and once the strip is loaded a
    // changed value is no longer looked at.
    if (HasParam("AlternativeDecorationType"))
        c->alternativeDecorationType = static_cast<int>(GetLong("AlternativeDecorationType", -1));
    if (HasParam("ColorDepthEffect"))
        c->colorDepthEffect = kwxFilmStripDepthEffect(getFloat("ColorDepthEffect"));
    applyProperties(c, {"Type", "INTEGER_LOCKED", "HSL_MODIFIERS", "kwxToolTip", "midiAware"});
    if (HasParam("Label"))
        c->setLabel(GetText("Label", true));
    if (HasParam("LabelSize"))
        c->labelSize = kwxFilmStripLabelSize(static_cast<int>(GetLong("LabelSize", 10)));
    if (HasParam("LabelAtTop"))
        c->labelAtBottom = !GetBool("LabelAtTop", false);
    if (HasParam("MOVEMENT_WEIGHT"))
        c->setMovementWeight(getFloat("MOVEMENT_WEIGHT"));
    if (HasParam("INTERNAL_Y_OFFSET"))
        c->internalYOffset = kwxFilmStripOffset(GetLong("INTERNAL_Y_OFFSET", 0));
    finishControl(c);
    return c;
}
