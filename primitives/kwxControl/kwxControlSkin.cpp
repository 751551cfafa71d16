// kwxControl: the skin folder and type, loading and tinting the skin pictures, composing the face over the panel
// background, the background shade, painting, moves and sizes, and the knob family's cross-fade.
#include "kwxControl.h"
#include "kwxBitmap/kwxGlyphStrip.h"

#include "kwxLog/kwxLog.h"

#include <wx/dcclient.h>
#include <wx/notebook.h>

#include <algorithm>

// Derived controls inherit these handlers and react through the hooks, so the press protocol runs
// for them too. The empty erase handler keeps the toolkit from clearing the window before a paint.
wxBEGIN_EVENT_TABLE(kwxControl, wxControl)
    EVT_PAINT(kwxControl::OnPaint)
    EVT_ERASE_BACKGROUND(kwxControl::OnEraseBackground)
    EVT_SIZE(kwxControl::OnSize)
    EVT_MOVE(kwxControl::OnMove)
    EVT_ENTER_WINDOW(kwxControl::OnEnter)
    EVT_MOTION(kwxControl::OnMotion)
    EVT_LEAVE_WINDOW(kwxControl::OnLeave)
    EVT_LEFT_DOWN(kwxControl::OnLDown)
    EVT_LEFT_UP(kwxControl::OnLUp)
    EVT_LEFT_DCLICK(kwxControl::OnDoubleClick)
    EVT_KILL_FOCUS(kwxControl::OnLostFocus)
    EVT_TIMER(kwxControl::kMouseUpTimerId, kwxControl::OnTimerLButUp)
    EVT_RIGHT_DOWN(kwxControl::OnRightDown)
    EVT_MOUSEWHEEL(kwxControl::OnMouseWheel)
    EVT_MOUSE_CAPTURE_LOST(kwxControl::OnCaptureLost)
wxEND_EVENT_TABLE()

void kwxControl::setBitmapPath(const wxString& path)
{
    bitmapPath = path;
    if (!bitmapPath.empty() && (bitmapPath.Last() == '/' || bitmapPath.Last() == '\\'))
        bitmapPath.RemoveLast();
    // Loads only if the type is already set; otherwise setType does it, so the two may come in
    // either order.
    loadBitmaps();
}

void kwxControl::setType(int type)
{
    skinType = type;
    OnReleaseBitmaps();
    loadBitmaps();
}

void kwxControl::loadBitmaps()
{
    if (skinType < 0 || bitmapPath.empty())
        return;
    // composeFaceNow comes here before each compose, so the hook runs many times and has to cope
    // with pictures it has already loaded. A false result leaves bitmapsLoaded as it was.
    if (OnLoadBitmaps())
        bitmapsLoaded = true;
}

// "%f %f %f" read in the C locale: a skin's "0.5" means a half whatever the user's locale says.
void kwxControl::setHslModifiers(const wxString& text)
{
    float shifts[3] = {0.0f, 0.0f, 0.0f};
    wxArrayString words = wxSplit(text.Strip(wxString::both), ' ');
    int found = 0;
    for (const wxString& word : words) {
        if (word.empty())
            continue;
        double v = 0.0;
        // Stops at the first word that is no number, or at a fourth: "0.5 x 1" gives 0.5, 0 and 0,
        // as missing shifts stay 0.
        if (found >= 3 || !word.ToCDouble(&v))
            break;
        shifts[found++] = static_cast<float>(v);
    }
    hueShift = shifts[0];
    saturationShift = shifts[1];
    lightnessShift = shifts[2];
    OnApplyHslModifiers();
}

void kwxControl::redraw(bool now)
{
    needsCompose = true;
    Refresh(true, nullptr);
    if (now)
        Update();
}

bool kwxControl::Enable(bool enable)
{
    // The face was composed with the opacity of the old state, so it is stale now.
    needsCompose = true;
    Refresh(true, nullptr);
    const bool bChanged = wxControl::Enable(enable);
    if (wxWindow* parent = GetParent())
        for (wxWindow* sibling : parent->GetChildren()) {
            auto* caption = dynamic_cast<kwxControl*>(sibling);
            // Calling only a caption whose own state differs ends the recursion, even if two
            // captions name each other.
            if (caption != nullptr && caption != this && caption->captionedControlId() == GetId() &&
                GetId() != wxID_ANY && caption->IsThisEnabled() != enable)
                caption->Enable(enable);
        }
    return bChanged;
}

