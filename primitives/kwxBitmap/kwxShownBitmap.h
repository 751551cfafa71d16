// The toolkit bitmap that paints one kwxBitmap, converted once and again only when the picture is another one,
// its size changed or its pixels changed (kwxBitmap::changeCount). Windows that repaint a large, mostly still
// face keep one; GUI thread only.
#pragma once

#include <wx/bitmap.h>

#include <cstdint>

class kwxBitmap;

class kwxShownBitmap {
public:
    // The toolkit form of source as it is now; an invalid bitmap for a null or invalid source.
    const wxBitmap& of(kwxBitmap* source);
    // Drops the copy: the next call converts again.
    void forget();

private:
    // run state: what the copy was made from
    const kwxBitmap* m_pSource = nullptr;
    std::uint64_t m_uChangeCount = 0;
    int m_iWidth = 0, m_iHeight = 0;
    wxBitmap m_shown;
};
