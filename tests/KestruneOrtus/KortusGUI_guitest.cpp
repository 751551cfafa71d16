// The product's rack editor over the real engine and the generated skin: the stack and its scroll bar for
// several heights and chains, the insert button, the wheel and the thumb, chain edits posted by panels, drags,
// the default cabinet, skin fallbacks, file drops, and pictures of the rack.
#include "kwxRackTestRig.h"

#include "kwxDropDown/kwxDropDown.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxScreenshot.h"

#include <gtest/gtest.h>
#include <wx/popupwin.h>
#include <wx/xrc/xmlres.h>

namespace {

// Chain modules; their panels (own faces or placeholders) have heights of their own, which the tests measure.
const std::vector<const char*> kThree = {"chorus", "wah", "utl_levels"};
const std::vector<const char*> kTall = {"chorus", "wah", "utl_levels", "utl_tuner", "delay2", "fx_03"};

// The window's place on the Xvfb screen as it shows now, popups over it included.
void mouse(wxWindow* panel, wxEventType type, int x, int y)
{
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, y));
    event.SetEventObject(panel);
    panel->GetEventHandler()->ProcessEvent(event);
}

// A session log of the test's own, read back as text.
class SessionLog {
public:
    explicit SessionLog(const std::string& path) : m_path(path) { kwxLogStartSession("Lintwick", path); }
    ~SessionLog() { kwxLogStopSession(); }
    bool has(const std::string& text) const { return kwxReadFileText(m_path).find(text) != std::string::npos; }

private:
    std::string m_path;
};

// Where the slots and the bar must be for the panels' own heights: the header, then each module panel, then
// the first empty slot and further ones while the view is not yet filled.
struct ExpectedStack {
    std::vector<int> moduleYs, slotYs;
    int total = 0;
};

ExpectedStack expectedStack(kwxRackRig& rig, int units)
{
    ExpectedStack e;
    e.total = rig.header()->GetSize().GetHeight();
    for (int i = 0; i < rig.engine->getModuleCount(); ++i) {
        e.moduleYs.push_back(e.total);
        e.total += rig.engine->getModuleGUI(i, rig.editor)->GetSize().GetHeight();
    }
    for (int i = 0; i < units && (i == 0 || units * 64 > e.total); ++i) {
        e.slotYs.push_back(e.total);
        e.total += 64;
    }
    return e;
}

TEST(RackEditor, StackAndScrollBarFollowTheHeightAndTheChain)
{
    struct Row {
        const char* name;
        int units;
        std::vector<const char*> modules;
        std::vector<int> slotYs; // for an empty chain
    };
    const Row rows[] = {
        {"8 units, empty", 8, {}, {128, 192, 256, 320, 384, 448}},
        {"4 units, empty", 4, {}, {128, 192}},
        {"8 units, a chain taller than the view", 8, kTall, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kwxRackRig rig(row.units);
        ASSERT_NE(rig.open(), nullptr);
        rig.append(row.modules);
        EXPECT_EQ(rig.header()->GetPosition().y, 0);
        EXPECT_EQ(rig.header()->GetSize().GetHeight(), 128);
        const ExpectedStack e = expectedStack(rig, row.units);
        if (row.modules.empty()) {
            EXPECT_EQ(e.slotYs, row.slotYs);
        }
        for (int i = 0; i < static_cast<int>(row.modules.size()); ++i)
            EXPECT_EQ(rig.engine->getModuleGUI(i, rig.editor)->GetPosition().y, e.moduleYs[i]);
        EXPECT_EQ(rig.emptySlotYs(), e.slotYs);
        EXPECT_EQ(rig.editor->getTotalHeight(), e.total);
        wxScrollBar* bar = rig.editor->getScrollBar();
        const bool bTall = e.total > 64 * row.units;
        EXPECT_EQ(bar->IsEnabled(), bTall);
        EXPECT_EQ(bar->GetRange(), bTall ? e.total : 100);
        EXPECT_EQ(bar->GetThumbSize(), bTall ? 64 * row.units : 0);
        EXPECT_EQ(bar->GetThumbPosition(), 0);
        if (bTall) {
            EXPECT_EQ(e.slotYs.size(), 1u); // a tall chain keeps exactly one slot below it
        }
        kwxPaintNow(rig.frame);
        if (!row.modules.empty()) {
            EXPECT_TRUE(kwxSaveWindowScreenshot("rack-placeholders.png", rig.editor));
        } else if (row.units == 8) {
            EXPECT_TRUE(kwxSaveWindowScreenshot("rack-empty.png", rig.editor));
        }
    }
}

TEST(RackEditor, WindowScrollBarAndOneInsertButtonThroughManyRebuilds)
{
    kwxRackRig rig(8);
    kwxGenericGUI* editor = rig.open();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetSize(), wxSize(765, 512));
    EXPECT_EQ(editor->GetParent(), rig.parent);
    EXPECT_EQ(editor->GetBackgroundColour(), *wxBLACK);
    EXPECT_EQ(editor->getScrollBar()->GetPosition(), wxPoint(750, 0));
    EXPECT_EQ(editor->getScrollBar()->GetSize(), wxSize(15, 512));
    EXPECT_EQ(editor->GetDropTarget() != nullptr, true);
    EXPECT_EQ(rig.engine->getGUI(), editor);
    EXPECT_EQ(rig.engine->createGUI(rig.parent), editor); // one editor per engine

    std::vector<wxWindow*> buttons = rig.insertButtons();
    ASSERT_EQ(buttons.size(), 1u);
    auto* button = dynamic_cast<kwxPushButton*>(buttons[0]);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->skinType, 192);
    EXPECT_FALSE(button->sticky);
    const wxSize best = button->GetSize();
    EXPECT_GT(best.GetWidth(), 0);
    EXPECT_EQ(button->GetPosition(), wxPoint(375 - best.GetWidth() / 2, 32 - best.GetHeight() / 2));
    for (int i = 0; i < 20; ++i)
        editor->refreshModuleConfiguration(false);
    rig.settle();
    EXPECT_EQ(rig.insertButtons().size(), 1u);
    EXPECT_FALSE(editor->isDisplayFrozen());
}