wxSize kwxControl::DoGetBestSize() const
{
    if (faceWidth != 0 && faceHeight != 0)
        return wxSize(faceWidth, faceHeight);
    return GetSize();
}

void kwxControl::adoptNotebookBackground()
{
    for (wxWindow* w = GetParent(); w != nullptr; w = w->GetParent()) {
        auto* notebook = dynamic_cast<wxNotebook*>(w);
        if (notebook == nullptr)
            continue;
        kwxLog(__FILE__, __LINE__, KWX_LOG_VERBOSE, "Slider (...)parent is a notebook.");
        const wxColour colour = notebook->GetThemeBackgroundColour();
        if (colour.IsOk()) {
            kwxLog(__FILE__, __LINE__, KWX_LOG_VERBOSE, "Adjusting background color");
            SetBackgroundColour(colour);
        }
        return;
    }
}

bool kwxControl::hasPanelBackground() const
{
    // panelBackground points at the panel's own pointer, which is read afresh each time, so a
    // replaced or missing background is noticed here.
    return panelBackground != nullptr && *panelBackground != nullptr && (*panelBackground)->IsOk();
}

bool kwxControl::OnComposeBackground()
{
    if (hasPanelBackground()) {
        const wxPoint at = GetPosition();
        // Takes the piece of the panel behind this control: one placed at (30, 20) copies from
        // (30, 20) of the panel's picture. face must exist by now, as composeFaceNow sees to.
        face->copyRect(*panelBackground, 0, 0, face->width, face->height, at.x, at.y);
    } else {
        face->fill(GetBackgroundColour(), true);
    }
    return true;
}

void kwxControl::createShadeCopy()
{
    shadeCopy.reset(new kwxBitmap(faceWidth, faceHeight));
    const wxPoint at = GetPosition();
    shadeCopy->copyRect(*panelBackground, 0, 0, shadeCopy->width, shadeCopy->height, at.x, at.y);
    shadeCopy->adjustSaturation(shadeSaturation, shadeContrast);
}

void kwxControl::applyBackgroundShade()
{
    if (shadeCopy)
        face->applyShading(shadeCopy.get());
}

void kwxControl::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    paintFace(dc);
}

// The shade copy has to exist before the compose that applies it. If composing fails, an earlier
// face is still drawn, and needsCompose stays set so the next paint tries again.
bool kwxControl::paintFace(wxDC& dc)
{
    if (kwxDrawingStopped())
        return false;
    if (shadeWithBackground && !shadeCopy && hasPanelBackground())
        createShadeCopy();
    if (!face || needsCompose)
        composeFaceNow();
    if (!face || !face->IsOk() || face->width <= 0)
        return false;
    dc.DrawBitmap(face->toWxBitmap(), 0, 0, false);
    // Drawn on the DC, not into the face, so an overlay can change without a new compose.
    OnDrawOverlay(dc);
    return true;
}

void kwxControl::composeFaceNow()
{
    if (faceWidth == 0 || faceHeight == 0) {
        const wxSize size = GetSize();
        faceWidth = size.x;
        faceHeight = size.y;
    }
    // Without loaded pictures nothing is composed, so the first load has to happen earlier,
    // through setBitmapPath, setType or loadBitmaps.
    bool bCompose = faceWidth >= 1 && faceHeight >= 1 && bitmapsLoaded;
    if (bCompose) {
        // The control's own state: a parent disabled only while a modal dialog runs (the rack's panels, the main
        // window under the dialog's loop) leaves the look alone, so the face the dialog's refreshes compose is
        // the one shown after it.
        faceOpacity = IsThisEnabled() ? 1.0f : kDisabledOpacity;
        loadBitmaps();
        if (!face)
            face.reset(new kwxBitmap(faceWidth, faceHeight));
        bCompose = bitmapsLoaded && face->IsOk() && face->width > 0;
    }
    if (bCompose) {
        // Each step works on the result of the one before: the background, the control's own
        // picture over it, then the shade over both.
        OnComposeBackground();
        OnDoComposeBitmap();
        applyBackgroundShade();
        needsCompose = false;
        movedSinceCompose = false;
    } else {
        needsCompose = true;
    }
}

void kwxControl::OnSize(wxSizeEvent& event)
{
    needsCompose = true;
    event.Skip();
}

