// The module panel's actions with the product engine: the face menu and its chain edits through the module
// chooser, drag to move or delete, MIDI learn and clear, and the module parameter files, answered by the test.
#include "kwxModulePanelTestRig.h"

#include "chooseModuleDialog.h"
#include "kwxFileSelector.h"
#include "kwxPopupMenu/kwxPopupMenu.h"
#include "kwxScreenshot.h"
#include "kwxKnob/kwxKnob.h"
#include "kwxmmFileHandling/kwxFile.h"

#include <gtest/gtest.h>
#include <wx/menu.h>

namespace {

// A placeholder face with two knobs: one writes stock 106, the other writes nothing.
class KnobPanel : public kwxPlaceholderPanel {
public:
    using kwxPlaceholderPanel::kwxPlaceholderPanel;
    // Makes the knobs after the base class has built its own controls. Until this has run, writing
    // and silent are null, so a test must call setUpPanel before it touches them.
    bool OnCreatePanelAndControls() override
    {
        const bool bLoaded = kwxPlaceholderPanel::OnCreatePanelAndControls();
        writing = makeKnob(wxPoint(500, 40));
        silent = makeKnob(wxPoint(560, 40));
        // The scroll handler is the only link between a knob and a parameter here. It compares
        // ids, so a scroll of the silent knob also arrives but sets nothing, which gives the MIDI
        // tests a control with no parameter to find.
        Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent& e) {
            if (e.GetId() == writing->GetId())
                setFloatParameter(106, writing->getValue(), true);
        });
        return bLoaded;
    }
    // Counts the calls and does not pass them on to the base class. The tests read the count just
    // before a command and expect exactly one more, so reflections during set-up do not matter.
    void OnReflectGUI() override { ++reflects; }
    kwxKnob* writing = nullptr;
    kwxKnob* silent = nullptr;
    int reflects = 0;

private:
    // The panel is the parent and so owns the knob. A new id for each knob is what lets the scroll
    // handler tell the two apart.
    kwxKnob* makeKnob(const wxPoint& at)
    {
        auto* knob = new kwxKnob(this, wxWindow::NewControlId(), at, wxSize(48, 48));
        knob->midiAware = true;
        knob->setBitmapPath("skins");
        knob->setType(1);
        return knob;
    }
};

// A copy of what an edit command carried, taken because the event itself is gone once its handler
// returns. The core is only compared as a pointer and never used through this field.
struct PostedEdit {
    int id;
    void* core;
    long row;
};

