// The MIDI map dialog with the product engine: learning from a MIDI thread, the list, Clear and Cancel, a chain
// edit while learning, single-parameter mode through the engine's openMidiMap, and its pictures.
#include "KortusNative_nimbse.h"
#include "autoParamMidiMap.h"
#include "kwxChunkTestEngine.h"
#include "kwxEngineTestSupport.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxScreenshot.h"
#include "kwxTestEditor.h"
#include "kortusoptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <thread>

namespace {

// The using-declaration makes m_chain public, so the tests can read a module's parameter without
// going through the dialog and can name a chain module as the place to insert before.
class kwxOpenProduct : public KortusNative_nimbse<float, 0> {
public:
    kwxOpenProduct() : KortusNative_nimbse<float, 0>(nullptr) {}
    using KortusNative_nimbse<float, 0>::m_chain;
};

// A dialog that keeps the result of its modal run.
class RecordingMidiMap : public autoParamMidiMap {
public:
    // The result goes through a pointer into the test's own variable, so it can be read after
    // openMidiMap has returned without touching the dialog.
    RecordingMidiMap(wxWindow* pParent, int iId, int* pResult) : autoParamMidiMap(pParent, iId), m_pResult(pResult) {}
    int ShowModal() override
    {
        *m_pResult = autoParamMidiMap::ShowModal();
        return *m_pResult;
    }

private:
    int* m_pResult;
};

// Module numbers as the insert calls take them. They are not chain positions: SetUp inserts
// chorus, amp and delay in that order, so the tests address them as modules 0, 1 and 2.
constexpr int kChorus = 10, kAmp = 2, kDelay = 13, kWah = 11;

// Each test starts from a fresh engine with three modules and an unmapped parameter map. The
// helpers play both sides of MIDI learn: one thread delivers messages, while the test's own thread
// acts as the GUI loop and decides when posted work runs.
class MidiMapDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hook answers every box at once, so no box waits for a user. It captures this, which
        // is why TearDown must remove it before the fixture goes.
        kwxMessageSetAnswerHook([this](long, const char*, const char* text) {
            messages.push_back(text);
            return wxID_OK;
        });
        engine.postCtor(-1, -1);
        engine.insertModuleLast(kChorus);
        engine.insertModuleLast(kAmp);
        engine.insertModuleLast(kDelay);
    }
    void TearDown() override
    {
        // The factories set by the tests capture local variables by reference. Those are gone once
        // the test body ends, so the factory must be cleared before anything can call it again.
        setMidiMapFactory({});
        // Boxes the modules posted (an impulse this data folder lacks) are answered while the hook still is.
        for (int i = 0; i < 5; ++i)
            wxTheApp->ProcessPendingEvents();
        // This comes after the event passes above, since a box opened in one of them still needs
        // an answer.
        kwxMessageSetAnswerHook({});
    }

    // Delivers one message on a thread of its own, as a MIDI driver or host does; the answer of the dialog.
    bool sendFromMidiThread(autoParamMidiMap& dialog, int status, int data1)
    {
        // The local can be captured by reference because join() ends the thread before the
        // function returns, and the same join makes the written answer visible here.
        bool taken = false;
        std::thread([&] {
            // The dialog is called with the engine's critical section held. The calling test must
            // not hold that section itself: join() would then wait for a thread that is waiting
            // for the lock.
            wxCriticalSectionLocker lock(*engine.getCriticalSection());
            taken = dialog.receiveMidiMessage(status, data1, 64);
        }).join();
        return taken;
    }
    // Sets the row's state and then sends the list a selection event carrying the row.
    // ProcessEvent runs the handlers before it returns, so the dialog is already waiting for a
    // message when this helper ends.
    static void select(autoParamMidiMap& dialog, int row)
    {
        dialog.list()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxListEvent event(wxEVT_LIST_ITEM_SELECTED, 10001);
        event.SetEventObject(dialog.list());
        event.m_itemIndex = row;
        dialog.list()->GetEventHandler()->ProcessEvent(event);
    }
    // A command event travels up from the button to its parents, so a handler bound on the dialog
    // is reached as well. It has run by the time this returns.
    static void press(wxWindow* pButton)
    {
        wxCommandEvent event(wxEVT_BUTTON, pButton->GetId());
        event.SetEventObject(pButton);
        pButton->GetEventHandler()->ProcessEvent(event);
    }
    // Runs what has been posted so far. Learning needs this step: receiveMidiMessage only takes
    // the message, and the map and the list change when the posted part runs here.
    static void runGuiLoop() { wxTheApp->ProcessPendingEvents(); }
    // Returns a copy made under the lock, so the caller can read it after the lock is released.
    // The row must lie inside the map, because advance() does not check for the end.
    ParamMapEntry entry(int row)
    {
        wxCriticalSectionLocker lock(*engine.getCriticalSection());
        auto position = engine.getParamMap().begin();
        std::advance(position, row);
        return *position;
    }
    // Counts entries up to the first match. A dialog that shows the whole map lists entries in map
    // order, so the result is also the list row. It is -1 when the map has no such parameter,
    // which must not be passed on to entry().
    int rowOf(int module, int id)
    {
        wxCriticalSectionLocker lock(*engine.getCriticalSection());
        int row = 0;
        for (const ParamMapEntry& e : engine.getParamMap()) {
            if (e.iModuleIndex == module && e.iStockParameterIndex == id)
                return row;
            ++row;
        }
        return -1;
    }
    static wxString cell(autoParamMidiMap& dialog, int row, int column) { return dialog.list()->GetItemText(row, column); }
    // The state a dialog has before a row is selected and must return to after learning, Clear,
    // Cancel or a dropped assignment: not waiting, with both buttons disabled.
    static void expectIdle(autoParamMidiMap& dialog)
    {
        EXPECT_FALSE(dialog.isWaiting());
        EXPECT_EQ(dialog.label()->GetLabel(), "Please select parameter from list...");
        EXPECT_FALSE(dialog.clearButton()->IsEnabled());
        EXPECT_FALSE(dialog.cancelButton()->IsEnabled());
    }

    std::vector<std::string> messages;
    // Declared before the engine, so the data folder is set up before the engine is built and is
    // released only after the engine is destroyed.
    kwxDataDirScope data;
    kwxOpenProduct engine;
};