void kwxControl::OnMove(wxMoveEvent& event)
{
    // Another position has another piece of the panel behind it, so the face must be composed
    // again.
    needsCompose = true;
    movedSinceCompose = true;
    // The position is a percentage of the parent's width: a control 40 wide at x 180 in a parent
    // of 400 has its centre at 200, which gives 50.
    const int centre = event.GetPosition().x + GetSize().x / 2;
    const int parentWidth = GetParent() ? GetParent()->GetSize().x : 0;
    // A parent without width yet leaves the middle.
    if (parentWidth > 0)
        positionInParent = std::clamp(centre * 100.0f / parentWidth, 0.0f, 100.0f);
    event.Skip();
}

void kwxControl::crossfadeOnto(kwxBitmap* pBackground, const kwxBitmap* pA, const kwxBitmap* pB, int x, int y,
                               int width, int height, float mix, float alpha)
{
    const kwxBitmap* names[3] = {pBackground, pA, pB};
    const char* texts[3] = {"pBackground", "pA", "pB"};
    // Null bitmaps and those without raw data stop here, so the loops below can use row() on all
    // three.
    for (int i = 0; i < 3; ++i)
        if (names[i] == nullptr || !names[i]->hasRawData()) {
            kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Could not access raw data of bitmap %s", texts[i]);
            return;
        }
    // Clipped to the background and both sources: a rectangle reaching past one of them draws only its inside.
    const int c0 = std::max(0, -x), r0 = std::max(0, -y);
    // With x = -3 drawing starts at source column 3; with x = 95 on a background 100 wide it stops
    // after 5 columns.
    const int c1 = std::min({width, pBackground->width - x, pA->width, pB->width});
    const int r1 = std::min({height, pBackground->height - y, pA->height, pB->height});
    for (int r = r0; r < r1; ++r) {
        std::uint8_t* d = pBackground->row(y + r) + 4 * (x + c0);
        const std::uint8_t* a = pA->row(r) + 4 * c0;
        const std::uint8_t* b = pB->row(r) + 4 * c0;
        for (int c = c0; c < c1; ++c, d += 4, a += 4, b += 4) {
            // The sources are mixed first, then laid over the background. With both opaque, mix
            // 0.5 and colours 200 and 100, u is 1 and N is 150; alpha 0.5 over a background of 50
            // then gives 100.
            const float u = (mix * a[3] + (1.0f - mix) * b[3]) / 255.0f;
            for (int k = 0; k < 3; ++k) {
                const float S = (mix * a[k] + (1.0f - mix) * b[k]) * u;
                float N = d[k] * (1.0f - u) + S;
                if (alpha != 1.0f)
                    N = d[k] * (1.0f - alpha) + N * alpha;
                // NaN becomes 0, the range is cut to 0..255 before the cast, and fractions are
                // dropped. The background's own alpha byte is left alone.
                d[k] = static_cast<std::uint8_t>(N <= 0.0f || !(N == N) ? 0 : (N >= 255.0f ? 255 : static_cast<int>(N)));
            }
        }
    }
}

void kwxControl::crossfadeOnto(boost::shared_ptr<kwxBitmap> pBackground, boost::shared_ptr<kwxBitmap> pA,
                               boost::shared_ptr<kwxBitmap> pB, int x, int y, int width, int height, float mix,
                               float alpha)
{
    // The shared pointers are held by value until this returns, so the raw ones stay valid.
    crossfadeOnto(pBackground.get(), pA.get(), pB.get(), x, y, width, height, mix, alpha);
}

void kwxControl::drawInvertedDottedFrame(wxDC& dc)
{
    if (!face || face->width <= 0)
        return;
    // Works on a copy, so the composed face keeps its pixels and the frame is gone with the next
    // plain paint.
    kwxBitmap framed(face.get());
    const int w = std::min(framed.width, faceWidth), h = std::min(framed.height, faceHeight);
    auto invert = [&](int x, int y) {
        // Leaves out every second pixel: (0, 0) is inverted, (1, 0) is not.
        if ((x + y) % 2 != 0)
            return; // dotted
        std::uint8_t* p = framed.row(y) + 4 * x;
        p[0] = static_cast<std::uint8_t>(255 - p[0]);
        p[1] = static_cast<std::uint8_t>(255 - p[1]);
        p[2] = static_cast<std::uint8_t>(255 - p[2]);
        p[3] = 255;
    };
    for (int x = 0; x < w; ++x) {
        invert(x, 0);
        invert(x, h - 1);
    }
    // The corners were done with the rows above; inverting them again would undo it.
    for (int y = 1; y < h - 1; ++y) {
        invert(0, y);
        invert(w - 1, y);
    }
    dc.DrawBitmap(framed.toWxBitmap(), 0, 0, false);
}
