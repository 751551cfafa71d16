// kwxControl: mouse input turned into the derived controls' hooks, balanced engine gestures, the MIDI-learn menu,
// the mouse-up timer and the value tip shared by every control.
#include "kwxControl.h"
#include "kwxValueTipOwner.h"

#include "kwxBitmap/kwxFontBunch.h"
#include "kwxBitmap/kwxMemoryDC.h"
#include "kwxControlCallback.h"
#include "kwxControlMenu.h"
#include "kwxInputState.h"
#include "kwxLog/kwxLog.h"
#include "kwxTipWindow.h"
#include "kwxValueText.h"

#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/thread.h>
#include <wx/tokenzr.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

namespace {
// The process-wide tip window and the control whose MIDI menu showed last.
struct SharedTip {
    // hideValueTip takes it again while updateValueTip holds it, so it has to be recursive, as
    // wxCriticalSection is by default.
    wxCriticalSection lock;
    kwxTipWindow* window = nullptr;
};

SharedTip& sharedTip()
{
    static SharedTip* instance = new SharedTip; // never destroyed: a control destroyed at exit still finds it
    return *instance;
}

// Set by OnRightDown, handed out once by takeMidiLearnControl and cleared when that control is
// destroyed.
kwxControl*& midiLearnControl()
{
    static kwxControl* control = nullptr;
    return control;
}

constexpr int kTipFontHeight = 12;
constexpr int kTipLineStep = 12;
} // namespace

// ---- press protocol ----

bool kwxControl::TryBefore(wxEvent& event)
{
    kwxNoteInputEvent(event);
    return wxControl::TryBefore(event);
}

void kwxControl::OnEnter(wxMouseEvent& event)
{
    mouseX = event.GetX();
    mouseY = event.GetY();
}

void kwxControl::OnMotion(wxMouseEvent& event)
{
    // A release can be lost, for instance outside the window. The press is ended before the drag
    // hook runs, so a move without the button is not taken for a drag. The release hook gets a
    // blank event here, not a real position.
    if (pressed && !event.LeftIsDown()) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_BUG, "Missing a mouse up event. Forcing...");
        wxMouseEvent empty;
        OnLUp(empty);
    }
    mouseX = event.GetX();
    mouseY = event.GetY();
    if (controlCallback)
        controlCallback->onMotion();
    OnDragControl(event);
    updateValueTip();
}

void kwxControl::OnLDown(wxMouseEvent& event)
{
    kwxScopeTrace trace(__FILE__, __LINE__, "kwxControl::OnLDown");
    // A second button-down without a release ends the old press first, which keeps beginEdit and
    // endEdit paired.
    if (pressed) {
        wxFocusEvent empty;
        OnLostFocus(empty);
    }
    // Focus moves while pressed is still false, so a focus event raised during the call cannot end
    // the new press.
    SetFocus();
    pressed = true;
    // The gesture begins before the hook, so value changes made in the hook fall inside it.
    if (controlCallback)
        controlCallback->beginEdit();
    OnLDownControl(event);
    // The hook may have captured the mouse already, and a second capture would need a second
    // release.
    if (captureOnPress && !HasCapture())
        CaptureMouse();
}

void kwxControl::OnLUp(wxMouseEvent& event)
{
    kwxScopeTrace trace(__FILE__, __LINE__, "kwxControl::OnLUp");
    // Release, lost capture, lost focus, the timer and a forced release all come here; the first
    // one ends the press and the rest stop at this test.
    if (!pressed) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_VERBOSE, "Mouse was not clicked");
        return;
    }
    // The hook runs before endEdit, so a value it sends still belongs to the gesture.
    OnLUpControl(event);
    if (controlCallback)
        controlCallback->endEdit();
    if (HasCapture())
        ReleaseMouse();
    pressed = false;
    if (mouseX < 0 || mouseX > faceWidth || mouseY < 0 || mouseY > faceHeight)
        hideValueTip();
}

// Every way a press ends releases the capture; the toolkit may also take it away.
void kwxControl::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    if (pressed) {
        wxMouseEvent empty;
        OnLUp(empty);
    }
}

// Made for the destructor: the derived part is already gone, so no hook is called, and a control
// that was never created has no window to ask about capture.
void kwxControl::endPress()
{
    if (!pressed)
        return;
    if (controlCallback)
        controlCallback->endEdit();
    if (GetHandle() != nullptr && HasCapture())
        ReleaseMouse();
    pressed = false;
}

void kwxControl::OnLostFocus(wxFocusEvent& event)
{
    kwxScopeTrace trace(__FILE__, __LINE__, "kwxControl::OnLostFocus");
    OnLostFocusControl(event);
    wxMouseEvent empty;
    OnLUp(empty);
    hideValueTip();
}

void kwxControl::OnTimerLButUp(wxTimerEvent&)
{
    kwxScopeTrace trace(__FILE__, __LINE__, "kwxControl::OnTimerLButUp");
    delete mouseUpTimer;
    mouseUpTimer = nullptr;
    // The timer pointer is already cleared, so the release hook may start a new timer.
    wxMouseEvent empty;
    OnLUp(empty);
}

void kwxControl::OnDoubleClick(wxMouseEvent& event)
{
    kwxScopeTrace trace(__FILE__, __LINE__, "kwxControl::OnDoubleClick");
    OnDoubleClickControl(event);
}

void kwxControl::OnLeave(wxMouseEvent& event)
{
    mouseX = event.GetX();
    mouseY = event.GetY();
    // A drag may leave the control with its tip showing; OnLUp hides it when the press ends
    // outside the face.
    if (!pressed)
        hideValueTip();
    OnLeaveControl(event);
}

void kwxControl::OnMouseWheel(wxMouseEvent& event)
{
    if (!OnMouseWheelControl(event) && GetParent() != nullptr)
        GetParent()->GetEventHandler()->ProcessEvent(event);
}

