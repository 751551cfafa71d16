// The file name of the running module (the program or the plug-in library), as GetModuleFileNameA gives it.
// Any thread.
#pragma once

#include <string>

// Absolute path of the executable or shared library that holds this code; empty when it cannot be found.
std::string kwxGetModuleFileName();