// Sets two mappings before the list is filled, then compares each row with the map entry at the
// same position, and the two mapped rows with the text a user sees.
TEST_F(MidiMapDialog, ListsEveryMapEntryWithItsAssignment)
{
    // The modules' description files give the names a player reads.
    std::filesystem::create_directory_symlink(std::string(KWX_TEST_DATA_DIR) + "/skins", data.file("skins"));
    engine.setParameterMidiMapping(-1, 28, 176, 20); // an engine parameter: a row of its own at the end
    engine.setParameterMidiMapping(1, 106, 144, 36);
    autoParamMidiMap dialog(nullptr, 10000);
    // The pair -1, -1 asks for the whole map. A module index with a parameter id, such as 1, 106,
    // selects single-parameter mode when it is given to openMidiMap.
    dialog.fillList(&engine, -1, -1);
    wxListCtrl* list = dialog.list();
    ASSERT_EQ(list->GetColumnCount(), 4);
    const char* headings[] = {"#", "Module name", "Parameter name", "MIDI mapping"};
    const int widths[] = {32, 120, 200, 120};
    for (int c = 0; c < 4; ++c) {
        wxListItem column;
        // GetColumn fills in only the fields named in the mask, so without this line the heading
        // would come back empty.
        column.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(c, column);
        EXPECT_EQ(column.GetText(), headings[c]);
        EXPECT_EQ(list->GetColumnWidth(c), widths[c]);
    }
    const int rows = static_cast<int>(engine.getParamMap().size());
    // An assertion rather than an expectation, since the loop below uses the same row number for
    // the list and for the map.
    ASSERT_EQ(list->GetItemCount(), rows);
    for (int r = 0; r < rows; ++r) {
        const ParamMapEntry e = entry(r);
        EXPECT_EQ(cell(dialog, r, 0), wxString::Format("%d", e.iModuleIndex));
        // A player reads the modules' shown names and a name for every parameter.
        EXPECT_FALSE(cell(dialog, r, 1).Contains("_")) << cell(dialog, r, 1);
        EXPECT_FALSE(cell(dialog, r, 2).empty()) << r;
        // Rows alternate by their number: row 0 is light grey, row 1 white, row 2 grey again.
        EXPECT_EQ(list->GetItemBackgroundColour(r), r % 2 == 0 ? wxColour(248, 248, 248) : wxColour(255, 255, 255));
    }
    const int amp = rowOf(1, 106);
    EXPECT_EQ(cell(dialog, amp, 1), "Emberlin amplifier");
    EXPECT_EQ(cell(dialog, amp, 2), "Gain type 1");
    EXPECT_EQ(cell(dialog, amp, 3), "Note On (36)");
    // The engine's own parameter carries module index -1 and stands behind the rows of all
    // modules.
    EXPECT_EQ(cell(dialog, rows - 1, 0), "-1");
    EXPECT_EQ(cell(dialog, rows - 1, 1), "Chain header");
    EXPECT_EQ(cell(dialog, rows - 1, 3), "CC (20)");
    EXPECT_EQ(cell(dialog, 0, 3), "");
    expectIdle(dialog);
}