void kwxControl::OnRightDown(wxMouseEvent& event)
{
    hideValueTip();
    if (!hasOwnContextMenu()) {
        if (midiLearnEnabled && midiAware) {
            auto* menu = new wxMenu;
            menu->Append(XRCID("IDS_KWX_CONTROL_MIDI_LEARN"), _("Midi learn..."));
            menu->Append(XRCID("IDS_KWX_CONTROL_MIDI_CLEAR"), _("Midi clear"));
            // Recorded before the menu shows, because the toolkit's own menu runs inside the next
            // call and may deliver the choice before it returns.
            midiLearnControl() = this;
            kwxShowControlMenu(this, menu);
        } else if (GetParent() != nullptr) {
            wxMouseEvent forwarded(event);
            // Goes through screen coordinates: a click at (5, 5) in a control placed at (40, 10)
            // reaches the parent as (45, 15).
            const wxPoint inParent = GetParent()->ScreenToClient(ClientToScreen(event.GetPosition()));
            forwarded.SetPosition(inParent);
            GetParent()->GetEventHandler()->ProcessEvent(forwarded);
        }
    }
    OnContextMenuControl(event);
}

void kwxControl::startMouseUpTimer(int milliseconds)
{
    // Each call restarts the delay; a negative time only cancels a waiting timer.
    delete mouseUpTimer;
    mouseUpTimer = nullptr;
    if (milliseconds < 0)
        return;
    mouseUpTimer = new wxTimer(this, kMouseUpTimerId);
    if (!mouseUpTimer->StartOnce(milliseconds))
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Could not start timer");
}

kwxControl* kwxControl::takeMidiLearnControl()
{
    kwxControl* control = midiLearnControl();
    midiLearnControl() = nullptr;
    return control;
}

// ---- value tip ----

void kwxControl::setToolTip(const wxString& format, bool refresh)
{
    toolTipFormat = format;
    toolTipPlain = false;
    if (refresh)
        updateValueTip();
}

void kwxControl::setPlainToolTip(const wxString& text, bool refresh)
{
    toolTipFormat = text;
    toolTipPlain = true;
    if (refresh)
        updateValueTip();
}

wxString kwxControl::valueTipText() const
{
    if (toolTipPlain || !kwxIsValueFormat(toolTipFormat, false))
        return toolTipFormat; // data, or a text that is no value format: shown as written
    return kwxFormatValueText(toolTipFormat, static_cast<double>(shownValue()));
}

void kwxControl::updateValueTip()
{
    SharedTip& tip = sharedTip();
    wxCriticalSectionLocker locker(tip.lock);
    if (GetHandle() == nullptr)
        return;
    const wxString text = valueTipText();
    // An empty text takes away the shared tip, even one that another control is showing.
    if (text.empty()) {
        hideValueTip();
        return;
    }
    const wxArrayString lines = wxStringTokenize(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    // A memory DC needs a selected bitmap before it can measure text, so a tiny one serves.
    wxBitmap probe(8, 8, 32);
    wxMemoryDC dc(probe);
    dc.SetFont(*fontBunch->getFont(kTipFontHeight, false));
    int width = 0, lineHeight = 0;
    for (const wxString& line : lines) {
        wxCoord w = 0, h = 0;
        // An empty line is measured as a space to get a height, yet adds no width.
        dc.GetTextExtent(line.empty() ? wxString(" ") : line, &w, &h);
        width = std::max(width, static_cast<int>(line.empty() ? 0 : w));
        lineHeight = std::max(lineHeight, static_cast<int>(h));
    }
    dc.SelectObject(wxNullBitmap);
    // Lines are drawn 12 pixels apart, so each further line makes the tip 12 pixels higher.
    const int height = lineHeight + kTipLineStep * std::max(static_cast<int>(lines.size()) - 1, 0);
    // Leaves 4 pixels on each side: three lines of height 15 need 15 + 24 = 39, so the bitmap is
    // 47 high.
    auto* bitmap = new kwxBitmap(width + 8, height + 8);
    bitmap->fillRectBlended(wxColour(255, 255, 255), 0, 0, bitmap->width, bitmap->height, 1.0f);
    bitmap->drawFrame(wxColour(0, 0, 0));
    {
        // The block ends the drawing DC before the bitmap is handed to the tip window.
        kwxMemoryDC draw(*bitmap);
        draw.SetFont(*fontBunch->getFont(kTipFontHeight, false));
        for (std::size_t i = 0; i < lines.size(); ++i)
            draw.DrawText(lines[i], 4, 4 + kTipLineStep * static_cast<int>(i));
    }
    const wxPoint at = ClientToScreen(wxPoint(mouseX, mouseY)) + wxPoint(25, 0);
    if (tip.window == nullptr)
        tip.window = new kwxTipWindow(this, bitmap, at, this);
    else
        tip.window->setTip(bitmap, at, true, this);
}

bool kwxValueTipBelongsTo(const kwxControl* control)
{
    SharedTip& tip = sharedTip();
    wxCriticalSectionLocker locker(tip.lock);
    return tip.window != nullptr && tip.window->getOwner() == control;
}

void kwxControl::hideValueTip()
{
    SharedTip& tip = sharedTip();
    wxCriticalSectionLocker locker(tip.lock);
    if (tip.window == nullptr)
        return;
    tip.window->Close();
    // Dropped at once, so the next update creates a new window instead of using a closed one.
    tip.window = nullptr;
}

void kwxControl::forgetProcessWideReferences(kwxControl* control)
{
    hideValueTip(); // any control's destruction removes the tip (it may be the tip's parent)
    if (midiLearnControl() == control)
        midiLearnControl() = nullptr;
}
