// The file selector: its layout, listing one folder of the root's tree, filtering by the typed name, and deciding
// whether a chosen path may close the dialog.
#include "kwxFileSelector.h"

#include "kwxDropDown/kwxDropDownFileOpener.h"

#include "kwxBitmap/kwxBitmap.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The drop-downs' file lists open this dialog; installed when the rack is linked in.
kwxDropDownFileAnswer askWithFileSelector(const kwxDropDownFileRequest& request)
{
    kwxFileSelector selector(request.parent, 10000, _("File Selector"), wxDefaultPosition, wxDefaultSize,
                             wxDEFAULT_DIALOG_STYLE | wxTAB_TRAVERSAL);
    selector.setupOpen(request.rootFolder, request.startFolder, request.extensions, request.title);
    selector.ShowModal();
    // The folder is the one listed last and comes back after a cancel too, then with an empty path
    // beside it.
    return kwxDropDownFileAnswer{selector.m_lastFolder, selector.m_selectedPath};
}

[[maybe_unused]] const bool g_fileSelectorInstalled = (kwxSetDropDownFileOpener(askWithFileSelector), true);

enum {
    ID_FILE_NAME = 10001,
    ID_FILE_LIST = 10002,
    ID_OK = 10003,
    ID_CANCEL = 10004,
    ID_UP = 10005,
    ID_ROOT = 10006,
};

constexpr int kIconSize = 18;
constexpr int kBorder = 5;

// A static inside the function is built at first use, so the hook can be set even while other
// files' globals are still being initialised.
std::function<void(kwxFileSelector&)>& answerHook()
{
    static std::function<void(kwxFileSelector&)> hook;
    return hook;
}

fs::path pathOf(const wxString& text)
{
    return fs::path(std::string(text.utf8_str()));
}

// The path with links, "." and ".." resolved as far as it exists; empty when it cannot be resolved.
fs::path canonicalOf(const wxString& text)
{
    // The weak form is needed because a file about to be saved does not exist yet, which
    // fs::canonical would report as an error.
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(pathOf(text), error);
    if (error)
        return {};
    return resolved;
}

bool isFolder(const wxString& path)
{
    // With an error code the test does not throw; a path that is missing or cannot be read counts
    // as no folder.
    std::error_code error;
    return fs::is_directory(pathOf(path), error);
}

bool isRegularFile(const wxString& path)
{
    std::error_code error;
    return fs::is_regular_file(pathOf(path), error);
}

// Case ignored first, then exact, so equal names in other cases keep one order.
int compareNames(const wxString& a, const wxString& b)
{
    const int folded = a.CmpNoCase(b);
    return folded != 0 ? folded : a.Cmp(b);
}

bool endsWithNoCase(const wxString& text, const wxString& tail)
{
    return text.length() >= tail.length() && text.Right(tail.length()).IsSameAs(tail, false);
}

// "fxp" and ".fxp" both become ".fxp". The dot matters when names are matched: without it "myfxp"
// would pass as a file of that type.
wxString withDot(const wxString& wildcard)
{
    return wildcard.StartsWith(".") ? wildcard : "." + wildcard;
}

kwxPushButton* skinnedButton(wxWindow* parent, int id, int type, const wxString& tip)
{
    auto* button = new kwxPushButton(parent, id, wxDefaultPosition, wxDefaultSize, wxNO_BORDER);
    button->setBitmapPath("skins");
    button->group = 0;
    button->hoveringSquare = true;
    button->setHslModifiers("0 0 0");
    button->midiAware = false;
    button->sticky = true;
    button->setType(type);
    button->setToolTip(tip, false);
    button->loadBitmaps();
    return button;
}

} // namespace

// Avoids a doubled separator, which matters for a root such as "/": "/" and "a" give "/a".
wxString kwxJoinPath(const wxString& folder, const wxString& name)
{
    if (folder.EndsWith("/") || folder.EndsWith("\\"))
        return folder + name;
    return folder + "/" + name;
}

// "/home/a.txt" gives "/home". Both "/home" and a name without a separator give an empty text, so
// callers must handle that result themselves.
wxString kwxStripFileName(const wxString& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == wxString::npos ? wxString() : path.Left(slash);
}

wxIMPLEMENT_DYNAMIC_CLASS(kwxFileSelector, wxDialog);

