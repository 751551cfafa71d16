// The graphic equaliser's face with the product engine and the generated skin: its 24 controls, what a fader or a
// reset sends, the faders' tips, MIDI moves that send nothing back, the band filter editor opened by each Tweak
// button and let go when its module goes, and MIDI learn. Writes build/screenshots/panel-fx_gr8.png.
#include "kwxModulePanelTestRig.h"
#include "kwxPanelGestures.h"

#include "TweakModuleGenfilter.h"
#include "fx_gr8.h"
#include "fx_gr8_gui.h"
#include "kwxScreenshot.h"

#include "kwxControl/kwxInputState.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxControl/kwxTipWindow.h"

#include <gtest/gtest.h>
#include <wx/spinctrl.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {


std::string band(const char* stem, int n)
{
    return stem + std::to_string(n);
}

// Every window under the top-level windows, depth first.
void visitAll(const std::function<void(wxWindow*)>& f)
{
    std::function<void(wxWindow*)> visit = [&](wxWindow* w) {
        f(w);
        for (wxWindow* child : w->GetChildren())
            visit(child);
    };
    for (wxWindow* top : wxTopLevelWindows)
        visit(top);
}

class EqualiserPanel : public kwxModulePanelRig {
protected:
    void SetUp() override
    {
        kwxModulePanelRig::SetUp();
        panel = placeModule("fx_gr8", 1);
        ASSERT_NE(dynamic_cast<fx_gr8_gui*>(panel), nullptr);
        module = dynamic_cast<fx_gr8<float, 0>*>(engine.chain().back());
        ASSERT_NE(module, nullptr);
        for (int n = 1; n <= 8; ++n)
            ASSERT_NE(fader(n), nullptr) << n; // the tests below use them unchecked
        kwxDeliverPosted();
        engine.automationFloats.clear();
    }
    kwxControl* fader(int n) { return dynamic_cast<kwxControl*>(panel->FindWindow(XRCID(band("IDS_DB", n).c_str()))); }
    float moduleFloat(int stock)
    {
        float v = -99.0f;
        module->getStockParameterFloat(stock, v);
        return v;
    }
    void move(int n, float v)
    {
        ASSERT_NE(fader(n), nullptr);
        fader(n)->setValue(v);
        fader(n)->sendValueEvent();
    }
    void click(const std::string& id)
    {
        wxCommandEvent event(wxEVT_BUTTON, XRCID(id.c_str()));
        panel->GetEventHandler()->ProcessEvent(event);
    }
    static bool tipShown()
    {
        bool bShown = false;
        visitAll([&](wxWindow* w) { bShown = bShown || (dynamic_cast<kwxTipWindow*>(w) != nullptr && w->IsShown()); });
        return bShown;
    }
    static TweakModuleGenfilter* openEditorDialog()
    {
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<TweakModuleGenfilter*>(top); dialog != nullptr && dialog->IsModal())
                return dialog;
        return nullptr;
    }
    // Clicks the band's Tweak button; while its editor runs modally, check gets it, then it is closed.
    void tweak(int n, const std::function<void(TweakModuleGenfilter*)>& check, bool bCloseAfter = true)
    {
        bool bRan = false;
        panel->CallAfter([&, bCloseAfter] {
            TweakModuleGenfilter* dialog = openEditorDialog();
            bRan = true;
            if (dialog == nullptr) {
                ADD_FAILURE() << "no modal filter editor";
                return;
            }
            check(dialog);
            if (bCloseAfter && dialog->IsModal())
                dialog->EndModal(wxID_CLOSE);
        });
        click(band("IDS_TWEAK", n));
        EXPECT_TRUE(bRan);
    }
    void learn(const std::string& id) { kwxChooseFromControlMenu(panel, id.c_str(), "IDS_KWX_CONTROL_MIDI_LEARN"); }

    kwxModulePanel* panel = nullptr;
    fx_gr8<float, 0>* module = nullptr;
};

