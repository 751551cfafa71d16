// The tweak window over the product engine: the pages of the modules laid out on the board, the hit test, the
// hover frame and label, the modal-window stack, the module let go from another thread while it is open, missing
// pictures, and the generated pictures it shows.
#include "kwxTweakEditorRig.h"

#include "KortusNative.h"
#include "kwxScreenshot.h"
#include "kwxTweakEditor.h"
#include "kwxTweakModalRun.h"
#include "kwxTweakTestModule.h"
#include "tweakModuleDialog.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/timer.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {

// Compile-time check: a field added, removed or resized ahead of disabled moves it off byte 48 and
// stops the build, so such a change of the record's layout shows before a test runs.
static_assert(offsetof(TubeParameters, disabled) == 48, "the tube record's disabled switch");

// Fixture that works the tweak window with no user present. The modal answer hook is handed a
// dialog where the user would see it, looks at it or sends it events, and its return value becomes
// the modal result. That makes an open window a plain nested call inside ProcessEvent.
class TweakWindow : public kwxModulePanelRig {
protected:
    // The hooks go before the rig is torn down. Some tests leave their answer installed, and those
    // lambdas hold references to locals of a test body that has already ended.
    void TearDown() override
    {
        kwxSetTweakModalAnswer({});
        kortusSetTweakRunner({});
        kwxModulePanelRig::TearDown();
    }
    // Opens the panel's tweak window as the panel's tweak menu does; look runs in place of the user.
    int open(kwxModulePanel* panel, const std::function<void(tweakModuleDialog&)>& look)
    {
        // Counts the dialogs handed to the hook. The caller reads 1 as one window opened and 0 as
        // the menu event opening nothing.
        int opened = 0;
        kwxSetTweakModalAnswer([&](wxDialog& dialog) {
            ++opened;
            // EXPECT does not stop the lambda, so the pointer is tested again before look gets a
            // reference.
            auto* window = dynamic_cast<tweakModuleDialog*>(&dialog);
            EXPECT_NE(window, nullptr);
            if (window != nullptr)
                look(*window);
            return 0;
        });
        // ProcessEvent is synchronous: it returns after the window has been answered and closed.
        // The hook can therefore be removed right behind it, before opened and look go out of
        // scope.
        wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
        kwxSetTweakModalAnswer({});
        return opened;
    }
    // A panel of the test module, which is not in the chain (deleted by the test before the module).
    kwxModulePanel* testPanel(Vo_miscCoreAccess* module)
    {
        // The panel keeps working with a module that the caller owns, usually as a local of the
        // test. The caller deletes the panel first, while that module still exists.
        kwxModulePanel* panel = kwxCreatePlaceholderPanel(editor, module, &engine, wxPoint(0, 256));
        panel->setUpPanel();
        panel->movePanelToY(256);
        return panel;
    }
    // The x of each column page in list order (the top row left out), equal neighbours once.
    static std::vector<int> columnXs(const tweakModuleDialog& window)
    {
        std::vector<int> xs;
        // Comparing with the last stored x alone is enough because pages of one column are
        // neighbours in the list: x values 335, 375, 375, 415 give 335, 375, 415.
        for (const tweakPageEntry& page : window.getPages())
            if (page.y != tweakModuleDialog::kRowY && (xs.empty() || xs.back() != page.x))
                xs.push_back(page.x);
        return xs;
    }
    // Counterpart of columnXs for the top row: one x per page in list order, with no merging of
    // equal values.
    static std::vector<int> rowXs(const tweakModuleDialog& window)
    {
        std::vector<int> xs;
        for (const tweakPageEntry& page : window.getPages())
            if (page.y == tweakModuleDialog::kRowY)
                xs.push_back(page.x);
        return xs;
    }
    static int pageWithCaption(const tweakModuleDialog& window, const char* caption)
    {
        // Gives the first page whose caption matches exactly, or -1. A page may have a null
        // caption, from which no std::string can be built, so that is tested first.
        const auto& pages = window.getPages();
        for (std::size_t i = 0; i < pages.size(); ++i)
            if (pages[i].caption != nullptr && std::string(pages[i].caption) == caption)
                return static_cast<int>(i);
        return -1;
    }
    // Moves the mouse to the centre of a page (window coordinates are board coordinates + 5).
    static void moveTo(tweakModuleDialog& window, int x, int y)
    {
        // The event is built by hand and handed straight to the window's handler, so the hover
        // state is already up to date when this returns and no event loop has to run.
        wxMouseEvent motion(wxEVT_MOTION);
        motion.m_x = x;
        motion.m_y = y;
        motion.SetEventObject(&window);
        window.GetEventHandler()->ProcessEvent(motion);
    }
    static void hover(tweakModuleDialog& window, int page)
    {
        window.ensureBoard(); // the layout places the column pages
        // Taken after the layout, since page.x and page.y of the column pages hold their final
        // values from then on.
        const tweakPageEntry& entry = window.getPages()[page];
        moveTo(window, entry.x + 5, entry.y + 5);
    }
};

