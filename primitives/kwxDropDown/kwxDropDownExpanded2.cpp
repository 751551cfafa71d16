// kwxDropDownExpanded2: opening over the drop-down, the list image, hover, thumb dragging, the wheel, the choice
// and the close timer.
#include "kwxDropDownExpanded2.h"

#include "kwxControl/kwxInputState.h"
#include "kwxLog/kwxLog.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/toplevel.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <memory>

// Copies the owner's items into a popup list and reports the picked one back through the owner's
// id field and a posted event. create must succeed first, as it fills the entries, the view
// position and the key binding that the handlers share. Drawing has two layers: a cached image
// holds rows, scroll bar and glare, and a paint copies it and adds the selection and hover marks.
// So scrolling or a change of the thumb's look drops the cache, while a hover change only
// repaints. Choice, Escape and timer all close through OnClose into Destroy, which defers the
// deletion.
wxIMPLEMENT_DYNAMIC_CLASS(kwxDropDownExpanded2, wxPopupWindow);

wxBEGIN_EVENT_TABLE(kwxDropDownExpanded2, wxPopupWindow)
    EVT_PAINT(kwxDropDownExpanded2::OnPaint)
    EVT_ERASE_BACKGROUND(kwxDropDownExpanded2::OnIgnoredErase)
    EVT_ACTIVATE(kwxDropDownExpanded2::OnIgnoredActivate)
    EVT_KILL_FOCUS(kwxDropDownExpanded2::OnIgnoredFocus)
    EVT_LEFT_DOWN(kwxDropDownExpanded2::OnMouseDown)
    EVT_RIGHT_DOWN(kwxDropDownExpanded2::OnMouseDown)
    EVT_LEFT_UP(kwxDropDownExpanded2::OnMouseUp)
    EVT_RIGHT_UP(kwxDropDownExpanded2::OnMouseUp)
    EVT_MOTION(kwxDropDownExpanded2::OnMotion)
    EVT_LEAVE_WINDOW(kwxDropDownExpanded2::OnLeave)
    EVT_MOUSEWHEEL(kwxDropDownExpanded2::OnMouseWheel)
    EVT_TIMER(kwxDropDownExpanded2::kCloseTimerId, kwxDropDownExpanded2::OnTimer)
    EVT_CLOSE(kwxDropDownExpanded2::OnClose)
    EVT_CHAR_HOOK(kwxDropDownExpanded2::OnCharHook)
wxEND_EVENT_TABLE()

kwxDropDownExpanded2::~kwxDropDownExpanded2()
{
    // Both steps may have run in Destroy already; repeating them does nothing.
    closeTimer.Stop();
    stopListeningForKeys();
    // A popup awaiting deletion may go with its owner's children, after the owner's own part is gone: only one
    // that was never destroyed (deleted by its owner) clears the owner's pointer here.
    if (!destroying && owner != nullptr && owner->popup == this)
        owner->popup = nullptr;
    delete image;
    delete glare;
    delete thumbGlow;
    delete activeThumbGlow;
}

// ---- opening ----

bool kwxDropDownExpanded2::create(kwxDropDown* pOwner)
{
    if (!wxPopupWindow::Create(pOwner, wxBORDER_NONE))
        return false;
    owner = pOwner;
    dragging = thumbHover = false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    loadItems();
    kwxLog(__FILE__, __LINE__, KWX_LOG_VERBOSE, "kwxDropDown has %d items in the list", count());
    // With 40 items, rows is 15 and the height 15 * 16 + 8 = 248; with 6 items it is 104 and no
    // scroll bar appears.
    rows = std::min(count(), kMaxRows);
    const bool paged = rows != count();
    wxPoint at = owner->GetPosition();
    if (wxWindow* parent = owner->GetParent())
        at = parent->ClientToScreen(at);
    SetSize(at.x, at.y, kWidth, rows * kRowHeight + 2 * kMargin);
    // current is a position in the possibly sorted entries, while the owner's selection counts in
    // its own order, so the match goes through the stored index.
    current = -1;
    for (int i = 0; i < count(); ++i)
        if (entries[i].index == owner->getSelectedIndex()) {
            current = i;
            break;
        }
    hover = -1;
    // Centres the selection: entry 20 of 40 gives 20 - 7 = 13. Without a selection the negative
    // start is clamped to 0.
    first = clampFirst(current - rows / 2);
    scrollBarWidth = paged ? kScrollBarWidth : 0;
    closeTimer.SetOwner(this, kCloseTimerId);
    keyWindow = wxGetTopLevelParent(owner);
    if (keyWindow != nullptr && keyWindow.get() != this)
        keyWindow->Bind(wxEVT_CHAR_HOOK, &kwxDropDownExpanded2::OnCharHook, this);
    else
        keyWindow = nullptr;
    return true;
}

