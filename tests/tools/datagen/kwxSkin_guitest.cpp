// The generated skin in the toolkit: the XRC loads, the face menu and the empty panel come out of it, the
// chain header holds every control its panel looks up. Writes build/screenshots/skin-sheet.png (every
// picture on a checkerboard, named) and chain-header.png (each control's picture at its XRC place).
#include "kwxKnob/kwxKnob.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxPushButton/kwxPerspectiveButton.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxSimpleProgress/kwxSimpleProgress.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxTextDisplay/kwxTextDisplay.h"
#include "kwxBitmap/kwxBitmap.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Base of the data paths in these tests: kXrc, load() and the picture search start from it, and
// some tests copy it into kwxDataDir so that the widgets look in the same place.
const std::string kData = KWX_TEST_DATA_DIR;
const std::string kXrc = kData + "/skins/KestruneOrtus.xrc";
const fs::path kScreenshots = fs::path(KWX_TEST_BINARY_DIR) / "screenshots";

// One control as the XRC states it. The rect stays at zero size when the file gives no valid size,
// which the chain header test catches through its width and height check.
struct Node {
    std::string className;
    wxRect rect;
    std::map<std::string, std::string> properties;
};

// The chain header's controls by XRC name, read from the file.
std::map<std::string, Node> chainHeaderNodes(wxSize& panelSize)
{
    // Reads the XML directly instead of going through wxXmlResource, so the tests get an account
    // of the file that is independent of the handlers. A file that does not load gives an empty
    // map, and panelSize keeps the caller's value.
    std::map<std::string, Node> nodes;
    wxXmlDocument document;
    if (!document.Load(wxString::FromUTF8(kXrc)))
        return nodes;
    for (wxXmlNode* top = document.GetRoot()->GetChildren(); top; top = top->GetNext()) {
        if (top->GetAttribute("name") != "IDS_CHAINHEADERPANEL")
            continue;
        for (wxXmlNode* child = top->GetChildren(); child; child = child->GetNext()) {
            // The panel's own size sits beside its child objects as a plain element, so it is
            // taken here, before the filter that lets only objects through.
            if (child->GetName() == "size") {
                std::sscanf(child->GetNodeContent().utf8_str(), "%d,%d", &panelSize.x, &panelSize.y);
                continue;
            }
            if (child->GetName() != "object")
                continue;
            Node node;
            node.className = child->GetAttribute("class").utf8_str();
            for (wxXmlNode* p = child->GetChildren(); p; p = p->GetNext()) {
                const std::string value(p->GetNodeContent().utf8_str());
                int a = 0, b = 0;
                // A pos or size counts only when both numbers parse: "12,40" gives a=12 and b=40.
                // Text that does not parse falls through to the last branch and is kept as an
                // ordinary property, leaving the rect untouched.
                if (p->GetName() == "pos" && std::sscanf(value.c_str(), "%d,%d", &a, &b) == 2)
                    node.rect.SetPosition({a, b});
                else if (p->GetName() == "size" && std::sscanf(value.c_str(), "%d,%d", &a, &b) == 2)
                    node.rect.SetSize({a, b});
                else
                    node.properties[std::string(p->GetName().utf8_str())] = value;
            }
            // Keyed by XRC name, so two controls of the same name would leave one entry, the later
            // one. The tests that walk this map therefore see the controls in name order, not file
            // order.
            nodes[std::string(child->GetAttribute("name").utf8_str())] = node;
        }
    }
    return nodes;
}

// Takes a path relative to kData. A picture that is absent or unreadable comes back as an image
// whose IsOk() is false, with the log silenced, and the callers test for that.
wxImage load(const std::string& relative)
{
    wxLogNull quiet;
    wxImage image;
    image.LoadFile(wxString::FromUTF8(kData + "/" + relative), wxBITMAP_TYPE_ANY);
    return image;
}

