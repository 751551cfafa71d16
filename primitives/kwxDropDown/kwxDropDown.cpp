// kwxDropDown: items and the silent select operations, the press protocol of its three buttons, the popup and
// file-selector openings, renaming, the face and the XRC handler.
#include "kwxDropDown.h"

#include "kwxControl/kwxSkinFiles.h"
#include "kwxDropDownEditable.h"
#include "kwxDropDownExpanded2.h"
#include "kwxDropDownFileOpener.h"
#include "kwxLog/kwxLog.h"

#include <wx/image.h>
#include <wx/intl.h>
#include <wx/xrc/xmlres.h>

#include <memory>

wxIMPLEMENT_DYNAMIC_CLASS(kwxDropDown, kwxControl);
wxIMPLEMENT_DYNAMIC_CLASS(kwxDropDownXmlHandler, wxXmlResourceHandler);

namespace {
constexpr int kPressHoldMs = 250;
constexpr int kInertPressMs = 25;
constexpr int kChoiceDelayMs = 100;

// Windows-style and local paths alike: one separator, letters of one case.
wxString comparablePath(const wxString& path)
{
    wxString p = path;
    p.Replace("/", "\\");
    return p.Lower();
}
} // namespace

kwxDropDown::kwxDropDown()
{
    init();
}

kwxDropDown::kwxDropDown(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxValidator& validator, const wxString& name)
    : kwxControl(parent, id, pos, size, style | wxBORDER_NONE | wxWANTS_CHARS, validator, name)
{
    init();
}

void kwxDropDown::init()
{
    shadeWithBackground = true;
    shadeSaturation = 1.0f;
    shadeContrast = 0.5f;
    captureOnPress = false;
    selectionTimer.SetOwner(this, kSelectionTimerId);
    Bind(wxEVT_COMMAND_MENU_SELECTED, &kwxDropDown::OnSelectedItem, this, XRCID("IDS_SELECTED_ITEM"));
    Bind(wxEVT_TIMER, &kwxDropDown::OnTimerSelectedItem, this, kSelectionTimerId);
}

kwxDropDown::~kwxDropDown()
{
    selectionTimer.Stop();
    delete popup; // a child window: gone before the children are, so nothing calls back into this control
    popup = nullptr;
    delete overlay;
    delete listIcon;
    delete previousIcon;
    delete nextIcon;
}

// ---- items ----

int kwxDropDown::addItem(const wxString& text, int value, bool select)
{
    return addItemWithExtra(text, wxString(), value, select);
}

int kwxDropDown::addItemWithExtra(const wxString& text, const wxString& extra, int value, bool select)
{
    kwxDropDownItem item;
    item.id = nextId;
    item.text = text;
    item.value = value;
    item.extra = extra;
    items.push_back(item);
    if (select) {
        selectIndex(static_cast<int>(items.size()) - 1, false);
        redraw(true);
    }
    return nextId++;
}

bool kwxDropDown::clearItems()
{
    items.clear();
    selectIndex(-1, false);
    redraw(false);
    return true;
}

int kwxDropDown::getSelectedValue() const
{
    return selectedIndex >= 0 ? items[selectedIndex].value : 0;
}

wxString kwxDropDown::getSelectedText() const
{
    return selectedIndex >= 0 ? items[selectedIndex].text : wxString();
}

wxString kwxDropDown::getSelectedExtra() const
{
    return selectedIndex >= 0 ? items[selectedIndex].extra : wxString();
}

bool kwxDropDown::setDisplayText(const wxString& text)
{
    selectedIndex = -1;
    displayText = text;
    redraw(true);
    return true;
}

void kwxDropDown::selectIndex(int index, bool clearTip)
{
    selectedIndex = (index >= 0 && index < static_cast<int>(items.size())) ? index : -1;
    if (clearTip)
        setToolTip(wxString(), false);
    else if (items.empty())
        setToolTip(_("No items"), false);
    else if (selectedIndex < 0)
        setToolTip(_("Available items"), false);
    else
        setPlainToolTip(items[selectedIndex].text, false); // a name is data, not a format
}

int kwxDropDown::indexOfId(int id) const
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id)
            return static_cast<int>(i);
    return -1;
}

template <class Match>
bool kwxDropDown::selectFirst(Match match)
{
    selectedIndex = -1;
    displayText.clear();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (match(items[i])) {
            selectIndex(static_cast<int>(i), false);
            break;
        }
    redraw(true);
    return selectedIndex >= 0;
}

bool kwxDropDown::selectValue(int value)
{
    return selectFirst([value](const kwxDropDownItem& i) { return i.value == value; });
}