TEST_F(EqualiserPanel, FaceHoldsEightFadersResetsAndTweaksBesideTheButtonGroup)
{
    EXPECT_EQ(panel->GetRect(), wxRect(0, 128, 750, 128));
    ASSERT_NE(button(panel, "IDS_ENABLE_MODULE"), nullptr);
    EXPECT_EQ(button(panel, "IDS_ENABLE_MODULE")->GetPosition(), wxPoint(674, 5));
    std::vector<wxWindow*> controls;
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        auto* slider = dynamic_cast<kwxSlider*>(fader(n));
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->skinType, 2);
        EXPECT_TRUE(slider->vertical);
        EXPECT_FLOAT_EQ(slider->fMin, -24.0f);
        EXPECT_FLOAT_EQ(slider->fMax, 24.0f);
        EXPECT_TRUE(slider->midiAware);
        EXPECT_FLOAT_EQ(slider->getValue(), 0.0f);
        controls.push_back(slider);
        for (const char* stem : {"IDS_RESET", "IDS_TWEAK"}) {
            kwxPushButton* b = button(panel, band(stem, n).c_str());
            ASSERT_NE(b, nullptr) << stem;
            EXPECT_FALSE(b->sticky);
            EXPECT_FALSE(b->midiAware);
            controls.push_back(b);
        }
    }
    EXPECT_EQ(fader(5)->valueTipText(), "0.0 dB (1000 Hz)");
    EXPECT_EQ(fader(1)->valueTipText(), "0.0 dB (115 Hz)");
    // Every child but the button group keeps to the control strip; no two overlap.
    const wxWindowList& children = panel->GetChildren();
    for (auto a = children.begin(); a != children.end(); ++a) {
        const wxRect r = (*a)->GetRect();
        if (r.GetLeft() >= 674)
            continue;
        EXPECT_GE(r.GetLeft(), 32) << (*a)->GetId();
        EXPECT_LE(r.GetRight(), 670) << (*a)->GetId();
        for (auto b = std::next(a); b != children.end(); ++b)
            EXPECT_FALSE(r.Intersects((*b)->GetRect())) << (*a)->GetId() << " " << (*b)->GetId();
    }
    kwxControl::hideValueTip();
    kwxPaintNow(editor);
    EXPECT_TRUE(kwxSaveWindowScreenshot("panel-fx_gr8.png", panel));
}

TEST_F(EqualiserPanel, FaderSendsItsGainAndShowsItInItsTipResetSendsZeroAndRereads)
{
    move(5, 3.46f);
    EXPECT_FLOAT_EQ(moduleFloat(84), 3.46f);
    EXPECT_EQ(fader(5)->valueTipText(), "3.5 dB (1000 Hz)");
    EXPECT_TRUE(tipShown());
    kwxSetKeyStateHook([](wxKeyCode key) { return key == WXK_CONTROL; });
    move(5, 3.46f);
    kwxSetKeyStateHook({});
    EXPECT_FLOAT_EQ(moduleFloat(84), 3.0f);
    EXPECT_EQ(fader(5)->valueTipText(), "3.0 dB (1000 Hz)");

    move(3, 6.0f);
    module->setStockParameterFloat(90, -2.0f); // band 6, behind the face's back
    click("IDS_RESET3");
    EXPECT_FLOAT_EQ(moduleFloat(65), 0.0f);
    EXPECT_FLOAT_EQ(fader(3)->getValue(), 0.0f);
    EXPECT_FLOAT_EQ(fader(6)->getValue(), -2.0f);
    EXPECT_EQ(fader(6)->valueTipText(), "-2.0 dB (1400 Hz)");
    // The gains are not host-automatable: the host hears none of it.
    EXPECT_TRUE(engine.automationFloats.empty());
    kwxControl::hideValueTip();
}