TEST(RackEditor, WheelAndThumbMoveTheStackWithinItsBounds)
{
    kwxRackRig rig(8);
    kwxGenericGUI* editor = rig.open();
    rig.append(kTall);
    const int lowest = 512 - editor->getTotalHeight(); // where the stack's bottom meets the view's
    ASSERT_LE(lowest, -64);
    rig.wheel(-120); // one notch down: one rack unit
    EXPECT_EQ(rig.header()->GetPosition().y, -64);
    EXPECT_EQ(editor->getScrollBar()->GetThumbPosition(), 64);
    kwxPaintNow(rig.frame);
    EXPECT_TRUE(kwxSaveWindowScreenshot("rack-scrolled.png", editor));
    for (int i = 0; i < 40; ++i)
        rig.wheel(-120);
    EXPECT_EQ(editor->getScrollPosition(), lowest); // and never further
    EXPECT_EQ(rig.emptySlotYs().back() + 64, 512);
    for (int i = 0; i < 40; ++i)
        rig.wheel(120);
    EXPECT_EQ(editor->getScrollPosition(), 0); // the top: nothing further
    rig.wheel(0);
    rig.wheel(-120, wxMOUSE_WHEEL_HORIZONTAL);
    EXPECT_EQ(editor->getScrollPosition(), 0);
    EXPECT_EQ(rig.header()->GetPosition().y, 0);
    rig.wheel(-60); // half a notch moves nothing yet, the second half completes it
    EXPECT_EQ(editor->getScrollPosition(), 0);
    rig.wheel(-60);
    EXPECT_EQ(editor->getScrollPosition(), -64);

    editor->getScrollBar()->SetThumbPosition(0);
    wxScrollEvent thumb(wxEVT_SCROLL_THUMBTRACK, editor->getScrollBar()->GetId(), 0, wxVERTICAL);
    thumb.SetEventObject(editor->getScrollBar());
    editor->GetEventHandler()->ProcessEvent(thumb);
    EXPECT_EQ(editor->getScrollPosition(), 0);
    editor->getScrollBar()->SetThumbPosition(64);
    editor->GetEventHandler()->ProcessEvent(thumb);
    EXPECT_EQ(editor->getScrollPosition(), -64);
    EXPECT_EQ(rig.engine->getModuleGUI(0, editor)->GetPosition().y, 64);
}