// One module with the number of pages expected of it. An empty columns list means that the whole
// list of x values is not compared; the two large modules are checked by their outermost columns
// instead.
struct ColumnCase {
    const char* module;
    std::size_t pages;
    std::vector<int> columns;
};

TEST_F(TweakWindow, ModulesPagesStandInStageColumnsCentredOnTheBoard)
{
    // The columns are 40 apart and centred on the 750 wide board, so the outer two average 375:
    // (335 + 415) / 2 for three columns and (275 + 475) / 2 for six.
    const ColumnCase cases[] = {
        {"compressor_simple", 8, {335, 375, 415}},
        {"power_tolvekEmberlin", 15, {275, 315, 355, 395, 435, 475}},
        {"amp_tolvekEmberlin", 29, {}},
        {"amp_tolvekVarnok", 38, {}},
    };
    for (const ColumnCase& row : cases) {
        SCOPED_TRACE(row.module);
        kwxModulePanel* panel = placeModule(row.module, 0);
        ASSERT_NE(panel, nullptr);
        // An ASSERT that fails in this lambda leaves the lambda and not the test, so the module is
        // still deleted below and the next row starts from an empty slot.
        const int opened = open(panel, [&](tweakModuleDialog& window) {
            EXPECT_EQ(window.GetId(), 10010);
            EXPECT_EQ(window.GetTitle(), "Module Tweak GUI");
            EXPECT_EQ(window.GetName(), "dialog");
            EXPECT_EQ(window.GetParent(), panel);
            EXPECT_FALSE(window.HasFlag(wxRESIZE_BORDER));
            EXPECT_TRUE(window.HasFlag(wxCLOSE_BOX));
            // The board's 750 plus a border of 5 on the left and on the right, the same 5 that the
            // mouse helpers add to board coordinates.
            EXPECT_EQ(window.GetClientSize().x, 760);
            ASSERT_NE(window.ensureBoard(), nullptr);
            EXPECT_EQ(window.ensureBoard()->width, 750);
            EXPECT_EQ(window.ensureBoard()->height, 402);
            EXPECT_EQ(window.getPages().size(), row.pages);
            const std::vector<int> xs = columnXs(window);
            if (!row.columns.empty()) {
                EXPECT_EQ(xs, row.columns);
            }
            const std::vector<int> top = rowXs(window);
            // Must hold before the next line copies the first five values, which would read past
            // the end of a shorter list.
            ASSERT_GE(top.size(), 5u);
            EXPECT_EQ(std::vector<int>(top.begin(), top.begin() + 5), (std::vector<int>{30, 75, 120, 165, 210}));
            for (const tweakPageEntry& page : window.getPages()) {
                ASSERT_NE(page.icon, nullptr);
                // A page's position is the centre of its icon, so half the icon reaches out on
                // either side: a 40 wide icon at 335 covers 315 to 355. These four checks keep
                // whole icons on the board.
                EXPECT_GE(page.x - page.icon->width / 2, 0);
                EXPECT_LE(page.x + page.icon->width / 2, 750);
                EXPECT_GE(page.y - page.icon->height / 2, 0);
                EXPECT_LE(page.y + page.icon->height / 2, 402);
                // The two small modules have one page per column, standing on the middle line at
                // 402 / 2 = 201. The large ones are exempt because their columns can stack several
                // pages.
                if (page.y != tweakModuleDialog::kRowY && row.pages < 20) {
                    EXPECT_EQ(page.y, 201);
                }
            }
            if (std::string(row.module) == "power_tolvekEmberlin") {
                EXPECT_EQ(top, (std::vector<int>{30, 75, 120, 165, 210, 255, 300, 345, 390}));
                const tweakPageEntry& output = window.getPages()[pageWithCaption(window, "Output stage")];
                EXPECT_NE(static_cast<TubeParameters*>(output.record)->configuration, 0); // the pentode icon
            }
            if (std::string(row.module) == "amp_tolvekEmberlin") {
                // Still centred: (135 + 615) / 2 = 375.
                EXPECT_EQ(xs.front(), 135);
                EXPECT_EQ(xs.back(), 615);
            }
            if (std::string(row.module) == "amp_tolvekVarnok") {
                // The widest case here, centred as well: (43 + 707) / 2 = 375. With 43 pixels left
                // on both sides, a 40 wide icon in an outer column still fits.
                EXPECT_EQ(xs.front(), 43);
                EXPECT_EQ(xs.back(), 707);
                // The two arrows of one column: 24 wide, stacked about the middle line.
                std::vector<int> arrowYs;
                for (const tweakPageEntry& page : window.getPages())
                    if (page.x == 275)
                        arrowYs.push_back(page.y);
                // The middle line at 201 less 32 and plus 32, so the two arrows are 64 apart.
                EXPECT_EQ(arrowYs, (std::vector<int>{169, 233}));
            }
            if (std::string(row.module) == "compressor_simple") {
                EXPECT_TRUE(kwxShootDialog(window, "tweak-empty.png"));
            }
            if (std::string(row.module) == "amp_tolvekVarnok") {
                EXPECT_TRUE(kwxShootDialog(window, "tweak-varnok.png"));
            }
        });
        EXPECT_EQ(opened, 1);
        // Each row places its module in slot 0, so the previous module is deleted and the posted
        // events are delivered before the loop goes on.
        engine.deleteModule(panel->getModuleCore());
        kwxDeliverPosted();
    }
}

