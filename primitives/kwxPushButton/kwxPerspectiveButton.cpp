/*
 * Draws a button whose look depends on where it stands across its parent. Its x divided by the
 * parent's width picks two neighbouring strip frames to blend for the body and sets how far the
 * pressed cap moves sideways. The cap pictures are loaded at four times the face size, reduced
 * once and kept; composing lays the cap for the current state over the body.
 */
#include "kwxPerspectiveButton.h"

#include "kwxControl/kwxSkinFiles.h"

#include <algorithm>
#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(kwxPerspectiveButton, kwxPushButton);
wxIMPLEMENT_DYNAMIC_CLASS(kwxPerspectiveButtonXmlHandler, kwxPushButtonXmlHandler);

kwxPerspectiveButton::kwxPerspectiveButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                           long style, const wxValidator& validator, const wxString& name)
    : kwxPushButton(parent, id, pos, size, style, validator, name)
{
}

kwxPerspectiveButton::~kwxPerspectiveButton()
{
    // The strip is shared, so it is handed back through kwxBitmap and not deleted. The large
    // pictures are deleted by the base destructor, which runs afterwards.
    reducedOnBitmap.reset();
    reducedOffBitmap.reset();
    kwxBitmap::releaseSharedBitmap(shapeStrip);
    shapeStrip = nullptr;
}

bool kwxPerspectiveButton::OnLoadBitmaps()
{
    if (onBitmap != nullptr || offBitmap != nullptr)
        return false;
    const wxString on = kwxSkinPath(wxString::Format("%s/perspectivebutton_on_%d.png", bitmapPath, skinType));
    const wxString off = kwxSkinPath(wxString::Format("%s/perspectivebutton_off_%d.png", bitmapPath, skinType));
    const bool bOn = kwxSkinFileExists(on), bOff = kwxSkinFileExists(off);
    // One missing picture is replaced by the other. A picture 256 wide gives a face of 64. With
    // neither file, the 1 by 1 bitmaps fail the width test in OnDoComposeBitmap, so no cap is
    // made.
    if (bOn || bOff) {
        onBitmap = new kwxBitmap(bOn ? on : off, wxBITMAP_TYPE_ANY);
        offBitmap = new kwxBitmap(bOff ? off : on, wxBITMAP_TYPE_ANY);
        faceWidth = onBitmap->width / 4;
        faceHeight = onBitmap->height / 4;
    } else {
        onBitmap = new kwxBitmap(1, 1);
        offBitmap = new kwxBitmap(1, 1);
        faceWidth = faceHeight = 1;
    }
    return true;
}

// An x of 300 in a parent 1200 wide gives 0.25. Without a parent or a width the answer is 0.5,
// which means no shift.
float kwxPerspectiveButton::placeInParent() const
{
    const float P = GetParent() ? static_cast<float>(GetParent()->GetSize().x) : 0.0f;
    return P > 0.0f ? static_cast<float>(GetPosition().x) / P : 0.5f;
}

void kwxPerspectiveButton::takeShapeStrip()
{
    if (shapeStrip != nullptr || shapeId == -1)
        return;
    const wxString name = kwxSkinPath(wxString::Format("%s/filmstrip_%d.png", bitmapPath, shapeId));
    if (kwxSkinFileExists(name))
        shapeStrip = kwxBitmap::getSharedBitmap(name);
}

// The large picture drawn at the shift, then halved twice: 4:1 with smooth edges.
boost::shared_ptr<kwxBitmap> kwxPerspectiveButton::reduce(const kwxBitmap* large, int shift)
{
    kwxBitmap shifted(large->width, large->height);
    shifted.drawBitmap(large, shift, 0, 1.0f);
    kwxBitmap half(large->width / 2, large->height / 2);
    half.downscale2x(&shifted);
    boost::shared_ptr<kwxBitmap> quarter(new kwxBitmap(large->width / 4, large->height / 4));
    quarter->downscale2x(&half);
    return quarter;
}

kwxPerspectiveButton::BodyFrames kwxPerspectiveButton::bodyFrames() const
{
    BodyFrames f{0, 0, 1.0f, false};
    if (shapeStrip == nullptr || shapeStrip->width <= 0 || GetParent() == nullptr ||
        GetParent()->GetSize().x <= 0)
        return f;
    // The strip is a column of square frames, the first half for off, the second for on. At 40 by
    // 800 there are 20 frames and h is 10; place 0.25 gives position 2.25, so frames 2 and 3 with
    // weight 0.75 for frame 2, or frames 12 and 13 when on. Clamping before h is added keeps the
    // blend within one state's half.
    const int w = shapeStrip->width;
    const int h = (shapeStrip->height / w) / 2;
    if (h < 1)
        return f; // fewer than two frames: no body
    const float pos = static_cast<float>(h - 1) * placeInParent();
    const float i = std::floor(pos);
    f.mix = 1.0f - (pos - i);
    f.a = std::clamp(static_cast<int>(i), 0, h - 1);
    f.b = std::clamp(f.a + 1, 0, h - 1);
    if (state) {
        f.a += h;
        f.b += h;
    }
    f.valid = true;
    return f;
}

bool kwxPerspectiveButton::OnDoComposeBitmap()
{
    takeShapeStrip();
    if (!reducedOnBitmap && onBitmap != nullptr && onBitmap->width > 4) {
        // The shift counts pixels of the large picture, four to one face pixel: a face 60 wide at
        // place 0.25 gives 0.25 * 36 = 9 to the right. A shift that is not finite becomes 0, as
        // converting it to int is undefined.
        const float scale = static_cast<float>(faceWidth) * 6.0f / 10.0f;
        const float shift = (0.0f - (placeInParent() - 0.5f)) * scale;
        reducedOnBitmap = reduce(onBitmap, std::isfinite(shift) ? static_cast<int>(shift) : 0);
    }
    if (!reducedOffBitmap && offBitmap != nullptr && offBitmap->width > 4)
        reducedOffBitmap = reduce(offBitmap, 0);
    const BodyFrames frames = bodyFrames();
    if (frames.valid && face) {
        const int w = shapeStrip->width;
        face->drawCrossfade(shapeStrip, shapeStrip, frames.mix, 0, 0, w, w, 0, frames.a * w, 0, frames.b * w,
                            faceOpacity);
    }
    const boost::shared_ptr<kwxBitmap>& cap = state ? reducedOnBitmap : reducedOffBitmap;
    if (cap)
        face->drawBitmap(cap.get(), 0, 0, faceOpacity);
    return true;
}

wxObject* kwxPerspectiveButtonXmlHandler::DoCreateResource()
{
    kwxPerspectiveButton* b = createControl<kwxPerspectiveButton>();
    applyButtonProperties(b);
    // Without the parameter shapeId stays -1 and takeShapeStrip loads nothing.
    if (HasParam("ShapeID"))
        b->shapeId = static_cast<int>(GetLong("ShapeID", 0));
    finishControl(b);
    return b;
}