TEST(RackEditor, DeletingWhileScrolledToTheBottomGoesBackToTheTop)
{
    kwxRackRig rig(8);
    kwxGenericGUI* editor = rig.open();
    rig.append(kTall);
    for (int i = 0; i < 40; ++i)
        rig.wheel(-120);
    EXPECT_EQ(editor->getScrollPosition(), 512 - editor->getTotalHeight());
    while (rig.engine->getModuleCount() > 1)
        rig.engine->deleteModule(rig.engine->chain().back());
    rig.settle();
    EXPECT_EQ(editor->getScrollPosition(), 0);
    EXPECT_EQ(rig.header()->GetPosition().y, 0);
    EXPECT_FALSE(editor->getScrollBar()->IsEnabled());
}

TEST(RackEditor, ChainEditsPostedByPanelsReachTheEngine)
{
    kwxRackRig rig(8);
    kwxGenericGUI* editor = rig.open();
    rig.append({"chorus", "wah"});
    Vo_miscCoreAccess* first = rig.engine->chain()[0];
    const int compressor = rig.index("compressor_simple");
    rig.post(kwxIdInsertModuleAfterByModuleCoreWithId(), first, compressor);
    rig.settle();
    EXPECT_EQ(rig.chainNames(), (std::vector<std::string>{"chorus", "compressor_simple", "wah"}));
    EXPECT_FALSE(editor->isDisplayFrozen());
    EXPECT_EQ(rig.engine->getModuleGUI(1, editor)->GetPosition().y,
              128 + rig.engine->getModuleGUI(0, editor)->GetSize().GetHeight());

    // Two edits before the GUI thread gets to them: both land, and the rack shows both.
    rig.post(kwxIdInsertModuleBeforeByModuleCoreWithId(), first, rig.index("utl_levels"));
    rig.post(kwxIdReplaceModuleByModuleCoreWithId(), rig.engine->chain()[2], rig.index("fx_03"));
    rig.settle();
    EXPECT_EQ(rig.chainNames(), (std::vector<std::string>{"utl_levels", "chorus", "compressor_simple", "fx_03"}));
    rig.post(kwxIdDeleteModuleByModuleCore(), rig.engine->chain()[0], 0);
    rig.post(kwxIdDeleteModuleByModuleCore(), nullptr, 0); // no core: ignored
    rig.settle();
    EXPECT_EQ(rig.chainNames(), (std::vector<std::string>{"chorus", "compressor_simple", "fx_03"}));
    EXPECT_EQ(rig.emptySlotYs(), expectedStack(rig, 8).slotYs);
    EXPECT_FALSE(editor->isDisplayFrozen());
}

// A drag ends in the engine's chain move (or a deletion), and the rack is rebuilt in the new order.
TEST(RackEditor, DragsMoveAndDeleteModulesThroughTheEngine)
{
    kwxRackRig rig(10);
    kwxGenericGUI* editor = rig.open();
    rig.append(kThree); // [header, A, B, C, slot, slot]
    kwxPaintNow(rig.frame);
    auto drag = [&](int chainIndex, int x, int editorY, bool bPicture = false) {
        kwxModulePanel* panel = rig.engine->getModuleGUI(chainIndex, editor);
        mouse(panel, wxEVT_LEFT_DOWN, 10, 10);
        if (bPicture) {
            // The feedback window (the panel's) covers the editor's client area on the screen and shows once it
            // is mapped; a move over the empty slots then shows the ghost there.
            wxWindow* feedback = nullptr;
            for (wxWindow* child : panel->GetChildren())
                if (dynamic_cast<wxPopupWindow*>(child) != nullptr)
                    feedback = child;
            ASSERT_NE(feedback, nullptr);
            EXPECT_TRUE(feedback->IsShown());
            EXPECT_EQ(feedback->GetScreenRect(), wxRect(editor->ClientToScreen(wxPoint(0, 0)), editor->GetClientSize()));
            const int slotY = rig.emptySlotYs().front();
            mouse(panel, wxEVT_MOTION, x, slotY + 10 - panel->GetPosition().y);
            kwxPaintNow(feedback);
            // The move draws its band into the shown window at once; the screen is read after a sync.
            mouse(panel, wxEVT_MOTION, x, slotY + 20 - panel->GetPosition().y);
            ASSERT_NE(panel->getDragCanvas(), nullptr);
            EXPECT_EQ(panel->getDragCanvas()->width, editor->GetClientSize().x);
            EXPECT_TRUE(kwxSaveScreenArea("rack-drag.png", editor));
        }
        mouse(panel, wxEVT_MOTION, x, editorY - panel->GetPosition().y);
        mouse(panel, wxEVT_LEFT_UP, x, editorY - panel->GetPosition().y);
        rig.settle();
    };
    auto yOf = [&](int chainIndex) { return rig.engine->getModuleGUI(chainIndex, editor)->GetPosition().y; };
    drag(2, 10, yOf(0) + 20, true); // C onto A
    EXPECT_EQ(rig.chainNames(), (std::vector<std::string>{"utl_levels", "chorus", "wah"}));
    EXPECT_EQ(rig.engine->getModuleGUI(0, editor)->GetPosition().y, 128);
    drag(2, 10, 20); // onto the header: first
    EXPECT_EQ(rig.chainNames(), (std::vector<std::string>{"wah", "utl_levels", "chorus"}));
    drag(0, 10, rig.emptySlotYs().front() + 10); // onto an empty slot: last
    EXPECT_EQ(rig.chainNames(), (std::vector<std::string>{"utl_levels", "chorus", "wah"}));
    drag(0, -11, yOf(0) + 20); // far out sideways: deleted
    EXPECT_EQ(rig.chainNames(), (std::vector<std::string>{"chorus", "wah"}));
    EXPECT_EQ(rig.emptySlotYs(), expectedStack(rig, 10).slotYs);
}