// A copy of image over a grey checkerboard, so transparent parts show as such.
wxImage onCheckerboard(const wxImage& image)
{
    wxImage out(image.GetWidth(), image.GetHeight());
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            // Squares of 8 pixels alternate between grey 100 and 150: x=8, y=0 gives (1+0)%2 = 1
            // and so 150. A red of 200 at alpha 128 over the darker square becomes about 200*0.502
            // + 100*0.498 = 150. An image without an alpha channel counts as fully opaque.
            const int board = ((x / 8 + y / 8) % 2) ? 150 : 100;
            const double a = image.HasAlpha() ? image.GetAlpha(x, y) / 255.0 : 1.0;
            out.SetRGB(x, y, static_cast<unsigned char>(image.GetRed(x, y) * a + board * (1 - a)),
                       static_cast<unsigned char>(image.GetGreen(x, y) * a + board * (1 - a)),
                       static_cast<unsigned char>(image.GetBlue(x, y) * a + board * (1 - a)));
        }
    return out;
}

// GoogleTest builds a new fixture object for each test, so each one has its own resource and
// frame. Handlers or files added to m_resource in one test do not reach the next.
class SkinFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Image handlers are registered for the whole process, so the JPEG handler serves as the
        // sign that an earlier test has already installed them.
        if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr)
            wxInitAllImageHandlers();
        m_resource.InitAllHandlers();
        m_frame = new wxFrame(nullptr, wxID_ANY, "skin");
    }
    // Destroying the frame takes its child windows along, which is why the tests never delete the
    // panels and controls they create under it.
    void TearDown() override { m_frame->Destroy(); }

    wxXmlResource m_resource{wxXRC_USE_LOCALE};
    wxFrame* m_frame = nullptr;
};

} // namespace

TEST_F(SkinFixture, TheResourceLoadsWithItsMenuAndEmptyPanel)
{
    ASSERT_TRUE(m_resource.Load(wxString::FromUTF8(kXrc)));
    // A menu that is not attached to a menu bar or window belongs to the caller, so the test holds
    // it in a unique_ptr.
    std::unique_ptr<wxMenu> menu(m_resource.LoadMenu("IDS_POPUP_ON_MODULE_FACE"));
    ASSERT_TRUE(menu);
    int items = 0;
    std::vector<std::string> checkable;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        ++items;
        if (item->IsCheckable())
            checkable.push_back(std::string(item->GetItemLabelText().utf8_str()));
    }
    // The 12 are the two checkable items and the ten plain ones looked up below. Together with
    // those lookups the count also rules out an extra item; separators are left out of it.
    EXPECT_EQ(items, 12);
    ASSERT_EQ(checkable.size(), 2u);
    // With exactly two checkable items in the menu, finding both of these checkable proves that no
    // other one is.
    EXPECT_TRUE(menu->FindItem(XRCID("IDS_FORCE_MONO"))->IsCheckable());
    EXPECT_TRUE(menu->FindItem(XRCID("IDS_FORCE_STEREO"))->IsCheckable());
    for (const char* id : {"IDS_REPLACE_MODULE", "IDS_INSERT_MODULE_BEFORE", "IDS_INSERT_MODULE_AFTER",
                           "IDS_INSERT_MODULE_LAST", "IDS_DELETE_MODULE", "IDS_DELETE_ALL_MODULES", "IDS_RESET",
                           "IDS_LOAD_PRESET", "IDS_SAVE_PRESET", "IDS_TWEAK"}) {
        SCOPED_TRACE(id);
        // The ids here are run-time strings, so they go through GetXRCID, which hands out the same
        // number for a name as the loader used when it built the menu.
        wxMenuItem* item = menu->FindItem(wxXmlResource::GetXRCID(id));
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->IsCheckable());
    }
    wxPanel* empty = m_resource.LoadPanel(m_frame, "IDS_EMPTYPANEL");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetChildren().GetCount(), 0u);
}

