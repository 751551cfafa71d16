// The engine's file question for program and bank import and export: the rack's file selector rooted at the
// user's home folder. GUI thread; the engine's import and export.
#pragma once

#include "kwxRackHooks.h"

#include <functional>
#include <string>

class kwxGenericGUI;

// The editor (may be null) is the selector's parent and holds its registration. The chosen full path, empty
// when the user cancelled. extension lists files of that type only (empty: all files).
std::string kwxChooseFile(kwxGenericGUI* pEditor, kwxFileChooserMode mode, const std::string& extension,
                          const std::string& title);

// Tests answer in place of the user (no selector is made); an empty function restores the selector.
using kwxFileChooserAnswer =
    std::function<std::string(kwxFileChooserMode mode, const std::string& extension, const std::string& title)>;
void kwxSetFileChooserAnswer(kwxFileChooserAnswer answer);