TEST_F(EqualiserPanel, MidiMoveFromOtherThreadsShowsOnTheFaderWithoutATipOrAnythingSentBack)
{
    kwxPanelEventCounter events;
    engine.KortusNative_nimbse<float, 0>::setParameterMidiMapping(0, 84, 176, 20);
    std::thread([this] { engine.receiveMidiMessage(176, 20, 96); }).join();
    EXPECT_NEAR(moduleFloat(84), 12.28346f, 1e-4f);
    kwxDeliverPosted();
    EXPECT_NEAR(fader(5)->getValue(), 12.28346f, 1e-4f);
    EXPECT_EQ(fader(5)->valueTipText(), "12.3 dB (1000 Hz)");
    EXPECT_FALSE(tipShown());
    EXPECT_EQ(events.controlEvents, 0);
    EXPECT_TRUE(engine.automationFloats.empty());
}

TEST_F(EqualiserPanel, EachTweakButtonOpensItsBandsFilterEditorOnTheModalStack)
{
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        editor->switches.clear();
        tweak(n, [&](TweakModuleGenfilter* dialog) {
            EXPECT_EQ(dialog->GetTitle(), "Tweak");
            EXPECT_EQ(dialog->GetClientSize(), dialog->GetMinClientSize()); // its contents' size, not 400 x 300
            EXPECT_EQ(dialog->GetParent(), panel);
            TweakModuleGenfilter* editorOfBand = dialog;
            EXPECT_EQ(editorOfBand->boundRecord(), &module->parameters().bands[n - 1]);
            EXPECT_EQ(editorOfBand->boundCount(), 1);
            EXPECT_EQ(editorOfBand->boundOptions(), 0x20002);
            EXPECT_FALSE(dialog->getSlider(TweakModuleGenfilter::CONTROL_BAND_GAIN)->IsEnabled());
            EXPECT_TRUE(dialog->getSlider(TweakModuleGenfilter::CONTROL_FREQUENCY)->IsEnabled());
            EXPECT_EQ(editor->switches, std::vector<bool>{false}); // the rack waits
        });
        EXPECT_EQ(editor->switches, (std::vector<bool>{false, true}));
    }

    move(5, 4.0f);
    tweak(5, [&](TweakModuleGenfilter* dialog) {
        EXPECT_FLOAT_EQ(dialog->getSlider(TweakModuleGenfilter::CONTROL_FREQUENCY)->getValue(), 1000.0f);
        EXPECT_TRUE(dialog->changeControl(TweakModuleGenfilter::CONTROL_FREQUENCY, 2500.0f));
    });
    EXPECT_FLOAT_EQ(moduleFloat(83), 2500.0f);
    EXPECT_FLOAT_EQ(moduleFloat(84), 4.0f);
    EXPECT_TRUE(fader(5)->valueTipText().EndsWith("(2500 Hz)"));
    EXPECT_FLOAT_EQ(moduleFloat(89), 1400.0f); // band 6 untouched
    kwxControl::hideValueTip();
}

// A program load asked on a host thread while a band's editor is open takes the module away: the editor lets go
// of the band at once, writes nothing more and closes by itself.
TEST_F(EqualiserPanel, ProgramLoadFromOtherThreadsWhileTheEditorIsOpenUnbindsAndClosesIt)
{
    bool bUnbound = false, bWrote = true;
    wxTimer safety; // a window that stays open fails the test instead of hanging it
    safety.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        ADD_FAILURE() << "the editor stayed open";
        if (TweakModuleGenfilter* dialog = openEditorDialog())
            dialog->EndModal(wxID_CANCEL);
    });
    safety.StartOnce(5000);
    tweak(
        2,
        [&](TweakModuleGenfilter* dialog) {
            TweakModuleGenfilter* bandEditor = dialog;
            std::thread([this] { engine.loadProgram(1); }).join();
            kwxDeliverPosted(); // the load, carried to this thread; the editor stays until this returns
            bUnbound = bandEditor->boundRecord() == nullptr;
            bWrote = bandEditor->changeControl(TweakModuleGenfilter::CONTROL_Q, 2.0f);
        },
        false);
    safety.Stop();
    EXPECT_TRUE(bUnbound);
    EXPECT_FALSE(bWrote);
    EXPECT_EQ(engine.getModuleCount(), 0);
    EXPECT_EQ(editor->switches.back(), true);
    kwxDeliverPosted(); // the panel goes now that its handler has returned
}

