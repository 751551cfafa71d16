// Draws into a kwxBitmap with the toolkit's own drawing calls: the pixels go into a toolkit bitmap, and what the
// drawing changed is written back, alpha included, when the DC is destroyed or told to. GUI thread only.
#pragma once

#include "kwxBitmap.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

class kwxMemoryDC : public wxMemoryDC {
public:
    kwxMemoryDC();
    explicit kwxMemoryDC(kwxBitmap& bitmap);
    ~kwxMemoryDC() override;

    // Selects the picture to draw on (the previous one is written back first); null selects none.
    void SelectObject(kwxBitmap* bitmap);
    // Writes the pixels the drawing changed into the selected picture.
    void writeBack();

private:
    kwxBitmap* m_pTarget = nullptr;
    wxBitmap m_canvas;
    wxImage m_before; // the canvas as the toolkit holds it before drawing: unchanged pixels keep their bytes

    wxDECLARE_DYNAMIC_CLASS(kwxMemoryDC);
};