TEST_F(SkinFixture, TheChainHeaderHoldsEveryControlItsPanelLooksUp)
{
    wxSize panel;
    const std::map<std::string, Node> nodes = chainHeaderNodes(panel);
    // The size comes from the file through chainHeaderNodes. The same 750 by 128 is the frame that
    // each control's rect must fit into below.
    EXPECT_EQ(panel, wxSize(750, 128));
    struct Row {
        const char* id;
        const char* className;
    };
    std::vector<Row> rows = {{"IDS_INPUT_LEVEL", "kwxKnob"},           {"IDS_OUTPUT_LEVEL", "kwxKnob"},
                             {"IDS_NORMALIZE_INPUT", "kwxPushButton"}, {"IDS_NORMALIZE_OUTPUT", "kwxPushButton"},
                             {"IDS_DROPDOWN_PROGRAMS", "kwxDropDown"}, {"IDS_DROPDOWN_BANKS", "kwxDropDown"},
                             {"IDS_PROGRESS_INPUT", "kwxSimpleProgress"}, {"IDS_PROGRESS_OUTPUT", "kwxSimpleProgress"},
                             {"IDS_PROGRESS_DAC", "kwxSimpleProgress"},   {"IDS_LIMIT_LAMP", "kwxSimpleProgress"}};
    const char* momentary[] = {"IDS_IMPORT_PROGRAM", "IDS_EXPORT_PROGRAM", "IDS_DELETE_PROGRAM", "IDS_NEW_PROGRAM",
                               "IDS_SAVE_PROGRAM",   "IDS_IMPORT_BANK",    "IDS_EXPORT_BANK",    "IDS_DELETE_BANK",
                               "IDS_NEW_BANK",       "IDS_SAVE_BANK",      "IDS_OPTIONS",        "IDS_HELP_FILE",
                               "IDS_ABOUT",          "IDS_CLEAR_PRESET"};
    for (const char* id : momentary)
        rows.push_back({id, "kwxPushButton"});
    // Ten rows above plus the 14 momentary buttons make 24. Equal counts, with every row found by
    // its own name in the loop below, mean the header has no control beyond this list. A control
    // added to the skin needs a row here.
    EXPECT_EQ(nodes.size(), rows.size());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const auto node = nodes.find(row.id);
        ASSERT_NE(node, nodes.end());
        EXPECT_EQ(node->second.className, row.className);
        const wxRect& r = node->second.rect;
        EXPECT_TRUE(r.width > 0 && r.height > 0 && wxRect(0, 0, 750, 128).Contains(r)) << r.x << "," << r.y;
    }
    // Keeps two failures apart in the test output: an absent control reads "(no control)", while a
    // control without the property reads as an empty string.
    auto property = [&](const char* id, const char* name) {
        const auto node = nodes.find(id);
        if (node == nodes.end())
            return std::string("(no control)");
        const auto value = node->second.properties.find(name);
        return value == node->second.properties.end() ? std::string() : value->second;
    };
    for (const char* knob : {"IDS_INPUT_LEVEL", "IDS_OUTPUT_LEVEL"}) {
        EXPECT_EQ(property(knob, "fMin"), "-32");
        EXPECT_EQ(property(knob, "fMax"), "32");
        EXPECT_EQ(property(knob, "midiAware"), "1");
    }
    for (const char* meter : {"IDS_PROGRESS_INPUT", "IDS_PROGRESS_OUTPUT", "IDS_PROGRESS_DAC"}) {
        EXPECT_EQ(property(meter, "fMin"), "-60");
        EXPECT_EQ(property(meter, "fMax"), "6");
    }
    EXPECT_EQ(property("IDS_LIMIT_LAMP", "fMin"), "0");
    EXPECT_EQ(property("IDS_LIMIT_LAMP", "fMax"), "1");
    EXPECT_EQ(property("IDS_DROPDOWN_PROGRAMS", "Editable"), "1");
    EXPECT_EQ(property("IDS_DROPDOWN_BANKS", "Editable"), "1");
    EXPECT_EQ(property("IDS_NORMALIZE_INPUT", "STICKY"), "1");
    EXPECT_EQ(property("IDS_NORMALIZE_OUTPUT", "STICKY"), "1");
    for (const char* id : momentary)
        EXPECT_EQ(property(id, "STICKY"), "0") << id; // a missing property would make a toggle
    // Starting b just after a compares each pair once, 276 pairs for 24 controls, and never a
    // control with itself. Rects that merely touch along an edge share no pixel and pass.
    for (auto a = nodes.begin(); a != nodes.end(); ++a)
        for (auto b = std::next(a); b != nodes.end(); ++b)
            EXPECT_FALSE(a->second.rect.Intersects(b->second.rect)) << a->first << " overlaps " << b->first;
}

