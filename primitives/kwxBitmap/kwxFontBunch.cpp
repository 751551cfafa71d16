/*
 * Resolves a face name to an installed face, then makes toolkit fonts on demand and keeps them.
 * getFont clamps the height, entry finds the slot, and a null slot is filled on the spot. Moving
 * to another face deletes the fonts, so pointers handed out earlier are then dead.
 */
#include "kwxFontBunch.h"

#include <wx/font.h>
#include <wx/fontenum.h>
#include <wx/settings.h>

kwxFontBunch::kwxFontBunch(const wxString& name)
{
    setFaceName(name);
}

kwxFontBunch::~kwxFontBunch()
{
    deleteFonts();
}

void kwxFontBunch::deleteFonts()
{
    // Table slots are reused, so they must be nulled: null is what makes getFont build a font
    // again.
    for (auto& pair : m_fonts)
        for (wxFont*& font : pair) {
            delete font;
            font = nullptr;
        }
    for (auto& [height, pair] : m_tallFonts)
        for (wxFont* font : pair)
            delete font;
    m_tallFonts.clear();
}

void kwxFontBunch::setFaceName(const wxString& name)
{
    // faceName holds the resolved face, so a name that fell back to the default does not match
    // here.
    if (!faceName.empty() && faceName == name)
        return;
    deleteFonts();
    family = wxFONTFAMILY_DEFAULT;
    style = wxFONTSTYLE_NORMAL;
    weight = wxFONTWEIGHT_LIGHT;
    faceName = name;
    const wxFont probe(12, static_cast<wxFontFamily>(family), static_cast<wxFontStyle>(style),
                       static_cast<wxFontWeight>(weight), false, faceName, wxFONTENCODING_DEFAULT);
    // The toolkit reports any asked name back; the font list says whether the face is installed.
    if (!faceName.empty() && probe.IsOk() && probe.GetFaceName().CmpNoCase(faceName) == 0 &&
        wxFontEnumerator::IsValidFacename(faceName))
        return;
    // Not installed, or no name given: the system's default GUI face.
    const wxFont fallback = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    faceName = fallback.GetFaceName();
    family = fallback.GetFamily();
    style = fallback.GetStyle();
    weight = fallback.GetWeight();
}

wxFont*& kwxFontBunch::entry(int pixelHeight, bool bold)
{
    // Height 127 is the last in the table and 128 goes to the map, whose nodes stay put when
    // others are inserted.
    if (pixelHeight < kCachedHeights)
        return m_fonts[pixelHeight][bold ? 1 : 0];
    auto [it, inserted] = m_tallFonts.try_emplace(pixelHeight, std::array<wxFont*, 2>{nullptr, nullptr});
    return it->second[bold ? 1 : 0];
}

wxFont* kwxFontBunch::getFont(int pixelHeight, bool bold)
{
    // Has to precede entry(), which does not check for negative heights.
    if (pixelHeight < 1)
        pixelHeight = 1;
    wxFont*& font = entry(pixelHeight, bold);
    if (font == nullptr)
        font = wxFont::New(wxSize(0, pixelHeight), wxFONTFAMILY_DEFAULT,
                           wxFONTFLAG_ANTIALIASED | (bold ? wxFONTFLAG_BOLD : wxFONTFLAG_LIGHT), faceName);
    return font;
}