// Puts the test in place of both the user and the editor: hooks answer the dialogs, synthetic
// events stand for the mouse and the menu, and the edit commands that reach the editor are written
// down in posted.
class ModulePanelActions : public kwxModulePanelRig {
protected:
    // The rig's set-up comes first because the handlers are bound to its editor. They do not call
    // Skip, so each of the four commands ends here: the tests see the request for an edit, while
    // the chain itself stays as it was.
    void SetUp() override
    {
        kwxModulePanelRig::SetUp();
        for (const char* name : {"IDS_DELETE_MODULE_BY_MODULECORE", "IDS_REPLACE_MODULE_BY_MODULECORE_WITH_ID",
                                 "IDS_INSERT_MODULE_AFTER_BY_MODULECORE_WITH_ID",
                                 "IDS_INSERT_MODULE_BEFORE_BY_MODULECORE_WITH_ID"})
            editor->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
                posted.push_back({e.GetId(), e.GetClientData(), e.GetExtraLong()});
            }, XRCID(name));
    }
    // The hooks outlive a single test, and their lambdas hold this or references to a test's local
    // variables. They are emptied before the rig goes down so that no later dialog can call into a
    // finished test.
    void TearDown() override
    {
        kwxSetModuleChooserAnswer({});
        kwxSetFileSelectorAnswer({});
        kwxSetModuleParamsWriter(nullptr);
        kwxModulePanelRig::TearDown();
    }
    // Runs the handlers before it returns, without a real pointer. Positions are relative to the
    // panel and may lie outside it, even below zero, which is how the tests drag over other
    // panels.
    static void mouse(kwxModulePanel* panel, wxEventType type, int x, int y)
    {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
    }
    // Handled before it returns, so whatever a test sees only after kwxDeliverPosted was posted by
    // the handler. A command event that a window does not handle goes up to its parent.
    static void command(wxWindow* target, const char* id)
    {
        wxCommandEvent event(wxEVT_MENU, XRCID(id));
        event.SetEventObject(target);
        target->GetEventHandler()->ProcessEvent(event);
    }
    // The chooser answers row and records the category it opened on.
    void answerChooser(int row)
    {
        // The row is captured by value and the answer stays in force for every later chooser until
        // it is replaced. A row of -1 stands for leaving without a choice.
        kwxSetModuleChooserAnswer([this, row](chooseModuleDialog& dialog) {
            chooserCategories.push_back(dialog.m_iInitialCategory);
            dialog.m_iSelectedModule = row;
        });
    }
    // A coreless panel standing for the chain header or an empty slot, at y.
    kwxModulePanel* coreless(int y, bool bHeader)
    {
        // The null core is what makes it coreless. The editor is the parent and owns the panel, so
        // callers may drop the returned pointer.
        auto* panel = new kwxModulePanel(editor, nullptr, &engine, wxPoint(0, y));
        panel->setUpPanel();
        panel->movePanelToY(y);
        if (bHeader)
            editor->header = panel;
        return panel;
    }
    // Lists the ids in menu order. Separators are left out, and the items of a submenu are not
    // visited.
    static std::vector<int> itemIds(wxMenu* menu)
    {
        std::vector<int> ids;
        for (wxMenuItem* item : menu->GetMenuItems())
            if (!item->IsSeparator())
                ids.push_back(item->GetId());
        return ids;
    }
    static bool has(const std::vector<int>& ids, const char* name)
    {
        return std::find(ids.begin(), ids.end(), XRCID(name)) != ids.end();
    }
    // Looks through the direct children only and gives the first menu found, or null when none is
    // open.
    static kwxPopupMenu* popupOf(wxWindow* owner)
    {
        for (wxWindow* child : owner->GetChildren())
            if (auto* popup = dynamic_cast<kwxPopupMenu*>(child))
                return popup;
        return nullptr;
    }
    // Closes the owner's menu and runs the event loop until the idle time has deleted it.
    static void closePopups(wxWindow* owner)
    {
        if (kwxPopupMenu* popup = popupOf(owner))
            popup->closeChain();
        // The owner is searched afresh on each pass. A kept popup pointer could not be tested,
        // since it would dangle once the menu is deleted.
        EXPECT_TRUE(kwxRunUntil([owner] { return popupOf(owner) == nullptr; }, 20000));
    }
    // getPreset hands over an array that the caller must free, hence the unique_ptr. Its length
    // comes from getPresetSize, so both calls must name the same preset type.
    std::vector<std::uint8_t> presetOf(Vo_miscCoreAccess* core)
    {
        std::unique_ptr<unsigned char[]> record(core->getPreset(KWX_MODULE_PRESET_TYPE_10));
        return {record.get(), record.get() + core->getPresetSize(KWX_MODULE_PRESET_TYPE_10)};
    }
    // Serves the save and the load selector alike. The path is captured by value because the
    // answer is used after this call has returned.
    void answerFile(const std::string& path)
    {
        kwxSetFileSelectorAnswer([path](kwxFileSelector& selector) {
            selector.m_selectedPath = wxString::FromUTF8(path);
        });
    }

    // In order of arrival. It grows through a whole test, so a later count includes the earlier
    // edits unless the test clears it.
    std::vector<PostedEdit> posted;
    std::vector<int> chooserCategories;
};