TEST_F(TweakWindow, EmptyColumnsTakeNoWidthAndEveryPartKindHasItsPage)
{
    kwxTweakTestModule<float, 0> module(&engine);
    // With this setting the module lists no editable part, which leaves the input, the "No
    // editable components..." page and the output as its columns.
    module.advanceOnly = 2;
    kwxModulePanel* panel = testPanel(&module);
    open(panel, [&](tweakModuleDialog& window) {
        window.ensureBoard();
        EXPECT_EQ(columnXs(window), (std::vector<int>{335, 375, 415}));
        const tweakPageEntry& none = window.getPages()[6];
        // The page carries column number 3 although just three columns were placed, at 335, 375
        // and 415. The numbers without a page therefore used up no width.
        EXPECT_EQ(none.column, 3);
        EXPECT_STREQ(none.caption, "No editable components...");
    });
    // The same panel is opened again after the switch, so the second window has to build its page
    // list anew from the module.
    module.advanceOnly = 0;
    open(panel, [&](tweakModuleDialog& window) {
        std::vector<int> kinds;
        for (const tweakPageEntry& page : window.getPages())
            kinds.push_back(page.kind);
        // The order counts as much as the kinds: the indices 6, 9 and 11 used below, and index 6
        // in other tests, are positions in this list.
        EXPECT_EQ(kinds, (std::vector<int>{PAGE_FREQUENCY_RESPONSE, PAGE_THD_ANALYSIS, PAGE_OSCILLOSCOPE,
                                           PAGE_TRANSIENT, PAGE_IR, PAGE_PICTURE, PAGE_TUBE, PAGE_TONESTACK,
                                           PAGE_FILTER_FLOAT, PAGE_LEVEL_FLOAT, PAGE_CABINET_BOX, PAGE_SPEAKERS,
                                           PAGE_MICROPHONE, PAGE_POWER_SUPPLY, PAGE_TRANSFORMER, PAGE_FEEDBACK,
                                           PAGE_SIGNAL_IO, PAGE_PICTURE}));
        const tweakPageEntry& level = window.getPages()[9];
        // The page refers to the module's own members by address and not to copies, so what an
        // editor writes through it lands in the module itself.
        EXPECT_EQ(level.record, &module.levelDB);
        EXPECT_EQ(level.dspObject, module.gains);
        EXPECT_EQ(level.extraRecord, module.reciprocalGains);
        EXPECT_EQ(level.editorFlag, 2);
        EXPECT_EQ(window.getPages()[11].extraRecord, &module.speakerType);
        // Compared through the base class pointer, because converting to a base can change the
        // address of an object.
        EXPECT_EQ(window.getPages()[6].dspObject, static_cast<Vo_kwxcTube*>(&module.tubeStage));
    });
    // The panel goes while the module, a local of this test, is still alive.
    delete panel;
}

