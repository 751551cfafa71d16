// The speaker cabinet module's impulse selection: the name resolved in the impulses folder or as a complete
// path, the repair of legacy names, and the default cabinet an amplifier hands over.
#include "convolver.h"

#include "kwxLog/kwxLog.h"
#include "kwxmmFileHandling/kwxInstallation.h"
#include "kwxmmFileHandling/kwxUtf32Field.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

// Impulse files renamed since older presets were stored. The targets are lower case also where the old text
// is not (rows 2 and 11).
const kwxImpulseNameRepair legacyImpulseNameRepairs[12] = {
    {"sx-57", "sx57"},   {"SX-57", "sx57"},       {"mdx-441", "mdx441"}, {"mx-160", "mx160"},
    {"atx-4050", "atx4050"}, {"sx-7", "sx7"},     {"cx-414", "cx414"},   {"ux-87", "ux87"},
    {"bmx-3", "bmx3"},   {"mdx-421", "mdx421"},   {"NX2A", "nx2ax"},     {"nx2a", "nx2ax"},
};

std::string replaceAllOccurrences(const std::string& text, const std::string& oldText, const std::string& newText)
{
    if (oldText.empty())
        return text;
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = text.find(oldText); at != std::string::npos; at = text.find(oldText, from)) {
        result.append(text, from, at - from).append(newText);
        from = at + oldText.size();
    }
    return result.append(text, from, std::string::npos);
}

namespace {

// True only for an existing regular file: a folder, a FIFO or a device is no impulse file.
bool isExistingFile(const std::string& path)
{
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool endsWithNoCase(const std::string& text, const std::string& end)
{
    return text.size() >= end.size()
           && std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                         [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

bool hasImpulseExtension(const std::string& name)
{
    return endsWithNoCase(name, ".wav") || endsWithNoCase(name, ".ewav");
}

bool hasParentComponent(const std::string& name)
{
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool isRefusedName(const std::string& name)
{
    return (!name.empty() && name[0] == '/') || hasParentComponent(name);
}

// At most one row is applied, to the whole path (the installation folder part too) and then to the stored name.
bool repairLegacyName(const std::string& name, std::string& path, std::string& repairedName)
{
    for (const kwxImpulseNameRepair& row : legacyImpulseNameRepairs) {
        const std::string candidate = replaceAllOccurrences(path, row.oldText, row.newText);
        if (candidate == path || !isExistingFile(candidate))
            continue;
        KWX_LOG(KWX_LOG_WARNING, "Found file: %s", candidate.c_str());
        path = candidate;
        repairedName = replaceAllOccurrences(name, row.oldText, row.newText);
        return true;
    }
    return false;
}

} // namespace

// Names come from presets, banks and host chunks. A relative one ("\" read as "/") must stay inside the impulses
// folder; a complete one (picked in the panel) must name a wave file. False: the name is refused and logged.
bool resolveImpulsePath(const std::string& name, bool bRelative, const std::string& impulsesFolder,
                        std::string& path, std::string& repairedName)
{
    repairedName.clear();
    if (bRelative) {
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        path = impulsesFolder + relative;
        if (isRefusedName(relative)) {
            KWX_LOG(KWX_LOG_ERROR, "Impulse file name %s leaves the impulses folder", name.c_str());
            return false;
        }
    } else {
        path = name;
        if (!hasImpulseExtension(name)) {
            KWX_LOG(KWX_LOG_ERROR, "Impulse file %s is not a .wav or .ewav file", name.c_str());
            return false;
        }
    }
    if (!isExistingFile(path)) {
        KWX_LOG(KWX_LOG_WARNING, "Speaker IR file does not exist: %s", path.c_str());
        repairLegacyName(name, path, repairedName);
    }
    return true;
}

template <class T, int N>
void convolver<T, N>::loadDefaultCabinet(const wxString& name)
{
    KWX_TRACE_SCOPE(N == 0 ? "convolver<float, 0>::loadDefaultCabinet" : "convolver<double, 1>::loadDefaultCabinet");
    this->setStockParameterBool(KWX_STOCK_CABINET_RELATIVE_NAME, true);
    this->setStockParameterString(KWX_STOCK_CABINET_IMPULSE_NAME, name.utf8_str().data());
    this->reflectGUI();
}

template <class T, int N>
std::string convolver<T, N>::impulsesFolder() const
{
    std::string folder = kwxInstallationDir;
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder + "/impulses/";
}

template class convolver<float, 0>;
template class convolver<double, 1>;
