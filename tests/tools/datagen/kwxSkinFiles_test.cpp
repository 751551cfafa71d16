// The generated skin's files, read back with the toolkit's image class: every control of the XRC finds the
// pictures its class builds from BITMAP_PATH and Type, each family keeps its geometry, the fixed pictures and
// the per-module logo and description files exist.
#include "kwxNimbseCatalogue.h"
#include "kwxTestSupport.h"
#include "kwxTextFile/kwxTextFile.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string kData = KWX_TEST_DATA_DIR;

struct Picture {
    bool bLoaded = false;
    int width = 0, height = 0;
    bool bAlpha = false;
    bool bAnyAlpha = false; // some pixel not fully transparent
    wxImage image;
};

Picture picture(const std::string& relative)
{
    static bool bHandlers = false;
    if (!bHandlers) {
        wxInitAllImageHandlers();
        bHandlers = true;
    }
    Picture p;
    const std::string path = kData + "/" + relative;
    if (!std::filesystem::is_regular_file(path))
        return p;
    wxLogNull quiet;
    p.bLoaded = p.image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_ANY);
    if (!p.bLoaded)
        return p;
    p.width = p.image.GetWidth();
    p.height = p.image.GetHeight();
    p.bAlpha = p.image.HasAlpha();
    if (p.bAlpha) {
        const unsigned char* alpha = p.image.GetAlpha();
        for (int i = 0; i < p.width * p.height && !p.bAnyAlpha; ++i)
            p.bAnyAlpha = alpha[i] != 0;
    }
    return p;
}

// A PNG must carry alpha, and not all of it zero.
void expectPng(const std::string& relative, int width, int height)
{
    SCOPED_TRACE(relative);
    const Picture p = picture(relative);
    ASSERT_TRUE(p.bLoaded) << "missing or unreadable";
    if (width > 0) {
        EXPECT_EQ(p.width, width);
        EXPECT_EQ(p.height, height);
    }
    EXPECT_TRUE(p.bAlpha);
    EXPECT_TRUE(p.bAnyAlpha);
}

// Mean brightness of a picture's opaque pixels, weighted by alpha.
double brightness(const wxImage& image, int x0 = 0, int y0 = 0, int w = -1, int h = -1)
{
    if (w < 0)
        w = image.GetWidth();
    if (h < 0)
        h = image.GetHeight();
    double sum = 0.0, weight = 0.0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const double a = image.HasAlpha() ? image.GetAlpha(x, y) / 255.0 : 1.0;
            sum += a * (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y)) / 3.0;
            weight += a;
        }
    return weight > 0.0 ? sum / weight : 0.0;
}

struct Control {
    std::string panel, id, className, folder, file, fg;
    int type = -1;
    int x = 0, y = 0, width = 0, height = 0;
    bool bVertical = false;
};

std::vector<Control> xrcControls()
{
    std::vector<Control> controls;
    wxXmlDocument document;
    {
        wxLogNull quiet;
        if (!document.Load(wxString::FromUTF8(kData + "/skins/KestruneOrtus.xrc")))
            return controls;
    }
    for (wxXmlNode* top = document.GetRoot()->GetChildren(); top; top = top->GetNext())
        for (wxXmlNode* node = top->GetChildren(); node; node = node->GetNext()) {
            if (node->GetName() != "object" || !node->GetAttribute("class").StartsWith("kwx"))
                continue;
            Control c;
            c.id = node->GetAttribute("name").utf8_str();
            c.className = node->GetAttribute("class").utf8_str();
            c.panel = top->GetAttribute("name").utf8_str();
            for (wxXmlNode* p = node->GetChildren(); p; p = p->GetNext()) {
                const wxString value = p->GetNodeContent();
                if (p->GetName() == "BITMAP_PATH")
                    c.folder = value.utf8_str();
                else if (p->GetName() == "BitmapFile")
                    c.file = value.utf8_str();
                else if (p->GetName() == "Type" || p->GetName() == "TYPE")
                    c.type = wxAtoi(value);
                else if (p->GetName() == "fg")
                    c.fg = value.utf8_str();
                else if (p->GetName() == "IsVertical")
                    c.bVertical = value == "1";
                else if (p->GetName() == "pos")
                    std::sscanf(value.utf8_str(), "%d,%d", &c.x, &c.y);
                else if (p->GetName() == "size")
                    std::sscanf(value.utf8_str(), "%d,%d", &c.width, &c.height);
            }
            controls.push_back(c);
        }
    return controls;
}