TEST_F(TweakWindow, HitTestFindsTheFirstPageAndHoverFramesAndLabelsIt)
{
    kwxModulePanel* panel = placeModule("power_tolvekEmberlin", 0);
    open(panel, [&](tweakModuleDialog& window) {
        // The five analysis pages take indices 0 to 4, so the input picture is 5 and the first
        // stage after it is 6.
        const int input = 5, v3a = 6;
        // The input page is centred at 275, 201 on the board with a 40 wide icon. In window
        // coordinates that is x 260 to 299 and y from 186, so this point is its top left corner.
        EXPECT_EQ(window.hitTest(260, 186), input);
        EXPECT_EQ(window.hitTest(299, 206), input);
        // The next column, centred at 315, begins at 315 - 20 + 5 = 300. The icons touch without a
        // gap, and one pixel decides between the two pages; x 259 is left of them both and hits
        // nothing.
        EXPECT_EQ(window.hitTest(300, 206), v3a);
        EXPECT_EQ(window.hitTest(259, 206), -1);

        hover(window, 1);
        EXPECT_EQ(window.hoverLabel(), "Harmonic Distortion analysis");
        EXPECT_TRUE(window.isHoverFramed());
        // This page has a label but gets no frame, unlike the analysis page before it, so label
        // and frame are decided separately.
        const int master = pageWithCaption(window, "Master Volume");
        hover(window, master);
        EXPECT_EQ(window.hoverLabel(), "Master Volume");
        EXPECT_FALSE(window.isHoverFramed());
        // Moving inside one page asks for no repaint.
        const int repaints = window.getHoverRepaints();
        const tweakPageEntry& page = window.getPages()[master];
        // Ten left and seven down from the centre stays within the 20 pixels of the half icon, so
        // the hovered page is unchanged and the repaint count has to stand still.
        moveTo(window, page.x + 5 - 10, page.y + 5 + 7);
        EXPECT_EQ(window.getHoverRepaints(), repaints);
        // Leaving the window has to clear the page, its label and its frame together; -1 is the
        // same value the hit test gives for no page.
        wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
        window.GetEventHandler()->ProcessEvent(leave);
        EXPECT_EQ(window.getHoverPage(), -1);
        EXPECT_EQ(window.hoverLabel(), "");
        EXPECT_FALSE(window.isHoverFramed());

        const int output = pageWithCaption(window, "Output stage");
        hover(window, output);
        EXPECT_TRUE(window.isHoverFramed());
        EXPECT_TRUE(window.hoverLabel().StartsWith("Output stage: "));
        EXPECT_TRUE(kwxShootDialog(window, "tweak-power-amp.png"));

        // Two pages at one point: the earlier wins the hit.
        window.addPicturePage("tweak_gain.png", "first", 600, 350);
        window.addPicturePage("tweak_add_2.png", "second", 600, 350);
        EXPECT_EQ(window.hitTest(605, 355), static_cast<int>(window.getPages().size()) - 2);
    });
    // Slot 1, since the first module still occupies slot 0.
    kwxModulePanel* varnok = placeModule("amp_tolvekVarnok", 1);
    open(varnok, [&](tweakModuleDialog& window) {
        // Looks for the first page whose caption is an empty text rather than null. The loop
        // condition ends the search as soon as arrow is set.
        int arrow = -1;
        for (std::size_t i = 0; i < window.getPages().size() && arrow < 0; ++i)
            if (window.getPages()[i].caption != nullptr && window.getPages()[i].caption[0] == '\0')
                arrow = static_cast<int>(i);
        ASSERT_GE(arrow, 0);
        hover(window, arrow);
        // The hit test does report such a page as hovered; what it lacks is a label and a frame.
        EXPECT_EQ(window.getHoverPage(), arrow);
        EXPECT_EQ(window.hoverLabel(), "");
        EXPECT_FALSE(window.isHoverFramed());
    });
}

