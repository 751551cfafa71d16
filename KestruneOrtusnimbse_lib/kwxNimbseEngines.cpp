// The edition's engines: the program and the plug-in build the engine of the precision options.ini names.
// The format wrapper declares createEngines; the edition defines it, so the framework names no edition class.
#include "kwxFormatWrapper.h"

#include "KortusNative_nimbse.h"
#include "kwxcOptionValues.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxTextFile/kwxTextFile.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/filefn.h>

#include <string>

namespace {

// "qualitymode" from the options file, opened only when it exists; absent or unreadable reads false.
bool readQualityMode()
{
    const std::string path = kwxDataPath("options.ini");
    if (path.empty() || !wxFileExists(wxString::FromUTF8(path)))
        return false;
    kwxTextFile file;
    if (!file.Open(path))
        return false;
    const std::string value = file.getValue("qualitymode", KWX_OPTION_ABSENT);
    file.Close();
    return kwxOptionBoolFromText(value, false);
}

} // namespace

void createEngines(kwxFormatWrapper& wrapper)
{
    kwxMessageCaption = "Kestrune Nimbse";
    getInstallationDir("Kestrune Nimbse", "Tolvek Electronics");
    makeInstallationPath("");
    const int bank = readQualityMode() ? 1 : 0;
    Vo_miscNativeAccess* pEngine = nullptr;
    if (bank == 1)
        pEngine = new KortusNative_nimbse<double, 1>(&wrapper);
    else
        pEngine = new KortusNative_nimbse<float, 0>(&wrapper);
    wrapper.setEngine(bank, 0, pEngine);
    pEngine->postCtor(-1, -1);
    wrapper.selectEngine(0, bank);
}