TEST_F(ModulePanelActions, RightPressDragsInTheSideStripsAndOpensTheMenuElsewhere)
{
    // The press at x 20 falls in the left strip and starts a drag, while the one at x 400 is well
    // inside the face and opens the menu.
    kwxModulePanel* panel = placeModule("compressor_simple", 0);
    mouse(panel, wxEVT_RIGHT_DOWN, 20, 30);
    EXPECT_TRUE(panel->isDragging());
    EXPECT_EQ(popupOf(panel), nullptr);
    mouse(panel, wxEVT_RIGHT_UP, 20, 30);
    EXPECT_FALSE(panel->isDragging());
    EXPECT_TRUE(engine.moves.empty()); // released over itself

    mouse(panel, wxEVT_RIGHT_DOWN, 400, 30);
    EXPECT_FALSE(panel->isDragging());
    kwxPopupMenu* popup = popupOf(panel);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(kwxSaveWindowScreenshot("face-menu.png", popup)); // drawn by the toolkit at the call
    closePopups(panel);
    // The compressor runs in mono: the current mode's item is not offered.
    std::unique_ptr<wxMenu> menu(panel->buildFaceMenu());
    const std::vector<int> ids = itemIds(menu.get());
    EXPECT_TRUE(has(ids, "IDS_FORCE_STEREO"));
    EXPECT_FALSE(has(ids, "IDS_FORCE_MONO"));
    EXPECT_TRUE(has(ids, "IDS_TWEAK"));
    EXPECT_TRUE(has(ids, "IDS_LOAD_PRESET"));

    // The same press at x 20 that dragged the compressor opens the menu on the splitter, so the
    // side strips do not start a drag for every module.
    kwxModulePanel* splitter = placeModule("utl_splitter_a", 1);
    mouse(splitter, wxEVT_RIGHT_DOWN, 20, 30);
    EXPECT_FALSE(splitter->isDragging());
    EXPECT_NE(popupOf(splitter), nullptr);
    closePopups(splitter);
    // The menu is built a second time, apart from the popup, so that its items can be read. The
    // caller owns what buildFaceMenu returns.
    std::unique_ptr<wxMenu> splitterMenu(splitter->buildFaceMenu());
    const std::vector<int> splitterIds = itemIds(splitterMenu.get());
    EXPECT_FALSE(has(splitterIds, "IDS_FORCE_MONO"));
    EXPECT_FALSE(has(splitterIds, "IDS_FORCE_STEREO"));
    EXPECT_FALSE(has(splitterIds, "IDS_TWEAK")); // mask 0
    EXPECT_FALSE(has(splitterIds, "IDS_LOAD_PRESET"));
    EXPECT_FALSE(has(splitterIds, "IDS_SAVE_PRESET"));
    EXPECT_TRUE(has(splitterIds, "IDS_DELETE_MODULE"));
}

