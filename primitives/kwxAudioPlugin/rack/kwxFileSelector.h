// The rack's own modal file dialog: choose a file to open or a name to save, confined to one root folder and to
// the extensions the caller names. Module panels, program and bank import and export, the impulse drop-down. GUI
// thread only.
#pragma once

#include "kwxGenericGUI.h"

#include <wx/arrstr.h>
#include <wx/dialog.h>
#include <wx/imaglist.h>

#include <functional>

class kwxBitmap;
class wxButton;
class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxTextCtrl;

// The caller constructs it on its stack, may set m_bHideExtension, calls setupOpen or setupSave, runs ShowModal
// and reads m_selectedPath (empty: cancelled) and m_lastFolder. Registered on the rack editor's modal-window stack
// (the parent's editor) while it exists.
class kwxFileSelector : public wxDialog, public autoModalWindow {
public:
    kwxFileSelector();
    kwxFileSelector(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize,
                    long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize,
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL);
    ~kwxFileSelector() override;

    // Choosing an existing file (open) or a file name (save) below rootFolder, listing startFolder first (the
    // root when empty or outside the root). Wildcards are extensions with or without their leading ".".
    void setupOpen(const wxString& rootFolder, const wxString& startFolder, const wxArrayString& wildcards,
                   const wxString& title);
    void setupSave(const wxString& rootFolder, const wxString& startFolder, const wxArrayString& wildcards,
                   const wxString& title);
    // Runs the dialog (a test's answer instead, when one is set: no window). Always 0: m_selectedPath tells.
    int ShowModal() override;

    // False until Create succeeded.
    bool hasWindow() const { return m_bWindowBuilt; }
    bool matchesWildcards(const wxString& name) const;
    // The list refilled from the current folder's names: every folder, and the files containing filter.
    void fillList(const wxString& filter);
    void listFolder();

    void OnFileNameText(wxCommandEvent& event);
    void OnButtonOk(wxCommandEvent& event);
    void OnButtonUp(wxCommandEvent& event);
    void OnButtonRoot(wxCommandEvent& event);
    void OnButtonCancel(wxCommandEvent& event);
    void OnListSelected(wxListEvent& event);
    void OnListActivated(wxListEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    // ---- controls (owned by the window tree) ----
    wxTextCtrl* m_pFileNameText = nullptr;
    wxButton* m_pOkButton = nullptr;
    wxStaticText* m_pStatusText = nullptr;
    wxButton* m_pCancelButton = nullptr;
    wxListCtrl* m_pFileList = nullptr;

    // ---- settings of setup ----
    wxString m_lastFolder;   // the start folder, then the folder listed last; callers read it afterwards
    wxString m_rootFolder;   // as given, "/" as separator
    wxString m_currentFolder;
    wxArrayString m_wildcards;
    wxString m_title;
    bool m_bHideExtension = false; // callers set it before setup
    wxString m_hiddenExtension;    // "." + the first wildcard while extensions are hidden
    bool m_bOpenMode = true;

    // ---- listing ----
    wxImageList m_imageList;       // 0 folder, 1 file, 2 filtered file
    kwxBitmap* m_pFolderIcon = nullptr;
    kwxBitmap* m_pFileIcon = nullptr;
    kwxBitmap* m_pFilteredIcon = nullptr;
    wxArrayString m_fileNames;     // matching files of the current folder, sorted ignoring case
    wxArrayString m_folderNames;   // its sub-folders inside the root, sorted ignoring case
    wxArrayString m_listedFiles;   // the file names behind the list's file rows, in row order

    // ---- result ----
    wxString m_selectedPath; // the accepted file's full path; empty when cancelled
    bool m_bIgnoreTextChange = false;

private:
    void CreateControls();
    void loadIcons();
    void setup(const wxString& rootFolder, const wxString& startFolder, const wxArrayString& wildcards,
               const wxString& title, bool bOpenMode);
    wxString statusText() const;
    wxString labelOf(const wxString& fileName) const;
    // The file name behind a typed text: a listed file shown under that label, else the text with the hidden
    // extension appended unless it ends in it.
    wxString fileNameOfText(const wxString& text) const;
    // A typed name is taken relative to the current folder unless it is absolute.
    wxString pathOfTypedName(const wxString& name) const;
    bool isInsideRoot(const wxString& path) const;
    // Whether m_selectedPath may close the dialog (missing file in open mode, overwrite question in save mode).
    bool acceptPath();
    void closeIfAccepted();
    void finish();
    bool m_bWindowBuilt = false;

    wxDECLARE_DYNAMIC_CLASS(kwxFileSelector);
    wxDECLARE_EVENT_TABLE();
};

// "/" between folder and name unless the folder already ends in a separator ("/" or "\").
wxString kwxJoinPath(const wxString& folder, const wxString& name);
// The folder part of a path: everything before its last separator ("/" or "\").
wxString kwxStripFileName(const wxString& path);

// Tests answer in place of the user (filling m_lastFolder and m_selectedPath): while one is set, ShowModal hands
// the set-up dialog to it and shows nothing. An empty function restores the dialog.
void kwxSetFileSelectorAnswer(std::function<void(kwxFileSelector&)> answer);
