// The installation and data folders, the folder of the running module and the build date text.
// Set by the format wrapper on the thread that creates an instance, and written only when they change (an instance
// made while another one's rack paints leaves them as they are); read from any thread.
#pragma once

#include <string>

// The installation folder as the registry holds it (a trailing separator kept).
extern std::string kwxInstallationDir;
// The base of every other file path: the installation folder without a trailing separator.
extern std::string kwxDataDir;

// Finds the data folder and leaves it in kwxInstallationDir, in this order: "InstallationDir" under
// SOFTWARE\<company>\<product> of the registry file ($KWX_REGISTRY_FILE, else registry.ini beside the running
// module), when it names an existing folder; else the installed data folder (findInstalledDataFolder). The one
// used is logged; when none is found a log line says so, the missing folder is reported in a message box and
// execution goes on (the registry's value, or nothing, is kept).
std::string getInstallationDir(const std::string& productName, const std::string& companyName);
// The installed data folder of a product: the folder named after it in lower case with '-' for spaces
// ("kestrune-nimbse") under $XDG_DATA_HOME (else ~/.local/share), then under each of $XDG_DATA_DIRS (else
// /usr/local/share, /usr/share); the first that exists, or empty.
std::string findInstalledDataFolder(const std::string& productName);
// name below the data folder ("options.ini" gives "<data folder>/options.ini"); empty while no data folder is
// known, so that no file is ever read or written at the file-system root.
std::string kwxDataPath(const std::string& name);
// kwxInstallationDir + subPath (joined with '/' unless subPath starts with one), without a trailing
// separator; the result is also left in kwxDataDir. Empty (kwxDataDir unchanged) while the folder is empty.
std::string makeInstallationPath(const std::string& subPath);
// The folder of the program or plug-in library that holds this code.
std::string getApplicationDir();
// As makeInstallationPath, on the application folder; the result, too, is left in kwxDataDir.
std::string makeApplicationPath(const std::string& subPath);
// subPath below the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
std::string getUserConfigPath(const std::string& subPath);
// The folder that holds the installation folder (its trailing separators and last component removed), where the
// developer exports write their docs folders; empty while the installation folder is unknown.
std::string kwxInstallationParentDir();
// Removes the last component and its separator: "/a/b/c.so" gives "/a/b"; a bare name gives "".
void stripFileName(std::string& path);

// The build date as "yy.mm.dd", or "Unknown build date" (after a log line and a box).
std::string getProgramBuildDate();
// The same for a date text of the compiler's form "Mmm dd yyyy".
std::string kwxDecodeBuildDate(const char* dateText);

// The registry key text of the last look-up ("SOFTWARE\\Tolvek Electronics\\Kestrune Nimbse").
const std::string& kwxInstallationRegistryKey();
// The folder strings as kept after the last getApplicationDir and getUserConfigPath.
const std::string& kwxApplicationDir();
const std::string& kwxUserConfigPath();