// WCAG 2 relative luminance of an 8-bit sRGB colour.
double luminance(double r, double g, double b)
{
    auto linear = [](double c) {
        c /= 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// A panel's background picture: "IDS_AMP_TOLVEKVARNOK_GUI" is drawn on "amp_tolvekVarnok_background.jpg".
std::string backgroundOf(const std::string& panel)
{
    if (panel.rfind("IDS_", 0) != 0 || panel.size() < 8 || panel.substr(panel.size() - 4) != "_GUI")
        return {};
    std::string stem = panel.substr(4, panel.size() - 8);
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& entry : std::filesystem::directory_iterator(kData + "/skins")) {
        std::string name = entry.path().filename().string(), lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower == stem + "_background.jpg")
            return "skins/" + name;
    }
    return {};
}

} // namespace

// Every label a module face draws over its background reads at 4.5:1 or better against the mean of the
// background's pixels under the label's box.
TEST(SkinFiles, EveryPanelLabelContrastsWithItsBackground)
{
    int checked = 0;
    std::map<std::string, Picture> backgrounds;
    for (const Control& c : xrcControls()) {
        if (c.className != "kwxStaticText" || c.fg.size() != 7 || c.fg[0] != '#')
            continue;
        const std::string file = backgroundOf(c.panel);
        if (file.empty())
            continue;
        SCOPED_TRACE(c.panel + " " + c.id + " on " + file);
        if (backgrounds.count(file) == 0)
            backgrounds[file] = picture(file);
        const Picture& ground = backgrounds[file];
        ASSERT_TRUE(ground.bLoaded);
        ASSERT_LE(c.x + c.width, ground.width);
        ASSERT_LE(c.y + c.height, ground.height);
        double sum[3] = {0, 0, 0};
        for (int y = c.y; y < c.y + c.height; ++y)
            for (int x = c.x; x < c.x + c.width; ++x) {
                sum[0] += ground.image.GetRed(x, y);
                sum[1] += ground.image.GetGreen(x, y);
                sum[2] += ground.image.GetBlue(x, y);
            }
        const double n = static_cast<double>(c.width) * c.height;
        const unsigned long rgb = std::strtoul(c.fg.c_str() + 1, nullptr, 16);
        const double text = luminance((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
        const double back = luminance(sum[0] / n, sum[1] / n, sum[2] / n);
        EXPECT_GE((std::max(text, back) + 0.05) / (std::min(text, back) + 0.05), 4.5) << c.fg;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(SkinFiles, EveryXrcControlFindsThePicturesItsClassLoads)
{
    const std::vector<Control> controls = xrcControls();
    ASSERT_GE(controls.size(), 24u);
    for (const Control& c : controls) {
        SCOPED_TRACE(c.id + " " + c.className);
        if (c.className == "kwxStaticText")
            continue; // draws its text over the panel: no pictures of its own
        if (c.className == "kwxStaticBitmap") {
            expectPng(c.file, c.width, c.height); // one picture of the control's size
            continue;
        }
        ASSERT_GE(c.type, 0);
        ASSERT_EQ(c.folder, "skins");
        const std::string base = c.folder + "/";
        const std::string n = std::to_string(c.type);
        if (c.className == "kwxKnob") {
            const Picture rotor = picture(base + "knob_rotate_" + n + ".png");
            expectPng(base + "knob_rotate_" + n + ".png", 2 * c.width, 2 * c.height);
            for (const char* part : {"back", "overlay", "rotateshadow"})
                expectPng(base + "knob_" + part + "_" + n + ".png", rotor.width / 2, rotor.height / 2);
        } else if (c.className == "kwxPushButton") {
            const Picture on = picture(base + "pushbutton_on_" + n + ".png");
            expectPng(base + "pushbutton_on_" + n + ".png", c.width, c.height);
            expectPng(base + "pushbutton_off_" + n + ".png", on.width, on.height);
        } else if (c.className == "kwxSlider") {
            // The handle pair: as wide as a vertical fader, as high as a horizontal one.
            const std::string stem = base + "slider_" + n + (c.bVertical ? "_" : "_h_");
            for (const char* part : {"top", "bottom"}) {
                expectPng(stem + part + ".png", 0, 0);
                const Picture handle = picture(stem + part + ".png");
                EXPECT_EQ(c.bVertical ? handle.width : handle.height, c.bVertical ? c.width : c.height);
            }
        } else if (c.className == "kwxFilmStripControl") {
            // Square frames as wide as the control, stacked, and the plate under them.
            const Picture strip = picture(base + "filmstrip_" + n + ".png");
            expectPng(base + "filmstrip_" + n + ".png", c.width, strip.height);
            EXPECT_GT(strip.height / c.width, 1);
            EXPECT_EQ(strip.height % c.width, 0);
            expectPng(base + "filmstrip_" + n + "_b.png", c.width, c.width);
        } else if (c.className == "kwxSimpleProgress") {
            expectPng(base + "progress_min_" + n + ".png", c.width, c.height);
            expectPng(base + "progress_max_" + n + ".png", c.width, c.height);
        } else if (c.className == "kwxDropDown") {
            expectPng(base + "graph_overlay_" + n + ".png", 0, 0);
            for (const char* icon : {"", "b", "c"}) {
                const std::string name = base + "graph_icon_" + n + icon + ".png";
                expectPng(name, 0, 0);
                const Picture p = picture(name);
                EXPECT_LE(p.width, 16) << name;
                EXPECT_LE(p.height, c.height / 2) << name;
            }
        } else {
            ADD_FAILURE() << "no picture rule for this class";
        }
    }
}

TEST(SkinFiles, KnobSliderAndMeterFamiliesKeepTheirGeometry)
{
    for (const auto& [type, face] : std::vector<std::pair<int, int>>{{1, 48}, {2, 32}, {3, 64}}) {
        const std::string n = std::to_string(type);
        expectPng("skins/knob_back_" + n + ".png", face, face);
        expectPng("skins/knob_overlay_" + n + ".png", face, face);
        expectPng("skins/knob_rotateshadow_" + n + ".png", face, face);
        expectPng("skins/knob_rotate_" + n + ".png", 2 * face, 2 * face);
        const Picture low = picture("skins/knob_handle_min_" + n + ".png");
        const Picture high = picture("skins/knob_handle_max_" + n + ".png");
        expectPng("skins/knob_handle_min_" + n + ".png", high.width, high.height);
        EXPECT_LE(low.width, 0.35 * face);
        EXPECT_LE(low.height, 0.35 * face);
        // The rotor is drawn at the minimum: its pointer lies down and to the left (225 degrees).
        const Picture rotor = picture("skins/knob_rotate_" + n + ".png");
        const int q = rotor.width / 2;
        EXPECT_GT(brightness(rotor.image, q / 2, q, q / 2, q / 2), brightness(rotor.image, q, q, q / 2, q / 2) + 20.0)
            << "knob type " << type;
    }
    for (const char* stem : {"slider_1_h", "slider_2", "slider_2_h"}) {
        const Picture top = picture(std::string("skins/") + stem + "_top.png");
        expectPng(std::string("skins/") + stem + "_top.png", 0, 0);
        expectPng(std::string("skins/") + stem + "_bottom.png", top.width, top.height);
    }
    // The pictures are the handle: it must leave the 128 x 16 slider of the options dialog room to travel,
    // and fill the slider's thickness (a horizontal handle's height, a vertical one's width).
    EXPECT_LE(picture("skins/slider_1_h_top.png").width, 32);
    EXPECT_EQ(picture("skins/slider_1_h_top.png").height, 16);
    EXPECT_EQ(picture("skins/slider_2_top.png").width, 16);
    EXPECT_EQ(picture("skins/slider_2_h_top.png").height, 16);
    // The top picture is the lit look at the maximum.
    EXPECT_GT(brightness(picture("skins/slider_1_h_top.png").image), brightness(picture("skins/slider_1_h_bottom.png").image));

    // Meters: the lit look where the bar draws it.
    struct Row {
        int type;
        bool bVertical, bLamp;
    };
    for (const Row& row : {Row{1, true, false}, Row{2, false, false}, Row{3, false, true}}) {
        SCOPED_TRACE(row.type);
        const std::string n = std::to_string(row.type);
        const Picture low = picture("skins/progress_min_" + n + ".png");
        expectPng("skins/progress_max_" + n + ".png", low.width, low.height);
        EXPECT_EQ(low.height > low.width, row.bVertical);
        EXPECT_EQ(low.height == low.width, row.bLamp);
        const double minLight = brightness(low.image), maxLight = brightness(picture("skins/progress_max_" + n + ".png").image);
        if (row.bVertical) {
            EXPECT_GT(minLight, maxLight + 20.0);
        } else {
            EXPECT_GT(maxLight, minLight + 20.0);
        }
    }
}

TEST(SkinFiles, FilmStripsStackTheirFramesFromTheMinimum)
{
    struct Row {
        int type, frame, frameHeight;
        const char* plate;
    };
    const Row rows[] = {{1, 48, 48, "filmstrip_1_b"},   {2, 64, 64, "filmstrip_2_b"},
                        {21, 48, 48, "filmstrip_2x_b"}, {22, 48, 48, "filmstrip_2x_b"},
                        {30, 64, 80, "filmstrip_30_b"}, {34, 32, 32, "filmstrip_34_b"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        const std::string name = "skins/filmstrip_" + std::to_string(row.type) + ".png";
        expectPng(name, 0, 0);
        const Picture strip = picture(name);
        EXPECT_EQ(strip.width, row.frame);
        EXPECT_EQ(strip.height % row.frameHeight, 0);
        const int frames = strip.height / row.frameHeight;
        EXPECT_GE(frames, 2);
        if (row.type == 1 || row.type == 2) {
            EXPECT_EQ(frames, 64);
        }
        expectPng(std::string("skins/") + row.plate + ".png", row.frame, row.frameHeight);
        // Frame 0 is the minimum: the lit value arc grows towards the last frame.
        const double first = brightness(strip.image, 0, 0, row.frame, row.frameHeight);
        const double last = brightness(strip.image, 0, (frames - 1) * row.frameHeight, row.frame, row.frameHeight);
        EXPECT_LT(first + 5.0, last);
    }
}

TEST(SkinFiles, ButtonsPerspectiveSetAndDisplays)
{
    struct Row {
        int type, maxWidth, maxHeight;
    };
    std::vector<Row> rows = {{84, 18, 18}, {85, 18, 18}, {80, 18, 18}, {95, 18, 18}, {81, 18, 18},
                             {82, 18, 18}, {192, 9999, 64}, {300, 64, 64}, {301, 64, 64}, {88, 9999, 9999},
                             {96, 9999, 9999}};
    for (int category = 8; category <= 14; ++category)
        rows.push_back({category, 64, 64});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        const std::string n = std::to_string(row.type);
        const Picture on = picture("skins/pushbutton_on_" + n + ".png");
        expectPng("skins/pushbutton_on_" + n + ".png", 0, 0);
        expectPng("skins/pushbutton_off_" + n + ".png", on.width, on.height);
        EXPECT_LE(on.width, row.maxWidth);
        EXPECT_LE(on.height, row.maxHeight);
        if (row.type >= 8 && row.type <= 14) {
            EXPECT_EQ(on.width, 64);
        }
    }
    for (int type : {1, 6, 7, 95, 8, 9}) {
        expectPng("skins/perspective/perspectivebutton_on_" + std::to_string(type) + ".png", 72, 72);
        expectPng("skins/perspective/perspectivebutton_off_" + std::to_string(type) + ".png", 72, 72);
    }
    const Picture shape = picture("skins/perspective/filmstrip_100.png");
    expectPng("skins/perspective/filmstrip_100.png", 18, shape.height);
    EXPECT_EQ(shape.height % 36, 0); // 2h square frames
    EXPECT_GE(shape.height, 36);
    EXPECT_FALSE(std::filesystem::exists(kData + "/skins/filmstrip_100.png"))
        << "would switch every module panel to perspective buttons";

    const Picture back = picture("resources/images/textdisplay_background_0.png");
    expectPng("resources/images/textdisplay_background_0.png", 0, 0);
    expectPng("resources/images/textdisplay_highlight_0.png", back.width, back.height);
    // The graph's pictures are JPEG: the marker sits on the face colour.
    for (const char* name : {"skins/graph_highlight_1.jpg", "skins/graph_circle_1.jpg"}) {
        SCOPED_TRACE(name);
        const Picture p = picture(name);
        ASSERT_TRUE(p.bLoaded);
        EXPECT_FALSE(p.bAlpha);
    }
    // Mean of the outermost pixels: the face colour, up to the JPEG's rounding.
    const Picture circle = picture("skins/graph_circle_1.jpg");
    double rgb[3] = {0, 0, 0};
    int count = 0;
    for (int y = 0; y < circle.height; ++y)
        for (int x = 0; x < circle.width; ++x)
            if (x == 0 || y == 0 || x == circle.width - 1 || y == circle.height - 1) {
                rgb[0] += circle.image.GetRed(x, y);
                rgb[1] += circle.image.GetGreen(x, y);
                rgb[2] += circle.image.GetBlue(x, y);
                ++count;
            }
    EXPECT_NEAR(rgb[0] / count, 215, 6);
    EXPECT_NEAR(rgb[1] / count, 215, 6);
    EXPECT_NEAR(rgb[2] / count, 210, 6);
}

TEST(SkinFiles, FixedPicturesAndEveryModulesLogoAndDescription)
{
    struct Row {
        const char* name;
        int width, height; // 0: any
        bool bAtLeast;
    };
    const Row rows[] = {{"skins/chainHeader_background.jpg", 750, 128, false},
                        {"skins/empty_above.jpg", 750, 64, false},
                        {"skins/empty_below.jpg", 750, 64, false},
                        {"skins/deletemodule.png", 0, 0, false},
                        {"skins/move_here.png", 0, 0, false},
                        {"skins/mb_background.jpg", 1000, 300, true},
                        {"skins/mb_exclamation.png", 48, 48, false},
                        {"skins/mb_error.png", 48, 48, false},
                        {"skins/mb_question.png", 48, 48, false},
                        {"skins/generic_folder.png", 18, 18, false},
                        {"skins/generic_file.png", 18, 18, false},
                        {"skins/filtered_file.png", 18, 18, false},
                        {"skins/no_logo.jpg", 120, 80, false},
                        {"skins/splash.jpg", 480, 300, false},
                        {"skins/live.ico", 32, 32, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = row.name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) {
            expectPng(name, row.width, row.height);
            continue;
        }
        const Picture p = picture(name);
        ASSERT_TRUE(p.bLoaded);
        if (row.bAtLeast) {
            EXPECT_GE(p.width, row.width);
            EXPECT_GE(p.height, row.height);
        } else {
            EXPECT_EQ(p.width, row.width);
            EXPECT_EQ(p.height, row.height);
        }
    }
    // The message box background is light, so dark text stands on it, but for a dark band along the bottom
    // (80 picture rows, the box's 40 pixels) under the buttons' white words.
    const Picture box = picture("skins/mb_background.jpg");
    EXPECT_GT(brightness(box.image, 0, 0, box.width, box.height - 84), 180.0);
    EXPECT_LT(brightness(box.image, 0, box.height - 76, box.width, 76), 70.0);
    // The splash keeps its lower right calm for the text lines.
    const Picture splash = picture("skins/splash.jpg");
    double lo = 255, hi = 0;
    for (int y = 200; y < 300; ++y)
        for (int x = 300; x < 480; ++x) {
            const double v = splash.image.GetRed(x, y);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    EXPECT_LT(hi - lo, 30.0);

    std::vector<MODULE_CORE_INFO*> cores;
    kwxLoadNimbseCatalogue(cores);
    ASSERT_FALSE(cores.empty());
    for (MODULE_CORE_INFO* core : cores) {
        const std::string name(core->name.utf8_str());
        SCOPED_TRACE(name);
        const Picture logo = picture("skins/" + name + "_logo.jpg");
        EXPECT_TRUE(logo.bLoaded);
        EXPECT_EQ(logo.width, 120);
        EXPECT_EQ(logo.height, 80);
        kwxTextFile ini;
        ASSERT_TRUE(ini.Open(kData + "/skins/" + name + ".ini"));
        const std::string bytes = kwxReadFileText(kData + "/skins/" + name + ".ini");
        EXPECT_FALSE(wxString::FromUTF8(bytes.data(), bytes.size()).empty()) << "not UTF-8";
        EXPECT_NE(ini.getValue("Module name", "Cool!"), "Cool!");
        // The chooser names a module as the guide's section does.
        const std::string section = std::string(KWX_TEST_SOURCE_DIR) + "/docs/modules/" + name + ".md";
        if (std::filesystem::exists(section)) {
            const std::string text = kwxReadFileText(section);
            const std::size_t at = text.rfind("## ", 0) == 0 ? 0 : text.find("\n## ");
            ASSERT_NE(at, std::string::npos);
            const std::size_t begin = at == 0 ? 3 : at + 4;
            std::string heading = text.substr(begin, text.find('\n', begin) - begin);
            if (!heading.empty() && heading.back() == '\r')
                heading.pop_back();
            EXPECT_EQ(ini.getValue("Module name", ""), heading);
        }
        EXPECT_NE(ini.getValue("Description", "No description available"), "No description available");
        delete core;
    }
}

namespace {
// Pixels of a dark face that carry a light label: far brighter than the brushed metal (and its screws' shade).
bool labelInk(const wxImage& image, int x, int y)
{
    return luminance(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) > 0.3;
}

int inkIn(const wxImage& image, int x0, int y0, int x1, int y1)
{
    int ink = 0;
    for (int y = std::max(0, y0); y < std::min(image.GetHeight(), y1); ++y)
        for (int x = std::max(0, x0); x < std::min(image.GetWidth(), x1); ++x)
            ink += labelInk(image, x, y) ? 1 : 0;
    return ink;
}
} // namespace

// The chain header's printed labels lie clear of every control placed over them (2 pixels around each), and each
// of the three meters has its name printed in its own row just left of it.
TEST(SkinFiles, ChainHeaderLabelsNameEachMeterClearOfTheControls)
{
    const Picture ground = picture("skins/chainHeader_background.jpg");
    ASSERT_TRUE(ground.bLoaded);
    int checked = 0;
    for (const Control& c : xrcControls()) {
        if (c.panel != "IDS_CHAINHEADERPANEL")
            continue;
        SCOPED_TRACE(c.id);
        EXPECT_EQ(inkIn(ground.image, c.x - 2, c.y - 2, c.x + c.width + 2, c.y + c.height + 2), 0);
        if (c.id.rfind("IDS_PROGRESS_", 0) == 0) {
            EXPECT_GT(inkIn(ground.image, c.x - 32, c.y, c.x - 2, c.y + c.height), 8) << "no name left of the meter";
        }
        ++checked;
    }
    EXPECT_GE(checked, 20);
}

// The module chooser's category buttons share the white list's light style: a light face (about as light as
// the list, 1.3:1 at most) with a dark pictogram on it (4.5:1 at least), one pictogram per category, no two
// alike, pressed or not.
TEST(SkinFiles, ChooserCategoryButtonsAreLightWithADarkPictogramEach)
{
    std::vector<wxImage> seen;
    for (int type = 8; type <= 14; ++type)
        for (const char* state : {"on", "off"}) {
            const std::string file = "skins/pushbutton_" + std::string(state) + "_" + std::to_string(type) + ".png";
            SCOPED_TRACE(file);
            const Picture p = picture(file);
            ASSERT_TRUE(p.bLoaded);
            // The face: the median luminance of the opaque pixels; the pictogram: the darkest hundredth.
            std::vector<double> lum;
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < p.width; ++x)
                    if (!p.bAlpha || p.image.GetAlpha(x, y) == 255)
                        lum.push_back(luminance(p.image.GetRed(x, y), p.image.GetGreen(x, y), p.image.GetBlue(x, y)));
            ASSERT_GT(lum.size(), 1000u);
            std::sort(lum.begin(), lum.end());
            const double face = lum[lum.size() / 2], ink = lum[lum.size() / 100];
            EXPECT_LE((1.0 + 0.05) / (face + 0.05), 1.3) << "face " << face;
            EXPECT_GE((face + 0.05) / (ink + 0.05), 4.5) << "pictogram " << ink;
            for (const wxImage& other : seen)
                EXPECT_FALSE(std::equal(other.GetData(), other.GetData() + 3 * p.width * p.height, p.image.GetData()));
            seen.push_back(p.image);
        }
}

// The tuner's card leaves the box where the needle meter writes the note name (from (W / 2 - 7, H - 16), 14
// pixels high, up to "C# 4" wide in bold) a plain ground: the pivot's hub ring and every mark run outside it.
TEST(SkinFiles, TunerCardKeepsTheNoteNamesBoxPlain)
{
    const Picture card = picture("skins/utl_tuner_graph.png");
    ASSERT_TRUE(card.bLoaded);
    const int w = card.width, h = card.height;
    const int x0 = w / 2 - 7, y0 = h - 16, x1 = x0 + 40, y1 = h - 2;
    const wxImage& image = card.image;
    const int r = image.GetRed(x0, y0), g = image.GetGreen(x0, y0), b = image.GetBlue(x0, y0);
    int marks = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            marks += std::abs(image.GetRed(x, y) - r) + std::abs(image.GetGreen(x, y) - g) +
                                 std::abs(image.GetBlue(x, y) - b) > 12
                         ? 1
                         : 0;
    EXPECT_EQ(marks, 0);
    // The hub ring itself is there, around the box: darker than the ground straight above the pivot.
    bool ring = false;
    for (int y = y0 - 40; y < y0; ++y)
        ring = ring || luminance(image.GetRed(w / 2, y), image.GetGreen(w / 2, y), image.GetBlue(w / 2, y)) <
                           luminance(r, g, b) * 0.6;
    EXPECT_TRUE(ring);
}