TEST_F(ModulePanelActions, ChainEditsGoThroughTheChooser)
{
    kwxModulePanel* panel = placeModule("compressor_simple", 0);
    Vo_miscCoreAccess* core = panel->getModuleCore();
    // All three commands get row 9, so the edits can be told apart only by their ids and must
    // arrive in the order in which they were sent.
    answerChooser(9);
    command(panel, "IDS_INSERT_MODULE_AFTER");
    command(panel, "IDS_REPLACE_MODULE");
    command(panel, "IDS_INSERT_MODULE_BEFORE");
    EXPECT_TRUE(posted.empty()); // posted, not run on the handler's stack
    kwxDeliverPosted();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].id, XRCID("IDS_INSERT_MODULE_AFTER_BY_MODULECORE_WITH_ID"));
    EXPECT_EQ(posted[1].id, XRCID("IDS_REPLACE_MODULE_BY_MODULECORE_WITH_ID"));
    EXPECT_EQ(posted[2].id, XRCID("IDS_INSERT_MODULE_BEFORE_BY_MODULECORE_WITH_ID"));
    for (const PostedEdit& edit : posted) {
        EXPECT_EQ(edit.core, core);
        EXPECT_EQ(edit.row, 9);
    }
    // Both insertions open the chooser on category 4, whereas a replacement opens it on the
    // category of the module being replaced.
    EXPECT_EQ(chooserCategories, (std::vector<int>{4, engine.getModuleCoreCategory("compressor_simple"), 4}));

    posted.clear();
    // With no row chosen, neither the two posted edits nor the direct insertion at the end may
    // happen. Delivery comes before the checks, as otherwise an edit still in the queue would go
    // unseen.
    answerChooser(-1);
    command(panel, "IDS_INSERT_MODULE_AFTER");
    command(panel, "IDS_REPLACE_MODULE");
    command(panel, "IDS_INSERT_MODULE_LAST");
    kwxDeliverPosted();
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(engine.lastInsertions.empty());

    // The chooser answer is still -1 here, so this also shows that a deletion does not depend on a
    // choice.
    command(panel, "IDS_DELETE_MODULE");
    kwxDeliverPosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, XRCID("IDS_DELETE_MODULE_BY_MODULECORE"));
    EXPECT_EQ(posted[0].core, core);

    // An empty slot inserts at the end directly; delete all reaches the chain header, which clears.
    answerChooser(9);
    kwxModulePanel* slot = coreless(500, false);
    command(slot, "IDS_INSERT_MODULE_LAST");
    // Checked without a delivery in between: this insertion is done within the command itself,
    // unlike those before or after a module.
    EXPECT_EQ(engine.lastInsertions, std::vector<int>{9});
    command(slot, "IDS_DELETE_MODULE");
    kwxDeliverPosted();
    // The one entry is the earlier deletion of the compressor. The slot has no core to delete, so
    // its command adds nothing.
    EXPECT_EQ(posted.size(), 1u);
    // The header is made only now, just before the one command that needs it. The command goes to
    // the module's panel, yet the clear happens on delivery: clears is 0 before it and 1 after.
    coreless(600, true);
    command(panel, "IDS_DELETE_ALL_MODULES");
    EXPECT_EQ(engine.clears, 0);
    kwxDeliverPosted();
    EXPECT_EQ(engine.clears, 1);
}

// The chooser works on its own list of modules. The test checks both sides: the dialog's list
// keeps its full length, and the entries of the engine's list keep their flags.
TEST_F(ModulePanelActions, ChooserHidesTheMergeOnlyInItsCopy)
{
    kwxModulePanel* panel = placeModule("compressor_simple", 0);
    placeModule("utl_splitter_a", 1);
    std::vector<wxString> shown;
    kwxSetModuleChooserAnswer([&](chooseModuleDialog& dialog) {
        for (const MODULE_CORE_INFO& info : dialog.m_modules)
            shown.push_back(info.name);
        dialog.m_iSelectedModule = -1;
    });
    command(panel, "IDS_INSERT_MODULE_AFTER");
    EXPECT_EQ(shown.size(), engine.getModuleCoreList().size());
    // These entries are reached by pointer and shared by everyone who asks the engine. A flag
    // cleared here for one dialog would still be cleared for the next.
    for (const MODULE_CORE_INFO* info : engine.getModuleCoreList())
        EXPECT_TRUE(info->bFlag) << info->name;
}

