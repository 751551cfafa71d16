// Skin file names of the controls: the data folder, the control's folder and its type number, UTF-8 paths.
#pragma once

#include <wx/string.h>

// kwxDataDir + "/" + relative; relative may be empty.
wxString kwxSkinPath(const wxString& relative);
bool kwxSkinFileExists(const wxString& path);
