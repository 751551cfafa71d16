/*
 * Implements a two-picture button that either latches or springs back, with optional groups in
 * which switching one button on puts the others off. A press changes the state, copies it to the
 * bound variable, redraws, queues a click for the parent and then clears the group; takeState does
 * the same without the click. Composing reloads and tints the pictures before drawing the one for
 * the state. The hover square is drawn separately over the face and needs only a repaint.
 */
#include "kwxPushButton.h"

#include "kwxControl/kwxInputState.h"
#include "kwxControl/kwxSkinFiles.h"

#include <wx/dc.h>

#include <memory>
#include <vector>

wxIMPLEMENT_DYNAMIC_CLASS(kwxPushButton, kwxControl);
wxIMPLEMENT_DYNAMIC_CLASS(kwxPushButtonXmlHandler, wxXmlResourceHandler);

kwxPushButton::kwxPushButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxValidator& validator, const wxString& name)
    : kwxControl(parent, id, pos, size, style, validator, name)
{
}

kwxPushButton::~kwxPushButton()
{
    freeImages();
}

void kwxPushButton::freeImages()
{
    delete onBitmap;
    delete offBitmap;
    // The pointers must be null afterwards, because OnLoadBitmaps refuses to load while either is
    // set.
    onBitmap = offBitmap = nullptr;
}

// ---- images ----

bool kwxPushButton::OnLoadBitmaps()
{
    if (onBitmap != nullptr || offBitmap != nullptr)
        return false;
    wxString folder = bitmapPath + "/";
    if (folder == "@/")
        folder.clear(); // "@": the pictures lie in the data folder itself
    const wxString on = kwxSkinPath(wxString::Format("%spushbutton_on_%d.png", folder, skinType));
    const wxString off = kwxSkinPath(wxString::Format("%spushbutton_off_%d.png", folder, skinType));
    if (kwxSkinFileExists(on))
        onBitmap = new kwxBitmap(on, wxBITMAP_TYPE_ANY);
    if (kwxSkinFileExists(off))
        offBitmap = new kwxBitmap(off, wxBITMAP_TYPE_ANY);
    if (onBitmap != nullptr && offBitmap != nullptr) {
        faceWidth = onBitmap->width;
        faceHeight = onBitmap->height;
    } else if (offBitmap != nullptr) {
        // The source picture is taken out of offBitmap first, since makeFacesFromOffImage deletes
        // whatever that member holds.
        std::unique_ptr<kwxBitmap> off0(offBitmap);
        offBitmap = nullptr;
        makeFacesFromOffImage(off0.get());
        faceWidth = off0->width;
        faceHeight = off0->height;
    } else {
        // An on picture without its off picture is not used; it is freed here before the 1 by 1
        // bitmaps take over.
        freeImages();
        onBitmap = new kwxBitmap(1, 1);
        offBitmap = new kwxBitmap(1, 1);
        faceWidth = faceHeight = 1;
    }
    return true;
}

// Builds both faces from one picture. The blurred black shadow, its alpha cut to a quarter, lies
// at (2, 2) in both; the pressed face moves the picture to (1, 1), so the offset between them
// shrinks from two pixels to one and the button seems to sink.
void kwxPushButton::makeFacesFromOffImage(const kwxBitmap* off)
{
    const int w = off->width, h = off->height;
    kwxBitmap shadow(w, h);
    shadow.blurFrom(off, 2);
    shadow.fill(wxColour(0, 0, 0), false);
    shadow.multiplyAlpha(0.25f);
    delete offBitmap;
    delete onBitmap;
    offBitmap = new kwxBitmap(w, h);
    offBitmap->clear();
    offBitmap->drawBitmap(&shadow, 2, 2, 1.0f);
    offBitmap->drawBitmap(off, 0, 0, 1.0f);
    onBitmap = new kwxBitmap(w, h);
    onBitmap->clear();
    onBitmap->drawBitmap(&shadow, 2, 2, 1.0f);
    onBitmap->drawBitmap(off, 1, 1, 1.0f);
}

void kwxPushButton::OnApplyHslModifiers()
{
    if (onBitmap == nullptr || offBitmap == nullptr)
        return;
    onBitmap->shiftHsv(hueShift, saturationShift, lightnessShift, 1.0f);
    offBitmap->shiftHsv(hueShift, saturationShift, lightnessShift, 1.0f);
}

bool kwxPushButton::OnReleaseBitmaps()
{
    freeImages();
    return true;
}

bool kwxPushButton::OnDoComposeBitmap()
{
    // Read and tinted anew at every composition.
    freeImages();
    // The tint changes the pictures in place, so applying it again to kept ones would add up from
    // one composition to the next; fresh pictures avoid that.
    OnLoadBitmaps();
    OnApplyHslModifiers();
    face->drawBitmap(state ? onBitmap : offBitmap, 0, 0, faceOpacity);
    return true;
}

// ---- state ----

void kwxPushButton::takeState(bool on)
{
    state = on;
    if (boundState)
        *boundState = on;
    redraw(true);
    switchOffGroup();
}