TEST_F(ModulePanelActions, DropsMoveOrDeleteTheModule)
{
    // [header, A, B, C, slot]; heads 64 and panels 128 pixels high.
    coreless(0, true);
    // The order of placing gives the engine indices A 0, B 1 and C 2, and the moves below are
    // pairs of from and to. The y positions are set by hand to match that order.
    kwxModulePanel* a = placeModule("compressor_simple", 0);
    kwxModulePanel* b = placeModule("ped_screamer", 0);
    kwxModulePanel* c = placeModule("compressor_simple", 0);
    a->movePanelToY(64);
    b->movePanelToY(192);
    c->movePanelToY(320);
    coreless(448, false);
    // Takes the drop point's y in editor coordinates and turns it into the panel's own. For C at
    // 320 and a drop at 100 the event gets y -220. The grab at (10, 10) lies in the left strip.
    auto drag = [&](kwxModulePanel* panel, int x, int editorY) {
        mouse(panel, wxEVT_LEFT_DOWN, 10, 10);
        mouse(panel, wxEVT_MOTION, x, editorY - panel->GetPosition().y);
        mouse(panel, wxEVT_LEFT_UP, x, editorY - panel->GetPosition().y);
    };
    // The targets follow from the layout: 100 lies in A (64 to 192), 350 in C (320 to 448), 470 in
    // the slot from 448 on, and 20 in the header above 64.
    drag(c, 10, 100);  // onto A
    drag(a, 10, 350);  // onto C
    drag(a, 740, 470); // onto the slot, from the right-hand strip
    drag(a, 10, 20);   // onto the header
    const int s = 0;
    // The slot is past the last module, so a drop there asks for index 2, the last of three. A
    // drop on the header asks for index 0, and that move is requested although A is there already.
    EXPECT_EQ(engine.moves, (std::vector<std::pair<int, int>>{{2, 0}, {0, 2}, {s, 2}, {s, 0}}));
    EXPECT_TRUE(posted.empty());

    // Sideways: at -10 the ghost still moves, further out a red cross shows and the drop deletes.
    auto crossShown = [&](int x) {
        mouse(c, wxEVT_LEFT_DOWN, 10, 10);
        mouse(c, wxEVT_MOTION, x, 100 - c->GetPosition().y);
        // The canvas is read while the button is still down, since it belongs to the drag in
        // progress.
        const kwxBitmap* canvas = c->getDragCanvas();
        const int gy = 100 - 10; // the ghost's top: pointer y less the grab y
        int reddest = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            // The face is 750 by 128, so a quarter of the diagonal is about (187, 32). With the
            // ghost's top at 90 the rows 121 to 123 are read; three rows leave room for the
            // rounding of a slanted line.
            const kwxPx p = kwxPixelAt(*canvas, 187, gy + 32 + dy); // a quarter along the first diagonal
            // Channel 2 is red. Subtracting the stronger of the other two keeps a bright grey or
            // white face from counting as red.
            reddest = std::max(reddest, p[2] - std::max(p[0], p[1]));
        }
        mouse(c, wxEVT_MOTION, 10, 100 - c->GetPosition().y); // back inside: no deletion
        mouse(c, wxEVT_LEFT_UP, 10, 100 - c->GetPosition().y);
        return reddest > 150;
    };
    EXPECT_FALSE(crossShown(-10));
    EXPECT_TRUE(crossShown(-11));
    EXPECT_TRUE(posted.empty());
    // Both releases above came down at y 100, on A, and so asked for moves of their own. They are
    // dropped here so that the next check sees one drag only.
    engine.moves.clear();
    drag(c, -10, 100);
    EXPECT_EQ(engine.moves, (std::vector<std::pair<int, int>>{{2, 0}}));
    // One pixel further out than the drag before: x -10 moves the module and x -11 deletes it. The
    // count of moves stays at 1, so a deleting drop does not move the module as well.
    drag(c, -11, 100);
    kwxDeliverPosted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, XRCID("IDS_DELETE_MODULE_BY_MODULECORE"));
    EXPECT_EQ(posted[0].core, c->getModuleCore());
    EXPECT_EQ(engine.moves.size(), 1u);
}

// The chain is splitter 0 at y 64, compressor 1 at 192 and B 2 at 320. B dropped at y 100 hits the
// splitter and gets index 1, the place behind it, whereas the same drop on a plain module gives
// that module's own index, 0.
TEST_F(ModulePanelActions, DropOntoASplitterGoesBehindItFromBelow)
{
    coreless(0, true);
    kwxModulePanel* splitter = placeModule("utl_splitter_a", 0);
    placeModule("compressor_simple", 0)->movePanelToY(64 + 128);
    kwxModulePanel* b = placeModule("ped_screamer", 0);
    splitter->movePanelToY(64);
    b->movePanelToY(64 + 256);
    mouse(b, wxEVT_LEFT_DOWN, 10, 10);
    mouse(b, wxEVT_MOTION, 10, 100 - b->GetPosition().y);
    mouse(b, wxEVT_LEFT_UP, 10, 100 - b->GetPosition().y);
    EXPECT_EQ(engine.moves, (std::vector<std::pair<int, int>>{{2, 1}}));
}

