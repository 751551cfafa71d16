// The module chooser: its category bar, the list of one category's modules rebuilt on every category change, and
// the entries' texts and logos from the skin folder.
#include "chooseModuleDialog.h"
#include "kwxDialogPlacement.h"

#include "Vo_miscNativeAccess.h"
#include "kwxBitmap/kwxBitmap.h"
#include "kwxControl/kwxSkinFiles.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxStaticText/kwxStaticText.h"
#include "kwxTextFile/kwxTextFile.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <filesystem>
#include <set>
#include <system_error>

namespace {

constexpr int kScrollAreaId = 10019;
// A Select button's id is this base plus the module's index in m_modules, and a category button's
// is kCategoryBaseId plus the category id. The event table covers offsets 0 to 999 of each, so the
// two ranges (20000 to 20999 and 21000 to 21999) do not meet, and larger offsets would get no
// handler.
constexpr int kSelectBaseId = 20000;
constexpr int kCategoryBaseId = 21000;
constexpr int kListHeight = 512;
constexpr int kEntryWidth = 400;
constexpr int kTextWrap = 250;
constexpr int kBorder = 5;

// The category the user looked at last, shared by every chooser of the process.
int g_iCurrentCategory = 0;

// Returns a reference to a function-local static, so the setter and the readers share one object
// that is constructed on first use. An empty function means the dialog behaves normally.
std::function<void(chooseModuleDialog&)>& answerHook()
{
    static std::function<void(chooseModuleDialog&)> hook;
    return hook;
}

std::function<void(const wxString&)>& browserSeam()
{
    static std::function<void(const wxString&)> browser;
    return browser;
}

void openInBrowser(const wxString& address)
{
    if (browserSeam())
        browserSeam()(address);
    else if (!wxLaunchDefaultBrowser(address))
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Could not open %s in the browser",
               static_cast<const char*>(address.utf8_str()));
}

// Each missing file is reported once per process, not at every refill of the list.
bool firstReport(std::set<wxString>& reported, const wxString& name)
{
    // insert reports true in its second member only when the name was not yet in the set, so the
    // test and the recording are a single step.
    return reported.insert(name).second;
}

bool fileExists(const wxString& path)
{
    std::error_code error;
    // The overload with an error code answers false on failure instead of throwing. A directory of
    // that name also counts as missing.
    return std::filesystem::is_regular_file(std::filesystem::path(std::string(path.utf8_str())), error);
}

bool isWebAddress(const wxString& address)
{
    const wxString lower = address.Lower();
    return lower.StartsWith("http://") || lower.StartsWith("https://");
}

wxStaticText* wrappedText(wxWindow* parent, const wxString& text)
{
    auto* label = new wxStaticText(parent, wxID_STATIC, text);
    // Breaks the text into lines of at most 250 pixels, which leaves room for the logo within the
    // entry's width.
    label->Wrap(kTextWrap);
    return label;
}

} // namespace

wxString kwxWithTradeSigns(const wxString& text)
{
    // Works on a copy, and the match is case-sensitive: "Name(TM)" gets the trade mark sign,
    // "Name(tm)" stays as it is.
    wxString out = text;
    out.Replace("(R)", wxString(wxUniChar(0x00AE)));
    out.Replace("(C)", wxString(wxUniChar(0x00A9)));
    out.Replace("(TM)", wxString(wxUniChar(0x2122)));
    return out;
}

wxIMPLEMENT_DYNAMIC_CLASS(chooseModuleDialog, wxDialog);

wxBEGIN_EVENT_TABLE(chooseModuleDialog, wxDialog)
    EVT_COMMAND_RANGE(kSelectBaseId, kSelectBaseId + 999, wxEVT_BUTTON, chooseModuleDialog::OnSelectModule)
    EVT_COMMAND_RANGE(kCategoryBaseId, kCategoryBaseId + 999, wxEVT_BUTTON, chooseModuleDialog::OnCategoryButton)
wxEND_EVENT_TABLE()

chooseModuleDialog::chooseModuleDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                       const wxSize& size, long style)
{
    Create(parent, id, caption, pos, size, style);
}

