// The module panel base with the product engine and the generated skin in a temporary data folder: the
// placeholder face and its buttons, the empty face, the parameter routes, reflects from other threads and the
// enabling of the controls.
#include "kwxModulePanelTestRig.h"

#include "kwxAllocationCounter.h"
#include "kwxScreenshot.h"

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <atomic>
#include <thread>

namespace {

// A panel with a chosen background and layout, for the faces the skin has none of.
class FacePanel : public kwxModulePanel {
public:
    FacePanel(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine, wxString background,
              wxString layout)
        : kwxModulePanel(parent, core, engine, wxPoint(0, 200)), m_background(std::move(background)),
          m_layout(std::move(layout))
    {
    }
    wxString getBackgroundFileName() override { return m_background; }
    bool OnCreatePanelAndControls() override { return loadSkinPanel(m_layout); }
    void OnReflectGUI() override { ++reflects; }
    int reflects = 0;

private:
    wxString m_background, m_layout;
};

using ModulePanelBase = kwxModulePanelRig;

struct ButtonRow {
    const char* id;
    int x, y, type;
};

TEST_F(ModulePanelBase, PlaceholderOfTheCompressorShowsItsNameAndTheSixButtons)
{
    kwxModulePanel* panel = placePlaceholder("compressor_simple", 0);
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(dynamic_cast<kwxPlaceholderPanel*>(panel), nullptr);
    EXPECT_EQ(panel->GetSize(), wxSize(750, 128));
    const ButtonRow rows[] = {{"IDS_ENABLE_MODULE", 674, 5, 84},   {"IDS_TWEAK", 674, 23, 85},
                              {"IDS_BUTTON_MONO_STEREO", 674, 41, 80}, {"IDS_LOAD_PRESET", 692, 23, 81},
                              {"IDS_SAVE_PRESET", 692, 41, 82}};
    for (const ButtonRow& row : rows) {
        SCOPED_TRACE(row.id);
        auto* button = dynamic_cast<kwxPushButton*>(panel->FindWindow(XRCID(row.id)));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetPosition(), wxPoint(row.x, row.y));
        EXPECT_EQ(button->skinType, row.type);
        EXPECT_TRUE(button->bitmapsLoaded);
    }
    EXPECT_TRUE(button(panel, "IDS_ENABLE_MODULE")->state);
    EXPECT_FALSE(button(panel, "IDS_BUTTON_MONO_STEREO")->state); // the compressor runs in mono
    auto* name = dynamic_cast<kwxStaticText*>(panel->FindWindow(XRCID("IDS_PLACEHOLDER_NAME")));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text, "Compressor pedal");
    EXPECT_TRUE(messages.empty());
    kwxPaintNow(editor);
    EXPECT_TRUE(kwxSaveWindowScreenshot("placeholder-panel.png", panel));
}

TEST_F(ModulePanelBase, PlaceholderWithoutDescriptionShowsTheCatalogueNameAndSplittersGetNoButtons)
{
    std::filesystem::remove(data.file("skins/compressor_simple.ini"));
    kwxModulePanel* panel = placePlaceholder("compressor_simple", 0);
    EXPECT_EQ(dynamic_cast<kwxStaticText*>(panel->FindWindow(XRCID("IDS_PLACEHOLDER_NAME")))->text,
              "compressor_simple");
    kwxModulePanel* splitter = placeModule("utl_splitter_a", 1);
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->getButtonMask(), 0);
    EXPECT_EQ(splitter->FindWindow(XRCID("IDS_ENABLE_MODULE")), nullptr);
}

