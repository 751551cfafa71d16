// The generator's skin step: every picture of the skin, the XRC description, module logos and
// description files, the splash and the program icon.
#include "kwxDatagenSteps.h"
#include "kwxModuleTexts.h"
#include "kwxSkinArt.h"
#include "kwxSkinPanels.h"
#include "kwxSkinTables.h"
#include "kwxStagedFolder.h"

#include "kwxModuleCatalogue.h"
#include "kwxNimbseCatalogue.h"

#include <wx/image.h>

#include <functional>
#include <string>

namespace {

namespace art = kwxSkinArt;
using Draw = std::function<void(kwxSkinCanvas&)>;

// Gives each picture a canvas of its own and writes it through the staged folder, so the functions
// below supply just a name, a size and a draw function. Names are relative to the data folder,
// such as skins/knob_back_1.png. The draw function runs before the method returns, so callers may
// hand in lambdas that capture loop variables and table rows by reference.
class SkinWriter {
public:
    // Keeps a reference, so the staged folder must outlive the writer; kwxDatagenSkin declares the
    // folder before the writer.
    explicit SkinWriter(kwxStagedFolder& folder) : m_folder(folder) {}

    void png(const std::string& name, int width, int height, const Draw& draw)
    {
        kwxSkinCanvas canvas(width, height);
        draw(canvas);
        canvas.writePng(m_folder.stage(name).string(), shown(name));
    }
    // JPEG has no alpha channel, so a background colour goes along with the drawing. Pictures that
    // don't lie on the plain panel colour pass their own, as writeDisplays does with
    // art::kGraphFace.
    void jpeg(const std::string& name, int width, int height, const Draw& draw, kwxRgb background = art::kPanel)
    {
        kwxSkinCanvas canvas(width, height);
        draw(canvas);
        canvas.writeJpeg(m_folder.stage(name).string(), shown(name), background);
    }
    void ico(const std::string& name, int size, const Draw& draw)
    {
        kwxSkinCanvas canvas(size, size);
        draw(canvas);
        canvas.writeIco(m_folder.stage(name).string(), shown(name));
    }
    void text(const std::string& name, const std::string& text) { m_folder.writeText(name, text); }

private:
    // The path the file has under the target folder, handed to the canvas beside the staged path
    // it writes to.
    std::string shown(const std::string& name) const { return (m_folder.target() / name).string(); }
    kwxStagedFolder& m_folder;
};

// All six pictures of a knob type are sized from its face, so a new row in kwxKnobTypes needs no
// change here. For type 1 with a face of 48 the back, overlay and shadow are 48 x 48, the rotor 96
// x 96 and the two handles 12 x 12.
void writeKnobs(SkinWriter& out)
{
    for (const auto& [type, face] : kwxKnobTypes()) {
        const std::string n = std::to_string(type);
        // Adding 2 before the integer division rounds to the nearest pixel instead of down: faces
        // of 32, 48 and 64 give handles of 8, 12 and 16.
        const int handle = (face + 2) / 4; // a quarter of the face: inside the 0.35 limit
        out.png("skins/knob_back_" + n + ".png", face, face, art::knobBack);
        out.png("skins/knob_rotate_" + n + ".png", 2 * face, 2 * face, art::knobRotor);
        out.png("skins/knob_overlay_" + n + ".png", face, face, art::knobOverlay);
        out.png("skins/knob_rotateshadow_" + n + ".png", face, face, art::knobShadow);
        out.png("skins/knob_handle_min_" + n + ".png", handle, handle, [](kwxSkinCanvas& c) { art::knobHandle(c, false); });
        out.png("skins/knob_handle_max_" + n + ".png", handle, handle, [](kwxSkinCanvas& c) { art::knobHandle(c, true); });
    }
}

void writeSliders(SkinWriter& out)
{
    auto pair = [&](const std::string& stem, int w, int h, bool bHorizontal) {
        out.png("skins/" + stem + "_top.png", w, h, [=](kwxSkinCanvas& c) { art::slider(c, bHorizontal, true); });
        out.png("skins/" + stem + "_bottom.png", w, h, [=](kwxSkinCanvas& c) { art::slider(c, bHorizontal, false); });
    };
    // Handles: the options dialog's horizontal 128 x 16 slider moves a 12 x 16 handle.
    pair("slider_1_h", 12, 16, true);
    // The vertical handle is 16 px wide to fill the equaliser's faders, which use type 2 in a box
    // 16 px wide. The _h handle has the two sides swapped.
    pair("slider_2", 16, 12, false);
    pair("slider_2_h", 12, 16, true);
}

void writeFilmStrips(SkinWriter& out)
{
    // A strip is one frame wide and as high as all its frames together: type 1 gives 48 x 3072,
    // type 30 gives 64 x 5120.
    for (const kwxFilmStripType& strip : kwxFilmStripTypes()) {
        out.png("skins/filmstrip_" + std::to_string(strip.type) + ".png", strip.frameWidth,
                strip.frameHeight * strip.frames, [&](kwxSkinCanvas& c) {
                    art::filmStrip(c, strip.frameWidth, strip.frameHeight, strip.frames);
                });
        // Types 21 and 22 name the same plate, so that file is written twice; rows that share a
        // plate must keep the same frame size.
        out.png("skins/" + std::string(strip.plate) + ".png", strip.frameWidth, strip.frameHeight, art::filmPlate);
    }
}

void writeMetersAndLamp(SkinWriter& out)
{
    // The bar shows the min picture below the level when vertical and the max picture left of it when
    // horizontal: the lit look goes there.
    out.png("skins/progress_min_1.png", 8, 64, [](kwxSkinCanvas& c) { art::meter(c, true, true); });
    out.png("skins/progress_max_1.png", 8, 64, [](kwxSkinCanvas& c) { art::meter(c, true, false); });
    out.png("skins/progress_min_2.png", 120, 8, [](kwxSkinCanvas& c) { art::meter(c, false, false); });
    out.png("skins/progress_max_2.png", 120, 8, [](kwxSkinCanvas& c) { art::meter(c, false, true); });
    // The limiter lamp is a progress bar too: the header shows type 3 in a 12 x 12 box over the
    // range 0 to 1. Its lit look is the max picture, as with the horizontal bar of type 2.
    out.png("skins/progress_min_3.png", 12, 12, [](kwxSkinCanvas& c) { art::lamp(c, false); });
    out.png("skins/progress_max_3.png", 12, 12, [](kwxSkinCanvas& c) { art::lamp(c, true); });
}

void writeButtons(SkinWriter& out)
{
    // The type number is part of both file names, and the controls pick their pictures by the same
    // number in their Type property. Two rows with one type would therefore write to the same
    // files.
    for (const kwxPushType& row : kwxPushTypes())
        for (bool bOn : {true, false})
            out.png("skins/pushbutton_" + std::string(bOn ? "on_" : "off_") + std::to_string(row.type) + ".png",
                    row.width, row.height, [&](kwxSkinCanvas& c) {
                        if (row.bCategory)
                            art::categoryButton(c, bOn, row.glyph);
                        else
                            art::button(c, bOn, row.glyph, row.text);
                    });
    // The perspective set stays in its own folder: a filmstrip_100.png in skins/ would switch every module
    // panel to perspective buttons.
    const std::pair<int, art::Glyph> perspective[] = {{1, art::Glyph::Led},      {6, art::Glyph::Wrench},
                                                      {7, art::Glyph::MonoStereo}, {95, art::Glyph::Normalise},
                                                      {8, art::Glyph::Load},     {9, art::Glyph::Save}};
    // These numbers are independent of kwxPushTypes: 8 is Load here but the Tube category there.
    // The separate folder and file prefix keep the two sets apart.
    for (const auto& [type, glyph] : perspective)
        for (bool bOn : {true, false})
            out.png("skins/perspective/perspectivebutton_" + std::string(bOn ? "on_" : "off_") + std::to_string(type) +
                        ".png",
                    72, 72, [&](kwxSkinCanvas& c) { art::perspectiveCap(c, bOn, glyph); });
    out.png("skins/perspective/filmstrip_100.png", 18, 18 * 16,
            [](kwxSkinCanvas& c) { art::perspectiveShapeStrip(c, 18, 8); });
}

void writeDisplays(SkinWriter& out)
{
    out.png("resources/images/textdisplay_background_0.png", 120, 20, [](kwxSkinCanvas& c) { art::textDisplay(c, false); });
    out.png("resources/images/textdisplay_highlight_0.png", 120, 20, [](kwxSkinCanvas& c) { art::textDisplay(c, true); });
    out.png("skins/graph_overlay_1.png", 200, 20, art::dropDownOverlay);
    out.png("skins/graph_icon_1.png", 10, 8, [](kwxSkinCanvas& c) { art::dropDownIcon(c, 0); });
    out.png("skins/graph_icon_1b.png", 8, 6, [](kwxSkinCanvas& c) { art::dropDownIcon(c, -1); });
    out.png("skins/graph_icon_1c.png", 8, 6, [](kwxSkinCanvas& c) { art::dropDownIcon(c, 1); });
    out.jpeg("skins/graph_highlight_1.jpg", 256, 128, art::graphHighlight, art::kGraphFace);
    out.jpeg("skins/graph_circle_1.jpg", 15, 15, art::graphCircle, art::kGraphFace);
}

void writePanelsAndBoxes(SkinWriter& out)
{
    // This list already holds the header's background and those of the panel families, so the loop
    // over the builders below adds just their pictures.
    for (const kwxPanelBackground& row : kwxPanelBackgrounds())
        out.jpeg("skins/" + row.file, row.width, row.height,
                 [&](kwxSkinCanvas& c) { art::panelBackground(c, row.caption, row.labels); });
    // The loop binds to a data member of the temporary that build() returns, which keeps the whole
    // description alive until the loop ends. Reaching the pictures through a function call instead
    // could leave the loop with a dangling reference.
    for (kwxPanelSkinBuilder build : kwxPanelSkinBuilders())
        for (const kwxPanelPicture& picture : build().pictures)
            out.png("skins/" + picture.file, picture.width, picture.height, picture.draw);
    // Both empty slots have the 750 x 64 size of IDS_EMPTYPANEL in kwxSkinDescription; change them
    // together.
    out.jpeg("skins/empty_above.jpg", 750, 64, [](kwxSkinCanvas& c) { art::emptySlot(c, true); });
    out.jpeg("skins/empty_below.jpg", 750, 64, [](kwxSkinCanvas& c) { art::emptySlot(c, false); });
    out.png("skins/deletemodule.png", 16, 16, [](kwxSkinCanvas& c) { art::moduleMarks(c, true); });
    out.png("skins/move_here.png", 24, 16, [](kwxSkinCanvas& c) { art::moduleMarks(c, false); });
    // The message box draws its background at double size: 2400 x 300 covers a 1200 x 150 box, wide enough
    // for a message naming a long path.
    out.jpeg("skins/mb_background.jpg", 2400, 300, art::messageBackground);
    out.png("skins/mb_exclamation.png", 48, 48, [](kwxSkinCanvas& c) { art::messageIcon(c, '!'); });
    out.png("skins/mb_error.png", 48, 48, [](kwxSkinCanvas& c) { art::messageIcon(c, 'x'); });
    out.png("skins/mb_question.png", 48, 48, [](kwxSkinCanvas& c) { art::messageIcon(c, '?'); });
    out.png("skins/generic_folder.png", 18, 18, [](kwxSkinCanvas& c) { art::fileIcon(c, 0); });
    out.png("skins/generic_file.png", 18, 18, [](kwxSkinCanvas& c) { art::fileIcon(c, 1); });
    out.png("skins/filtered_file.png", 18, 18, [](kwxSkinCanvas& c) { art::fileIcon(c, 2); });
    out.jpeg("skins/splash.jpg", 480, 300, art::splash);
    out.ico("skins/live.ico", 32, art::programIcon);
}

// A logo and a description file per catalogue name, so the chooser never takes its missing-file path.
void writeModuleFiles(SkinWriter& out, const std::string& docsFolder)
{
    // The catalogue fills this with raw pointers that this function owns and deletes below.
    std::vector<MODULE_CORE_INFO*> cores;
    kwxLoadNimbseCatalogue(cores);
    const std::vector<kwxModuleText> texts = kwxCatalogueModuleTexts(docsFolder);
    // Text and core are paired by index alone, so both lists must keep the same catalogue order,
    // or a module gets the logo category of another. The second bound stops the loop at the
    // shorter list.
    for (std::size_t i = 0; i < texts.size() && i < cores.size(); ++i) {
        const kwxModuleText& text = texts[i];
        const int category = cores[i]->category;
        out.jpeg("skins/" + text.catalogueName + "_logo.jpg", 120, 80,
                 [&](kwxSkinCanvas& c) { art::moduleLogo(c, text.displayName, category); });
        // Each value must stay on one line, since a line break inside the description would start
        // a new line of the ini file.
        out.text("skins/" + text.catalogueName + ".ini",
                 "[module]\r\nModule name = " + text.displayName + "\r\nDescription = " + text.description + "\r\n");
    }
    // The cores can go now: the loop copied the category it needed, and each logo was drawn before
    // its jpeg call returned.
    for (MODULE_CORE_INFO* core : cores)
        delete core;
    out.jpeg("skins/no_logo.jpg", 120, 80, [](kwxSkinCanvas& c) { art::moduleLogo(c, "Module", 0); });
}

} // namespace

// Runs the writers one after the other into a staged folder and commits at the end. The writers
// don't depend on each other's output, so their order is free, but all of them must come before
// the commit.
void kwxDatagenSkin(const kwxDatagenContext& context)
{
    // wxImage handles formats other than BMP only once their handlers are registered, so this
    // comes before any picture is written.
    wxInitAllImageHandlers();
    kwxStagedFolder data(context.dataFolder, "skin");
    SkinWriter out(data);
    writeKnobs(out);
    writeSliders(out);
    writeFilmStrips(out);
    writeMetersAndLamp(out);
    writeButtons(out);
    writeDisplays(out);
    writePanelsAndBoxes(out);
    writeModuleFiles(out, context.docsFolder.string());
    out.text("skins/KestruneOrtus.xrc", kwxWriteXrc(kwxSkinDescription()));
    // Must stay last. An exception on the way, such as pushType's for an unlisted button type,
    // leaves the function before the commit is reached.
    data.commit();
}