// Every page's hover label is drawn whole inside the window, also for pages at the board's edges (the first
// analysis page, the last column's tube stages).
TEST_F(TweakWindow, HoverLabelsStayInsideTheWindow)
{
    const char* modules[] = {"compressor_simple", "power_tolvekEmberlin", "amp_tolvekEmberlin", "amp_tolvekVarnok"};
    // No module is deleted in this test, so each one gets its own slot.
    int slot = 0;
    for (const char* name : modules) {
        SCOPED_TRACE(name);
        kwxModulePanel* panel = placeModule(name, slot++);
        ASSERT_NE(panel, nullptr);
        open(panel, [&](tweakModuleDialog& window) {
            // Starts at 0, 0 because the label's box is compared in the window's client
            // coordinates, the same ones that mouse events use.
            const wxRect client(wxPoint(0, 0), window.GetClientSize());
            for (std::size_t i = 0; i < window.getPages().size(); ++i) {
                hover(window, static_cast<int>(i));
                // Without a label there is no box to check. The page is also passed over when the
                // hit at its centre went to another page, because the box would then belong to
                // that one.
                if (window.getHoverPage() != static_cast<int>(i) || window.hoverLabel().empty())
                    continue;
                const wxRect box = window.hoverLabelRect();
                SCOPED_TRACE(window.hoverLabel().utf8_string());
                // A box without a real width would say nothing about where the text is drawn, so
                // its size is tested ahead of its place.
                EXPECT_GT(box.width, 10);
                EXPECT_TRUE(client.Contains(box)) << box.x << "," << box.y << " " << box.width << "x" << box.height;
            }
            // Goes back to the leftmost page, centred at x 30, so the picture shows a label next
            // to the board's edge.
            hover(window, 0);
            EXPECT_EQ(window.hoverLabel(), "Frequency analysis");
            EXPECT_TRUE(kwxShootDialog(window, (std::string("tweak-hover-") + name + ".png").c_str()));
        });
    }
}

TEST_F(TweakWindow, TubeLabelNamesTheTypeAndTheDisabledStage)
{
    kwxTweakTestModule<float, 0> module(&engine);
    kwxModulePanel* panel = testPanel(&module);
    open(panel, [&](tweakModuleDialog& window) {
        // Index 6 is the tube page in the test module's full list.
        hover(window, 6);
        EXPECT_EQ(window.hoverLabel(), "Test stage: 12AX7 / ECC83 Triode (A)");
        // The record is changed under the resting mouse and no event follows. The new label shows
        // that the text is put together from the record when it is asked for, not when the page is
        // entered.
        module.tube.disabled = 2006;
        EXPECT_EQ(window.hoverLabel(), "Test stage: 12AX7 / ECC83 Triode (A) (Disabled)");
        hover(window, 0);
        EXPECT_EQ(window.hoverLabel(), "Frequency analysis");
    });
    // Index 6 now holds the page that stands in for missing parts. Its caption is used as the
    // label unchanged, with no tube type behind it.
    module.advanceOnly = 1;
    open(panel, [&](tweakModuleDialog& window) {
        hover(window, 6);
        EXPECT_EQ(window.hoverLabel(), "No editable components...");
        EXPECT_FALSE(window.isHoverFramed());
    });
    delete panel;
}

