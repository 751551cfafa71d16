// The process-wide cache of glyph strips: the characters 0..255 of one font height and weight rendered once into
// an alpha mask, from which text is drawn as tinted copies. Built and read on the GUI thread only.
#pragma once

class kwxBitmap;

struct GlyphStrip {
    struct Glyph {
        int x = 0;     // column of the glyph in the mask
        int y = 0;     // row of the glyph's line in the mask (strips too wide for one line wrap)
        int width = 0; // advance width
    };
    int pixelHeight = 0;
    bool bold = false;
    kwxBitmap* mask = nullptr; // owned by the cache; black text on white turned into an alpha mask
    Glyph glyphs[256];
};

// The strip of a font, built on first use; the record stays where it is for the life of the process.
const GlyphStrip& kwxGetGlyphStrip(int pixelHeight, bool bold);

// For a process whose end has begun: from then on no strip is laid out or drawn any further (one being built
// stops at its next glyph and stays as far as it got) and the controls compose and paint no more. Any thread;
// never undone.
void kwxStopDrawing();
bool kwxDrawingStopped();
// How many strips have been built (tests).
int kwxGlyphStripCount();
