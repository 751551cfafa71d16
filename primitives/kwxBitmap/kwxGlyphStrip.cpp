/*
 * Renders characters once per height and weight and keeps the result for later calls. A lookup
 * that misses adds an empty record, measures the characters to place them, draws them into the
 * mask and last turns the mask's grey into alpha. The strips and fonts have no lock; the stop flag
 * is atomic and is read before each glyph in both passes.
 */
#include "kwxGlyphStrip.h"

#include "kwxBitmap.h"
#include "kwxFontBunch.h"
#include "kwxMemoryDC.h"

#include <wx/dcmemory.h>
#include <wx/font.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>

namespace {
// One line of glyphs stays well inside the toolkit's drawing-surface limits.
constexpr int kLineWidth = 8192;
constexpr int kGap = 2;

struct GlyphStripCache {
    kwxFontBunch fonts{wxString()};
    std::deque<GlyphStrip> strips; // a deque never moves the records it holds
};

GlyphStripCache& cache()
{
    static GlyphStripCache* instance = new GlyphStripCache;
    return *instance;
}

wxString glyphText(int code)
{
    return wxString(wxUniChar(static_cast<unsigned>(code)));
}

// Advance widths of the 256 glyphs, and where each goes in the mask; answers the mask's size.
wxSize layOut(GlyphStrip& strip, wxFont* font)
{
    wxBitmap probe(8, 8, 32);
    wxMemoryDC dc(probe);
    dc.SetFont(*font);
    // Starting widest at 1 gives the mask a column even when a stop comes before the first glyph.
    int x = 0, line = 0, widest = 1;
    for (int c = 0; c < 256 && !kwxDrawingStopped(); ++c) {
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(glyphText(c), &w, &h);
        if (w < 0)
            w = 0;
        if (x + w + kGap > kLineWidth && x > 0) {
            x = 0;
            ++line;
        }
        strip.glyphs[c] = GlyphStrip::Glyph{x, line * 3 * strip.pixelHeight, w};
        x += w + kGap;
        widest = std::max(widest, x);
    }
    return wxSize(widest, (line + 1) * 3 * strip.pixelHeight);
}

// Each glyph drawn black on white in a picture of its own, copied into the mask.
void renderGlyphs(GlyphStrip& strip, wxFont* font)
{
    const int h = 3 * strip.pixelHeight;
    for (int c = 0; c < 256 && !kwxDrawingStopped(); ++c) {
        const GlyphStrip::Glyph& g = strip.glyphs[c];
        if (g.width <= 0)
            continue;
        kwxBitmap glyph(g.width + kGap, h);
        glyph.fillRectBlended(wxColour(255, 255, 255), 0, 0, 10000, 10000, 1.0f);
        {
            // The DC's destructor writes the drawing back into glyph, so this scope must end
            // before the copy below.
            kwxMemoryDC dc(glyph);
            dc.SetFont(*font);
            dc.SetTextForeground(*wxBLACK);
            dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            dc.DrawText(glyphText(c), 0, 0);
        }
        strip.mask->copyBitmapAt(&glyph, g.x, g.y, g.width + kGap, h);
    }
}
} // namespace

const GlyphStrip& kwxGetGlyphStrip(int pixelHeight, bool bold)
{
    if (pixelHeight < 1)
        pixelHeight = 1;
    GlyphStripCache& c = cache();
    for (const GlyphStrip& strip : c.strips)
        if (strip.pixelHeight == pixelHeight && strip.bold == bold)
            return strip;
    // Stored before it is built, so a strip cut short by a stop is found again as it is, not
    // rebuilt.
    GlyphStrip& strip = c.strips.emplace_back();
    strip.pixelHeight = pixelHeight;
    strip.bold = bold;
    wxFont* font = c.fonts.getFont(pixelHeight, bold);
    const wxSize size = layOut(strip, font);
    strip.mask = new kwxBitmap(size.x, size.y);
    strip.mask->fillRectBlended(wxColour(255, 255, 255), 0, 0, 100000, 100000, 1.0f);
    renderGlyphs(strip, font);
    strip.mask->greyToAlphaMask();
    return strip;
}

namespace {
std::atomic<bool> g_bDrawingStopped{false};
} // namespace

void kwxStopDrawing()
{
    // Relaxed order is enough because the flag publishes no other data.
    g_bDrawingStopped.store(true, std::memory_order_relaxed);
}

bool kwxDrawingStopped()
{
    return g_bDrawingStopped.load(std::memory_order_relaxed);
}

int kwxGlyphStripCount()
{
    return static_cast<int>(cache().strips.size());
}
