// Sets the user guide as a PDF: A4 pages with 20 mm margins, DejaVu fonts through Pango on a cairo PDF
// surface, a contents list with page numbers, page numbers in the footer and the document outline.
// Used by the generator's guide step.
#pragma once

#include "kwxGuideDocument.h"

#include <string>

// Writes document to path (fixed dates: equal documents give equal bytes); throws naming the file on failure.
void kwxWriteGuidePdf(const kwxGuideDocument& document, const std::string& path, const std::string& shownName);

// Page geometry in points.
constexpr double KWX_GUIDE_PAGE_WIDTH = 595.2756;  // 210 mm
constexpr double KWX_GUIDE_PAGE_HEIGHT = 841.8898; // 297 mm
constexpr double KWX_GUIDE_MARGIN = 56.6929;       // 20 mm