void kwxPushButton::OnLDownControl(wxMouseEvent&)
{
    // A sticky button flips with each press; any other goes on and is put off again by
    // OnLUpControl.
    const bool next = sticky ? !state : true;
    state = next;
    if (boundState)
        *boundState = next;
    redraw(true);
    // The click is queued, so the parent's handler runs after the group has been updated below.
    // sendValueEvent calls the handler at once instead.
    if (wxWindow* parent = GetParent()) {
        wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, GetId());
        parent->GetEventHandler()->AddPendingEvent(click);
    }
    switchOffGroup();
    if (!sticky)
        startMouseUpTimer(mouseUpDelay);
}

void kwxPushButton::OnLUpControl(wxMouseEvent&)
{
    if (sticky)
        return;
    state = false;
    if (boundState)
        *boundState = false;
    redraw(true);
    switchOffGroup();
}

void kwxPushButton::OnDoubleClickControl(wxMouseEvent& event)
{
    // One more press: the base's press protocol, gestures included.
    wxMouseEvent press(event);
    // wxWidgets reports the second press of a quick pair as a double click, so without this a
    // sticky button pressed twice fast would flip only once.
    press.SetEventType(wxEVT_LEFT_DOWN);
    GetEventHandler()->ProcessEvent(press);
}

// Acts only for a button that is on and has a group number above 0. Direct siblings with the same
// number go off, together with their bound variables, but no click is sent for them. The nested
// call returns at once, as that sibling's state is already false.
void kwxPushButton::switchOffGroup()
{
    if (group <= 0 || !state || GetParent() == nullptr)
        return;
    const wxWindowList& children = GetParent()->GetChildren();
    const std::vector<wxWindow*> snapshot(children.begin(), children.end());
    for (wxWindow* w : snapshot) {
        auto* other = dynamic_cast<kwxPushButton*>(w); // perspective buttons too
        if (other == nullptr || other == this || other->group != group || !other->state)
            continue;
        other->state = false;
        if (other->boundState)
            *other->boundState = false;
        other->redraw(true);
        other->switchOffGroup();
    }
}

void kwxPushButton::setState(bool on, bool asClick)
{
    // A button that is not sticky can only be put off here, and without a click.
    if (!sticky)
        on = asClick = false;
    if (state == on)
        return;
    // A press flips the state, and the test above has shown that it differs from the wanted one,
    // so a single press reaches it.
    if (asClick) {
        wxMouseEvent down(wxEVT_LEFT_DOWN), up(wxEVT_LEFT_UP);
        GetEventHandler()->ProcessEvent(down);
        GetEventHandler()->ProcessEvent(up);
        return;
    }
    takeState(on);
}

// The variable is not owned and is written at later state changes, so it must outlive the button
// or be detached with nullptr. A sticky button adopts its current value; any other goes off.
void kwxPushButton::setStatePointer(bool* variable)
{
    boundState = variable;
    if (variable == nullptr)
        return;
    const bool adopt = sticky ? *variable : false;
    if (adopt != state)
        takeState(adopt);
}

void kwxPushButton::sendValueEvent()
{
    if (wxWindow* parent = GetParent()) {
        wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, GetId());
        parent->GetEventHandler()->ProcessEvent(click);
    }
}

// ---- hover square ----

void kwxPushButton::OnDrawOverlay(wxDC& dc)
{
    if (hoveringSquare && !overlaySuppressed && IsEnabled()) {
        const wxPoint at = ScreenToClient(kwxPointerPosition());
        if (at.x >= 0 && at.x < faceWidth && at.y >= 0 && at.y < faceHeight)
            drawHoverSquare(dc);
    }
    // Suppression lasts for one paint: OnLostFocusControl sets it, and the next repaint may show
    // the square again.
    overlaySuppressed = false;
}

void kwxPushButton::drawHoverSquare(wxDC& dc)
{
    drawInvertedDottedFrame(dc);
}

void kwxPushButton::OnDragControl(wxMouseEvent&)
{
    if (hoveringSquare)
        Refresh(true); // the square follows the pointer; the face is not recomposed
}

// The repaint removes the square, as OnDrawOverlay then finds the pointer outside the face.
void kwxPushButton::OnLeaveControl(wxMouseEvent& event)
{
    OnDragControl(event);
}

void kwxPushButton::OnLostFocusControl(wxFocusEvent&)
{
    if (hoveringSquare) {
        overlaySuppressed = true;
        Refresh(true);
    }
}

// ---- XRC ----

void kwxPushButtonXmlHandler::applyButtonProperties(kwxPushButton* b)
{
    // Shared with the perspective button's handler. An absent Group, STICKY or HOVERING_SQUARE
    // leaves the member at its default.
    applyProperties(b, {"BITMAP_PATH", "Type", "HSL_MODIFIERS"});
    if (HasParam("Group"))
        b->group = static_cast<int>(GetLong("Group", 0));
    applyProperties(b, {"kwxToolTip"});
    if (HasParam("STICKY"))
        b->sticky = GetBool("STICKY", false);
    if (HasParam("HOVERING_SQUARE"))
        b->hoveringSquare = GetBool("HOVERING_SQUARE", false);
    applyProperties(b, {"midiAware"});
}

wxObject* kwxPushButtonXmlHandler::DoCreateResource()
{
    kwxPushButton* b = createControl<kwxPushButton>();
    applyButtonProperties(b);
    finishControl(b);
    return b;
}