TEST_F(ModulePanelBase, ButtonGroupPlaceholderMovesTheGroupAndGoes)
{
    Vo_miscCoreAccess* core = insert("compressor_simple");
    auto* panel = new FacePanel(editor, core, &engine, "placeholder_background.jpg", "IDS_TEST_GROUP_GUI");
    ASSERT_TRUE(panel->setUpPanel());
    const ButtonRow rows[] = {{"IDS_ENABLE_MODULE", 600, 20, 84},   {"IDS_TWEAK", 600, 38, 85},
                              {"IDS_BUTTON_MONO_STEREO", 600, 56, 80}, {"IDS_LOAD_PRESET", 618, 38, 81},
                              {"IDS_SAVE_PRESET", 618, 56, 82}};
    for (const ButtonRow& row : rows) {
        SCOPED_TRACE(row.id);
        ASSERT_NE(panel->FindWindow(XRCID(row.id)), nullptr);
        EXPECT_EQ(panel->FindWindow(XRCID(row.id))->GetPosition(), wxPoint(row.x, row.y));
    }
    kwxDeliverPosted();
    EXPECT_EQ(panel->FindWindow(XRCID("IDS_BUTTON_GROUP_PLACEHOLDER")), nullptr);
    delete panel;
}

TEST_F(ModulePanelBase, EmptyOrMissingBackgroundGivesTheEmptyFace)
{
    Vo_miscCoreAccess* core = insert("compressor_simple");
    auto* empty = new FacePanel(editor, core, &engine, "", "IDS_PLACEHOLDER_GUI");
    EXPECT_FALSE(empty->setUpPanel());
    EXPECT_EQ(empty->GetSize(), wxSize(750, 64));
    EXPECT_EQ(empty->FindWindow(XRCID("IDS_ENABLE_MODULE")), nullptr);
    EXPECT_TRUE(empty->setUpPanel());
    EXPECT_TRUE(messages.empty());
    delete empty;

    auto* missing = new FacePanel(editor, core, &engine, "no_such_background.jpg", "IDS_PLACEHOLDER_GUI");
    EXPECT_FALSE(missing->setUpPanel());
    kwxDeliverPosted(); // the editor's box for a broken skin opens once the loop runs with its window shown
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Could not load file:\n\"" + data.file("skins/no_such_background.jpg") + "\"");
    EXPECT_EQ(missing->GetSize(), wxSize(750, 64));
    EXPECT_EQ(missing->getBackground(), nullptr);
    EXPECT_EQ(missing->FindWindow(XRCID("IDS_ENABLE_MODULE")), nullptr);
    delete missing;
}

TEST_F(ModulePanelBase, CorelessPanelsRouteToTheEngineAndLetGoPanelsReachNothing)
{
    kwxModulePanel header(editor, nullptr, &engine, wxPoint(0, 0));
    header.setFloatParameter(28, -3.0f, false);
    EXPECT_EQ(engine.engineFloats, (std::vector<std::pair<int, float>>{{28, -3.0f}}));
    EXPECT_TRUE(engine.automationFloats.empty());
    header.setFloatParameter(28, -3.0f, true);
    EXPECT_EQ(engine.automationFloats, (std::vector<std::pair<int, float>>{{28, -3.0f}}));
    header.setTextParameter(33, "text", true);
    EXPECT_EQ(header.getLastParameter(), 33);
    wxString text = "kept";
    EXPECT_FALSE(header.getTextParameter(33, &text));
    EXPECT_EQ(text, "kept");

    kwxModulePanel* panel = placeModule("compressor_simple", 0);
    wxWeakRef<wxWindow> watched(panel);
    engine.deleteModule(panel->getModuleCore()); // the module lets its panel go
    engine.engineFloats.clear();
    engine.automationFloats.clear();
    panel->setFloatParameter(28, -3.0f, true);
    panel->setBoolParameter(114, false, true);
    EXPECT_TRUE(engine.engineFloats.empty());
    EXPECT_TRUE(engine.automationFloats.empty());
    float value = 7.0f;
    EXPECT_FALSE(panel->getFloatParameter(28, &value));
    EXPECT_EQ(value, 7.0f);
    panel->reflectGUI(false); // an ask that came before the let-go reads nothing back
    EXPECT_EQ(editor->refreshAskedPanels(), 0);
    EXPECT_FALSE(panel->isRefreshAsked());
    // Its window goes on the GUI thread.
    EXPECT_TRUE(watched);
    kwxDeliverPosted();
    EXPECT_FALSE(watched);
}