// Each round selects a row, delivers a message from another thread and checks that nothing has
// changed until the GUI loop runs. The rounds share one dialog, so each also shows that the dialog
// can learn again after the last.
TEST_F(MidiMapDialog, MessagesFromTheMidiThreadAreLearnedOnTheGuiLoopThreads)
{
    struct Case {
        int status, data1;
        // The stored status has no channel. A message with status 177 (0xB1) is kept as 176
        // (0xB0), so the mapping holds for every channel.
        int storedStatus, storedData1;
        const char* text;
    };
    // Five of the cases read by a message name, while status 128 is shown by its plain numbers.
    // The second case differs from the first only in its channel and must give the same mapping.
    const Case cases[] = {
        {176, 7, 176, 7, "CC (7)"},          {177, 7, 176, 7, "CC (7)"},
        {128, 60, 128, 60, "Status=128 (ByteA=60)"}, {144, 36, 144, 36, "Note On (36)"},
        {192, 3, 192, 3, "Program Change (3)"},      {224, 0, 224, 0, "Pitch Bend (0)"},
    };
    autoParamMidiMap dialog(nullptr, 10000);
    dialog.Show();
    dialog.fillList(&engine, -1, -1);
    int row = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        select(dialog, row);
        EXPECT_TRUE(dialog.isWaiting());
        EXPECT_EQ(dialog.label()->GetLabel(), "Waiting for MIDI event...");
        EXPECT_TRUE(dialog.clearButton()->IsEnabled());
        EXPECT_TRUE(dialog.cancelButton()->IsEnabled());
        EXPECT_TRUE(sendFromMidiThread(dialog, c.status, c.data1));
        EXPECT_FALSE(sendFromMidiThread(dialog, 176, 99)); // only the first message is taken
        EXPECT_EQ(cell(dialog, row, 3), "");               // nothing touched before the GUI loop runs
        runGuiLoop();
        EXPECT_EQ(entry(row).iMidiStatus, c.storedStatus);
        EXPECT_EQ(entry(row).iMidiData1, c.storedData1);
        EXPECT_EQ(cell(dialog, row, 3), c.text);
        expectIdle(dialog);
        // The rows used are 2, 5, 8, 11, 14 and 17. Each is still unmapped when its turn comes,
        // which the check for an empty cell relies on.
        row += 3;
    }
}

TEST_F(MidiMapDialog, ClearRemovesTheAssignmentAndCancelDropsTheNextMessageThreads)
{
    const int mapped = 0;
    // The call takes a module index and a parameter id, not a list row. Row 0 belongs to the
    // chorus at chain position 0, so its id is read from the map first.
    engine.setParameterMidiMapping(0, entry(mapped).iStockParameterIndex, 176, 7);
    autoParamMidiMap dialog(nullptr, 10000);
    dialog.Show();
    dialog.fillList(&engine, -1, -1);
    EXPECT_EQ(cell(dialog, mapped, 3), "CC (7)");
    select(dialog, mapped);
    press(dialog.clearButton());
    // An unmapped entry has -1 in both fields, so Clear has to reset the pair and not just the
    // status.
    EXPECT_EQ(entry(mapped).iMidiStatus, -1);
    EXPECT_EQ(entry(mapped).iMidiData1, -1);
    EXPECT_EQ(cell(dialog, mapped, 3), "");
    expectIdle(dialog);

    const int other = 4;
    select(dialog, other);
    press(dialog.cancelButton());
    expectIdle(dialog);
    // Cancel ends the waiting at once, so the message is refused on arrival. Running the loop
    // afterwards shows that no assignment was left posted either.
    EXPECT_FALSE(sendFromMidiThread(dialog, 176, 7));
    runGuiLoop();
    EXPECT_EQ(entry(other).iMidiStatus, -1);
    EXPECT_EQ(cell(dialog, other, 3), "");
}