TEST_F(ModulePanelActions, MidiLearnAndClearFindTheControlsParameter)
{
    // Only the core is inserted, without a panel from the rig, so that the test can put its own
    // panel with the two knobs on it.
    Vo_miscCoreAccess* core = insert("compressor_simple");
    auto* panel = new KnobPanel(editor, core, &engine, wxPoint(0, 0));
    ASSERT_TRUE(panel->setUpPanel());
    for (kwxKnob* knob : {panel->writing, panel->silent})
        knob->setMidiLearnEnabled(true);
    // The press has to come before the command because it is what tells the panel which control
    // the menu belongs to. The menu is then closed and its item sent by hand.
    auto learnOn = [&](kwxKnob* knob, const char* item) {
        wxMouseEvent press(wxEVT_RIGHT_DOWN);
        press.SetEventObject(knob);
        knob->GetEventHandler()->ProcessEvent(press);
        closePopups(knob);
        command(knob, item); // the chosen item reaches the panel through the control
    };
    // Taken from the engine, since MIDI maps name a module by its place in the chain and not by
    // its core.
    const int index = engine.getModuleIndex(core);
    learnOn(panel->writing, "IDS_KWX_CONTROL_MIDI_LEARN");
    EXPECT_EQ(engine.midiMaps, (std::vector<std::pair<int, int>>{{index, 106}}));
    learnOn(panel->writing, "IDS_KWX_CONTROL_MIDI_CLEAR");
    // A clear reaches the engine as a mapping for the same module and parameter with -1 in both
    // remaining places.
    EXPECT_EQ(engine.mappings, (std::vector<std::vector<int>>{{index, 106, -1, -1}}));
    EXPECT_TRUE(messages.empty());

    learnOn(panel->silent, "IDS_KWX_CONTROL_MIDI_LEARN");
    learnOn(panel->silent, "IDS_KWX_CONTROL_MIDI_CLEAR");
    // One message for the learn and one for the clear. The engine's lists below still hold one
    // entry each, so neither attempt got as far as the engine.
    EXPECT_EQ(messages, (std::vector<std::string>(2, "This control cannot be mapped to a midi event.")));
    EXPECT_EQ(engine.midiMaps.size(), 1u);
    EXPECT_EQ(engine.mappings.size(), 1u);
    // No control recorded for the menu: nothing at all.
    command(panel, "IDS_KWX_CONTROL_MIDI_LEARN");
    // If the silent knob were still remembered from its last menu, this command would bring up a
    // third message.
    EXPECT_EQ(messages.size(), 2u);
    // Deleting a child window also removes it from its parent's list, so the editor will not
    // delete it a second time.
    delete panel;
}