// A skin whose equaliser layout is incomplete or missing: the controls it has work, the rest is left out, and
// without the layout the face keeps its background and buttons.
TEST_F(EqualiserPanel, SkinGapsLeaveControlsOutWithoutBreakingTheFace)
{
    const wxString full = wxString::FromUTF8(data.file("skins/KestruneOrtus.xrc"));
    const wxString gaps = wxString::FromUTF8(data.file("skins/gaps.xrc"));
    kwxWriteText(data.file("skins/gaps.xrc"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">\n"
                 "  <object class=\"wxPanel\" name=\"IDS_FX_GR8_GUI\">\n"
                 "    <size>750,128</size>\n"
                 "    <object class=\"kwxSlider\" name=\"IDS_DB1\">\n"
                 "      <pos>60,22</pos><size>16,80</size><IsVertical>1</IsVertical><fMin>-24</fMin>\n"
                 "      <fMax>24</fMax><BITMAP_PATH>skins</BITMAP_PATH><Type>2</Type>\n"
                 "    </object>\n"
                 "    <object class=\"kwxStaticText\" name=\"IDS_DB2\">\n"
                 "      <pos>140,22</pos><size>48,14</size><Label>not a fader</Label>\n"
                 "    </object>\n"
                 "  </object>\n"
                 "</resource>\n");
    ASSERT_TRUE(wxXmlResource::Get()->Unload(full));
    ASSERT_TRUE(wxXmlResource::Get()->Load(gaps));
    kwxModulePanel* partial = placeModule("fx_gr8", 2);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->GetRect(), wxRect(0, 256, 750, 128));
    auto* first = dynamic_cast<kwxControl*>(partial->FindWindow(XRCID("IDS_DB1")));
    ASSERT_NE(first, nullptr);
    first->setValue(5.0f);
    first->sendValueEvent();
    float gain = 0.0f;
    engine.chain().back()->getStockParameterFloat(12, gain);
    EXPECT_FLOAT_EQ(gain, 5.0f);
    wxCommandEvent reflect;
    partial->OnAsyncReflectGUI(reflect); // the stand-in of band 2 is not written to
    auto* standIn = dynamic_cast<kwxStaticText*>(partial->FindWindow(XRCID("IDS_DB2")));
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->text, "not a fader");
    kwxControl::hideValueTip();

    ASSERT_TRUE(wxXmlResource::Get()->Unload(gaps));
    kwxModulePanel* plain = placeModule("fx_gr8", 3);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetRect(), wxRect(0, 384, 750, 128));
    EXPECT_NE(button(plain, "IDS_ENABLE_MODULE"), nullptr);
    EXPECT_EQ(plain->GetParent(), editor);
    ASSERT_TRUE(wxXmlResource::Get()->Load(full)); // the tear-down unloads it
}

TEST_F(EqualiserPanel, LearnOnAFaderMapsItsGainAndTheButtonsOfferNone)
{
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        engine.midiMaps.clear();
        learn(band("IDS_DB", n));
        EXPECT_EQ(engine.midiMaps, (std::vector<std::pair<int, int>>{{0, KWX_STOCK_GR8_GAIN[n - 1]}}));
        for (const char* stem : {"IDS_RESET", "IDS_TWEAK"}) {
            engine.midiMaps.clear();
            learn(band(stem, n));
            EXPECT_TRUE(engine.midiMaps.empty()) << stem;
        }
    }
    EXPECT_TRUE(messages.empty());
}

} // namespace