void kwxDropDownExpanded2::stopListeningForKeys()
{
    // The weak reference turns null if that window dies first, so Unbind never touches a dead
    // window. Its arguments must match those of Bind in create.
    if (keyWindow != nullptr)
        keyWindow->Unbind(wxEVT_CHAR_HOOK, &kwxDropDownExpanded2::OnCharHook, this);
    keyWindow = nullptr;
}

// Leaves rows, first, current and hover untouched, so create calls it before computing them.
void kwxDropDownExpanded2::loadItems()
{
    entries.clear();
    const std::vector<kwxDropDownItem>& items = owner->getItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        kwxDropDownListItem entry;
        entry.item = items[i];
        entry.index = static_cast<int>(i);
        entries.push_back(entry);
    }
    // By value, equal values keeping their order.
    if (owner->isExtra() && entries.size() >= 2)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const kwxDropDownListItem& a, const kwxDropDownListItem& b) {
                             // Values 3, 1, 3 at indices 0, 1, 2 end in the index order 1, 0, 2.
                             return a.item.value < b.item.value;
                         });
    dropListImage();
}

int kwxDropDownExpanded2::clampFirst(int f) const
{
    // For 40 entries and 15 rows the start ranges from 0 to 25. The max comes last, so the result
    // is never negative.
    return std::max(0, std::min(f, count() - rows));
}

bool kwxDropDownExpanded2::Destroy()
{
    // Another close can arrive while the window awaits deletion; it must not be scheduled twice.
    if (destroying)
        return true;
    destroying = true;
    closeTimer.Stop();
    stopListeningForKeys();
    if (owner != nullptr && owner->popup == this)
        owner->popup = nullptr;
    Hide();
    // Closing in the middle of a thumb drag would otherwise destroy a window that still holds the
    // mouse capture.
    if (HasCapture())
        ReleaseMouse();
    if (wxTheApp != nullptr)
        wxTheApp->ScheduleForDestruction(this);
    else
        delete this;
    return true;
}

void kwxDropDownExpanded2::OnClose(wxCloseEvent&)
{
    Destroy();
}

void kwxDropDownExpanded2::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers() && !destroying) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_VERBOSE, "List closed by Escape, nothing chosen");
        Close(true);
        return;
    }
    // Without this, every other key meant for the owner's window would be swallowed while the list
    // is open.
    event.Skip();
}

// ---- painting ----

void kwxDropDownExpanded2::dropListImage()
{
    // Must follow any change to what the image shows, such as first or the thumb state. Pointers
    // handed out by listImage become invalid here.
    delete image;
    image = nullptr;
}

void kwxDropDownExpanded2::createGlows()
{
    // The glows do not depend on the entries or the scroll position, so they are built once and
    // outlive the list image.
    if (glare == nullptr) {
        glare = new kwxBitmap(kWidth, 96);
        glare->fillRadialFade(wxColour(255, 255, 255));
    }
    if (thumbGlow == nullptr) {
        thumbGlow = new kwxBitmap(24, 24);
        thumbGlow->fillRadialFade(wxColour(128, 128, 128));
    }
    if (activeThumbGlow == nullptr) {
        activeThumbGlow = new kwxBitmap(32, 32);
        activeThumbGlow->fillRadialFade(wxColour(96, 96, 96));
    }
}

void kwxDropDownExpanded2::drawRows(kwxBitmap& b, wxColour stripe, int textX)
{
    // OnMotion hit-tests these rectangles, so those of entries scrolled out of view must be
    // emptied.
    for (kwxDropDownListItem& e : entries)
        e.row = wxRect();
    const int rowWidth = kWidth - scrollBarWidth;
    int y = kMargin;
    for (int r = 0; r < rows && first + r < count(); ++r) {
        const int i = first + r;
        kwxDropDownListItem& e = entries[i];
        e.row = wxRect(0, y, rowWidth, kRowHeight);
        // Parity follows the entry, not the screen row, so a stripe moves with its text when
        // scrolling.
        if (i % 2 == 0)
            b.fillRect(stripe, 1, y, rowWidth - 2, y + kRowHeight, -1, -1, -1, -1);
        if (owner->isExtra()) {
            b.fontBold = true;
            b.drawText(wxString::Format("%d", e.item.value), 4, y + 2, 1.0f);
            b.fontBold = false;
        }
        b.drawText(e.item.text, textX, y + 2, 1.0f);
        y += kRowHeight;
    }
}