TEST_F(ModulePanelActions, ParameterFilesSaveAndLoadOneModulesRecord)
{
    Vo_miscCoreAccess* first = insert("compressor_simple");
    auto* saver = new KnobPanel(editor, first, &engine, wxPoint(0, 0));
    saver->setUpPanel();
    // The value and the mode are changed so that the record differs from that of a new module. A
    // load that did nothing would otherwise go unnoticed.
    first->setStockParameterFloat(106, 0.25f);
    first->setChannelMode(KWX_CHANNEL_MODE_STEREO);
    const std::vector<std::uint8_t> record = presetOf(first);
    ASSERT_EQ(static_cast<int>(record.size()), first->getPresetSize(KWX_MODULE_PRESET_TYPE_10));
    EXPECT_EQ(record.size(), 8u + 80u); // the two flags and the compressor's parameter block
    answerFile(data.file("moduleparams/tone.txt"));
    command(saver, "IDS_SAVE_PRESET");
    // The name typed was tone.txt. The save replaces the extension with the module's name, and no
    // file is left under the typed one.
    const std::string saved = data.file("moduleparams/tone.compressor_simple");
    // The file is the bare record, byte for byte, with nothing before or after it.
    EXPECT_EQ(kwxReadFileBytes(saved), std::vector<unsigned char>(record.begin(), record.end()));
    EXPECT_FALSE(std::filesystem::exists(data.file("moduleparams/tone.txt")));

    Vo_miscCoreAccess* second = insert("compressor_simple");
    auto* loader = new KnobPanel(editor, second, &engine, wxPoint(0, 128));
    loader->setUpPanel();
    // The load below proves something only if the second module starts out different.
    ASSERT_NE(presetOf(second), record);
    answerFile(saved);
    int reflects = loader->reflects;
    command(loader, "IDS_LOAD_PRESET");
    EXPECT_EQ(presetOf(second), record);
    EXPECT_EQ(loader->reflects, reflects + 1);
    EXPECT_TRUE(messages.empty());

    // One byte short: refused with the box, the module unchanged, the panel reflected.
    std::vector<unsigned char> shortRecord(record.begin(), record.end() - 1);
    kwxWriteBytes(data.file("moduleparams/short.compressor_simple"), shortRecord);
    // Takes the module off the values it has just loaded. Had the short file been applied even in
    // part, its bytes would then show against the copy in before.
    second->resetPreset();
    const std::vector<std::uint8_t> before = presetOf(second);
    answerFile(data.file("moduleparams/short.compressor_simple"));
    reflects = loader->reflects;
    command(loader, "IDS_LOAD_PRESET");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Could not open file:\n" + data.file("moduleparams/short.compressor_simple") +
                               "\n\nParameter file format may have changed.");
    EXPECT_EQ(presetOf(second), before);
    EXPECT_EQ(loader->reflects, reflects + 1);

    // A file of the right size saved for another module is taken as it is.
    kwxWriteBytes(data.file("moduleparams/other.ped_screamer"), std::vector<unsigned char>(record.begin(), record.end()));
    answerFile(data.file("moduleparams/other.ped_screamer"));
    command(loader, "IDS_LOAD_PRESET");
    // The module was still as the reset left it, because the short file changed nothing, so the
    // record can only have come from this file.
    EXPECT_EQ(presetOf(second), record);

    // Cancelled: nothing loaded, the panel still reflected.
    kwxSetFileSelectorAnswer([](kwxFileSelector& selector) { selector.m_selectedPath.clear(); });
    reflects = loader->reflects;
    command(loader, "IDS_LOAD_PRESET");
    EXPECT_EQ(loader->reflects, reflects + 1);
    EXPECT_EQ(messages.size(), 1u);

    // A save that cannot be written: the box, the old file intact.
    kwxSetModuleParamsWriter([](const std::string&, const void*, std::size_t) { return false; });
    // Gives the module other values than the file holds, so that a save that went through would
    // change the file's bytes.
    second->resetPreset();
    answerFile(saved);
    command(loader, "IDS_SAVE_PRESET");
    ASSERT_EQ(messages.size(), 2u);
    // The chosen path already ends in the module's name, so the message shows it unchanged.
    EXPECT_EQ(messages[1], "Could not save file:\n" + saved);
    EXPECT_EQ(kwxReadFileBytes(saved), std::vector<unsigned char>(record.begin(), record.end()));
    delete loader;
    delete saver;
}