bool kwxDropDown::selectId(int id)
{
    return selectFirst([id](const kwxDropDownItem& i) { return i.id == id; });
}

bool kwxDropDown::selectText(const wxString& text)
{
    return selectFirst([&text](const kwxDropDownItem& i) { return i.text == text; });
}

bool kwxDropDown::selectExtra(const wxString& path)
{
    const wxString wanted = comparablePath(path);
    return selectFirst([&wanted](const kwxDropDownItem& i) { return comparablePath(i.extra) == wanted; });
}

void kwxDropDown::setEditable(bool b)
{
    editable = b;
    redraw(false);
}

void kwxDropDown::setExtra(bool b)
{
    extraFlag = b;
    redraw(false);
}

void kwxDropDown::postCommand(wxEventType type)
{
    if (wxWindow* parent = GetParent()) {
        wxCommandEvent event(type, GetId());
        event.SetEventObject(this);
        parent->GetEventHandler()->AddPendingEvent(event);
    }
}

// ---- file-folder mode ----

void kwxDropDown::setFileFolder(const wxString& folder)
{
    fileFolder = folder;
    if (!fileFolder.empty() && fileFolder.Last() != '/' && fileFolder.Last() != '\\')
        fileFolder += '/';
}

wxString kwxDropDown::getChosenFile(bool relative) const
{
    if (relative && !fileFolder.empty() && lastChosenPath.StartsWith(fileFolder))
        return lastChosenPath.Mid(fileFolder.length());
    return lastChosenPath;
}

// ---- zones ----

int kwxDropDown::faceW() const
{
    return faceWidth > 0 ? faceWidth : GetSize().x;
}

int kwxDropDown::faceH() const
{
    return faceHeight > 0 ? faceHeight : GetSize().y;
}

int kwxDropDown::textLeft() const
{
    return editable ? faceH() : 0;
}

// ---- press and release ----

void kwxDropDown::stepTo(int candidate, bool* pressedFlag)
{
    *pressedFlag = true;
    selectIndex(candidate, true);
    hideValueTip();
    redraw(true);
    postSelectionEvent();
    startMouseUpTimer(kPressHoldMs);
}

void kwxDropDown::OnLDownControl(wxMouseEvent& event)
{
    const int x = event.GetX(), y = event.GetY(), W = faceW(), H = faceH();
    const int count = static_cast<int>(items.size());
    if (x > textLeft() && x < W - kButtonsWidth && y > 0 && y < H) {
        editSelectedItem();
    } else if (x > W - kButtonsWidth && x < W - 16) {
        if (count > 0) {
            listPressed = true;
            redraw(true);
            startMouseUpTimer(kPressHoldMs);
        } else {
            startMouseUpTimer(kInertPressMs);
        }
    } else if (x > W - 16 && x < W) {
        if (y > H / 2 && selectedIndex + 1 < count)
            stepTo(selectedIndex + 1, &nextPressed);
        else if (y <= H / 2 && selectedIndex - 1 >= 0)
            stepTo(selectedIndex - 1, &previousPressed);
        else
            startMouseUpTimer(kInertPressMs);
    } else {
        redraw(true);
    }
}

void kwxDropDown::OnLUpControl(wxMouseEvent&)
{
    const bool wasList = listPressed;
    listPressed = previousPressed = nextPressed = false;
    redraw(true);
    if (!wasList)
        return;
    hideValueTip();
    if (popup != nullptr)
        popup->Destroy();
    if (fileFolder.empty())
        openPopup();
    else
        runFileSelector();
}

void kwxDropDown::openPopup()
{
    popup = new kwxDropDownExpanded2;
    popup->create(this);
    popup->Show(true);
    popup->SetFocus();
}

void kwxDropDown::runFileSelector()
{
    kwxDropDownFileRequest request;
    request.parent = this;
    request.rootFolder = fileFolder;
    request.startFolder = lastBrowsedFolder;
    request.extensions.Add("wav");
    request.extensions.Add("ewav");
    request.title = "Please pick Impulse Response";
    const kwxDropDownFileAnswer answer = kwxAskDropDownFile(request);
    lastBrowsedFolder = answer.lastFolder;
    if (!answer.selectedPath.empty()) {
        lastChosenPath = answer.selectedPath;
        selectExtra(getChosenFile(true));
        hideValueTip();
        postSelectionEvent();
        startMouseUpTimer(kPressHoldMs);
    }
}

// ---- choice from the popup ----