void kwxDropDownExpanded2::drawScrollBar(kwxBitmap& b, wxColour stripe, wxColour thumbColour, wxColour activeColour)
{
    const int w = b.width, H = rows * kRowHeight;
    const wxRect track(w - kScrollBarWidth, kMargin, kScrollBarWidth, H);
    b.fillRect(stripe, track.x, track.y, track.x + track.width, track.y + track.height, -1, -1, -1, -1);
    b.drawInnerShadow(track, 96);
    // With 40 entries, 15 rows and H = 240, the thumb is 90 pixels long; first = 10 puts it at 60,
    // and the last start, 25, at 150, ending exactly at 240.
    int start = static_cast<int>(static_cast<float>(first) / count() * H);
    const int length = static_cast<int>(static_cast<float>(H) * rows / count());
    if (start + length > H)
        start = H - length;
    // Stored while drawing, so the mouse handlers test against the thumb as last drawn.
    thumb = wxRect(w - kScrollBarWidth, kMargin + start, kScrollBarWidth, length + 1);
    const bool active = dragging || thumbHover;
    const wxColour colour = active ? activeColour : thumbColour;
    b.fillRect(colour, thumb.x, thumb.y, thumb.x + thumb.width, thumb.y + thumb.height, -1, -1, -1, -1);
    b.drawInnerShadow(thumb, active ? -128 : -64);
    b.drawBitmapAdditive(active ? activeThumbGlow : thumbGlow, thumb.x, thumb.y, thumb.width - 2, thumb.height - 2,
                         0, 0, 1.0f);
}

const kwxBitmap* kwxDropDownExpanded2::listImage()
{
    if (image != nullptr)
        return image;
    const wxColour f = owner->GetForegroundColour(), back = owner->GetBackgroundColour();
    wxColour stripe, thumbColour, activeColour;
    kwxBitmap::mixColours(&stripe, f, back, 0.1f);
    kwxBitmap::mixColours(&thumbColour, f, back, 0.33f);
    kwxBitmap::mixColours(&activeColour, f, back, 0.4f);
    kwxBitmap::shiftSaturation(&activeColour, activeColour, 0.05f);
    createGlows();
    const int textX = owner->isExtra() ? 32 : 4;
    const wxSize size = GetClientSize();
    image = new kwxBitmap(std::max(size.x, 1), std::max(size.y, 1));
    image->fillRectBlended(back, 0, 0, 10000, 10000, 1.0f);
    image->drawInnerShadow(wxRect(0, 0, size.x, size.y), -96);
    // drawRows draws with the bitmap's own font and colour settings, so they are set before it
    // runs.
    image->fontPixelHeight = 12;
    image->fontBold = false;
    image->textColour = f;
    drawRows(*image, stripe, textX);
    if (scrollBarWidth > 0)
        drawScrollBar(*image, stripe, thumbColour, activeColour);
    image->drawBitmap(glare, 0, 0, 0.25f);
    return image;
}

// Needs a built image and a visible entry, whose row drawRows has set. With extra values x0 is 28,
// which leaves the value column unmarked; otherwise it is 2.
wxRect kwxDropDownExpanded2::highlightRect(int entry) const
{
    const int textX = owner->isExtra() ? 32 : 4;
    const int x0 = std::max(textX - 4, 2);
    const int w = image->width - scrollBarWidth - x0 - 1;
    return wxRect(x0, entries[entry].row.y, w, entries[entry].row.height);
}

kwxBitmap* kwxDropDownExpanded2::composeShown()
{
    // Works on a copy, which the caller owns, so the cached image stays unmarked. listImage must
    // run first because highlightRect reads the image and the row rectangles.
    auto* shown = new kwxBitmap(listImage());
    const auto visible = [this](int i) { return i >= first && i < first + rows && i < count(); };
    if (current >= 0 && visible(current)) {
        const wxRect r = highlightRect(current);
        kwxBitmap part(r.width, r.height);
        part.copyRect(shown, 0, 0, r.width, r.height, r.x, r.y);
        part.invertColours();
        shown->copyBitmap(&part, r.x, r.y, r.width, r.height, 0, 0);
    }
    // The hover frame: pixels inverted on a dotted outline, in our own buffer (GTK's cairo has no XOR).
    if (hover >= 0 && visible(hover) && !dragging && !thumbHover) {
        const wxRect r = highlightRect(hover);
        auto invert = [&](int x, int y) {
            // Only pixels with an even coordinate sum change, which makes the dots: on y = 4 these
            // are x = 2, 4, 6 and so on.
            if ((x + y) % 2 != 0 || x < 0 || y < 0 || x >= shown->width || y >= shown->height)
                return;
            std::uint8_t* p = shown->row(y) + 4 * x;
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<std::uint8_t>(255 - p[k]);
        };
        for (int x = r.x; x < r.x + r.width; ++x) {
            invert(x, r.y);
            invert(x, r.y + r.height - 1);
        }
        // The sides skip the corners, because inverting a pixel twice would restore it.
        for (int y = r.y + 1; y < r.y + r.height - 1; ++y) {
            invert(r.x, y);
            invert(r.x + r.width - 1, y);
        }
    }
    return shown;
}

