// STAND-IN for the skinned file chooser of the rack editor (the editor's dialogs issue replaces this file pair
// and keeps the call): asks the user for a file to open or save. GUI thread; the engine's import and export.
#pragma once

#include <functional>
#include <string>

class kwxGenericGUI;

enum class kwxFileChooserMode { Open, Save };

// The editor is the chooser's parent. The chosen full path, empty when the user cancelled (the stand-in has no window and always cancels).
std::string kwxChooseFile(kwxGenericGUI* pEditor, kwxFileChooserMode mode, const std::string& extension,
                          const std::string& title);

// Tests answer in place of the user; an empty function restores the stand-in.
using kwxFileChooserAnswer =
    std::function<std::string(kwxFileChooserMode mode, const std::string& extension, const std::string& title)>;
void kwxSetFileChooserAnswer(kwxFileChooserAnswer answer);