// The audio thread only flags a panel (no allocation, no toolkit call); the editor's refresh step reads each
// flagged panel back once, and reaches no panel destroyed while flagged.
TEST_F(ModulePanelBase, ThreadsAskedRefreshesAllocateNothingAndCoalesceIntoOneStep)
{
    Vo_miscCoreAccess* core = insert("compressor_simple");
    auto* panel = new FacePanel(editor, core, &engine, "placeholder_background.jpg", "IDS_PLACEHOLDER_GUI");
    ASSERT_TRUE(panel->setUpPanel());
    const int before = panel->reflects;
    std::size_t allocations = 1;
    std::thread([&] {
        kwxThreadAllocationCounter counter;
        for (int i = 0; i < 1000; ++i)
            panel->reflectGUI(false);
        allocations = counter.count();
    }).join();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(panel->reflects, before);
    EXPECT_TRUE(panel->isRefreshAsked());
    kwxDeliverPosted(); // nothing was posted
    EXPECT_EQ(panel->reflects, before);
    EXPECT_EQ(editor->refreshAskedPanels(), 1);
    EXPECT_EQ(panel->reflects, before + 1);
    EXPECT_FALSE(panel->isRefreshAsked());
    EXPECT_EQ(editor->refreshAskedPanels(), 0);
    panel->reflectGUI(false); // an ask after the last refresh is read back again
    EXPECT_EQ(editor->refreshAskedPanels(), 1);
    EXPECT_EQ(panel->reflects, before + 2);

    // Destroyed while flagged (deleted, or destroyed as the rack's rebuild does): the step reaches neither,
    // and still refreshes the flagged panel beside them.
    auto* destroyed = new FacePanel(editor, core, &engine, "placeholder_background.jpg", "IDS_PLACEHOLDER_GUI");
    auto* kept = new FacePanel(editor, core, &engine, "placeholder_background.jpg", "IDS_PLACEHOLDER_GUI");
    ASSERT_TRUE(destroyed->setUpPanel() && kept->setUpPanel());
    const int keptBefore = kept->reflects;
    for (kwxModulePanel* p : {static_cast<kwxModulePanel*>(panel), static_cast<kwxModulePanel*>(destroyed),
                              static_cast<kwxModulePanel*>(kept)})
        p->reflectGUI(false);
    wxWeakRef<wxWindow> watched(destroyed);
    delete panel;
    destroyed->Destroy();
    kwxDeliverPosted();
    EXPECT_FALSE(watched);
    EXPECT_EQ(editor->refreshAskedPanels(), 1);
    EXPECT_EQ(kept->reflects, keptBefore + 1);
    delete kept;
}

TEST_F(ModulePanelBase, DisabledModuleDisablesEveryChildButTheEnableButton)
{
    kwxModulePanel* panel = placeModule("compressor_simple", 0);
    Vo_miscCoreAccess* core = panel->getModuleCore();
    core->setEnabled(false);
    panel->reflectGUI(true);
    int children = 0;
    for (wxWindow* child : panel->GetChildren()) {
        SCOPED_TRACE(child->GetId());
        EXPECT_EQ(child->IsEnabled(), child->GetId() == XRCID("IDS_ENABLE_MODULE"));
        ++children;
    }
    EXPECT_GE(children, 6);
    EXPECT_FALSE(button(panel, "IDS_ENABLE_MODULE")->state);
    // Switch 114 set from outside (MIDI, a host) reaches the enabling through the asked refresh.
    core->setStockParameterBool(114, true);
    panel->reflectGUI(false);
    EXPECT_EQ(editor->refreshAskedPanels(), 1);
    for (wxWindow* child : panel->GetChildren())
        EXPECT_TRUE(child->IsEnabled());
    EXPECT_TRUE(button(panel, "IDS_ENABLE_MODULE")->state);
}

// One pixel of what dc shows, as "#RRGGBB".
std::string pixelOf(wxDC& dc, int x, int y)
{
    wxBitmap one(1, 1, 24);
    wxMemoryDC target(one);
    target.Blit(0, 0, 1, 1, &dc, x, y);
    target.SelectObject(wxNullBitmap);
    const wxImage image = one.ConvertToImage();
    const wxColour colour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
    return colour.GetAsString(wxC2S_HTML_SYNTAX).ToStdString();
}

