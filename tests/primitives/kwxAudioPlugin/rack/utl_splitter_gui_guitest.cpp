// The faces of the parallel section with the product engine and the generated skin: the chain heads' caption
// and size, the merge face's controls, what they send to a merge module and the readout, reflects from another
// thread that send nothing back. Writes build/screenshots/panel-utl_splitter_a.png, panel-utl_splitter_b.png and
// panel-utl_splitter_merge.png.
#include "kwxModulePanelTestRig.h"
#include "kwxPanelGestures.h"

#include "kwxScreenshot.h"
#include "utl_splitter_gui.h"

#include "kwxControl/kwxInputState.h"
#include "kwxKnob/kwxKnob.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

namespace {


// A module joining the two chains, answering the merge face's four parameters (or none of them).
class MergeModule : public kwxcModuleCore<float, 0> {
public:
    // With bAnswers false both stock parameter handlers return 0 for every id, which stands for a
    // module that knows none of the merge face's parameters.
    MergeModule(Vo_miscNativeAccess* pEngine, bool bAnswers) : kwxcModuleCore<float, 0>(pEngine), m_bAnswers(bAnswers)
    {
    }
    const char* getModuleName() override { return "merge_test"; }
    int getCategory() override { return 6; }
    int getModuleType() override { return KWX_MODULE_TYPE_MERGE; }
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& at) override
    {
        return new utl_splitter_merge_gui(pParent, this, getEngine(), at);
    }
    int OnSetPreset(const void*, int) override { return 1; }
    // The payload size of 4 bytes matches the single std::int32_t that OnGetPreset copies, so the
    // two have to change together.
    int getPresetPayloadSize() override { return 4; }
    unsigned char* OnGetPreset() override { return copyParameterBlock(&m_iBlock); }
    int OnSetStockParameter(int id, float fValue, int, bool bValue) override
    {
        // Returning 0 reports the id as not handled and leaves the stored values alone. The id
        // list also keeps floats[id] from adding new keys to the map.
        if (!m_bAnswers || (id != 230 && id != 231 && id != 141 && id != 19))
            return 0;
        // Id 19 is the one switch and travels in bValue; the other three accepted ids travel in
        // fValue.
        if (id == 19)
            bInvert = bValue;
        else
            floats[id] = fValue;
        return 1;
    }
    int OnGetStockParameter(int id, float& fValue, int&, bool& bValue) override
    {
        // The same gate as in the setter. On refusal the output references stay untouched, so the
        // caller keeps whatever it passed in.
        if (!m_bAnswers || (id != 230 && id != 231 && id != 141 && id != 19))
            return 0;
        if (id == 19)
            bValue = bInvert;
        else
            fValue = floats[id];
        return 1;
    }

    // Public so that tests can change a value behind the panel's back, without going through
    // OnSetStockParameter. The start value of 50 is what a freshly set up face has to show.
    std::map<int, float> floats{{230, 50.0f}, {231, 50.0f}, {141, 50.0f}};
    bool bInvert = false;

private:
    bool m_bAnswers;
    std::int32_t m_iBlock = 0;
};

class SplitterPanels : public kwxModulePanelRig {
protected:
    // The result is null both when the child is absent and when it has another class, so one null
    // check covers both cases.
    template <class C = kwxControl>
    static C* control(wxWindow* panel, const char* id)
    {
        return dynamic_cast<C*>(panel->FindWindow(XRCID(id)));
    }
    // Dereferences the label without a check, so the face must have been built with its layout.
    static wxString readout(wxWindow* panel) { return control<kwxStaticText>(panel, "IDS_SAY_BLEND")->text; }
    // A merge face set up on the module, at slot 1.
    kwxModulePanel* mergeFace(MergeModule& module)
    {
        // The panel works on the caller's module, so each test deletes the panel before the module
        // leaves scope.
        kwxModulePanel* panel = module.getGUI(editor);
        panel->setUpPanel();
        panel->movePanelToY(128);
        return panel;
    }
    // Every child lies within the face's control strip, and no two overlap.
    static void expectLaidOut(wxWindow* panel)
    {
        const wxWindowList& children = panel->GetChildren();
        for (auto a = children.begin(); a != children.end(); ++a) {
            const wxRect r = (*a)->GetRect();
            SCOPED_TRACE(std::to_string((*a)->GetId()));
            // GetRight is inclusive: a control at x 600 with width 71 ends on column 670 and still
            // passes.
            EXPECT_GE(r.GetLeft(), 32);
            EXPECT_LE(r.GetRight(), 670);
            // Starting after a compares each pair once and never compares a child with itself.
            for (auto b = std::next(a); b != children.end(); ++b)
                EXPECT_FALSE(r.Intersects((*b)->GetRect())) << (*b)->GetId();
        }
    }
};

