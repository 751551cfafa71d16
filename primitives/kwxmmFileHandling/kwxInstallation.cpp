/*
 * Locates the product's data folder and builds the paths that depend on it, on the program's own
 * folder and on the user's configuration folder. getInstallationDir asks the registry file first
 * and the XDG data folders second, and stores its answer in a shared string that
 * makeInstallationPath extends. getApplicationDir does the same for makeApplicationPath, so each
 * lookup has to run before its composer, which otherwise returns an empty text. Both composers
 * also record their result as the data folder from which kwxDataPath starts.
 */
#include "kwxInstallation.h"

#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxModuleFile.h"
#include "kwxRegistry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <sys/stat.h>

std::string kwxInstallationDir;
std::string kwxDataDir;

namespace {

// The registry buffer of the installation value: longer values are not taken.
constexpr std::size_t kInstallationValueBytes = 514;
// The module file name is taken up to this many characters.
constexpr std::size_t kModuleNameCharacters = 511;

// Empty until the matching lookup has run; the accessors at the end of the code return these
// strings by reference, so a later lookup changes what a held reference shows.
std::string g_applicationDir;
std::string g_userConfigPath;
std::string g_registryKey;

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// A shared folder text is written only when it changes: other threads read it while another instance is made
// (a rack painting on the GUI thread reads the data folder), and every instance of a process finds the same one.
void keep(std::string& shared, const std::string& value)
{
    if (shared != value)
        shared = value;
}

// The folder test ignores one trailing separator ("/opt/kestrune/" is the folder "/opt/kestrune").
bool isExistingDirectory(std::string path)
{
    if (path.empty())
        return false;
    // The length test keeps the root folder "/" from becoming an empty path.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Steps shared by the two path composers: base, then subPath, then no trailing separator.
std::string composePath(const std::string& base, const std::string& subPath)
{
    // An empty base means that the lookup found nothing or has not run. Returning early also
    // leaves kwxDataDir at its previous value. Otherwise "/opt/kestrune" with "data/" gives
    // "/opt/kestrune/data".
    if (base.empty())
        return {};
    std::string path = base;
    if (!subPath.empty()) {
        if (!isSeparator(subPath.front()))
            path += '/';
        path += subPath;
    }
    if (!path.empty() && isSeparator(path.back()))
        path.pop_back();
    // The last successful composition, from either base, decides where kwxDataPath looks.
    keep(kwxDataDir, path);
    return path;
}

// Matches the English abbreviations exactly, including case, as __DATE__ spells them: "Mar" gives
// 3, and "mar" gives -1.
int monthOf(const char* word)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(word, months[i]) == 0)
            return i + 1;
    return -1;
}

// The XDG data folders in their order of precedence; relative entries are ignored, as the rules ask.
std::vector<std::string> dataFolders()
{
    std::vector<std::string> folders;
    // HOME is consulted only when XDG_DATA_HOME is unset or not absolute. The user's folder goes
    // in first, so it wins over the system folders in findInstalledDataFolder.
    if (const char* home = std::getenv("XDG_DATA_HOME"); home && home[0] == '/')
        folders.push_back(home);
    else if (const char* user = std::getenv("HOME"); user && user[0] == '/')
        folders.push_back(std::string(user) + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/usr/local/share/:/usr/share/";
    // When no colon is left, find returns npos and min cuts it to the length, so the last entry is
    // taken and at then passes the end. "/a::/b" yields "/a", an empty entry that is skipped, and
    // "/b".
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t end = std::min(list.find(':', at), list.size());
        const std::string entry = list.substr(at, end - at);
        if (!entry.empty() && entry[0] == '/')
            folders.push_back(entry);
        at = end + 1;
    }
    return folders;
}

// "Kestrune Pro" becomes "kestrune-pro". The cast to unsigned char is needed because tolower is
// undefined for negative values, which bytes above 127 have where char is signed.
std::string installedFolderName(const std::string& productName)
{
    std::string name;
    for (char c : productName)
        name += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::string userConfigFolder()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config";
    return {};
}

} // namespace

std::string getInstallationDir(const std::string& productName, const std::string& companyName)
{
    KWX_TRACE_SCOPE("getInstallationDir");
    keep(g_registryKey, "SOFTWARE\\" + companyName + "\\" + productName);
    const std::string registry = kwxRegistryFilePath();
    std::string value;
    bool bNamed = false;
    if (kwxRegistryReadString(g_registryKey, "InstallationDir", value)) {
        // The value may carry its terminating zero; everything from the first one on is cut before
        // the length is measured. Without a zero, find returns npos and substr keeps the whole
        // text.
        value = value.substr(0, value.find('\0'));
        bNamed = value.size() <= kInstallationValueBytes;
        if (bNamed)
            keep(kwxInstallationDir, value);
        else
            KWX_LOG(KWX_LOG_ERROR, "The registry value InstallationDir is longer than %d bytes",
                    static_cast<int>(kInstallationValueBytes));
    }
    // bNamed is tested as well because kwxInstallationDir may still hold the folder of an earlier
    // call, which this registry value did not name.
    if (bNamed && isExistingDirectory(kwxInstallationDir)) {
        KWX_LOG(KWX_LOG_STATUS, "Data folder %s, named by the registry file %s", kwxInstallationDir.c_str(),
                registry.c_str());
        return kwxInstallationDir;
    }
    if (const std::string installed = findInstalledDataFolder(productName); !installed.empty()) {
        KWX_LOG(KWX_LOG_STATUS, "Data folder %s, the installed one (the registry file %s names none that exists)",
                installed.c_str(), registry.c_str());
        keep(kwxInstallationDir, installed + "/");
        return kwxInstallationDir;
    }
    KWX_LOG(KWX_LOG_ERROR,
            "No data folder: the registry file %s names none that exists, and no %s folder is installed under the "
            "XDG data folders; nothing is read or written",
            registry.c_str(), installedFolderName(productName).c_str());
    kwxMessage(0x204, "Could not find directory \"%s\"\n%s may not be installed properly.",
               kwxInstallationDir.c_str(), productName.c_str());
    // On this path the text may be empty, the named folder that does not exist, or an earlier
    // result, so a non-empty return does not prove that the folder is there.
    return kwxInstallationDir;
}