bool chooseModuleDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                const wxSize& size, long style)
{
    // Keeps command events from travelling to the parent window, where another chooser's ids could
    // be equal.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    m_iSelectedModule = -1;
    m_categories.clear();
    m_modules.clear();
    m_pGridPanel = nullptr;
    m_bCentredOnce = false;
    if (!wxDialog::Create(parent, id, caption, pos, size, style, "dialog"))
        return false;
    set(this, kwxFindEditor(parent != nullptr ? parent : wxTheApp->GetTopWindow()));
    // Must come before SetSizeHints, which uses the sizer installed there.
    CreateControls();
    GetSizer()->SetSizeHints(this);
    kwxPlaceDialog(this);
    return true;
}

chooseModuleDialog::~chooseModuleDialog()
{
    m_categories.clear();
    m_modules.clear();
}

void chooseModuleDialog::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    m_pCategoryBar = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_pCategoryBar, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);
    m_pScrollArea = new wxScrolledWindow(this, kScrollAreaId, wxDefaultPosition, wxSize(-1, kListHeight),
                                         wxNO_BORDER, "panel");
    m_pScrollArea->SetBackgroundColour(wxColour(255, 255, 255));
    // A provisional rate; PopulateScrollWindow sets the real scroll range once the height of the
    // list is known.
    m_pScrollArea->SetScrollRate(1, 1);
    top->Add(m_pScrollArea, 0, wxGROW | wxALL, kBorder);
    // An invisible spacer that keeps the dialog at least an entry wide when a category has no
    // modules to show.
    top->Add(kEntryWidth, 1, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);
    // Without a window manager's title bar the dialog still has a visible way out.
    top->Add(new wxButton(this, wxID_CANCEL, _("Close")), 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, kBorder);
}

// ---- categories ----

void chooseModuleDialog::SetModuleCores(const std::vector<MODULE_CORE_CATEGORY*>& categories,
                                        const std::vector<MODULE_CORE_INFO*>& modules, int initialCategory)
{
    // The entries are copied by value out of the caller's vectors, and the pointers are
    // dereferenced unchecked, so none may be null.
    m_categories.clear();
    for (const MODULE_CORE_CATEGORY* category : categories)
        m_categories.push_back(*category);
    m_modules.clear();
    // The caller's order is kept, because the position in m_modules is what m_iSelectedModule
    // later reports.
    for (const MODULE_CORE_INFO* module : modules)
        m_modules.push_back(*module);
    m_iInitialCategory = initialCategory;
    if (answerHook())
        return; // a test answers: no list is built, no skin file read
    // With -1 the chooser opens on the category viewed last, also when that was in another
    // chooser.
    if (initialCategory != -1)
        g_iCurrentCategory = initialCategory;
    // The buttons have to exist before SelectCategory, which finds the one to press by its id.
    for (const MODULE_CORE_CATEGORY& category : m_categories)
        addCategoryColumn(category);
    Fit();
    Layout();
    SelectCategory(g_iCurrentCategory);
}

void chooseModuleDialog::addCategoryColumn(const MODULE_CORE_CATEGORY& category)
{
    const int id = kCategoryBaseId + category.id;
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_pCategoryBar->Add(column, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);

    auto* button = new kwxPushButton(this, id, wxDefaultPosition, wxSize(64, 64), wxNO_BORDER, wxDefaultValidator,
                                     "control");
    button->setType(category.order);
    button->setToolTip("", false);
    button->setBitmapPath("skins");
    button->group = 1;
    button->setHslModifiers("0 0 0");
    button->sticky = true;
    column->Add(button, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);

    auto* label = new kwxStaticText(this, wxID_ANY, wxDefaultPosition, wxSize(64, 14), wxNO_BORDER);
    label->setAdditionalIDInt(id);
    label->setLabel(category.name);
    label->redraw(true);
    column->Add(label, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);
}

void chooseModuleDialog::OnCategoryButton(wxCommandEvent& event)
{
    // Undoes the sum made in addCategoryColumn: id 21003 stands for category 3. The value is
    // stored before SelectCategory because PopulateScrollWindow filters by the shared variable,
    // not by an argument.
    g_iCurrentCategory = event.GetId() - kCategoryBaseId;
    SelectCategory(g_iCurrentCategory);
}

