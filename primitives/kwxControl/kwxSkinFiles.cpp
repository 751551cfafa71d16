/*
 * Builds skin paths below the data folder and tests whether they name a file.
 */
#include "kwxSkinFiles.h"

#include "kwxmmFileHandling/kwxInstallation.h"

#include <filesystem>
#include <system_error>

wxString kwxSkinPath(const wxString& relative)
{
    return wxString::FromUTF8(kwxDataDir) + "/" + relative;
}

bool kwxSkinFileExists(const wxString& path)
{
    std::error_code error;
    // With the error code, a failed lookup answers false instead of throwing.
    return std::filesystem::is_regular_file(std::filesystem::path(path.utf8_string()), error);
}