TEST_F(ModulePanelActions, ButtonsSwitchTheModuleAndItsChannelMode)
{
    kwxModulePanel* panel = placeModule("compressor_simple", 0);
    Vo_miscCoreAccess* core = panel->getModuleCore();
    kwxPushButton* monoStereo = button(panel, "IDS_BUTTON_MONO_STEREO");
    monoStereo->setState(true, true); // a click
    // The click is posted, so the mode changes only on delivery. The menu command below does its
    // work at once and also sets the button back.
    kwxDeliverPosted();
    EXPECT_EQ(core->getChannelMode(), KWX_CHANNEL_MODE_STEREO);
    EXPECT_TRUE(monoStereo->state);
    command(panel, "IDS_FORCE_MONO");
    EXPECT_EQ(core->getChannelMode(), KWX_CHANNEL_MODE_MONO);
    EXPECT_FALSE(monoStereo->state);
    // The tweak button springs back before its posted click arrives; the click still opens the editor.
    std::vector<kwxModulePanel*> tweaked;
    std::vector<bool> shownPressed;
    kwxPushButton* tweak = button(panel, "IDS_TWEAK");
    // Takes the place of the editor and notes, at the moment it would be open, which panel asked
    // and how the button looked.
    kortusSetTweakRunner([&](kwxModulePanel* p) {
        tweaked.push_back(p);
        shownPressed.push_back(tweak->state);
    });
    // A press and a release, both at the event's default position (0, 0), make one click and must
    // open the editor exactly once.
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent click(type);
        tweak->GetEventHandler()->ProcessEvent(click);
    }
    kwxDeliverPosted();
    EXPECT_EQ(tweaked.size(), 1u);
    // Runs the editor before it returns, which is why the runner can be removed on the next line
    // without a delivery.
    command(panel, "IDS_TWEAK");
    kortusSetTweakRunner({});
    EXPECT_EQ(tweaked, (std::vector<kwxModulePanel*>{panel, panel}));
    EXPECT_EQ(shownPressed.back(), true); // the menu shows the button pressed while the editor is open
    EXPECT_FALSE(tweak->state);

    // Reset gives the module's defaults, as a new one has them, and reflects.
    core->setStockParameterFloat(106, 0.75f);
    // A second compressor, never changed, supplies the defaults to compare with, so the test needs
    // no list of expected values.
    const std::vector<std::uint8_t> fresh = presetOf(insert("compressor_simple"));
    command(panel, "IDS_RESET");
    const std::vector<std::uint8_t> reset = presetOf(core);
    EXPECT_EQ(std::vector<std::uint8_t>(reset.begin() + 8, reset.end()),
              std::vector<std::uint8_t>(fresh.begin() + 8, fresh.end())); // past the enabled and mono flags
    kwxDeliverPosted(); // the refresh the new module's preparation posted

    kwxPushButton* enable = button(panel, "IDS_ENABLE_MODULE");
    // A click to off, posted like the others. It leaves 114 as the panel's last parameter, so
    // switching a module counts as touching a parameter.
    enable->setState(false, true);
    kwxDeliverPosted();
    EXPECT_FALSE(core->isActive());
    EXPECT_EQ(panel->getLastParameter(), 114);
    EXPECT_FALSE(monoStereo->IsEnabled());
    // The enable button has to stay usable while the others are greyed, or the module could not be
    // switched on again.
    EXPECT_TRUE(enable->IsEnabled());
}

TEST_F(ModulePanelActions, ModuleLetGoDuringADialogIsDestroyedAfterIt)
{
    kwxModulePanel* panel = placeModule("compressor_simple", 0);
    // A weak reference turns false by itself when the window is destroyed, so it can be asked
    // after panel has become a dangling pointer.
    wxWeakRef<wxWindow> watched(panel);
    kwxSetModuleChooserAnswer([&](chooseModuleDialog& dialog) {
        engine.deleteModule(panel->getModuleCore());
        // The panel's own command handler is still on the stack below the dialog. If the panel
        // were destroyed now, that handler would return into a deleted object.
        kwxDeliverPosted(); // the dialog's own loop runs the posted destruction
        EXPECT_TRUE(watched);
        // A valid row, so the empty list at the end is due to the module being gone and not to a
        // missing choice.
        dialog.m_iSelectedModule = 3;
    });
    command(panel, "IDS_INSERT_MODULE_AFTER");
    // Even after the command has returned the panel is still there. The next delivery destroys it.
    EXPECT_TRUE(watched);
    kwxDeliverPosted();
    EXPECT_FALSE(watched);
    EXPECT_TRUE(posted.empty());
}

} // namespace
