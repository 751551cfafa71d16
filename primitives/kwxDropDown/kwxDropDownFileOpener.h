// How a drop-down in file-folder mode asks the user for a file: the rack's file selector installs itself here at
// start-up, so the control layer needs no dialog of the rack. Installed once; asked on the GUI thread.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>

class wxWindow;

// A file below rootFolder with one of the extensions, listing startFolder first.
struct kwxDropDownFileRequest {
    wxWindow* parent = nullptr;
    wxString rootFolder;
    wxString startFolder;
    wxArrayString extensions;
    wxString title;
};

// The folder listed last and the chosen file's full path (empty: cancelled).
struct kwxDropDownFileAnswer {
    wxString lastFolder;
    wxString selectedPath;
};

using kwxDropDownFileOpener = std::function<kwxDropDownFileAnswer(const kwxDropDownFileRequest&)>;

void kwxSetDropDownFileOpener(kwxDropDownFileOpener opener);
// The installed opener's answer; with none installed, a cancel that keeps the start folder (logged).
kwxDropDownFileAnswer kwxAskDropDownFile(const kwxDropDownFileRequest& request);