// A click on a part's page takes the page's hover label and frame off the board before the editor opens: the
// window hears no leave while the editor runs over it.
TEST_F(TweakWindow, OpeningAnEditorTakesTheHoverLabelOffTheBoard)
{
    kwxTweakTestModule<float, 0> module(&engine);
    kwxModulePanel* panel = testPanel(&module);
    // Set when the tweak window comes to the hook and read when the editor does. The window is
    // still open at that point, since the editor runs inside its mouse handler.
    tweakModuleDialog* pWindow = nullptr;
    // Starts at -2 because -1 is the expected result; if the editor never came, the check would
    // fail instead of passing by accident. The label's "unset" serves the same end.
    int editors = 0, hoverUnder = -2, repaintsBefore = 0, repaintsUnder = 0;
    wxString labelUnder = "unset";
    // This answer is entered twice, one call inside the other: first for the tweak window, whose
    // press opens an editor, then for that editor while the first call is still waiting.
    kwxSetTweakModalAnswer([&](wxDialog& dialog) -> int {
        if (auto* window = dynamic_cast<tweakModuleDialog*>(&dialog)) {
            pWindow = window;
            const int page = pageWithCaption(*window, "Test level");
            EXPECT_GE(page, 0);
            if (page < 0)
                return 0;
            hover(*window, page);
            EXPECT_EQ(window->getHoverPage(), page);
            EXPECT_FALSE(window->hoverLabel().empty());
            // Taken after the hover has asked for its own repaint, so a higher count later comes
            // from the press.
            repaintsBefore = window->getHoverRepaints();
            const tweakPageEntry& entry = window->getPages()[page];
            wxMouseEvent press(wxEVT_LEFT_DOWN);
            press.m_x = entry.x + 5;
            press.m_y = entry.y + 5;
            press.SetEventObject(window);
            // Returns once the editor has been answered, so the screenshot below shows the board
            // after the editor has closed.
            window->GetEventHandler()->ProcessEvent(press);
            EXPECT_TRUE(kwxShootDialog(*window, "tweak-after-editor.png"));
            return 0;
        }
        ++editors;
        if (pWindow != nullptr) {
            hoverUnder = pWindow->getHoverPage();
            labelUnder = pWindow->hoverLabel();
            repaintsUnder = pWindow->getHoverRepaints();
        }
        return wxID_CANCEL;
    });
    wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
    event.SetEventObject(panel);
    panel->GetEventHandler()->ProcessEvent(event);
    kwxSetTweakModalAnswer({});
    EXPECT_EQ(editors, 1);
    EXPECT_EQ(hoverUnder, -1);
    EXPECT_EQ(labelUnder, "");
    EXPECT_GT(repaintsUnder, repaintsBefore); // the board was asked to paint without it
    delete panel;
}

TEST_F(TweakWindow, WindowStandsOnTheModalStackAndASecondOpensNothing)
{
    kwxModulePanel* panel = placeModule("power_tolvekEmberlin", 0);
    int answers = 0;
    // The inner call asks for a second window while the first is open. It has to return without
    // reaching this hook; otherwise the hook would enter itself again and answers would pass 1.
    kwxSetTweakModalAnswer([&](wxDialog&) {
        ++answers;
        EXPECT_EQ(editor->getModalWindowCount(), 1);
        engine.openModuleTweak(panel);
        return 0;
    });
    wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
    panel->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(editor->getModalWindowCount(), 0);
    // A panel without a module opens none.
    kwxModulePanel* header = new kwxModulePanel(editor, nullptr, &engine, wxPoint(0, 512));
    header->setUpPanel();
    // The hook is still installed here, so a window opened for this panel would raise answers to
    // 2.
    engine.openModuleTweak(header);
    EXPECT_EQ(answers, 1);
    delete header;
}

