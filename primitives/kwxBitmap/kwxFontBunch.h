// The fonts of one control or window that draws text: one toolkit font per pixel height and weight, made on
// first use, in one face (the default GUI face when the asked one is not installed). GUI thread only.
#pragma once

#include <wx/string.h>

#include <array>
#include <map>

class wxFont;

class kwxFontBunch {
public:
    static constexpr int kCachedHeights = 128;

    explicit kwxFontBunch(const wxString& faceName);
    virtual ~kwxFontBunch();
    kwxFontBunch(const kwxFontBunch&) = delete;
    kwxFontBunch& operator=(const kwxFontBunch&) = delete;

    void setFaceName(const wxString& faceName);
    // Owned by the bunch; heights below 1 give height 1.
    wxFont* getFont(int pixelHeight, bool bold);

    int family = 70;
    int style = 90;
    int weight = 91;
    wxString faceName;

private:
    void deleteFonts();
    wxFont*& entry(int pixelHeight, bool bold);

    wxFont* m_fonts[kCachedHeights][2] = {};
    std::map<int, std::array<wxFont*, 2>> m_tallFonts; // heights above the table (film-strip labels reach them)
};