// The whole map through the engine: two rows learned in one modal run, then a cancelled row whose message the
// engine neither maps nor hands to the modules. Each step is posted, as a user's clicks would be.
TEST_F(MidiMapDialog, WholeMapRunThroughTheEngineThreads)
{
    const int chorusId = entry(0).iStockParameterIndex;
    engine.setParameterMidiMapping(0, chorusId, 176, 7); // a mapping that a dispatched CC 7 would move
    float before = 0.0f;
    engine.m_chain[0]->getStockParameterFloat(chorusId, before);
    // A start value that is neither wxID_CANCEL nor the 1 of a learned parameter, so a modal run
    // that never took place would be noticed.
    int result = -2;
    RecordingMidiMap* pDialog = nullptr;
    // The engine calls this factory inside openMidiMap. Until then pDialog is null, so the steps
    // below may use it only once the modal loop is running.
    setMidiMapFactory([&](wxWindow* pParent, int iId) { return pDialog = new RecordingMidiMap(pParent, iId, &result); });
    const int amp = rowOf(1, 106);
    int delay = 0;
    // Finds the first row of the delay at chain position 2. The loop has no end check and relies
    // on that module having at least one map entry.
    while (entry(delay).iModuleIndex != 2)
        ++delay;
    // Starts as true, so the later check for false passes only if the message was really sent and
    // refused.
    bool cancelledAnswer = true;
    // Goes through the engine's own entry point, unlike sendFromMidiThread, which calls the dialog
    // directly and takes the lock for it.
    auto send = [&](unsigned char status, unsigned char data1, unsigned char data2) {
        bool taken = false;
        std::thread([&] { taken = engine.receiveMidiMessage(status, data1, data2); }).join();
        return taken;
    };
    // Queued before openMidiMap blocks, so it runs from the modal loop. Each step posts the next
    // one after sending its message, which gives the loop a turn to store the learned mapping in
    // between.
    wxTheApp->CallAfter([&] {
        select(*pDialog, amp);
        EXPECT_TRUE(send(0xB1, 21, 0));
        wxTheApp->CallAfter([&] {
            select(*pDialog, delay);
            EXPECT_TRUE(send(0x90, 40, 100));
            wxTheApp->CallAfter([&] {
                select(*pDialog, 3);
                press(pDialog->cancelButton());
                // Controller 7 is the one mapped to the chorus above. If the engine passed this
                // message on, the value 127 would move that parameter and the comparison at the
                // end would fail.
                cancelledAnswer = send(0xB0, 7, 127);
                pDialog->list()->EnsureVisible(delay);
                pDialog->list()->EnsureVisible(amp);
                pDialog->Update();
                wxYield();
                EXPECT_TRUE(kwxSaveWindowScreenshot("midi-map.png", pDialog));
                // Posted instead of called, so this step returns to the event loop before the
                // modal run ends.
                wxPostEvent(pDialog->FindWindow(wxID_CANCEL), wxCommandEvent(wxEVT_BUTTON, wxID_CANCEL));
            });
        });
    });
    // Returns only when the last step has closed the dialog, so the locals captured by reference
    // stay alive for all the steps.
    EXPECT_TRUE(engine.openMidiMap(nullptr, -1, -1));
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(entry(amp).iMidiStatus, 176);
    EXPECT_EQ(entry(amp).iMidiData1, 21);
    EXPECT_EQ(entry(delay).iMidiStatus, 144);
    EXPECT_EQ(entry(delay).iMidiData1, 40);
    EXPECT_FALSE(cancelledAnswer);
    EXPECT_EQ(entry(3).iMidiStatus, -1);
    float after = 0.0f;
    engine.m_chain[0]->getStockParameterFloat(chorusId, after);
    EXPECT_EQ(after, before);
}