void kwxDropDown::OnSelectedItem(wxCommandEvent&)
{
    kwxLog(__FILE__, __LINE__, KWX_LOG_VERBOSE, "User selected item %d from the list", chosenId);
    hideValueTip();
    selectionTimer.Stop();
    if (!selectionTimer.StartOnce(kChoiceDelayMs))
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Could not start timer");
}

// The choice names an item id: a list refilled since (a program load) may no longer hold it.
void kwxDropDown::OnTimerSelectedItem(wxTimerEvent&)
{
    const int index = indexOfId(chosenId);
    if (index < 0) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "The chosen item %d is no longer in the list", chosenId);
        return;
    }
    selectIndex(index, false);
    redraw(true);
    postSelectionEvent();
}

// ---- rename ----

void kwxDropDown::editSelectedItem()
{
    if (selectedIndex < 0 || items.empty() || !editable)
        return;
    hideValueTip();
    const int id = items[selectedIndex].id;
    const wxString before = items[selectedIndex].text;
    wxString edited = before;
    {
        kwxDropDownEditable editor(this, &edited);
        editor.ShowModal();
    }
    // The modal loop may have refilled the list: the new name goes to the item that was edited, if it is left.
    const int index = indexOfId(id);
    if (index >= 0)
        items[index].text = edited;
    redraw(true);
    if (index >= 0 && edited != before)
        postTextChangedEvent();
}

// ---- pointer feedback ----

void kwxDropDown::OnDragControl(wxMouseEvent& event)
{
    const int x = event.GetX(), y = event.GetY(), W = faceW(), H = faceH();
    const bool onList = x > W - kButtonsWidth && x < W - 16;
    const bool onSteps = x > W - 16 && x < W;
    const wxString itemText = getSelectedText();
    setToolTip(wxString(), false);
    wxCursor cursor = *wxSTANDARD_CURSOR;
    if (editable && selectedIndex >= 0) {
        if (y < 1 || y >= H) {
        } else if (x > textLeft() && x < W - kButtonsWidth) {
            setPlainToolTip(itemText, false);
            cursor = wxCursor(wxCURSOR_IBEAM);
        } else if (onList) {
            setToolTip(_("All items..."), false);
        } else if (onSteps) {
            setToolTip(y < H / 2 ? _("Previous") : _("Next"), false);
        }
    } else if (onList) {
        setToolTip(_("All items..."), false);
    } else if (onSteps) {
        setToolTip(y < H / 2 ? _("Previous") : _("Next"), false);
    } else if (selectedIndex >= 0) {
        setPlainToolTip(itemText, false);
    }
    SetCursor(cursor);
}

void kwxDropDown::OnDoubleClickControl(wxMouseEvent& event)
{
    const int x = event.GetX(), y = event.GetY();
    if (x > textLeft() && x < faceW() - kButtonsWidth && y > 0 && y < faceH())
        editSelectedItem();
}

// ---- pictures ----

void kwxDropDown::OnApplyHslModifiers()
{
    for (kwxBitmap* b : {listIcon, previousIcon, nextIcon, overlay})
        if (b != nullptr)
            b->shiftHsv(hueShift, saturationShift, lightnessShift, 1.0f);
}

kwxBitmap* kwxDropDown::loadIcon(kwxBitmap* loaded, const char* pattern)
{
    if (loaded != nullptr)
        return loaded;
    const wxString path = kwxSkinPath(wxString::Format(pattern, bitmapPath, skinType));
    return kwxSkinFileExists(path) ? new kwxBitmap(path, wxBITMAP_TYPE_ANY) : nullptr;
}

bool kwxDropDown::OnLoadBitmaps()
{
    if (overlay != nullptr)
        return false;
    const wxSize size = GetSize();
    faceWidth = size.x;
    faceHeight = size.y;
    const wxString overlayPath = kwxSkinPath(wxString::Format("%s/graph_overlay_%d.png", bitmapPath, skinType));
    if (kwxSkinFileExists(overlayPath) && faceWidth > 0 && faceHeight > 0) {
        wxImage image;
        if (image.LoadFile(overlayPath, wxBITMAP_TYPE_ANY) && image.IsOk()) {
            image.Rescale(faceWidth, faceHeight, wxIMAGE_QUALITY_HIGH);
            overlay = new kwxBitmap(image);
        }
    }
    listIcon = loadIcon(listIcon, "%s/graph_icon_%d.png");
    previousIcon = loadIcon(previousIcon, "%s/graph_icon_%db.png");
    nextIcon = loadIcon(nextIcon, "%s/graph_icon_%dc.png");
    return true;
}

// ---- face ----

