// The skinned list chooser of the chain header (programs, banks) and the cabinet panel (impulse files): the
// selected item on its face, previous/next and list buttons, renaming in place and a file-folder mode. GUI thread.
#pragma once

#include "kwxControl/kwxControl.h"
#include "kwxControl/kwxControlXmlHandler.h"

#include <vector>

class kwxDropDownExpanded2;

// One list entry; ids run per control and are never reused.
struct kwxDropDownItem {
    int id = 0;
    wxString text;
    int value = 0;
    wxString extra;
};

class kwxDropDown : public kwxControl {
public:
    static constexpr int kSelectionTimerId = 502;
    static constexpr int kButtonsWidth = 32;
    static constexpr int kFontHeight = 12;

    kwxDropDown();
    // Creates the window with the style OR wxBORDER_NONE | wxWANTS_CHARS.
    kwxDropDown(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                const wxString& name = "control");
    ~kwxDropDown() override;

    // ---- items (silent: no event) ----
    int addItem(const wxString& text, int value, bool select);
    int addItemWithExtra(const wxString& text, const wxString& extra, int value, bool select);
    bool clearItems();
    int getSelectedValue() const;
    wxString getSelectedText() const;
    wxString getSelectedExtra() const;
    bool setDisplayText(const wxString& text);
    bool selectValue(int value);
    bool selectId(int id);
    bool selectText(const wxString& text);
    // Paths compare with '/' and '\\' alike and letters without regard to case.
    bool selectExtra(const wxString& path);
    const std::vector<kwxDropDownItem>& getItems() const { return items; }
    int getSelectedIndex() const { return selectedIndex; }

    // ---- file-folder mode ----
    // A non-empty folder switches file mode on (a '/' is appended where no separator ends it); empty: off.
    void setFileFolder(const wxString& folder);
    // The last chosen full path; relative: without the folder in front (when it starts with the folder).
    wxString getChosenFile(bool relative) const;

    void editSelectedItem();
    void setEditable(bool b);
    void setExtra(bool b);
    bool isEditable() const { return editable; }
    bool isExtra() const { return extraFlag; }

    // ---- base slots ----
    void OnLDownControl(wxMouseEvent& event) override;
    void OnLUpControl(wxMouseEvent& event) override;
    void OnDragControl(wxMouseEvent& event) override;
    void OnDoubleClickControl(wxMouseEvent& event) override;
    void OnApplyHslModifiers() override;
    bool OnLoadBitmaps() override;
    bool OnDoComposeBitmap() override;

    // The text as the face shows it in the given width: whole, else shortened with "..." at its start (at its end
    // when Editable).
    wxString fittedText(const wxString& text, int textWidth) const;
    int textAreaWidth() const { return faceW() - textLeft() - 48; }
    // The face's zones for the current size and Editable flag.
    int textLeft() const;
    int faceW() const;
    int faceH() const;

    // The open popup (null when none) and the id of the item it chose; both belong to the popup's protocol.
    kwxDropDownExpanded2* popup = nullptr;
    int chosenId = -1;
    bool listPressed = false, previousPressed = false, nextPressed = false;
    wxString displayText;
    wxString fileFolder;
    wxString lastBrowsedFolder;
    wxString lastChosenPath;
    kwxBitmap* overlay = nullptr;
    kwxBitmap* listIcon = nullptr;
    kwxBitmap* previousIcon = nullptr;
    kwxBitmap* nextIcon = nullptr;
    int lineHeight = 0;
    wxTimer selectionTimer;

private:
    void init();
    void selectIndex(int index, bool clearTip);
    int indexOfId(int id) const;
    template <class Match>
    bool selectFirst(Match match);
    void postCommand(wxEventType type);
    void postSelectionEvent() { postCommand(wxEVT_COMMAND_COMBOBOX_SELECTED); }
    void postTextChangedEvent() { postCommand(wxEVT_COMMAND_TEXT_UPDATED); }
    void stepTo(int candidate, bool* pressedFlag);
    void openPopup();
    void runFileSelector();
    kwxBitmap* loadIcon(kwxBitmap* loaded, const char* pattern);
    void drawFittedText(const wxString& text, int textWidth);
    void drawValueBox();
    void drawIcon(const kwxBitmap* icon, int cx, int cy);
    void drawBevels();
    void OnSelectedItem(wxCommandEvent& event);
    void OnTimerSelectedItem(wxTimerEvent& event);

    std::vector<kwxDropDownItem> items;
    int selectedIndex = -1;
    int nextId = 0;
    bool editable = false;
    bool extraFlag = false;

    wxDECLARE_DYNAMIC_CLASS(kwxDropDown);
};

class kwxDropDownXmlHandler : public kwxControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "kwxDropDown"); }

private:
    wxDECLARE_DYNAMIC_CLASS(kwxDropDownXmlHandler);
};
