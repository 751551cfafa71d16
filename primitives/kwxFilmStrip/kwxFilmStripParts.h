// The steps both film-strip controls share: finding the strip and its plate, the depth factor, the frame
// position, the cross-fade of two neighbouring frames and the label picture drawn at twice the size. GUI thread.
#pragma once

#include "kwxBitmap/kwxBitmap.h"

#include <boost/shared_ptr.hpp>
#include <wx/colour.h>
#include <wx/string.h>

class kwxControl;
class kwxFontBunch;

// Label sizes whose fonts (2L down to 2L - 8) stay inside the font cache and give a label at all.
constexpr int kwxFilmStripMinLabelSize = 4;
constexpr int kwxFilmStripMaxLabelSize = 63;
int kwxFilmStripLabelSize(int asked);

// A skin's row offset, kept within the largest picture side so no blit position overflows.
int kwxFilmStripOffset(long asked);

// "ColorDepthEffect": above 1 or not a number gives 1, below 0 gives 0.
float kwxFilmStripDepthEffect(float asked);
// 1 in the middle of the parent, 1 - effect at either edge (positionInParent in percent).
float kwxFilmStripDepthFactor(float positionInParent, float effect);

// The decade family of a plate: the number without its last digit, then "x" (23 -> "2x", 5 -> "x").
wxString kwxFilmStripFamilyText(int number);

// The strip of a type from the shared cache (".png" before ".kge"); null when neither loads.
kwxBitmap* kwxLoadSharedFilmStrip(const wxString& folder, int type);

// The plate as its file holds it: the type's own "_b" picture, else its family's, each ".png" before ".kge".
// Empty when no file exists; a file that exists but does not load leaves an invalid picture.
boost::shared_ptr<kwxBitmap> kwxLoadFilmStripPlate(const wxString& folder, int type, int alternativeType);
bool kwxIsPlatePresent(const boost::shared_ptr<kwxBitmap>& plate);

// The plate to draw: a copy of the loaded plate dimmed by the factor alone, so moves never add up. An invalid
// plate is kept as it is.
boost::shared_ptr<kwxBitmap> kwxDimmedPlate(const boost::shared_ptr<kwxBitmap>& loaded, float factor);

// The shown position 0..1: while snapping two thirds the snapped whole number and one third the value; then
// the control's curve.
float kwxFilmStripPosition(const kwxControl& control);

// The two frames around a position and the weight of the first.
struct kwxFilmStripBlend {
    int first = 0;
    int second = 0;
    float firstWeight = 1.0f;
};
kwxFilmStripBlend kwxFilmStripFrames(int frameCount, float position);

// Cross-fades the two frames of the strip (frames of frameHeight rows) into the face at (0, y).
void kwxDrawFilmStripFrame(kwxBitmap& face, const kwxBitmap& strip, const kwxFilmStripBlend& blend, int y,
                           int width, int frameHeight, float alpha);

// How the last label was fitted (tests read it).
struct kwxFilmStripLabelFit {
    int fontHeight = 0;
    int textWidth = 0;
    int textX = 0; // in the doubled picture
};

// A width x size picture of one line of text over the face rows from y0 (the rows it is later drawn back onto):
// drawn at twice the size with the largest font that fits, then halved and made opaque.
boost::shared_ptr<kwxBitmap> kwxRenderFilmStripLabel(const kwxBitmap& face, int width, int size, int y0,
                                                     const wxString& text, wxColour colour, kwxFontBunch& fonts,
                                                     kwxFilmStripLabelFit* fit);

// The foreground colour dimmed by the depth factor, each channel truncated.
wxColour kwxDimmedColour(wxColour colour, float factor);
