// The installed file opener of the drop-downs in file-folder mode.
#include "kwxDropDownFileOpener.h"

#include "kwxLog/kwxLog.h"

namespace {

// Holds the single opener that the setter replaces and the asking function calls; being a local
// static, it is built on first use, even during static initialisation.
kwxDropDownFileOpener& installedOpener()
{
    static kwxDropDownFileOpener opener;
    return opener;
}

} // namespace

void kwxSetDropDownFileOpener(kwxDropDownFileOpener opener)
{
    installedOpener() = std::move(opener);
}

kwxDropDownFileAnswer kwxAskDropDownFile(const kwxDropDownFileRequest& request)
{
    // Calling an empty std::function would throw, hence the test.
    if (installedOpener())
        return installedOpener()(request);
    kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "No file selector is installed: the file list cannot open");
    return kwxDropDownFileAnswer{request.startFolder, wxString()};
}