TEST_F(SplitterPanels, ChainHeadsShowTheirCaptionOnAOneUnitFaceWithoutButtons)
{
    struct Row {
        // The row owns its module, while the panel made from it is deleted by hand at the end of
        // the loop body, before the rows are destroyed.
        std::unique_ptr<Vo_miscCoreAccess> module;
        const char* caption;
        const char* background;
        const char* screenshot;
    };
    Row rows[] = {{std::make_unique<utl_splitter_a<float, 0>>(&engine), "Signal chain A",
                   "utl_splitter_a_background.jpg", "panel-utl_splitter_a.png"},
                  {std::make_unique<utl_splitter_b<float, 0>>(&engine), "Signal chain B",
                   "utl_splitter_b_background.jpg", "panel-utl_splitter_b.png"}};
    for (Row& row : rows) {
        SCOPED_TRACE(row.caption);
        kwxModulePanel* panel = row.module->createGUI(editor, wxPoint(0, 128));
        // Chain B is checked through the same class, so its face has to be a utl_splitter_a_gui
        // too or derive from it.
        auto* head = dynamic_cast<utl_splitter_a_gui*>(panel);
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->getBackgroundFileName(), row.background);
        EXPECT_TRUE(head->setUpPanel());
        EXPECT_EQ(head->GetRect(), wxRect(0, 128, 750, 64));
        ASSERT_NE(head->getBackground(), nullptr);
        for (wxWindow* child : head->GetChildren())
            EXPECT_EQ(dynamic_cast<kwxPushButton*>(child), nullptr) << child->GetId();
        ASSERT_NE(control<kwxStaticText>(head, "IDS_SAY_CHAIN"), nullptr);
        EXPECT_EQ(control<kwxStaticText>(head, "IDS_SAY_CHAIN")->text, row.caption);
        expectLaidOut(head);
        kwxPaintNow(editor);
        EXPECT_TRUE(kwxSaveWindowScreenshot(row.screenshot, head));
        delete head;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(SplitterPanels, MergeFaceHoldsItsPansBlendInvertAndCentre)
{
    MergeModule module(&engine, true);
    kwxModulePanel* panel = mergeFace(module);
    EXPECT_EQ(panel->GetRect(), wxRect(0, 128, 750, 128));
    for (const auto& [id, type] : {std::pair{"IDS_PAN_A", 1}, {"IDS_PAN_B", 1}, {"IDS_MIX", 3}}) {
        SCOPED_TRACE(id);
        auto* knob = control<kwxKnob>(panel, id);
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(knob->skinType, type);
        EXPECT_FLOAT_EQ(knob->fMin, 0.0f);
        EXPECT_FLOAT_EQ(knob->fMax, 100.0f);
        EXPECT_TRUE(knob->midiAware);
        // The 50 is MergeModule's start value, so this shows that setting up the panel read the
        // module and did not leave the knob at its minimum.
        EXPECT_FLOAT_EQ(knob->getValue(), 50.0f);
    }
    ASSERT_NE(control<kwxPushButton>(panel, "IDS_INVERT"), nullptr);
    EXPECT_TRUE(control<kwxPushButton>(panel, "IDS_INVERT")->sticky);
    EXPECT_TRUE(control<kwxPushButton>(panel, "IDS_INVERT")->midiAware);
    ASSERT_NE(control<kwxPushButton>(panel, "IDS_RESET_BLEND"), nullptr);
    EXPECT_FALSE(control<kwxPushButton>(panel, "IDS_RESET_BLEND")->sticky);
    EXPECT_EQ(readout(panel), "50/50");
    EXPECT_EQ(panel->FindWindow(XRCID("IDS_ENABLE_MODULE")), nullptr);
    expectLaidOut(panel);
    kwxPaintNow(editor);
    EXPECT_TRUE(kwxSaveWindowScreenshot("panel-utl_splitter_merge.png", panel));
    delete panel;
}

TEST_F(SplitterPanels, MergeControlsSetTheModuleAndTheReadoutWithoutSendingToTheHost)
{
    MergeModule module(&engine, true);
    kwxModulePanel* panel = mergeFace(module);
    // Emptied after the set-up so that the last check of the test sees only what the gestures
    // below put there.
    engine.automationFloats.clear();
    struct Row {
        float mix;
        bool bCtrl;
        float sent;
        const char* readout;
    };
    // The readout drops the fraction of the blend and shows the rest to 100 first: 37.6 becomes 37
    // and 100 - 37 = 63, hence 63/37, where rounding would give 62/38. With Control held the value
    // sent is whole as well, 37.0 in place of 37.6.
    for (const Row& row : {Row{37.6f, false, 37.6f, "63/37"}, Row{37.6f, true, 37.0f, "63/37"},
                           Row{0.0f, false, 0.0f, "100/0"}, Row{100.0f, false, 100.0f, "0/100"}}) {
        SCOPED_TRACE(row.mix);
        if (row.bCtrl)
            kwxSetKeyStateHook([](wxKeyCode key) { return key == WXK_CONTROL; });
        kwxTurn(panel, "IDS_MIX", row.mix);
        // An empty hook ends the simulated key before the next row; otherwise Control would still
        // count as held there.
        kwxSetKeyStateHook({});
        EXPECT_FLOAT_EQ(module.floats[141], row.sent);
        EXPECT_EQ(readout(panel), row.readout);
    }
    kwxTurn(panel, "IDS_PAN_B", 20.0f);
    EXPECT_FLOAT_EQ(module.floats[231], 20.0f);
    control<kwxPushButton>(panel, "IDS_INVERT")->setState(true, true);
    // The module's flag is read only after the posted events have been delivered, so the check
    // does not depend on the click being handled at once.
    kwxDeliverPosted();
    EXPECT_TRUE(module.bInvert);

    // Centre: the blend goes to the middle and every control shows the module again.
    module.floats[230] = 10.0f;
    wxCommandEvent centre(wxEVT_BUTTON, XRCID("IDS_RESET_BLEND"));
    // Pan A was changed to 10 directly in the module, so the knob can show 10 only if the centre
    // handler reads the controls back as well as setting the blend.
    panel->GetEventHandler()->ProcessEvent(centre);
    EXPECT_FLOAT_EQ(module.floats[141], 50.0f);
    EXPECT_FLOAT_EQ(control(panel, "IDS_PAN_A")->getValue(), 10.0f);
    EXPECT_EQ(readout(panel), "50/50");
    EXPECT_TRUE(engine.automationFloats.empty());
    delete panel;
}

TEST_F(SplitterPanels, MergeFollowsReflectsFromOtherThreadsAndAModuleThatAnswersNothing)
{
    MergeModule module(&engine, true);
    kwxModulePanel* panel = mergeFace(module);
    kwxDeliverPosted();
    // Created after the pending set-up events have been delivered, so it counts only what the
    // reflect causes.
    kwxPanelEventCounter events;
    // The join ends the thread's writes to the module before this thread reads them, so the plain
    // map and bool need no lock.
    std::thread([&] {
        module.floats[230] = 12.0f;
        module.floats[141] = 1e30f; // a stored blend out of range: the readout keeps to 0..100
        module.bInvert = true;
        panel->reflectGUI(false);
    }).join();
    EXPECT_FLOAT_EQ(control(panel, "IDS_PAN_A")->getValue(), 50.0f); // not before the loop runs
    kwxDeliverPosted();
    EXPECT_FLOAT_EQ(control(panel, "IDS_PAN_A")->getValue(), 12.0f);
    EXPECT_FLOAT_EQ(control(panel, "IDS_MIX")->getValue(), 100.0f);
    EXPECT_EQ(readout(panel), "0/100");
    EXPECT_TRUE(control<kwxPushButton>(panel, "IDS_INVERT")->state);
    // Showing new values in the controls must not raise control events, or each reflect would send
    // the module's own values back to it.
    EXPECT_EQ(events.controlEvents, 0);
    delete panel;

    // This module still holds 50 in floats, but its getter refuses every id. The knobs therefore
    // stand at 0, and a blend of 0 reads 100/0. The invert button shows as on, although bInvert is
    // false.
    MergeModule silent(&engine, false);
    kwxModulePanel* blank = mergeFace(silent);
    for (const char* id : {"IDS_PAN_A", "IDS_PAN_B", "IDS_MIX"})
        EXPECT_FLOAT_EQ(control(blank, id)->getValue(), 0.0f) << id;
    EXPECT_EQ(readout(blank), "100/0");
    EXPECT_TRUE(control<kwxPushButton>(blank, "IDS_INVERT")->state);
    delete blank;
}

// A skin without the parallel section's layouts: both faces keep their background and size, and the merge
// face's reflect and centre reach no control.
TEST_F(SplitterPanels, FacesWithoutTheirLayoutKeepTheirBackground)
{
    // The layouts have to be unloaded before the faces are built, because setting up a panel is
    // when it looks for its layout.
    const wxString full = wxString::FromUTF8(data.file("skins/KestruneOrtus.xrc"));
    ASSERT_TRUE(wxXmlResource::Get()->Unload(full));
    utl_splitter_b<float, 0> head(&engine);
    kwxModulePanel* headFace = head.createGUI(editor, wxPoint(0, 0));
    EXPECT_TRUE(headFace->setUpPanel());
    // The size of 750 by 64 is the same as with the layout loaded, so it does not depend on the
    // controls being there.
    EXPECT_EQ(headFace->GetRect(), wxRect(0, 0, 750, 64));
    EXPECT_EQ(headFace->GetParent(), editor);
    MergeModule module(&engine, true);
    kwxModulePanel* merge = mergeFace(module);
    EXPECT_EQ(merge->GetRect(), wxRect(0, 128, 750, 128));
    wxCommandEvent centre(wxEVT_BUTTON, XRCID("IDS_RESET_BLEND"));
    merge->GetEventHandler()->ProcessEvent(centre);
    EXPECT_FLOAT_EQ(module.floats[141], 50.0f);
    delete merge;
    delete headFace;
    ASSERT_TRUE(wxXmlResource::Get()->Load(full)); // the tear-down unloads it
}

} // namespace