// The button is looked up among the dialog's own windows (a second rack's chooser has the same ids).
void chooseModuleDialog::SelectCategory(int category)
{
    // The cast gives null when no button has this id, for instance when the remembered category is
    // not among the present ones. The list is rebuilt all the same.
    if (auto* button = dynamic_cast<kwxPushButton*>(FindWindow(kCategoryBaseId + category)))
        button->setState(true, false);
    PopulateScrollWindow();
}

int chooseModuleDialog::getCurrentCategory()
{
    return g_iCurrentCategory;
}

// ---- the list ----

void chooseModuleDialog::PopulateScrollWindow()
{
    // Returns to the top first, so the new list does not open at the old one's scroll position.
    m_pScrollArea->Scroll(0, 0);
    // Painting is held back until Thaw, so the user does not see the list being taken apart and
    // rebuilt.
    Freeze();
    // Destroying the panel takes the old entries with it, including their Select buttons, whose
    // ids the new entries may use again.
    if (m_pGridPanel != nullptr)
        m_pGridPanel->Destroy();
    m_pGridPanel = new wxPanel(m_pScrollArea, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Screen width is %d pixels. Using %d columns in module chooser",
           wxSystemSettings::GetMetric(wxSYS_SCREEN_X), 1);
    auto* grid = new wxFlexGridSizer(1, 0, 0);
    m_pGridPanel->SetSizer(grid);
    for (int i = 0; i < static_cast<int>(m_modules.size()); ++i) {
        // Without categories all modules pass the filter. The loop counts through the whole vector
        // rather than the shown entries, so if modules 0 and 3 belong to the category their
        // buttons get ids 20000 and 20003.
        if (m_modules[i].category != g_iCurrentCategory && !m_categories.empty())
            continue;
        // Null means the module is not offered, and it takes no row in the grid.
        if (wxWindow* entry = CreateModuleEntry(m_pGridPanel, i))
            grid->Add(entry, 0, 0, 0);
    }
    m_pGridPanel->Fit();
    m_pGridPanel->Layout();
    const wxSize size = m_pGridPanel->GetSize();
    m_pScrollArea->SetVirtualSize(size);
    // The width of the vertical scroll bar is added so that the bar does not cover the entries.
    m_pScrollArea->SetMinSize(wxSize(size.x + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X), kListHeight));
    // One vertical unit is one pixel: a list 900 pixels high gets 900 units, of which 388 lie
    // outside a view of 512. The single horizontal unit of 10 pixels leaves nothing to scroll
    // sideways.
    m_pScrollArea->SetScrollbars(10, 1, 1, size.y, 0, 0);
    Thaw();
    // Entry widths differ between categories, so the dialog is fitted again after each rebuild.
    Fit();
    Layout();
    Refresh();
    Update();
    // Only the first fill places the dialog; later category changes leave it where the user has
    // moved it.
    if (!m_bCentredOnce) {
        kwxPlaceDialog(this, m_pScrollArea);
        m_bCentredOnce = true;
    }
}