TEST_F(TweakWindow, ProgramLoadFromAnotherThreadEndsWindowAndEditorWithoutAccessThreads)
{
    kwxModulePanel* panel = placeModule("power_tolvekEmberlin", 0);
    // Turns null when the panel is destroyed, which lets the test see the moment without touching
    // the deleted object.
    wxWeakRef<wxWindow> watched(panel);
    bool bEndedByLetGo = false, bWroteBefore = false, bWroteAfter = false, bLockedInside = false;
    // These two start as true because false is expected, so a call that was skipped would show.
    bool bRanEditor = true, bPrepared = true;
    wxString labelAfter;
    kwxSetTweakModalAnswer([&](wxDialog& dialog) {
        auto& window = dynamic_cast<tweakModuleDialog&>(dialog);
        // Lives in the hook and is attached to the window, which puts a second entry on the modal
        // stack. It is destroyed when the hook returns, ahead of the tweak window itself.
        kwxTweakEditor editorOfPart(&window, wxID_ANY, "Part", wxDefaultPosition, wxSize(400, 300),
                                    wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        EXPECT_TRUE(window.attachEditor(editorOfPart));
        EXPECT_EQ(editor->getModalWindowCount(), 2);
        // Returns true when it ran the lambda. Inside, another thread has to find the engine's
        // lock taken, which proves that the records are reached under that lock.
        bWroteBefore = editorOfPart.withRecords([&](Vo_miscCoreAccess*) {
            bLockedInside = kwxLockTakenElsewhere(engine.getCriticalSection());
        });
        // The join blocks the GUI thread until the load is done. A load that waited for the
        // windows to close would hang here, so it has to let the module go and leave the closing
        // to a posted event.
        std::thread([this] { engine.loadProgram(1); }).join();
        EXPECT_TRUE(window.isModuleLetGo());
        EXPECT_TRUE(editorOfPart.isModuleLetGo());
        // The same call as before is now refused: it returns false, because the module whose
        // records it would hand out has been let go.
        bWroteAfter = editorOfPart.withRecords([](Vo_miscCoreAccess*) {});
        // The window refuses as well: an editor run gives -1 and a new prepare gives false.
        bRanEditor = window.runPageEditor(editorOfPart) != -1;
        bPrepared = window.rePrepareModule();
        // The page list outlives the module, so hit testing and hovering still have to work; the
        // label then consists of the caption without the tube type.
        window.hitTest(0, 0);
        const int output = pageWithCaption(window, "Output stage");
        hover(window, output);
        labelAfter = window.hoverLabel();
        // The real modal loop now: the posted end arrives in it.
        wxTimer safety;
        safety.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { window.EndModal(99); });
        safety.StartOnce(5000);
        const int result = window.ShowModal();
        safety.Stop();
        bEndedByLetGo = result == 0;
        EXPECT_TRUE(watched); // the panel waits for the handler
        return result;
    });
    wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
    panel->GetEventHandler()->ProcessEvent(event);
    EXPECT_TRUE(bWroteBefore);
    EXPECT_TRUE(bLockedInside);
    EXPECT_FALSE(bWroteAfter);
    EXPECT_FALSE(bRanEditor);
    EXPECT_FALSE(bPrepared);
    EXPECT_TRUE(bEndedByLetGo);
    EXPECT_EQ(labelAfter, "Output stage: "); // the record is not read any more
    EXPECT_EQ(editor->getModalWindowCount(), 0);
    // The panel's removal was posted as well, because its own menu handler was still on the call
    // stack. Delivering it now has to clear the weak reference.
    kwxDeliverPosted();
    EXPECT_FALSE(watched);
}