TEST(RackEditor, DefaultCabinetGoesBehindTheModuleThatAsksForIt)
{
    kwxRackRig rig(8);
    SessionLog log(rig.data.file("Session.htm"));
    const std::string savedInstallation = kwxInstallationDir;
    kwxInstallationDir = KWX_TEST_DATA_DIR;
    rig.open();
    auto cabinetName = [&] {
        wxString name;
        if (Vo_miscCoreAccess* cabinet = rig.engine->findModuleInChain("convolver"))
            cabinet->getStockParameterString(116, name);
        return std::string(name.utf8_str());
    };

    rig.append({"chorus"});
    rig.post(kwxIdLoadDefaultCabinet(), rig.engine->chain()[0], 0, "Default 4x12.ewav");
    rig.settle();
    EXPECT_EQ(rig.chainNames(), (std::vector<std::string>{"chorus", "convolver"}));
    EXPECT_EQ(cabinetName(), "Default 4x12.ewav");
    EXPECT_TRUE(log.has("We have a new RIR module"));

    rig.post(kwxIdLoadDefaultCabinet(), rig.engine->chain()[0], 0, "Default 4x12.ewav"); // one is there
    rig.settle();
    EXPECT_EQ(rig.chainNames(), (std::vector<std::string>{"chorus", "convolver"}));

    // An amplifier inserted by the user asks the engine, which posts the request to the editor.
    rig.engine->clearPreset();
    rig.append({"amp_tolvekEmberlin"});
    EXPECT_EQ(rig.chainNames(), (std::vector<std::string>{"amp_tolvekEmberlin", "convolver"}));
    EXPECT_NE(cabinetName().find("Emberlin 4x12/"), std::string::npos) << cabinetName(); // as the cabinet found it

    rig.engine->deleteModule(rig.engine->chain()[1]);
    rig.engine->removeModuleCore("convolver");
    rig.post(kwxIdLoadDefaultCabinet(), rig.engine->chain()[0], 0, "Default 4x12.ewav");
    rig.settle();
    EXPECT_EQ(rig.chainNames(), (std::vector<std::string>{"amp_tolvekEmberlin"}));
    EXPECT_TRUE(log.has("Don&#39;t we have RIR in stock?") || log.has("Don't we have RIR in stock?"));
    EXPECT_TRUE(rig.boxes.empty());
    kwxInstallationDir = savedInstallation;
}

TEST(RackEditor, SkinFallbackAndTheNoSkinBox)
{
    {
        kwxRackRig rig(8, false);
        kwxLinkSkin(kwxDataDir, {}, "skin.xrc");
        ASSERT_NE(rig.open(), nullptr);
        EXPECT_TRUE(rig.boxes.empty());
        EXPECT_EQ(rig.header()->GetSize().GetHeight(), 128); // the face came from the fallback skin
    }
    {
        kwxRackRig rig(8, false);
        kwxLinkSkin(kwxDataDir, {"KestruneOrtus.xrc"});
        kwxGenericGUI* editor = rig.open();
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(rig.boxes.size(), 1u);
        EXPECT_EQ(rig.boxes[0].style, 516);
        // Without its resource file nothing of the skin loads: the empty panel's fault joins the editor's.
        EXPECT_EQ(rig.boxes[0].text, "Parts of the skin could not be loaded:\nPlease reinstall program.\n"
                                     "Could not load resource file.\nCould not load empty panel. Please check the "
                                     "installation.");
        EXPECT_NE(editor->GetHandle(), nullptr); // the window is still made
        EXPECT_EQ(editor->GetSize(), wxSize(765, 512));
    }
    EXPECT_EQ(kortusXrcHandlerRegistrations(), 1); // every editor of the process shares one set
}