// A point of the panel that no child window covers.
wxPoint uncoveredPoint(wxWindow* panel)
{
    for (int x = 40; x < 700; x += 20) {
        const wxPoint at(x, 100);
        bool bCovered = false;
        for (wxWindow* child : panel->GetChildren())
            bCovered = bCovered || (child->IsShown() && child->GetRect().Contains(at));
        if (!bCovered)
            return at;
    }
    return wxPoint(-1, -1);
}

TEST_F(ModulePanelBase, PictureChangedAfterItWasPaintedShowsAtTheNextPaint)
{
    const wxColour red(200, 30, 40), green(20, 180, 60), blue(30, 40, 210);
    const auto html = [](const wxColour& c) { return c.GetAsString(wxC2S_HTML_SYNTAX).ToStdString(); };
    kwxModulePanel* panel = placePlaceholder("compressor_simple", 0);
    kwxPaintNow(editor);
    const wxPoint at = uncoveredPoint(panel);
    ASSERT_NE(at.x, -1);
    panel->getBackground()->fillRectOpaque(red, at.x - 4, at.y - 4, 8, 8);
    kwxPaintNow(panel);
    // Drawn by the toolkit into a picture of its own: on a display shared with parallel tests another window
    // may lie over the panel's screen area.
    wxImage drawn;
    ASSERT_TRUE(kwxDrawClientArea(panel, panel->GetClientSize(), drawn));
    EXPECT_EQ(wxColour(drawn.GetRed(at.x, at.y), drawn.GetGreen(at.x, at.y), drawn.GetBlue(at.x, at.y))
                  .GetAsString(wxC2S_HTML_SYNTAX).ToStdString(), html(red));

    // An empty slot's picture, drawn into in place and then replaced by another.
    kwxModulePanel slot(editor, nullptr, &engine, wxPoint(0, 300));
    slot.setUpPanel();
    kwxBitmap first(750, 64), second(750, 64);
    first.fill(green, true);
    second.fill(blue, true);
    slot.setEmptySlotImage(&first);
    wxBitmap shown(750, 64, 24);
    wxMemoryDC dc(shown);
    slot.paintPicture(dc);
    EXPECT_EQ(pixelOf(dc, 10, 10), html(green));
    first.fillRectOpaque(red, 0, 0, 20, 20);
    slot.paintPicture(dc);
    EXPECT_EQ(pixelOf(dc, 10, 10), html(red));
    slot.setEmptySlotImage(&second);
    slot.paintPicture(dc);
    EXPECT_EQ(pixelOf(dc, 10, 10), html(blue));
    slot.setEmptySlotImage(nullptr);
}

} // namespace

namespace {

TEST_F(ModulePanelBase, DebugControlsOnlyWithTheOptionAndOnlyOnModulePanels)
{
    kwxModulePanel* plain = placeModule("compressor_simple", 0);
    EXPECT_EQ(plain->FindWindow(XRCID("IDS_DEBUG_TOGGLE")), nullptr);
    engine.setOption("debugbuttons", true);
    kwxModulePanel* debug = placeModule("ped_screamer", 1);
    kwxPushButton* toggle = button(debug, "IDS_DEBUG_TOGGLE");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->GetPosition(), wxPoint(10, 5));
    EXPECT_EQ(toggle->skinType, 84);
    kwxModulePanel header(editor, nullptr, &engine, wxPoint(0, 300));
    header.setUpPanel();
    EXPECT_EQ(header.FindWindow(XRCID("IDS_DEBUG_TOGGLE")), nullptr);
    EXPECT_EQ(header.FindWindow(XRCID("IDS_ENABLE_MODULE")), nullptr);
    wxCommandEvent click(wxEVT_BUTTON, XRCID("IDS_DEBUG_TOGGLE"));
    debug->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(debug->getLastParameter(), 260);
}

} // namespace
