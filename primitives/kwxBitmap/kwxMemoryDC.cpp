#include "kwxMemoryDC.h"

#include <cstring>

wxIMPLEMENT_DYNAMIC_CLASS(kwxMemoryDC, wxMemoryDC);

kwxMemoryDC::kwxMemoryDC() = default;

kwxMemoryDC::kwxMemoryDC(kwxBitmap& bitmap)
{
    SelectObject(&bitmap);
}

kwxMemoryDC::~kwxMemoryDC()
{
    SelectObject(nullptr);
}

void kwxMemoryDC::SelectObject(kwxBitmap* bitmap)
{
    if (m_pTarget != nullptr) {
        writeBack();
        wxMemoryDC::SelectObject(wxNullBitmap);
        m_canvas = wxBitmap();
        m_before = wxImage();
    }
    m_pTarget = bitmap != nullptr && bitmap->hasRawData() && bitmap->width > 0 ? bitmap : nullptr;
    if (m_pTarget == nullptr)
        return;
    m_canvas = m_pTarget->toWxBitmap();
    // The baseline is taken after one pass through the drawing surface, which may round the colours of
    // transparent pixels: only what the drawing itself changes differs from it.
    wxMemoryDC::SelectObject(m_canvas);
    wxMemoryDC::SelectObject(wxNullBitmap);
    m_before = m_canvas.ConvertToImage();
    wxMemoryDC::SelectObject(m_canvas);
}

void kwxMemoryDC::writeBack()
{
    if (m_pTarget == nullptr || !m_canvas.IsOk())
        return;
    // The toolkit may keep the canvas premultiplied: only pixels whose toolkit form changed take the drawn bytes.
    wxMemoryDC::SelectObject(wxNullBitmap);
    const wxImage after = m_canvas.ConvertToImage();
    wxMemoryDC::SelectObject(m_canvas);
    if (!after.IsOk() || after.GetWidth() != m_pTarget->width || after.GetHeight() != m_pTarget->height)
        return;
    const unsigned char* rgb = after.GetData();
    const unsigned char* alpha = after.HasAlpha() ? after.GetAlpha() : nullptr;
    const unsigned char* rgb0 = m_before.GetData();
    const unsigned char* alpha0 = m_before.HasAlpha() ? m_before.GetAlpha() : nullptr;
    for (int y = 0; y < m_pTarget->height; ++y) {
        std::uint8_t* out = m_pTarget->row(y);
        for (int x = 0; x < m_pTarget->width; ++x, rgb += 3, rgb0 += 3, out += 4) {
            const unsigned char a = alpha ? *alpha++ : 255;
            const unsigned char a0 = alpha0 ? *alpha0++ : 255;
            if (a == a0 && std::memcmp(rgb, rgb0, 3) == 0)
                continue;
            out[0] = rgb[2];
            out[1] = rgb[1];
            out[2] = rgb[0];
            out[3] = a;
        }
    }
    m_before = after;
}