wxWindow* chooseModuleDialog::CreateModuleEntry(wxWindow* pGrid, int index)
{
    const MODULE_CORE_INFO& module = m_modules[index];
    // A module without this flag gets no entry, yet it keeps its index, so the ids of the others
    // do not shift.
    if (!module.bFlag)
        return nullptr;
    auto* entry = new wxPanel(pGrid, wxID_ANY, wxPoint(0, 0), wxSize(kEntryWidth, -1), wxTAB_TRAVERSAL | wxNO_BORDER,
                              "panel");
    entry->SetBackgroundColour(wxColour(255, 255, 255));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    entry->SetSizer(sizer);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(row, 0, 0, 0);
    addLogo(entry, row, module.name);

    auto* texts = new wxBoxSizer(wxVERTICAL);
    row->Add(texts, 0, 0, 0);
    auto* head = new wxBoxSizer(wxHORIZONTAL);
    texts->Add(head, 0, 0, 0);
    head->Add(new wxButton(entry, kSelectBaseId + index, "Select", wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "button"),
              0, wxALL, kBorder);
    // Both strings stay empty when the description file is missing or cannot be opened; the entry
    // is still built and can be selected.
    wxString displayName, description;
    readDescription(module.name, displayName, description);
    head->Add(wrappedText(entry, displayName), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    texts->Add(wrappedText(entry, "Description: " + description), 0, wxALL, kBorder);
    entry->Fit();
    entry->Layout();
    return entry;
}

void chooseModuleDialog::addLogo(wxWindow* pEntry, wxBoxSizer* pRow, const wxString& name)
{
    // Kept apart from the set in readDescription, so a module lacking both files is reported once
    // for each.
    static std::set<wxString> reported;
    wxString file = "skins/" + name + "_logo.jpg";
    if (!kwxSkinFileExists(kwxSkinPath(file))) {
        if (firstReport(reported, name))
            kwxMessage(wxOK | wxICON_HAND, "jpg logo for module %s does not exist.",
                       static_cast<const char*>(name.utf8_str()));
        file = "skins/no_logo.jpg";
    }
    auto* logo = new kwxStaticBitmap(pEntry, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "control");
    // If even the chosen picture cannot be loaded, the control is destroyed before it reaches the
    // sizer and the entry shows only its texts. The lines below use logo->image and so depend on
    // this success.
    if (!logo->setBitmapFile(file)) {
        logo->Destroy();
        return;
    }
    logo->image->drawFrame(wxColour(0, 0, 0));
    // The sizer goes by the minimum size, so it is set to the picture's own dimensions.
    logo->SetMinSize(wxSize(logo->image->width, logo->image->height));
    logo->SetSize(logo->GetMinSize());
    pRow->Add(logo, 0, wxALL, kBorder);
}

void chooseModuleDialog::readDescription(const wxString& name, wxString& displayName, wxString& description)
{
    static std::set<wxString> reported;
    // Cleared first, so that the early returns below hand back empty strings rather than old
    // content.
    displayName.clear();
    description.clear();
    const wxString path = wxString::FromUTF8(kwxDataDir) + "/skins/" + name + ".ini";
    if (!fileExists(path)) {
        if (!firstReport(reported, name))
            return;
        kwxMessage(wxOK | wxICON_HAND, "*.ini file for module %s does not exist.",
                   static_cast<const char*>(name.utf8_str()));
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING, "Could not find ini file. Couldn't release filelock?");
        // Reached once per module name, since repeat reports have already returned. The module
        // name and "_dot_ini" follow the help address after a question mark.
        if (isWebAddress(m_helpAddress))
            openInBrowser(m_helpAddress + "?" + name + "_dot_ini");
        return;
    }
    kwxTextFile file;
    if (!file.Open(path)) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Could not open %s", static_cast<const char*>(path.utf8_str()));
        return;
    }
    const std::string catalogueName(name.utf8_str());
    // Decoded from UTF-8 before the signs are replaced, so the replacement works on characters,
    // not bytes.
    displayName = kwxWithTradeSigns(wxString::FromUTF8(file.getValue("Module name", catalogueName)));
    description = kwxWithTradeSigns(wxString::FromUTF8(file.getValue("Description", "No description available")));
}

void chooseModuleDialog::OnSelectModule(wxCommandEvent& event)
{
    // The choice is passed on through m_iSelectedModule, not the modal result. It is -1 after
    // Create and stays so when the dialog is closed without a selection.
    m_iSelectedModule = event.GetId() - kSelectBaseId;
    if (IsModal())
        EndModal(-1);
}

int chooseModuleDialog::ShowModal()
{
    if (answerHook()) {
        // The hook plays the user on this dialog without showing it. The result is the same -1
        // that OnSelectModule gives to EndModal.
        answerHook()(*this);
        return -1;
    }
    return wxDialog::ShowModal();
}

wxString chooseModuleDialog::readHelpAddress(Vo_miscNativeAccess* pEngine)
{
    if (pEngine == nullptr)
        return wxString();
    kwxTextFile* pFile = pEngine->openOptions(false);
    // The address is held in a local string so that the options can be closed before returning;
    // each openOptions here is paired with a closeOptions.
    const wxString address = pEngine->getOptionString(pFile, "help address", wxString());
    pEngine->closeOptions(pFile);
    return address;
}

void kwxSetModuleChooserAnswer(std::function<void(chooseModuleDialog&)> answer)
{
    // Applies to every chooser in the process, and must be set before SetModuleCores to keep the
    // list from being built. An empty function restores the real dialog.
    answerHook() = std::move(answer);
}

void kwxSetHelpBrowser(std::function<void(const wxString&)> browser)
{
    // An empty function brings back the system's default browser.
    browserSeam() = std::move(browser);
}