TEST_F(MidiMapDialog, SingleParameterModeAssignsTheFirstMessageAndClosesThreads)
{
    int result = -2;
    RecordingMidiMap* pDialog = nullptr;
    setMidiMapFactory([&](wxWindow* pParent, int iId) { return pDialog = new RecordingMidiMap(pParent, iId, &result); });
    wxTheApp->CallAfter([&] {
        // Single-parameter mode builds no list and no Clear or Cancel button, so these accessors
        // give null. It waits from the start, as there is no row to select.
        EXPECT_EQ(pDialog->list(), nullptr);
        EXPECT_EQ(pDialog->clearButton(), nullptr);
        EXPECT_EQ(pDialog->cancelButton(), nullptr);
        EXPECT_NE(pDialog->FindWindow(wxID_CANCEL), nullptr);
        EXPECT_EQ(pDialog->label()->GetLabel(), "Waiting for MIDI event...");
        EXPECT_TRUE(pDialog->isWaiting());
        pDialog->Update();
        wxYield();
        EXPECT_TRUE(kwxSaveWindowScreenshot("midi-learn.png", pDialog));
        std::thread([&] { EXPECT_TRUE(engine.receiveMidiMessage(0xB3, 20, 64)); }).join();
    });
    EXPECT_TRUE(engine.openMidiMap(nullptr, 1, 106));
    // The dialog closes itself with 1 after learning. Closing it by hand gives wxID_CANCEL, so the
    // result tells the two endings apart.
    EXPECT_EQ(result, 1);
    const ParamMapEntry learned = entry(rowOf(1, 106));
    EXPECT_EQ(learned.iMidiStatus, 176);
    EXPECT_EQ(learned.iMidiData1, 20);
}

TEST_F(MidiMapDialog, SingleParameterModeDoneAssignsNothing)
{
    int result = -2;
    RecordingMidiMap* pDialog = nullptr;
    setMidiMapFactory([&](wxWindow* pParent, int iId) { return pDialog = new RecordingMidiMap(pParent, iId, &result); });
    // The only step presses the close button while the dialog still waits, so no message has been
    // delivered when the run ends.
    wxTheApp->CallAfter([&] { wxPostEvent(pDialog->FindWindow(wxID_CANCEL), wxCommandEvent(wxEVT_BUTTON, wxID_CANCEL)); });
    EXPECT_TRUE(engine.openMidiMap(nullptr, 1, 106));
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(entry(rowOf(1, 106)).iMidiStatus, -1);
}

TEST_F(MidiMapDialog, AChainEditWhileLearningAssignsNothingAndRefillsTheListThreads)
{
    autoParamMidiMap dialog(nullptr, 10000);
    dialog.Show();
    dialog.fillList(&engine, -1, -1);
    select(dialog, 1);
    // Inserting in front of the chorus moves each module one place down while row 1 is waiting.
    // The row's module index now belongs to another module, so applying it would map the wrong
    // parameter. The message is still taken, and the assignment is dropped on the GUI loop.
    std::thread([&] { engine.insertModuleBefore(engine.m_chain[0], kWah); }).join();
    EXPECT_TRUE(sendFromMidiThread(dialog, 176, 7));
    runGuiLoop();
    for (const ParamMapEntry& e : engine.getParamMap())
        EXPECT_EQ(e.iMidiStatus, -1) << e.iModuleIndex << " " << e.iStockParameterIndex;
    EXPECT_EQ(dialog.list()->GetItemCount(), static_cast<int>(engine.getParamMap().size()));
    EXPECT_EQ(cell(dialog, 0, 0), "1"); // the chorus moved one place down
    // The new module is first in the chain but its rows come last: existing entries keep their
    // place in the map and only their module index changes.
    EXPECT_EQ(cell(dialog, dialog.list()->GetItemCount() - 1, 1), "wah");
    expectIdle(dialog);
}