// A broken skin is told in one box per editor, listing what failed while the rack was built: an empty skins
// folder gives the editor's line first and the faces' after it (every fault is logged, also those after a chain
// edit); two missing backgrounds give one box naming both.
TEST(RackEditor, BrokenSkinGivesOneBox)
{
    const std::string savedInstallation = kwxInstallationDir;
    kwxInstallationDir = KWX_TEST_DATA_DIR; // the cabinet and the reverb find their files
    {
        kwxRackRig rig(8, false);
        SessionLog log(rig.data.file("Session.htm"));
        std::filesystem::create_directories(rig.data.file("skins"));
        for (const char* name : {"chorus", "convolver", "amp_tolvekEmberlin"})
            rig.engine->insertModuleLast(rig.index(name));
        ASSERT_NE(rig.open(), nullptr);
        rig.append({"wah"});
        ASSERT_EQ(rig.boxes.size(), 1u);
        EXPECT_EQ(rig.boxes[0].text.rfind("Parts of the skin could not be loaded:\nPlease reinstall program.\n"
                                          "Could not load resource file.\n", 0),
                  0u)
            << rig.boxes[0].text;
        EXPECT_TRUE(log.has("Could not load empty panel. Please check the installation."));
        EXPECT_TRUE(log.has(rig.data.file("skins/chorus_background.jpg")));
        EXPECT_TRUE(log.has(rig.data.file("skins/wah_background.jpg")));
    }
    {
        kwxRackRig rig(8, false);
        kwxLinkSkin(kwxDataDir, {"chorus_background.jpg", "wah_background.jpg"});
        rig.engine->insertModuleLast(rig.index("chorus"));
        rig.engine->insertModuleLast(rig.index("wah"));
        ASSERT_NE(rig.open(), nullptr);
        rig.settle();
        ASSERT_EQ(rig.boxes.size(), 1u);
        EXPECT_EQ(rig.boxes[0].text, "Parts of the skin could not be loaded:\nCould not load file:\n\"" +
                                         rig.data.file("skins/chorus_background.jpg") + "\"\nCould not load file:\n\"" +
                                         rig.data.file("skins/wah_background.jpg") + "\"");
        EXPECT_EQ(rig.boxes[0].style, 516);
    }
    kwxInstallationDir = savedInstallation;
}

// A first start on a damaged data folder: a cut skin file, or five missing knob pictures, give one box each
// time, shown once the editor's window is on the screen and listing every missing part.
TEST(RackEditor, CutSkinFileOrMissingPicturesGiveOneBoxOnceShown)
{
    const std::string savedInstallation = kwxInstallationDir;
    kwxInstallationDir = KWX_TEST_DATA_DIR;
    {
        kwxRackRig rig(8, false);
        kwxLinkSkin(kwxDataDir, {"KestruneOrtus.xrc"});
        const std::string whole = kwxReadFileText(std::string(KWX_TEST_DATA_DIR) + "/skins/KestruneOrtus.xrc");
        kwxWriteFileText(rig.data.file("skins/KestruneOrtus.xrc"), whole.substr(0, whole.size() / 2));
        for (const char* name : {"chorus", "amp_tolvekEmberlin"})
            rig.engine->insertModuleLast(rig.index(name));
        ASSERT_NE(rig.open(), nullptr);
        rig.settle();
        ASSERT_EQ(rig.boxes.size(), 1u);
        EXPECT_NE(rig.boxes[0].text.find("Could not load resource file."), std::string::npos) << rig.boxes[0].text;
    }
    {
        kwxRackRig rig(8, false);
        kwxLinkSkin(kwxDataDir, {"knob_back_1.png", "knob_rotate_1.png", "knob_overlay_1.png", "knob_back_2.png",
                                 "knob_back_3.png"});
        for (const char* name : {"chorus", "amp_tolvekEmberlin", "amp_tolvekVarnok"})
            rig.engine->insertModuleLast(rig.index(name));
        rig.parent->Hide(); // as the program's main window before its start-up picture has gone
        ASSERT_NE(rig.open(), nullptr);
        rig.settle();
        EXPECT_TRUE(rig.boxes.empty());
        rig.parent->Show();
        EXPECT_TRUE(kwxRunUntil([&rig] { return !rig.boxes.empty(); }, 5000));
        rig.settle();
        ASSERT_EQ(rig.boxes.size(), 1u);
        EXPECT_EQ(rig.boxes[0].style, 516);
        EXPECT_NE(rig.boxes[0].text.find("Missing knob bitmaps for id 1"), std::string::npos) << rig.boxes[0].text;
    }
    kwxInstallationDir = savedInstallation;
}

