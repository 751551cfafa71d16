// The engine's options file "options.ini": never cached, each access opens, reads or writes and closes it.
#include "kwxcGenericNative.h"

#include "kwxcOptionValues.h"
#include "kwxcSystemMetrics.h"
#include "kwxLog/kwxLog.h"
#include "kwxTextFile/kwxTextFile.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/filefn.h>

#include <algorithm>
#include <string>

namespace {

// The path is empty when there is no data folder, which openOptions checks before it touches the
// disk.
std::string optionsPath()
{
    return kwxDataPath("options.ini");
}

std::string utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

} // namespace

// Never returns null, but the file may not be open. The caller owns the object and must hand it to
// closeOptions. Only opening for writing creates a missing file.
template <typename T, int N>
kwxTextFile* kwxcGenericNative<T, N>::openOptions(bool bForWrite)
{
    kwxTextFile* pFile = new kwxTextFile();
    const std::string path = optionsPath();
    if (path.empty())
        return pFile; // no data folder: nothing is read, nothing written
    if (bForWrite) {
        // The encoding a new file is written in; opening an existing file replaces it by the detected one.
        pFile->setEncoding(KWX_TEXT_UTF16LE, true);
        if (!pFile->Open(path)) {
            KWX_LOG(KWX_LOG_WARNING, "Could not open %s. Will try to create", path.c_str());
            if (!pFile->Create(path))
                KWX_LOG(KWX_LOG_ERROR, "Could not create %s", path.c_str());
        }
    } else if (wxFileExists(wxString::FromUTF8(path))) {
        pFile->Open(path);
    }
    return pFile;
}

// Destroys the object, so the pointer must not be used afterwards.
template <typename T, int N>
void kwxcGenericNative<T, N>::closeOptions(kwxTextFile* pFile)
{
    delete pFile;
}

// Opens and closes the file for this single value. To store several, call openOptions once and
// pass its pointer to the typed setters.
template <typename T, int N>
void kwxcGenericNative<T, N>::setOption(const wxString& key, bool bValue)
{
    kwxTextFile* pFile = openOptions(true);
    setOptionBool(pFile, key, bValue);
    closeOptions(pFile);
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::getOption(const wxString& key, bool bDefault)
{
    kwxTextFile* pFile = openOptions(false);
    const bool bValue = getOptionBool(pFile, key, bDefault);
    closeOptions(pFile);
    return bValue;
}

// Stored as the words "true" and "false". Like the integer setter, it goes through
// setOptionString, so the section name and the null check stand in one place.
template <typename T, int N>
void kwxcGenericNative<T, N>::setOptionBool(kwxTextFile* pFile, const wxString& key, bool bValue)
{
    setOptionString(pFile, key, bValue ? "true" : "false");
}

template <typename T, int N>
void kwxcGenericNative<T, N>::setOptionString(kwxTextFile* pFile, const wxString& key, const wxString& value)
{
    if (pFile != nullptr)
        pFile->setSectionValue("options", utf8(key), utf8(value), false);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::setOptionInt(kwxTextFile* pFile, const wxString& key, int iValue)
{
    setOptionString(pFile, key, wxString::Format("%d", iValue));
}

template <typename T, int N>
wxString kwxcGenericNative<T, N>::getOptionString(kwxTextFile* pFile, const wxString& key,
                                                  const wxString& defaultValue)
{
    if (pFile == nullptr)
        return defaultValue;
    // Key and default go in as UTF-8 and the answer is converted back, so non-ASCII text survives
    // in both directions.
    return wxString::FromUTF8(pFile->getValue(utf8(key), utf8(defaultValue)));
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::getOptionBool(kwxTextFile* pFile, const wxString& key, bool bDefault)
{
    // The marker is asked for in place of the real default, so that the text parser can tell a
    // missing key from a stored value. It gets the default separately.
    return kwxOptionBoolFromText(utf8(getOptionString(pFile, key, KWX_OPTION_ABSENT)), bDefault);
}

template <typename T, int N>
int kwxcGenericNative<T, N>::getOptionInt(kwxTextFile* pFile, const wxString& key, int iDefault)
{
    return kwxOptionIntFromText(utf8(getOptionString(pFile, key, KWX_OPTION_ABSENT)), iDefault);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::readOptions()
{
    if (isAutomationEnabled()) {
        kwxTextFile* pFile = openOptions(false);
        // Only a stored 1 switches automation on, and so does a missing key, through the default.
        // Any other number switches it off. When isAutomationEnabled answers false, the option is
        // not even read.
        m_bAutomation = getOptionInt(pFile, "enable automation", 1) == 1;
        closeOptions(pFile);
    } else {
        m_bAutomation = false;
    }
    kwxTextFile* pFile = openOptions(false);
    int iUnits = getOptionInt(pFile, "unit_height", 0);
    closeOptions(pFile);
    // Zero, stored or by default, means a height derived from the screen: 1080 lines give (1080 -
    // 200) / 64 = 13 in whole units.
    if (iUnits == 0)
        iUnits = (kwxcScreenHeight() - 200) / 64;
    // The limits hold for stored and derived values alike: a 1440-line screen gives 19 and is held
    // at 16, and a negative entry becomes 2.
    m_iUnitHeightOption = std::clamp(iUnits, 2, 16);
}

template class kwxcGenericNative<float, 0>;
template class kwxcGenericNative<double, 1>;
