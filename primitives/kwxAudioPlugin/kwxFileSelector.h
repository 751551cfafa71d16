// STAND-IN for the skinned file selector of the rack editor (the editor's dialogs issue replaces this file pair
// and keeps its calls): a modal chooser of one file below a root folder. GUI thread.
#pragma once

#include <wx/arrstr.h>
#include <wx/dialog.h>

#include <functional>

class kwxFileSelector : public wxDialog {
public:
    kwxFileSelector() = default;
    kwxFileSelector(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE | wxTAB_TRAVERSAL);

    // Prepares choosing one existing file below rootFolder, listing startFolder (the root when empty).
    void setupOpen(const wxString& rootFolder, const wxString& startFolder, const wxArrayString& wildcards,
                   const wxString& title);
    // The stand-in shows nothing: a test's answer decides, else the choice is cancelled.
    int ShowModal() override;

    wxString m_lastFolder;   // the folder listed last; read by callers afterwards
    wxString m_selectedPath; // the chosen file's full path, empty when cancelled
    wxString m_rootFolder;
    wxArrayString m_wildcards;
    wxString m_title;

private:
    wxDECLARE_DYNAMIC_CLASS(kwxFileSelector);
};

// Tests answer in place of the user (filling m_lastFolder and m_selectedPath); an empty function restores the
// stand-in's cancel.
void kwxSetFileSelectorAnswer(std::function<void(kwxFileSelector&)> answer);