// Both rack dialogs hold a place on their editor's modal-window stack while they exist.
TEST_F(MidiMapDialog, BothDialogsRegisterOnTheEditorsModalStack)
{
    kwxTestWindowEditor editor(wxPoint(10, 10), wxSize(400, 300));
    {
        autoParamMidiMap midiMap(&editor, 10000);
        EXPECT_EQ(editor.getModalWindowCount(), 1);
        // The second dialog raises the count to 2. Both leave at the end of the block, the later
        // one first, and the editor outlives them.
        Kortusoptions options(&editor);
        EXPECT_EQ(editor.getModalWindowCount(), 2);
    }
    EXPECT_EQ(editor.getModalWindowCount(), 0);
}

// The engine's side of MIDI learn with a dialog whose modal run is a script: while the dialog exists every
// message goes to it, the first one after waiting is taken, and afterwards messages reach the chain again.
template <typename T, int N>
class LearningEngine : public ChunkEngine<T, N> {
public:
    using kwxcGenericNative<T, N>::m_pMidiMap;
    using kwxcGenericNative<T, N>::m_paramMap;
};

// Replaces the modal loop with a function that runs on the calling thread. The test can act at the
// moment when openMidiMap has made the dialog but has not returned, without showing a window.
class ScriptedMidiMap : public autoParamMidiMap {
public:
    explicit ScriptedMidiMap(std::function<void(ScriptedMidiMap&)> script) : m_script(std::move(script)) {}
    int ShowModal() override
    {
        m_script(*this);
        // The same result that the real dialog gives for a learned parameter.
        return 1;
    }

private:
    std::function<void(ScriptedMidiMap&)> m_script;
};

template <typename E>
class EngineMidiLearn : public ::testing::Test {
protected:
    void SetUp() override
    {
        kwxMessageSetAnswerHook([](long, const char*, const char*) { return wxID_OK; });
    }
    void TearDown() override
    {
        setMidiMapFactory({});
        // Boxes the modules posted (an impulse this data folder lacks) are answered while the hook still is.
        for (int i = 0; i < 5; ++i)
            wxTheApp->ProcessPendingEvents();
        kwxMessageSetAnswerHook({});
    }
    kwxDataDirScope data;
    E engine;
};

using LearningEngines = ::testing::Types<LearningEngine<float, 0>, LearningEngine<double, 1>>;
// Runs the test below once for each engine type, so both the float and the double variant are
// covered.
TYPED_TEST_SUITE(EngineMidiLearn, LearningEngines);

TYPED_TEST(EngineMidiLearn, TakesTheMessageWhileTheDialogWaits)
{
    auto& engine = this->engine;
    engine.insertModuleLast(0);
    auto* pModule = engine.module(0);
    // Only the difference from this count matters, so the test does not depend on what the
    // insertion itself delivered.
    const int before = pModule->midis;
    setMidiMapFactory([&](wxWindow*, int) {
        return new ScriptedMidiMap([&](ScriptedMidiMap& dialog) {
            EXPECT_TRUE(dialog.isWaiting());
            EXPECT_TRUE(engine.receiveMidiMessage(0xB5, 7, 100));
            EXPECT_FALSE(engine.receiveMidiMessage(0xC0, 1, 0)); // not waiting: dropped
            wxTheApp->ProcessPendingEvents();                   // the posted apply, as the GUI loop runs it
        });
    });
    EXPECT_TRUE(engine.openMidiMap(nullptr, 0, 0));
    // Neither message reached the module, although the second was refused: while the dialog
    // exists, the engine does not fall back to the chain.
    EXPECT_EQ(pModule->midis, before);
    EXPECT_EQ(engine.m_pMidiMap, nullptr);
    bool mapped = false;
    // The message came in as 0xB5 and must be stored as 0xB0 with data byte 7. If no entry matches
    // module 0, parameter 0, the flag stays false.
    for (const ParamMapEntry& e : engine.m_paramMap)
        if (e.iModuleIndex == 0 && e.iStockParameterIndex == 0)
            mapped = e.iMidiStatus == 0xB0 && e.iMidiData1 == 7;
    EXPECT_TRUE(mapped);
    // Afterwards messages reach the modules and the map again, on any channel.
    EXPECT_TRUE(engine.receiveMidiMessage(0xB9, 7, 127));
    EXPECT_EQ(pModule->midis, before + 1);
    // The data byte 127, the highest there is, sets the parameter to 10. The message came on
    // channel nibble 9 while learning used 5, so the match ignores the channel.
    EXPECT_FLOAT_EQ(pModule->fValue, 10.0f);
}

} // namespace