// The controls built so far, made by their own XRC handlers from the chain header, find their pictures
// (a missing knob picture would show its box, which the hook counts).
TEST_F(SkinFixture, TheChainHeadersKnobsButtonsAndMetersLoadTheirPictures)
{
    // kwxDataDir is global state that outlives this test, so the old value is kept here and put
    // back at the end.
    const std::string saved = kwxDataDir;
    kwxDataDir = kData;
    std::vector<std::string> boxes;
    // The hook answers each message box with OK, so the test does not wait for a user, and keeps
    // the text for the failure message. It holds a reference to the local vector, so it has to be
    // cleared before the test returns.
    kwxMessageSetAnswerHook([&](long, const char*, const char* text) {
        boxes.push_back(text);
        return wxID_OK;
    });
    // The resource needs these handlers before LoadPanel runs, since it builds each object through
    // a handler that accepts its class. It takes ownership of them, hence the bare new.
    m_resource.AddHandler(new kwxPushButtonXmlHandler);
    m_resource.AddHandler(new kwxSimpleProgressXmlHandler);
    m_resource.AddHandler(new kwxKnobXmlHandler);
    ASSERT_TRUE(m_resource.Load(wxString::FromUTF8(kXrc)));
    wxPanel* header = nullptr;
    {
        wxLogNull quiet; // the drop-downs' class has no handler here yet
        header = m_resource.LoadPanel(m_frame, "IDS_CHAINHEADERPANEL");
    }
    ASSERT_NE(header, nullptr);
    wxSize size;
    int checked = 0;
    // The file is read a second time as plain XML to give the expected classes and rects, against
    // which the windows built by the handlers are compared.
    for (const auto& [id, node] : chainHeaderNodes(size)) {
        if (node.className != "kwxPushButton" && node.className != "kwxSimpleProgress" &&
            node.className != "kwxKnob")
            continue;
        SCOPED_TRACE(id);
        // The cast gives null both when no window has this id and when the window is of another
        // class, so the assertion below covers the two cases together.
        kwxControl* control = dynamic_cast<kwxControl*>(header->FindWindow(wxXmlResource::GetXRCID(id)));
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(control->bitmapsLoaded);
        EXPECT_EQ(control->faceWidth, node.rect.width);
        EXPECT_EQ(control->faceHeight, node.rect.height);
        if (kwxKnob* knob = dynamic_cast<kwxKnob*>(control)) {
            // All six pictures, the handle among them.
            EXPECT_TRUE(knob->backImage && knob->rotorImage && knob->overlayImage && knob->rotorShadowImage &&
                        knob->handleMinImage && knob->handleMaxImage);
        }
        ++checked;
    }
    // All 24 controls less the two drop-downs: 2 knobs, 16 push buttons and 4 progress displays.
    // The count keeps the loop from passing because the filter skipped everything.
    EXPECT_EQ(checked, 22);
    kwxMessageSetAnswerHook({});
    // The streamed part of a GoogleTest expectation is evaluated only when it fails, so front() is
    // not called on an empty vector.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    kwxDataDir = saved;
}