wxString kwxDropDown::fittedText(const wxString& text, int textWidth) const
{
    kwxBitmap measure(1, 1);
    measure.fontPixelHeight = kFontHeight;
    measure.fontBold = false;
    for (int k = static_cast<int>(text.length()); k > 0; --k) {
        wxString candidate;
        if (k == static_cast<int>(text.length()))
            candidate = text;
        else if (editable)
            candidate = text.Left(k) + "...";
        else
            candidate = "..." + text.Right(k);
        int w = 0, h = 0;
        measure.getTextExtent(candidate, &w, &h);
        if (w <= textWidth)
            return candidate;
    }
    return text.empty() ? text : wxString("...");
}

void kwxDropDown::drawFittedText(const wxString& text, int textWidth)
{
    face->drawText(fittedText(text, textWidth), textLeft() + 8, faceH() / 2 - lineHeight / 2, 1.0f);
}

void kwxDropDown::drawValueBox()
{
    const wxString text = selectedIndex < 0 ? wxString("-") : wxString::Format("%d", items[selectedIndex].value);
    face->fontPixelHeight = 14;
    face->fontBold = true;
    int w = 0, h = 0;
    face->getTextExtent(text, &w, &h);
    face->drawText(text, textLeft() / 2 - w / 2, faceH() / 2 - h / 2, 1.0f);
    face->fontPixelHeight = kFontHeight;
    face->fontBold = false;
}

void kwxDropDown::drawIcon(const kwxBitmap* icon, int cx, int cy)
{
    if (icon != nullptr)
        face->drawBitmap(icon, cx - icon->width / 2, cy - icon->height / 2, 1.0f);
}

void kwxDropDown::drawBevels()
{
    const int W = faceW(), H = faceH();
    face->drawInnerShadow(wxRect(0, 0, W - kButtonsWidth, H + 1), -96);
    face->drawInnerShadow(wxRect(W - 32, 0, 16, H + 1), listPressed ? 96 : -96);
    face->drawInnerShadow(wxRect(W - 16, 0, 16, H / 2 + 1), previousPressed ? 96 : -96);
    face->drawInnerShadow(wxRect(W - 16, H / 2, 16, H / 2 + 1), nextPressed ? 96 : -96);
}

bool kwxDropDown::OnDoComposeBitmap()
{
    std::unique_ptr<kwxBitmap> background;
    if (faceOpacity != 1.0f)
        background = std::make_unique<kwxBitmap>(face.get());
    const int W = faceW(), H = faceH();
    const wxColour foreground = GetForegroundColour(), back = GetBackgroundColour();
    face->fontPixelHeight = kFontHeight;
    face->fontBold = false;
    if (selectedIndex >= 0 || !displayText.empty())
        face->textColour = foreground;
    else
        kwxBitmap::mixColours(&face->textColour, foreground, back, 0.5f);
    // Measured at every composition: a resize or a change of the Editable flag lays the face out anew.
    int unused = 0;
    face->getTextExtent("O", &unused, &lineHeight);
    face->fillRectBlended(back, 0, 0, W, H, 0.75f);
    wxString text = selectedIndex >= 0 ? items[selectedIndex].text : displayText;
    if (text.empty())
        text = "-";
    drawFittedText(text, textAreaWidth());
    if (textLeft() > 0)
        drawValueBox();
    const int count = static_cast<int>(items.size());
    if (count > 0) {
        drawIcon(listIcon, W - 24, H / 2);
        if (selectedIndex >= 1)
            drawIcon(previousIcon, W - 8, H / 4);
        if (selectedIndex >= 0 && selectedIndex < count - 1)
            drawIcon(nextIcon, W - 8, 3 * H / 4);
    }
    if (overlay != nullptr)
        face->drawBitmap(overlay, 0, 0, 1.0f);
    drawBevels();
    if (background)
        face->drawBitmap(background.get(), 0, 0, 1.0f - faceOpacity);
    return true;
}

// ---- XRC ----

wxObject* kwxDropDownXmlHandler::DoCreateResource()
{
    kwxDropDown* c = m_instance ? wxStaticCast(m_instance, kwxDropDown) : new kwxDropDown;
    c->Create(m_parentAsWindow, GetID(), GetPosition("pos"), GetSize("size"), GetStyle("style", 0) | wxWANTS_CHARS,
              wxDefaultValidator, "control");
    applyProperties(c, {"BITMAP_PATH", "Type", "HSL_MODIFIERS", "kwxToolTip"});
    if (HasParam("Editable"))
        c->setEditable(GetBool("Editable", false));
    if (HasParam("Extra"))
        c->setExtra(GetBool("Extra", false));
    finishControl(c);
    return c;
}