wxBEGIN_EVENT_TABLE(kwxFileSelector, wxDialog)
    EVT_TEXT(ID_FILE_NAME, kwxFileSelector::OnFileNameText)
    EVT_BUTTON(ID_OK, kwxFileSelector::OnButtonOk)
    EVT_BUTTON(ID_UP, kwxFileSelector::OnButtonUp)
    EVT_BUTTON(ID_ROOT, kwxFileSelector::OnButtonRoot)
    EVT_BUTTON(ID_CANCEL, kwxFileSelector::OnButtonCancel)
    EVT_LIST_ITEM_SELECTED(ID_FILE_LIST, kwxFileSelector::OnListSelected)
    EVT_LIST_ITEM_ACTIVATED(ID_FILE_LIST, kwxFileSelector::OnListActivated)
    EVT_CLOSE(kwxFileSelector::OnCloseWindow)
wxEND_EVENT_TABLE()

kwxFileSelector::kwxFileSelector() = default;

kwxFileSelector::kwxFileSelector(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                 const wxSize& size, long style)
{
    Create(parent, id, caption, pos, size, style);
}

bool kwxFileSelector::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                             const wxSize& size, long style)
{
    m_bIgnoreTextChange = false;
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, caption, pos, size, style, "dialog"))
        return false;
    // Set only once the native window exists; setup and ShowModal test it before they touch the
    // title, the status text or the modal loop.
    m_bWindowBuilt = true;
    set(this, kwxFindEditor(parent != nullptr ? parent : wxTheApp->GetTopWindow()));
    CreateControls();
    // The size hints are computed from the sizer, so the controls must be in place first, and
    // centring must wait for the resulting size.
    GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    return true;
}

kwxFileSelector::~kwxFileSelector()
{
    // The list goes with the window tree, after this object's image list.
    if (m_pFileList != nullptr)
        m_pFileList->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
    delete m_pFolderIcon;
    delete m_pFileIcon;
    delete m_pFilteredIcon;
}