// The perspective set, kept in its own folder, serves the module panels' six standard buttons; the text
// display finds its two pictures in resources/images/.
TEST_F(SkinFixture, PerspectiveButtonsSliderAndTextDisplayFindTheirPictures)
{
    const std::string saved = kwxDataDir;
    kwxDataDir = kData;
    wxPanel* panel = new wxPanel(m_frame, wxID_ANY, wxDefaultPosition, wxSize(750, 128));
    // Each type gets a fresh button at the same point. Overlap does not matter here because only
    // the loaded face sizes are examined.
    for (int type : {1, 6, 7, 95, 8, 9}) {
        SCOPED_TRACE(type);
        kwxPerspectiveButton* button = new kwxPerspectiveButton(panel, wxID_ANY, wxPoint(10, 10));
        button->shapeId = 100;
        button->setBitmapPath("skins/perspective");
        button->setType(type);
        // The cap is drawn at a quarter of its picture: the 18-pixel face of the standard buttons.
        EXPECT_EQ(button->faceWidth, 18);
        EXPECT_EQ(button->faceHeight, 18);
    }
    // The options dialog's module-height slider: horizontal, 128 x 16, type 1; its handle travels.
    kwxSlider* slider = new kwxSlider(panel, wxID_ANY, wxPoint(10, 100), wxSize(128, 16));
    slider->setVertical(false);
    slider->setBitmapPath("skins");
    slider->setType(1);
    EXPECT_TRUE(slider->bitmapsLoaded);
    EXPECT_EQ(slider->handleHeight, 16);
    // A handle wider than nothing and narrower than the 128-pixel slider is both visible and left
    // with room to move.
    EXPECT_GT(slider->handleWidth, 0);
    EXPECT_LT(slider->handleWidth, 128);
    // The text display without a folder reads resources/images/.
    kwxTextDisplay* display = new kwxTextDisplay(panel, wxID_ANY, wxPoint(100, 10), wxSize(120, 20));
    display->setType(0);
    ASSERT_NE(display->background, nullptr);
    ASSERT_NE(display->highlight, nullptr);
    // Both pictures must come out at the 120-pixel width the display was created with.
    EXPECT_EQ(display->background->width, 120);
    EXPECT_EQ(display->highlight->width, 120);
    kwxDataDir = saved;
}

