/*
 * Looks up a string in an ini-style text file by key and value name, and falls back to live
 * processor data for one fixed key. Both sides of each name comparison are lower-cased first. No
 * file content is kept between lookups, so an edit to the file shows at the next call.
 */
#include "kwxRegistry.h"

#include "kwxModuleFile.h"
#include "kwxProcessorInfo.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace {

const char* const kProcessorKey = "Hardware\\Description\\System\\CentralProcessor\\0";

std::string lowerCase(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool readFromFile(const std::string& file, const std::string& keyPath, const std::string& valueName,
                  std::string& value)
{
    std::ifstream in(file);
    if (!in)
        return false;
    const std::string wantedKey = lowerCase(keyPath);
    const std::string wantedName = lowerCase(valueName);
    bool inKey = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == ';' || text[0] == '#')
            continue;
        // The two brackets differ, so a match has at least two characters and size() - 2 cannot
        // wrap; "[]" gives an empty key.
        if (text.front() == '[' && text.back() == ']') {
            inKey = lowerCase(trimmed(text.substr(1, text.size() - 2))) == wantedKey;
            continue;
        }
        // Splitting at the first '=' lets a value contain more of them: "Path = a=b" gives the
        // name "Path" and the value "a=b". The first match ends the search, so later duplicates
        // are ignored.
        const auto eq = text.find('=');
        if (inKey && eq != std::string::npos && lowerCase(trimmed(text.substr(0, eq))) == wantedName) {
            value = trimmed(text.substr(eq + 1));
            return true;
        }
    }
    return false;
}

bool readProcessorKey(const std::string& valueName, std::string& value)
{
    const std::string name = lowerCase(valueName);
    if (name == "processornamestring")
        value = kwxProcessorNameString();
    else if (name == "identifier")
        value = kwxProcessorIdentifier();
    else
        return false;
    // An empty processor text counts as a missing value, though value has been overwritten by
    // then.
    return !value.empty();
}

} // namespace

std::string kwxRegistryFilePath()
{
    // A variable set to empty text counts as unset.
    if (const char* overridden = std::getenv("KWX_REGISTRY_FILE"); overridden && *overridden)
        return overridden;
    const std::string module = kwxGetModuleFileName();
    const auto slash = module.find_last_of('/');
    // "/opt/x.so" gives "/opt"; "/x.so" gives an empty folder and so "/registry.ini"; a name
    // without a slash, or an unknown module, falls back to the current directory.
    const std::string folder = slash == std::string::npos ? std::string(".") : module.substr(0, slash);
    return folder + "/registry.ini";
}

bool kwxRegistryReadString(const std::string& keyPath, const std::string& valueName, std::string& value)
{
    if (readFromFile(kwxRegistryFilePath(), keyPath, valueName, value))
        return true;
    if (lowerCase(keyPath) == lowerCase(kProcessorKey))
        return readProcessorKey(valueName, value);
    return false;
}
