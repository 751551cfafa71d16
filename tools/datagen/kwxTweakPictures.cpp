// The generator's step for the tweak and analysis dialogs' control pictures: the type 0 slider handles of the
// filter editor's rows and the type 0 graph highlight and point marker. Run by the generator's main.
#include "kwxDatagenSteps.h"
#include "kwxSkinArt.h"
#include "kwxStagedFolder.h"

#include <wx/image.h>

#include <string>

namespace {

namespace art = kwxSkinArt;

void writePng(kwxStagedFolder& data, const std::string& name, int width, int height, bool bHorizontal, bool bLit)
{
    kwxSkinCanvas canvas(width, height);
    art::slider(canvas, bHorizontal, bLit);
    canvas.writePng(data.stage(name).string(), (data.target() / name).string());
}

template <class Draw>
void writeJpeg(kwxStagedFolder& data, const std::string& name, int width, int height, Draw draw)
{
    kwxSkinCanvas canvas(width, height);
    draw(canvas);
    canvas.writeJpeg(data.stage(name).string(), (data.target() / name).string(), art::kGraphFace);
}

} // namespace

void kwxDatagenTweakPictures(const kwxDatagenContext& context)
{
    wxInitAllImageHandlers();
    kwxStagedFolder data(context.dataFolder, "analysis");
    // The filter editor's sliders are 200 x 24 pixels: a handle of the full height.
    writePng(data, "skins/slider_0_h_top.png", 12, 24, true, true);
    writePng(data, "skins/slider_0_h_bottom.png", 12, 24, true, false);
    // The highlight is scaled to the graph's size; the marker is drawn at its own size on each labelled point.
    writeJpeg(data, "skins/graph_highlight_0.jpg", 256, 128, art::graphHighlight);
    writeJpeg(data, "skins/graph_circle_0.jpg", 15, 15, art::graphCircle);
    data.commit();
}