void kwxFileSelector::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Three columns filled row by row: label, name field and Ok, then navigation, status text and
    // Cancel. Only the middle column takes up spare width.
    auto* grid = new wxFlexGridSizer(3, 0, 0);
    grid->AddGrowableCol(1);
    top->Add(grid, 0, wxGROW | wxALL, kBorder);

    grid->Add(new wxStaticText(this, wxID_STATIC, _("File name:")), 0, wxALIGN_CENTER | wxALL, kBorder);
    m_pFileNameText = new wxTextCtrl(this, ID_FILE_NAME, wxEmptyString, wxDefaultPosition, wxSize(300, -1));
    grid->Add(m_pFileNameText, 1, wxGROW | wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_pOkButton = new wxButton(this, ID_OK, _("Ok"));
    m_pOkButton->SetDefault();
    grid->Add(m_pOkButton, 0, wxALIGN_CENTER | wxALL, kBorder);

    auto* navigation = new wxBoxSizer(wxHORIZONTAL);
    navigation->Add(skinnedButton(this, ID_UP, 300, "Up one level"), 0, wxALL, kBorder);
    navigation->Add(skinnedButton(this, ID_ROOT, 301, "Go to allowed root level of this file selector"), 0, wxALL,
                    kBorder);
    grid->Add(navigation, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_pStatusText = new wxStaticText(this, wxID_STATIC, _("Wildcard"));
    grid->Add(m_pStatusText, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_pCancelButton = new wxButton(this, ID_CANCEL, _("Cancel"));
    grid->Add(m_pCancelButton, 0, wxALIGN_CENTER | wxALL, kBorder);
    // The button has its own id instead of wxID_CANCEL, so Escape has to be pointed at it to end
    // in OnButtonCancel.
    SetEscapeId(ID_CANCEL);

    loadIcons();
    m_pFileList = new wxListCtrl(this, ID_FILE_LIST, wxDefaultPosition, wxSize(-1, 200),
                                 wxLC_LIST | wxLC_SINGLE_SEL);
    m_pFileList->SetImageList(&m_imageList, wxIMAGE_LIST_SMALL);
    top->Add(m_pFileList, 0, wxGROW | wxALL, kBorder);
    SetSizer(top);
}

// A missing icon leaves an empty picture in its place, so the list's icon numbers still hold.
void kwxFileSelector::loadIcons()
{
    m_imageList.Create(kIconSize, kIconSize, false, 3);
    const wxString skins = wxString::FromUTF8(kwxDataDir) + "/skins/";
    // The order fixes the numbers fillList passes to the list: 0 folder, 1 file, 2 file found by a
    // filter.
    kwxBitmap** icons[] = {&m_pFolderIcon, &m_pFileIcon, &m_pFilteredIcon};
    const char* names[] = {"generic_folder.png", "generic_file.png", "filtered_file.png"};
    for (int i = 0; i < 3; ++i) {
        *icons[i] = new kwxBitmap(skins + names[i], wxBITMAP_TYPE_ANY);
        wxBitmap picture;
        if ((*icons[i])->IsOk() && (*icons[i])->width == kIconSize && (*icons[i])->height == kIconSize)
            picture = (*icons[i])->toWxBitmap();
        else
            kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "File selector icon %s%s missing or not %d x %d",
                   static_cast<const char*>(skins.utf8_str()), names[i], kIconSize, kIconSize);
        // A white square of the same size stands in, since skipping the Add would move the
        // following icons down by one.
        if (!picture.IsOk()) {
            wxImage blank(kIconSize, kIconSize);
            blank.SetRGB(wxRect(0, 0, kIconSize, kIconSize), 255, 255, 255);
            picture = wxBitmap(blank);
        }
        m_imageList.Add(picture);
    }
}

// ---- setup ----

void kwxFileSelector::setupOpen(const wxString& rootFolder, const wxString& startFolder,
                                const wxArrayString& wildcards, const wxString& title)
{
    setup(rootFolder, startFolder, wildcards, title, true);
}

void kwxFileSelector::setupSave(const wxString& rootFolder, const wxString& startFolder,
                                const wxArrayString& wildcards, const wxString& title)
{
    setup(rootFolder, startFolder, wildcards, title, false);
}

void kwxFileSelector::setup(const wxString& rootFolder, const wxString& startFolder, const wxArrayString& wildcards,
                            const wxString& title, bool bOpenMode)
{
    m_lastFolder = startFolder;
    // Must precede the test of the start folder, because isInsideRoot compares with this member.
    // With root "/home/u" a start folder "/tmp" is turned down and the listing begins in
    // "/home/u".
    m_rootFolder = rootFolder;
    m_currentFolder = startFolder.empty() || !isInsideRoot(startFolder) ? rootFolder : startFolder;
    m_wildcards = wildcards;
    m_title = title;
    m_bOpenMode = bOpenMode;
    m_selectedPath.clear();
    m_hiddenExtension.clear();
    // m_bHideExtension is read here, so it has to be set before setupOpen or setupSave. Only the
    // first wildcard is hidden; files of the other types keep their full names.
    if (m_bHideExtension && !wildcards.empty())
        m_hiddenExtension = withDot(wildcards[0]);
    if (m_bWindowBuilt) {
        SetTitle(title);
        m_pStatusText->SetLabel(statusText());
        Layout();
    }
    // Also done without a window: the name lists are then filled for an answer hook to work with.
    listFolder();
}

wxString kwxFileSelector::statusText() const
{
    if (m_bHideExtension)
        return "Displaying files.";
    if (m_wildcards.empty())
        return "Displaying files of all types.";
    wxString text = "Displaying files of type: ";
    // "fxp" and ".fxb" are shown as "*.fxp, *.fxb".
    for (size_t i = 0; i < m_wildcards.size(); ++i)
        text += (i > 0 ? ", *" : "*") + withDot(m_wildcards[i]);
    return text;
}

int kwxFileSelector::ShowModal()
{
    // The hook comes before the window test, so it also answers for a selector that has no window.
    // Every branch returns 0, and the outcome is read from m_selectedPath.
    if (answerHook()) {
        answerHook()(*this);
        return 0;
    }
    if (!m_bWindowBuilt)
        return 0;
    wxDialog::ShowModal();
    return 0;
}

// ---- listing ----

bool kwxFileSelector::matchesWildcards(const wxString& name) const
{
    if (m_wildcards.empty())
        return true;
    for (const wxString& wildcard : m_wildcards)
        if (endsWithNoCase(name, withDot(wildcard)))
            return true;
    return false;
}

// Compares whole path elements after resolving links and "..": "/home/ab" is not inside "/home/a",
// though the text begins alike. The root counts as inside itself, and a path that cannot be
// resolved counts as outside.
bool kwxFileSelector::isInsideRoot(const wxString& path) const
{
    const fs::path root = canonicalOf(m_rootFolder);
    const fs::path candidate = canonicalOf(path);
    if (root.empty() || candidate.empty())
        return false;
    auto r = root.begin(), c = candidate.begin();
    for (; r != root.end(); ++r, ++c) {
        if (r->empty())
            continue; // the empty element after a trailing separator
        if (c == candidate.end() || *r != *c)
            return false;
    }
    return true;
}

void kwxFileSelector::listFolder()
{
    m_fileNames.clear();
    m_folderNames.clear();
    std::error_code error;
    // The error code replaces exceptions: a folder that cannot be opened gives an empty list, and
    // an error on the way keeps the entries read so far.
    for (fs::directory_iterator it(pathOf(m_currentFolder), error), end; !error && it != end; it.increment(error)) {
        const wxString name = wxString::FromUTF8(it->path().filename().string());
        if (name.empty() || name.StartsWith("."))
            continue; // hidden entries
        const wxString path = kwxJoinPath(m_currentFolder, name);
        if (!isInsideRoot(path))
            continue; // a link leading out of the root
        // Folders are listed whatever the wildcards say, so the user can still walk through them.
        // Everything else that matches goes among the files; acceptPath checks later whether it is
        // a regular file.
        if (isFolder(path))
            m_folderNames.push_back(name);
        else if (matchesWildcards(name))
            m_fileNames.push_back(name);
    }
    m_folderNames.Sort(compareNames);
    m_fileNames.Sort(compareNames);
    // A new listing starts unfiltered, even if the name field still holds text.
    fillList(wxString());
    m_lastFolder = m_currentFolder;
}

wxString kwxFileSelector::labelOf(const wxString& fileName) const
{
    if (m_hiddenExtension.empty() || !endsWithNoCase(fileName, m_hiddenExtension))
        return fileName;
    // With ".fxp" hidden, "Lead.fxp" is labelled "Lead" plus two spaces. fileNameOfText compares
    // with this exact label, so both must change together.
    return fileName.Left(fileName.length() - m_hiddenExtension.length()) + "  ";
}

// Keeps rows and names in step: all folders first, then the files that pass the filter, recorded
// in m_listedFiles. The event handlers rely on this order; with 3 folders, row 5 is
// m_listedFiles[2].
void kwxFileSelector::fillList(const wxString& filter)
{
    m_listedFiles.clear();
    if (m_pFileList != nullptr)
        m_pFileList->DeleteAllItems();
    long row = 0;
    auto insert = [&](const wxString& label, int icon) {
        if (m_pFileList != nullptr)
            m_pFileList->InsertItem(row, label, icon);
        ++row;
    };
    for (const wxString& folder : m_folderNames)
        insert(folder, 0);
    const wxString upperFilter = filter.Upper();
    for (const wxString& file : m_fileNames) {
        // The filter matches anywhere in the full file name without regard to case: "lead" finds
        // "BigLead.fxp". A hidden extension is searched as well.
        if (!filter.empty() && file.Upper().Find(upperFilter) == wxNOT_FOUND)
            continue;
        m_listedFiles.push_back(file);
        insert(labelOf(file), filter.empty() ? 1 : 2);
    }
}

// ---- name field and list ----

void kwxFileSelector::OnFileNameText(wxCommandEvent&)
{
    if (!m_bIgnoreTextChange)
        fillList(m_pFileNameText->GetValue());
    m_bIgnoreTextChange = false;
}

void kwxFileSelector::OnListSelected(wxListEvent& event)
{
    const long index = event.GetIndex();
    if (index < 0)
        return;
    const size_t folders = m_folderNames.size();
    // Stays empty for a folder, so selecting one clears the name field and Ok then does nothing.
    wxString text;
    if (static_cast<size_t>(index) >= folders) {
        if (static_cast<size_t>(index) - folders >= m_listedFiles.size())
            return;
        text = labelOf(m_listedFiles[index - folders]);
    }
    // Without the flag the new text would act as a filter and rebuild the list while its own
    // selection event is still being handled.
    m_bIgnoreTextChange = true;
    m_pFileNameText->SetValue(text); // its text event comes at once
    m_bIgnoreTextChange = false;
}

void kwxFileSelector::OnListActivated(wxListEvent& event)
{
    const long index = event.GetIndex();
    if (index < 0)
        return;
    const size_t folders = m_folderNames.size();
    if (static_cast<size_t>(index) < folders) {
        const wxString folder = kwxJoinPath(m_currentFolder, m_folderNames[index]);
        // Tested again on opening, since what the name leads to on disk may have changed after the
        // listing.
        if (isInsideRoot(folder)) {
            m_currentFolder = folder;
            listFolder();
        }
        return;
    }
    if (static_cast<size_t>(index) - folders >= m_listedFiles.size())
        return;
    // Built from the real file name and not from the row's label, which may lack the extension.
    m_selectedPath = kwxJoinPath(m_currentFolder, m_listedFiles[index - folders]);
    closeIfAccepted();
}

// ---- buttons ----

wxString kwxFileSelector::fileNameOfText(const wxString& text) const
{
    // A text equal to a listed label stands for that file, which is how a selected row gets its
    // extension back. A typed "Lead" without the two spaces differs from the label of "Lead.fxp"
    // but gains ".fxp" below, with the same result.
    for (const wxString& file : m_listedFiles)
        if (labelOf(file) == text)
            return file;
    if (m_hiddenExtension.empty() || endsWithNoCase(text, m_hiddenExtension))
        return text;
    return text + m_hiddenExtension;
}

wxString kwxFileSelector::pathOfTypedName(const wxString& name) const
{
    // A leading separator marks a complete path, which bypasses the current folder; whether it
    // lies inside the root is decided in acceptPath.
    if (name.StartsWith("/") || name.StartsWith("\\"))
        return name;
    return kwxJoinPath(m_currentFolder, name);
}

void kwxFileSelector::OnButtonOk(wxCommandEvent&)
{
    const wxString text = m_pFileNameText->GetValue();
    if (text.empty())
        return; // no name: nothing to open, and saving needs one
    // The name is completed first, because the labels it is compared with hold no folder.
    m_selectedPath = pathOfTypedName(fileNameOfText(text));
    closeIfAccepted();
}

void kwxFileSelector::OnButtonCancel(wxCommandEvent&)
{
    // Callers read the path however the dialog was closed, so an empty one is what tells them of
    // the cancel.
    m_selectedPath.clear();
    finish();
}

void kwxFileSelector::OnCloseWindow(wxCloseEvent&)
{
    m_selectedPath.clear();
    finish();
}

void kwxFileSelector::OnButtonUp(wxCommandEvent&)
{
    wxString folder = m_currentFolder;
    // The length test keeps a lone "/" from being emptied.
    while (folder.length() > 1 && (folder.EndsWith("/") || folder.EndsWith("\\")))
        folder.RemoveLast(); // a trailing separator is no level
    folder = kwxStripFileName(folder);
    // Resolved paths are compared, so the root is recognised even when it is spelled differently,
    // for instance through a link.
    const bool bAtRoot = canonicalOf(m_currentFolder) == canonicalOf(m_rootFolder);
    // Going up stops at the root. An empty parent leads there too: from "/home" under the root "/"
    // the stripped text is empty, and the root is the right parent.
    m_currentFolder = bAtRoot || folder.empty() || !isInsideRoot(folder) ? m_rootFolder : folder;
    listFolder();
}

void kwxFileSelector::OnButtonRoot(wxCommandEvent&)
{
    m_currentFolder = m_rootFolder;
    listFolder();
}

// Decides whether m_selectedPath may be handed out. Both modes require it to lie inside the root;
// opening also needs an existing regular file, while saving asks before an existing regular file
// is replaced. A refusal leaves the dialog open.
bool kwxFileSelector::acceptPath()
{
    if (!isInsideRoot(m_selectedPath)) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "File selector: \"%s\" lies outside \"%s\", not accepted",
               static_cast<const char*>(m_selectedPath.utf8_str()),
               static_cast<const char*>(m_rootFolder.utf8_str()));
        // Only opening empties the field; when saving, the typed name stays there to be corrected.
        if (m_bOpenMode) {
            m_bIgnoreTextChange = false;
            m_pFileNameText->SetValue(wxString());
        }
        return false;
    }
    if (m_bOpenMode) {
        if (isRegularFile(m_selectedPath))
            return true;
        m_bIgnoreTextChange = false;
        m_pFileNameText->SetValue(wxString()); // lists the folder unfiltered again
        return false;
    }
    if (!isRegularFile(m_selectedPath))
        return true;
    // The file may be an exported bank or program: only a Yes overwrites it, and Enter answers No.
    const wxString name = wxFileName(m_selectedPath).GetFullName();
    return kwxMessage(wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, "Overwrite file \"%s\"?",
                      static_cast<const char*>(name.utf8_str())) == KWX_MESSAGE_YES;
}

// A refused path is forgotten at once, so no later way of closing can hand it out.
void kwxFileSelector::closeIfAccepted()
{
    if (acceptPath())
        finish();
    else
        m_selectedPath.clear();
}

void kwxFileSelector::finish()
{
    // EndModal is valid only while a modal loop runs; a dialog shown in another way is just
    // hidden.
    if (IsModal())
        EndModal(0);
    else
        Hide();
}

void kwxSetFileSelectorAnswer(std::function<void(kwxFileSelector&)> answer)
{
    // An empty function makes the test in ShowModal fail, which brings the real dialog back.
    answerHook() = std::move(answer);
}