TEST_F(SkinFixture, ScreenshotsOfTheSheetAndTheChainHeader)
{
    fs::create_directories(kScreenshots);
    // The sheet: every picture below skins/ and resources/images/, small ones first, on a checkerboard.
    std::vector<std::string> names;
    // The search is recursive, so pictures in subfolders such as skins/perspective are on the
    // sheet too. Names are stored relative to kData because load() puts that folder in front
    // again. The extension test is case-sensitive.
    for (const char* folder : {"skins", "resources/images"})
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fs::path(kData) / folder)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".png" || ext == ".jpg"))
                names.push_back(fs::relative(entry.path(), kData).string());
        }
    // Directory iteration has no specified order. Sorting by path makes the layout the same on
    // every run and keeps the pictures of one folder together.
    std::sort(names.begin(), names.end());
    ASSERT_GT(names.size(), 100u);
    const int sheetWidth = 1600, cellGap = 8, labelHeight = 12;
    // The layout is worked out in full before anything is drawn, because the height of the bitmap
    // is known only once the last picture has its place.
    struct Placed {
        std::string name;
        wxImage image;
        int x, y;
    };
    std::vector<Placed> placed;
    int x = cellGap, y = cellGap, rowHeight = 0;
    for (const std::string& name : names) {
        wxImage image = load(name);
        if (!image.IsOk())
            continue;
        // Tall strips are shown by their first frames only.
        if (image.GetHeight() > 400)
            image = image.GetSubImage(wxRect(0, 0, image.GetWidth(), 400));
        // A cell is at least 110 pixels wide to leave room for the name under a narrow picture,
        // and 12 pixels taller than the picture for that line of text.
        const int w = std::max(image.GetWidth(), 110), h = image.GetHeight() + labelHeight;
        // Wraps when the cell would cross the right edge: at x=1500 a 110-pixel cell would end at
        // 1610, past 1600, so it moves to x=8, one gap below the tallest cell of the row just
        // closed.
        if (x + w > sheetWidth) {
            x = cellGap;
            y += rowHeight + cellGap;
            rowHeight = 0;
        }
        placed.push_back({name, image, x, y});
        x += w + cellGap;
        rowHeight = std::max(rowHeight, h);
    }
    // y is still the top of the last row, so that row's height and a closing gap are added to it.
    wxBitmap sheet(sheetWidth, y + rowHeight + cellGap, 24);
    {
        // The block ends the memory DC before SaveFile, since a bitmap should not be used
        // elsewhere while it is selected into a DC.
        wxMemoryDC dc(sheet);
        dc.SetBackground(wxBrush(wxColour(40, 40, 44)));
        dc.Clear();
        dc.SetFont(wxFont(7, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
        dc.SetTextForeground(wxColour(230, 230, 220));
        for (const Placed& p : placed) {
            dc.DrawBitmap(wxBitmap(onCheckerboard(p.image)), p.x, p.y);
            dc.DrawText(wxString::FromUTF8(fs::path(p.name).filename().string()), p.x, p.y + p.image.GetHeight());
        }
    }
    ASSERT_TRUE(sheet.SaveFile(wxString::FromUTF8((kScreenshots / "skin-sheet.png").string()), wxBITMAP_TYPE_PNG));

    // The chain header: the background and each control's picture at its place.
    wxSize size;
    const std::map<std::string, Node> nodes = chainHeaderNodes(size);
    wxImage header = load("skins/chainHeader_background.jpg");
    ASSERT_TRUE(header.IsOk());
    // Draws onto the header captured by reference, scaled to the control's rect. An image that
    // failed to load is skipped, so the screenshot lacks that part but the test goes on. The
    // compose mode blends by alpha; a plain paste would replace the background under transparent
    // pixels.
    auto paste = [&](const wxImage& image, const wxRect& r) {
        if (!image.IsOk())
            return;
        wxImage scaled = image.Scale(r.width, r.height, wxIMAGE_QUALITY_HIGH);
        header.Paste(scaled, r.x, r.y, wxIMAGE_ALPHA_BLEND_COMPOSE);
    };
    for (const auto& [id, node] : nodes) {
        // The type is spliced into the picture file names as text; a control that states none uses
        // the "0" pictures.
        const std::string type = node.properties.count("Type") ? node.properties.at("Type") : "0";
        if (node.className == "kwxKnob") {
            // The pasting order is the stacking order: the shadow lies lowest and the overlay
            // covers the rest.
            paste(load("skins/knob_rotateshadow_" + type + ".png"), node.rect);
            paste(load("skins/knob_back_" + type + ".png"), node.rect);
            paste(load("skins/knob_rotate_" + type + ".png"), node.rect);
            paste(load("skins/knob_overlay_" + type + ".png"), node.rect);
        } else if (node.className == "kwxPushButton") {
            paste(load("skins/pushbutton_off_" + type + ".png"), node.rect);
        } else if (node.className == "kwxSimpleProgress") {
            paste(load("skins/progress_max_" + type + ".png"), node.rect);
        } else if (node.className == "kwxDropDown") {
            paste(load("skins/graph_overlay_" + type + ".png"), node.rect);
            // The icon is 10 by 8 pixels, set in from the right edge. GetRight() is the last
            // column inside the rect: with x=100 and width=200 it is 299, so the icon starts at
            // 271 and ends at 280.
            paste(load("skins/graph_icon_" + type + ".png"), wxRect(node.rect.GetRight() - 28, node.rect.y + 6, 10, 8));
        }
    }
    ASSERT_TRUE(header.SaveFile(wxString::FromUTF8((kScreenshots / "chain-header.png").string()), wxBITMAP_TYPE_PNG));
    // A size above 10000 bytes is a rough check that the files hold real picture content and not
    // just a blank area.
    EXPECT_TRUE(fs::file_size(kScreenshots / "skin-sheet.png") > 10000);
    EXPECT_TRUE(fs::file_size(kScreenshots / "chain-header.png") > 10000);
}