TEST_F(TweakWindow, MissingPicturesGivePlaceholdersAndAPlainBoard)
{
    // Removed before the module is placed, so the window finds the board, a tube icon and the
    // input icon missing when it loads its pictures.
    for (const char* file : {"skins/circuitboard.jpg", "skins/tweak_pentode.png", "skins/tweak_input.png"})
        std::filesystem::remove(data.file(file));
    kwxModulePanel* panel = placeModule("power_tolvekEmberlin", 0);
    open(panel, [&](tweakModuleDialog& window) {
        const int output = pageWithCaption(window, "Output stage");
        // The output stage stands in the fifth column at 435, 201; adding the border of 5 gives
        // its centre in the window.
        EXPECT_EQ(window.hitTest(440, 206), output);
        EXPECT_EQ(window.ensureBoard()->width, 750);
        EXPECT_EQ(window.ensureBoard()->height, 402);
        // The same columns as with the pictures present, so a placeholder takes the space of the
        // icon it replaces.
        EXPECT_EQ(columnXs(window), (std::vector<int>{275, 315, 355, 395, 435, 475}));
        EXPECT_EQ(window.getPages()[5].icon->width, 40);
        EXPECT_EQ(window.getPages()[output].icon->height, 40);
        // Shown without a modal loop and painted at once, so that drawing the plain board and the
        // placeholders is exercised too.
        window.Show();
        window.Update();
        wxYield();
        window.Hide();
    });
}

struct PictureSize {
    std::string name;
    int width, height;
};

TEST(TweakPictures, GeneratedPicturesExistAtTheirSizes)
{
    // The PNG and JPEG handlers have to be registered before LoadFile can read either format. This
    // test runs without the fixture, so it does that itself.
    wxInitAllImageHandlers();
    std::vector<PictureSize> pictures = {{"circuitboard.jpg", 750, 402}, {"tweak_arrow_right.png", 24, 40},
                                         {"tube_config_pf.jpg", 200, 200}, {"tube_config_pf_no_ck.jpg", 200, 200},
                                         {"tube_config_pp.jpg", 200, 200},
                                         {"tube_config_se.jpg", 200, 200}, {"200x200.png_", 200, 200}};
    for (const char* icon :
         {"frequency_response", "thd_analysis", "oscilloscope", "transient", "ir", "input", "output", "none",
          "signalio", "tube_v2", "pentode", "cabinet_box", "genfilter", "tonestack", "speakers_1", "speakers_2",
          "speakers_4", "rectifier", "nfb", "db", "transformer", "mike_none", "gain", "add_2", "taps"})
        pictures.push_back({std::string("tweak_") + icon + ".png", 40, 40});
    // Twenty microphone icons, numbered 0 to 19.
    for (int model = 0; model < 20; ++model)
        pictures.push_back({"tweak_mike_" + std::to_string(model) + ".png", 40, 40});
    for (const PictureSize& picture : pictures) {
        SCOPED_TRACE(picture.name);
        wxImage image;
        // Searches for ".png" anywhere in the name, so "200x200.png_" with its trailing underscore
        // is also read as PNG. The rest are read as JPEG.
        const bool bPng = picture.name.find(".png") != std::string::npos;
        ASSERT_TRUE(image.LoadFile(wxString::FromUTF8(std::string(KWX_TEST_DATA_DIR) + "/skins/" + picture.name),
                                   bPng ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_JPEG));
        EXPECT_EQ(image.GetWidth(), picture.width);
        EXPECT_EQ(image.GetHeight(), picture.height);
        // A fully transparent picture would have the right size and still show nothing, so one
        // pixel with a nonzero alpha is asked for. Pictures without an alpha channel skip this.
        if (bPng && image.HasAlpha()) {
            bool bAnyVisible = false;
            const unsigned char* alpha = image.GetAlpha();
            for (int i = 0; i < picture.width * picture.height && !bAnyVisible; ++i)
                bAnyVisible = alpha[i] != 0;
            EXPECT_TRUE(bAnyVisible);
        }
    }
}

} // namespace