void kwxDropDownExpanded2::OnPaint(wxPaintEvent&)
{
    // Created even when nothing is drawn, since a paint handler must construct it to validate the
    // window.
    wxPaintDC dc(this);
    if (owner == nullptr)
        return;
    std::unique_ptr<kwxBitmap> shown(composeShown());
    dc.DrawBitmap(shown->toWxBitmap(), 0, 0, false);
}

// ---- pointer ----

bool kwxDropDownExpanded2::outsideClient(int x, int y) const
{
    const wxSize size = GetClientSize();
    return x < 0 || y < 0 || x > size.x || y > size.y;
}

void kwxDropDownExpanded2::OnMotion(wxMouseEvent& event)
{
    const int x = event.GetX(), y = event.GetY();
    const bool overThumb = thumb.Contains(x, y);
    if (overThumb != thumbHover) {
        thumbHover = overThumb;
        dropListImage();
        Refresh(false);
    }
    if (dragging) {
        // Measured from the press point, so rounding does not add up over many motions. With 40
        // entries and 15 rows, 24 pixels give 24 * 40 / 240 = 4 rows.
        first = clampFirst(static_cast<int>(dragStartFirst +
                                            static_cast<float>(y - dragStartY) * count() / (rows * kRowHeight)));
        dropListImage();
        Refresh(false);
        return;
    }
    for (int i = 0; i < count(); ++i)
        if (entries[i].row.width > 0 && entries[i].row.Contains(x, y)) {
            if (i != hover) {
                hover = i;
                Refresh(false);
            }
            return;
        }
}

void kwxDropDownExpanded2::restartCloseTimer(int milliseconds)
{
    // One timer serves both delays, so the newest request replaces a pending one.
    closeTimer.Stop();
    if (!closeTimer.StartOnce(milliseconds))
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Could not start timer");
}

void kwxDropDownExpanded2::OnMouseDown(wxMouseEvent& event)
{
    // choose indexes entries with hover, so a press before any row was hovered is ignored.
    if (hover < 0 || destroying)
        return;
    const int x = event.GetX(), y = event.GetY();
    if (thumb.Contains(x, y)) {
        dragging = true;
        dragStartY = y;
        dragStartFirst = first;
        // Capture keeps motion and the release coming when the pointer leaves the popup during a
        // drag.
        if (!HasCapture())
            CaptureMouse();
    } else if (outsideClient(x, y)) {
        restartCloseTimer(kPressOutsideMs);
    } else {
        choose();
    }
}

// The owner learns the item's id, not its place: the list may be refilled before the owner's timer fires.
void kwxDropDownExpanded2::choose()
{
    Hide();
    const kwxDropDownListItem& e = entries[hover];
    kwxLog(__FILE__, __LINE__, KWX_LOG_VERBOSE, "User selected item %d (%d) from the list", hover, e.index);
    owner->chosenId = e.item.id;
    wxCommandEvent chosen(wxEVT_COMMAND_MENU_SELECTED, XRCID("IDS_SELECTED_ITEM"));
    chosen.SetEventObject(owner);
    // Queued rather than processed at once, so the owner's handlers run after this mouse handler
    // has returned.
    owner->GetEventHandler()->AddPendingEvent(chosen);
    Close(true);
}

void kwxDropDownExpanded2::OnMouseUp(wxMouseEvent&)
{
    if (!dragging)
        return;
    dragging = false;
    if (HasCapture())
        ReleaseMouse();
}

void kwxDropDownExpanded2::OnLeave(wxMouseEvent&)
{
    if (thumbHover) {
        dropListImage();
        // Refresh only requests a later paint, so the image is rebuilt after thumbHover is cleared
        // below.
        Refresh(false);
    }
    thumbHover = false;
    if (!dragging)
        restartCloseTimer(kLeaveMs);
}

void kwxDropDownExpanded2::OnTimer(wxTimerEvent&)
{
    // Motion does not stop the timer; a pointer that has come back inside by now keeps the list
    // open.
    const wxPoint at = ScreenToClient(kwxPointerPosition());
    if (outsideClient(at.x, at.y))
        Close(true);
}

void kwxDropDownExpanded2::OnMouseWheel(wxMouseEvent& event)
{
    // A zero delta would divide by zero below. Rotation of 120 moves the view one entry up, -240
    // two down.
    const int delta = event.GetWheelDelta() != 0 ? event.GetWheelDelta() : 120;
    first = clampFirst(first + (-event.GetWheelRotation()) / delta);
    dropListImage();
    Refresh(false);
}