// Returns the first existing match without a trailing separator, or an empty text. Calling back()
// on the candidate is valid because dataFolders only delivers entries that begin with a slash.
std::string findInstalledDataFolder(const std::string& productName)
{
    const std::string name = installedFolderName(productName);
    for (const std::string& folder : dataFolders()) {
        std::string candidate = folder;
        if (!isSeparator(candidate.back()))
            candidate += '/';
        candidate += name;
        if (isExistingDirectory(candidate))
            return candidate;
    }
    return {};
}

// Unlike the composers, this stores nothing and keeps a trailing separator in name.
std::string kwxDataPath(const std::string& name)
{
    if (kwxDataDir.empty())
        return {};
    if (name.empty())
        return kwxDataDir;
    return kwxDataDir + (isSeparator(name.front()) ? "" : "/") + name;
}

std::string makeInstallationPath(const std::string& subPath)
{
    return composePath(kwxInstallationDir, subPath);
}

std::string getApplicationDir()
{
    std::string module = kwxGetModuleFileName();
    if (module.size() > kModuleNameCharacters)
        module.resize(kModuleNameCharacters);
    // Leaves the folder without a trailing separator: "/opt/kestrune/app" becomes "/opt/kestrune".
    // The stored result is the base for makeApplicationPath.
    stripFileName(module);
    g_applicationDir = module;
    return g_applicationDir;
}

std::string makeApplicationPath(const std::string& subPath)
{
    return composePath(g_applicationDir, subPath);
}

std::string getUserConfigPath(const std::string& subPath)
{
    std::string path = userConfigFolder();
    if (path.empty() || !isSeparator(path.back()))
        path += '/';
    path += subPath;
    // At least one separator was present before subPath was added, so path cannot be empty here.
    // "kestrune/" under "/home/u/.config" gives "/home/u/.config/kestrune".
    if (isSeparator(path.back()))
        path.pop_back();
    g_userConfigPath = path;
    return g_userConfigPath;
}

// Removes characters from the end up to and including the last separator. A text without a
// separator ends up empty, and so does "/app".
void stripFileName(std::string& path)
{
    while (!path.empty()) {
        const char last = path.back();
        path.pop_back();
        if (isSeparator(last))
            return;
    }
}

std::string kwxDecodeBuildDate(const char* dateText)
{
    const char* text = dateText ? dateText : "";
    KWX_LOG(KWX_LOG_VERBOSE, "__TDATE__ = %s", text);
    char word[32] = {};
    int day = -1;
    int year = -1;
    // The width 31 leaves room for the terminator in word. sscanf skips runs of blanks, so the
    // padded day in "Mar  5 2024" is read as 5, and the result is "24.03.05".
    const int fields = std::sscanf(text, "%31s %d %d", word, &day, &year);
    if (fields < 2)
        day = -1;
    if (fields < 3)
        year = -1;
    const int month = fields >= 1 ? monthOf(word) : -1;
    if (day != -1 && month != -1 && year != -1) {
        char result[64];
        std::snprintf(result, sizeof result, "%02d.%02d.%02d", year - 2000, month, day);
        return result;
    }
    KWX_LOG(KWX_LOG_BUG, "Could not decode __DATE__ : %s", text);
    kwxMessage(0x204, "Could not decode __DATE__ : %s", text);
    return "Unknown build date";
}

// __DATE__ is fixed when this source is compiled, so the date does not move when only other
// sources are rebuilt.
std::string getProgramBuildDate()
{
    return kwxDecodeBuildDate(__DATE__);
}

const std::string& kwxInstallationRegistryKey()
{
    return g_registryKey;
}

const std::string& kwxApplicationDir()
{
    return g_applicationDir;
}

const std::string& kwxUserConfigPath()
{
    return g_userConfigPath;
}

std::string kwxInstallationParentDir()
{
    std::string folder = kwxInstallationDir;
    // Trailing separators go first, because stripFileName would otherwise remove only the last one
    // and return the same folder. "/opt/kestrune/" gives "/opt"; a folder directly under the root
    // gives an empty text.
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    if (folder.empty())
        return std::string();
    stripFileName(folder);
    return folder;
}
