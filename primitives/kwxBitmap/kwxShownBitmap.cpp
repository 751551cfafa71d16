/*
 * Converts a picture to toolkit form and reuses the result until the source pointer, change count
 * or size differs.
 */
#include "kwxShownBitmap.h"

#include "kwxBitmap.h"

const wxBitmap& kwxShownBitmap::of(kwxBitmap* source)
{
    if (source == nullptr || !source->IsOk()) {
        forget();
        return m_shown;
    }
    if (m_pSource == source && m_uChangeCount == source->changeCount() && m_iWidth == source->width &&
        m_iHeight == source->height && m_shown.IsOk())
        return m_shown;
    m_shown = source->toWxBitmap();
    m_pSource = source;
    m_uChangeCount = source->changeCount(); // read after converting: the conversion only reads
    m_iWidth = source->width;
    m_iHeight = source->height;
    return m_shown;
}

void kwxShownBitmap::forget()
{
    // A null source matches no later request, so the old count and size can stay.
    m_pSource = nullptr;
    m_shown = wxBitmap();
}