// The empty rack's sentence reads around the insert button: no ink of it lies under the button (or within a few
// pixels of it), and there is ink on both sides of it.
TEST(RackEditor, EmptySlotSentenceStaysClearOfTheInsertButton)
{
    kwxRackRig rig(8);
    ASSERT_NE(rig.open(), nullptr);
    kwxModulePanel* slot = rig.editor->getEmptyPanel(0);
    ASSERT_NE(slot, nullptr);
    wxWindow* button = slot->FindWindow(kwxIdInsertModuleLast());
    ASSERT_NE(button, nullptr);
    wxImage picture(wxString::FromUTF8(std::string(KWX_TEST_DATA_DIR) + "/skins/empty_above.jpg"));
    ASSERT_TRUE(picture.IsOk());
    const wxRect under = button->GetRect().Inflate(4, 0);
    auto ink = [&picture](int x, int y) {
        return picture.GetRed(x, y) + picture.GetGreen(x, y) + picture.GetBlue(x, y) > 3 * 90;
    };
    int inkUnder = 0, inkLeft = 0, inkRight = 0;
    for (int y = under.y; y < under.GetBottom(); ++y)
        for (int x = 12; x < picture.GetWidth() - 12; ++x) {
            if (!ink(x, y))
                continue;
            if (under.Contains(x, y))
                ++inkUnder;
            else if (x < under.x)
                ++inkLeft;
            else
                ++inkRight;
        }
    EXPECT_EQ(inkUnder, 0);
    EXPECT_GT(inkLeft, 20);
    EXPECT_GT(inkRight, 20);
}

// The cabinet's impulse list on the rack's dark face: its text colour stands well apart from the face colour
// it is drawn over.
TEST(RackEditor, CabinetImpulseListReadsOnTheDarkFace)
{
    const std::string savedInstallation = kwxInstallationDir;
    kwxInstallationDir = KWX_TEST_DATA_DIR;
    {
        kwxRackRig rig(4);
        rig.open();
        rig.append({"convolver"});
        auto* list = dynamic_cast<kwxDropDown*>(rig.engine->getModuleGUI(0, rig.editor)->FindWindow(XRCID("IDS_DROPDOWN_FILES")));
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(list->getSelectedText().empty());
        auto lightness = [](const wxColour& c) { return (c.Red() + c.Green() + c.Blue()) / 3; };
        EXPECT_GE(lightness(list->GetForegroundColour()) - lightness(list->GetBackgroundColour()), 150);
        kwxPaintNow(rig.frame);
        EXPECT_TRUE(kwxSaveWindowScreenshot("rack-cabinet.png", rig.editor));
    }
    kwxInstallationDir = savedInstallation;
}

TEST(RackEditor, DroppedFilesAreAcceptedAndChangeNothing)
{
    kwxRackRig rig(8);
    SessionLog log(rig.data.file("Session.htm"));
    kwxGenericGUI* editor = rig.open();
    rig.append({"chorus"});
    auto* target = dynamic_cast<kwxFileDropTarget*>(editor->GetDropTarget());
    ASSERT_NE(target, nullptr);
    wxArrayString files;
    files.Add("/tmp/one.wav");
    files.Add("two.ewav");
    EXPECT_TRUE(target->OnDropFiles(10, 10, files));
    EXPECT_EQ(rig.chainNames(), (std::vector<std::string>{"chorus"}));
    EXPECT_TRUE(log.has("File is being droped into us: /tmp/one.wav"));
    EXPECT_TRUE(log.has("two.ewav"));
}

} // namespace
