// The tube stage editor opened from the tweak window's tube page: binding and clamping of the record, the
// configuration and type choices, enabling, the readouts, Apply into the running stage (measured on the test
// module's tube route), close without storing the character, and edits racing a processing thread.
#include "kwxTweakEditorRig.h"

#include "kwxScreenshot.h"
#include "kwxTestSupport.h"
#include "kwxTweakModalRun.h"
#include "kwxTweakTestModule.h"
#include "Tubeinternalproperties.h"
#include "tweakModuleDialog.h"
#include "TweakModuleTubeV2.h"

#include "kwxDspBase/kwxCrackers.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxStaticText/kwxStaticText.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {

// Opens the tube stage editor the way a user does, through a panel's tweak menu and a page of the
// tweak window, and acts on it while it is shown. The modal hook stands in for the user: it is
// entered again for each nested dialog, from window to editor to internals. Edits go straight into
// the module's record, while the running stage takes them over at Apply. Tests therefore compare
// three places: the control, the record and the stage, the last one through readouts, its
// parameters or a measured tone. The threaded tests share the engine's critical section with an
// audio thread.
constexpr double kPi = 3.14159265358979323846;

// Adds to the panel rig a route into the editor and helpers that imitate user actions by setting a
// control and then sending its event. What the internals dialog was given is kept in members, so a
// test can inspect it after that dialog has closed.
class TubeEditor : public kwxModulePanelRig {
protected:
    using Look = std::function<int(TweakModuleTubeV2&)>;

    void TearDown() override
    {
        // The hook goes first, so that no dialog met during the rig's own teardown can be answered
        // by a callback of this test.
        kwxSetTweakModalAnswer({});
        kwxModulePanelRig::TearDown();
    }
    // Opens the panel's tweak window, clicks the page with the caption and lets look act on the editor; the
    // internals dialog, when opened, is answered at once and its record kept.
    int openTube(kwxModulePanel* panel, const char* caption, const Look& look)
    {
        // Counts the editors reached. It stays 0 when no page has the caption, so tests compare it
        // with 1 to make sure their look really ran.
        int iOpened = 0;
        // One callback serves all nested dialogs and tells them apart by dynamic_cast. openPage
        // runs inside its first call and brings up the editor, which calls it again before the
        // first call has returned.
        kwxSetTweakModalAnswer([&](wxDialog& dialog) {
            if (auto* pWindow = dynamic_cast<tweakModuleDialog*>(&dialog)) {
                const auto& pages = pWindow->getPages();
                // Pages can have a null caption, and building a std::string from null is
                // undefined, hence the test before the comparison.
                for (std::size_t i = 0; i < pages.size(); ++i)
                    if (pages[i].caption != nullptr && std::string(pages[i].caption) == caption)
                        pWindow->openPage(static_cast<int>(i));
                return 0;
            }
            if (auto* pEditor = dynamic_cast<TweakModuleTubeV2*>(&dialog)) {
                ++iOpened;
                // The value look returns is the editor's modal result, so a test chooses how the
                // editor closes, for example with wxID_CANCEL.
                return look(*pEditor);
            }
            if (auto* pInternals = dynamic_cast<Tubeinternalproperties*>(&dialog)) {
                internalsRecord = pInternals->getRecord();
                internalsTitle = pInternals->GetTitle();
                internalsId = pInternals->GetId();
                // Without an action the dialog is cancelled at once, which is enough for tests
                // that care about the record it received or about the readouts afterwards.
                return internalsAction ? internalsAction(*pInternals) : static_cast<int>(wxID_CANCEL);
            }
            return 0;
        });
        // The event is processed synchronously: when ProcessEvent returns, the window and the
        // dialogs opened from it have been answered.
        wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
        // The callback refers to iOpened, look and caption by reference, so it must not outlive
        // this call.
        kwxSetTweakModalAnswer({});
        return iOpened;
    }
    kwxModulePanel* testPanel(Vo_miscCoreAccess* module)
    {
        // The tests delete this panel themselves, and do so before the module it refers to goes
        // out of scope.
        kwxModulePanel* panel = kwxCreatePlaceholderPanel(editor, module, &engine, wxPoint(0, 256));
        panel->setUpPanel();
        panel->movePanelToY(256);
        return panel;
    }
    static void click(wxWindow* control, wxEventType type)
    {
        // wxWidgets sends no command event when a box or radio button is set from code, so the
        // handler is reached with an event built by hand.
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        // A real checkbox event carries the new state in its integer, and handlers that call
        // IsChecked read it from there.
        if (auto* pBox = dynamic_cast<wxCheckBox*>(control))
            event.SetInt(pBox->GetValue() ? 1 : 0);
        control->GetEventHandler()->ProcessEvent(event);
    }
    static void radio(wxRadioButton* button)
    {
        // The button is selected before the event, so a handler that looks at the controls finds
        // the new choice.
        button->SetValue(true);
        click(button, wxEVT_RADIOBUTTON);
    }
    // A move of the slider as the user makes it: the value set, then its value event.
    static void drag(kwxSlider* slider, float value)
    {
        slider->setValue(value);
        // The event position is an integer and loses the fraction: 4.7 travels as 4. The exact
        // value has to come from the slider, which is why setValue runs first.
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), static_cast<int>(value), 0);
        event.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(event);
    }
    static void chooseType(TweakModuleTubeV2& editor, int iType)
    {
        wxChoice* pList = editor.typeList();
        // The list's client data is the type number itself stored in the pointer, not an address.
        // Types are found by that number because the list index differs: type 5 stands at index 4
        // of the triode list.
        for (unsigned i = 0; i < pList->GetCount(); ++i)
            if (reinterpret_cast<std::intptr_t>(pList->GetClientData(i)) == iType)
                pList->SetSelection(static_cast<int>(i));
        click(pList, wxEVT_CHOICE);
    }
    static std::vector<int> typesListed(TweakModuleTubeV2& editor)
    {
        // Kept in list order, so the comparisons check the order of the entries as well as their
        // presence.
        std::vector<int> types;
        for (unsigned i = 0; i < editor.typeList()->GetCount(); ++i)
            types.push_back(static_cast<int>(reinterpret_cast<std::intptr_t>(editor.typeList()->GetClientData(i))));
        return types;
    }
    static float field(const TubeParameters& record, int offset)
    {
        float v;
        // Reads the record by byte offset, as the slider table describes it. memcpy avoids reading
        // a float through a pointer of another type.
        std::memcpy(&v, reinterpret_cast<const unsigned char*>(&record) + offset, sizeof v);
        return v;
    }
    // Points into the module's record, not to a copy; valid as long as the test's module lives.
    TubeParameters* internalsRecord = nullptr;
    wxString internalsTitle;
    int internalsId = 0;
    // What the user does in the internals dialog; none: it is closed at once.
    std::function<int(Tubeinternalproperties&)> internalsAction;
};

// The level of the test module's tube route at 1 kHz, -40 dBFS in: blocks of 64 frames under the engine lock,
// a one-bin DFT over the last 4410 samples (44 whole periods at 44.1 kHz) after 0.5 s of settling.
struct ToneMeter {
    explicit ToneMeter(wxCriticalSection* pLock) : lock(pLock)
    {
        for (auto& b : buffers)
            b.grow(kFrames);
    }
    static constexpr int kFrames = 64;
    double level(kwxTweakTestModule<float, 0>& module, double rate)
    {
        // At 44100 Hz this gives 22050 frames of settling and 4410 frames of window. The window
        // then holds 100 full periods of 1 kHz, so the single DFT bin picks up the tone without
        // leakage.
        const int settle = static_cast<int>(rate / 2), window = 4410;
        double re = 0, im = 0;
        // Blocks are whole, so the last one can overshoot: 26460 frames need 414 blocks, which is
        // 26496 frames.
        for (int done = 0; done < settle + window; done += kFrames) {
            for (int i = 0; i < kFrames; ++i) {
                // phase is a member and runs on from one call to the next, so a second measurement
                // carries on the tone without restarting the sine. The amplitude 0.01 is -40 dBFS.
                const float x = static_cast<float>(0.01 * std::sin(2 * kPi * 1000.0 * phase++ / rate));
                buffers[0].data()[i] = buffers[1].data()[i] = x;
            }
            {
                // The lock is taken for each block and released between blocks, as a processing
                // thread would hold it; the buffers are processed in place.
                wxCriticalSectionLocker locker(*lock);
                module.OnProcess(buffers, kFrames, 2);
            }
            for (int i = 0; i < kFrames; ++i) {
                // n counts from the start of the window. It is negative while the stage settles
                // and reaches 4410 or more in the tail of the last block; both are left out of the
                // sums.
                const int n = done + i - settle;
                if (n < 0 || n >= window)
                    continue;
                const double w = 2 * kPi * 1000.0 * n / rate;
                re += buffers[0].data()[i] * std::cos(w);
                im += buffers[0].data()[i] * std::sin(w);
            }
        }
        // Scaled so that the result is the tone's amplitude: an unprocessed 0.01 sine would give
        // 0.01. The magnitude does not depend on the phase shift through the stage.
        return 2 * std::sqrt(re * re + im * im) / window;
    }
    wxCriticalSection* lock;
    kwxcAlignedBuffer<float> buffers[2];
    long phase = 0;
};

// One bad value written into a fresh record, with the slider row it belongs to and the value
// expected in both the slider and the record.
struct BindingCase {
    const char* name;
    std::function<void(TubeParameters&)> set;
    int row;
    float slider;
};

TEST_F(TubeEditor, OpeningClampsAndSanitisesTheBoundFields)
{
    // The limits depend on the kind of stage: a triode's plate load of 1000 comes down to 500, a
    // pentode's 0.1 goes up to 0.5. NaN fails every comparison, so clamping alone is not bound to
    // catch it; here it must end as 50.
    const BindingCase cases[] = {
        {"triode plate load 1000", [](TubeParameters& r) { r.plateLoadKOhm = 1000; }, 1, 500},
        {"pentode plate load 0.1",
         [](TubeParameters& r) {
             r.tubeType = 10;
             r.configuration = TUBE_SINGLE_ENDED;
             r.plateLoadKOhm = 0.1f;
         },
         1, 0.5f},
        {"VPP NaN", [](TubeParameters& r) { r.supplyVolts = std::nanf(""); }, 0, 50},
    };
    for (const BindingCase& row : cases) {
        SCOPED_TRACE(row.name);
        kwxTweakTestModule<float, 0> module(&engine);
        module.prepare();
        // Written after prepare, so the bad value is first met by the window and the editor.
        row.set(module.tube);
        kwxModulePanel* panel = testPanel(&module);
        const int opened = openTube(panel, "Test stage", [&](TweakModuleTubeV2& editor) {
            EXPECT_FLOAT_EQ(editor.slider(row.row)->fValue, row.slider);
            // The record must be corrected too, not only the display, or the stage would later be
            // designed from a value the slider does not show.
            EXPECT_FLOAT_EQ(field(module.tube, TweakModuleTubeV2::kSliders[row.row].offset), row.slider);
            return 0;
        });
        EXPECT_EQ(opened, 1);
        delete panel;
    }
}

TEST_F(TubeEditor, ConfigurationRescalesPlateLoadBetweenPushPullAndSingleEndedOnly)
{
    kwxTweakTestModule<float, 0> module(&engine);
    module.prepare();
    module.tube.tubeType = 10;
    module.tube.configuration = TUBE_SINGLE_ENDED;
    module.tube.plateLoadKOhm = 4;
    module.tube.plateGridFeedbackDB = 123.0f; // outside the feedback slider's range: untouched without bit 0
    kwxModulePanel* panel = testPanel(&module);
    openTube(panel, "Test stage", [&](TweakModuleTubeV2& editor) {
        // A row can be missing altogether, in which case slider returns null. Code that walks the
        // rows has to allow for it.
        EXPECT_EQ(editor.slider(TweakModuleTubeV2::kFeedbackRow), nullptr);
        EXPECT_EQ(editor.pictureFile(), "skins/tube_config_se.jpg");
        EXPECT_EQ(editor.slider(1)->sliderLabel, "Transformer impedance (Z)");
        radio(editor.pushPullRadio());
        // Single-ended to push-pull divides the impedance by four, 4 to 1, and the way back
        // multiplies it by four.
        EXPECT_FLOAT_EQ(module.tube.plateLoadKOhm, 1.0f);
        EXPECT_EQ(module.tube.configuration, TUBE_PUSH_PULL);
        EXPECT_EQ(editor.pictureFile(), "skins/tube_config_pp.jpg");
        EXPECT_TRUE(editor.picture()->image != nullptr && editor.picture()->image->width == 200);
        // Choosing the active configuration again must not scale again, otherwise repeated clicks
        // would shrink 1 to 0.25.
        radio(editor.pushPullRadio());
        EXPECT_FLOAT_EQ(module.tube.plateLoadKOhm, 1.0f);
        radio(editor.singleEndedRadio());
        EXPECT_FLOAT_EQ(module.tube.plateLoadKOhm, 4.0f);
        radio(editor.plateFollowerRadio());
        // Leaving for the plate follower keeps the number: the factor applies between the two
        // transformer configurations alone.
        EXPECT_FLOAT_EQ(module.tube.plateLoadKOhm, 4.0f);
        EXPECT_EQ(module.tube.configuration, TUBE_PLATE_FOLLOWER);
        EXPECT_EQ(editor.pictureFile(), "skins/tube_config_pf.jpg");
        // The plate follower's picture follows the cathode capacitor's box: without Ck it shows none.
        for (const bool bTicked : {false, true}) {
            SCOPED_TRACE(bTicked ? "Ck ticked" : "Ck unticked");
            // The picture has to change with the tick itself, without a call to refreshControls.
            kwxTickBox(editor.cathodeCapacitorBox(), bTicked);
            EXPECT_EQ(editor.pictureFile(), bTicked ? "skins/tube_config_pf.jpg" : "skins/tube_config_pf_no_ck.jpg");
            EXPECT_TRUE(editor.picture()->image != nullptr && editor.picture()->image->width == 200);
        }
        kwxTickBox(editor.cathodeCapacitorBox(), false);
        editor.refreshControls(); // as the editor opens on a stage without Ck
        EXPECT_EQ(editor.pictureFile(), "skins/tube_config_pf_no_ck.jpg");
        kwxTickBox(editor.cathodeCapacitorBox(), true);

        // A configuration the editor does not know shows no picture, not the last one.
        module.tube.configuration = 7;
        editor.refreshControls();
        EXPECT_EQ(editor.pictureFile(), "");
        kwxStaticBitmap* picture = editor.picture();
        // Forces a new composition; without it the face composed for the previous picture could be
        // painted again.
        picture->needsCompose = true;
        wxBitmap shown(200, 200, 32);
        wxMemoryDC dc(shown);
        picture->paintFace(dc);
        EXPECT_FALSE(picture->imageFromFile);
        EXPECT_TRUE(picture->face);
        if (picture->face) {
            int marked = 0;
            // The corner pixel serves as the background colour. Every pixel that differs from it
            // is counted, so a leftover schematic or frame gives a count above 0.
            const kwxPx ground = kwxPixelAt(*picture->face, 0, 0);
            for (int y = 0; y < picture->face->height; ++y)
                for (int x = 0; x < picture->face->width; ++x)
                    marked += kwxPixelAt(*picture->face, x, y) != ground ? 1 : 0;
            EXPECT_EQ(marked, 0); // neither the schematic nor its frame
        }
        return 0;
    });
    EXPECT_FLOAT_EQ(module.tube.plateGridFeedbackDB, 123.0f);
    delete panel;
}

TEST_F(TubeEditor, TypeListsHoldTheStageKindAndOnlyInternalsKeepsTheCircuit)
{
    kwxTweakTestModule<float, 0> module(&engine);
    module.prepare();
    kwxModulePanel* panel = testPanel(&module);
    openTube(panel, "Test stage", [&](TweakModuleTubeV2& editor) {
        // The two kinds share no type: these ten numbers and the eight pentodes below make up 0 to
        // 17 without overlap.
        EXPECT_EQ(typesListed(editor), (std::vector<int>{0, 1, 2, 4, 5, 6, 11, 12, 16, 17}));
        EXPECT_EQ(editor.typeList()->GetStringSelection(), "12AX7 / ECC83 Triode (A)");
        EXPECT_TRUE(editor.onlyInternalsBox()->GetValue());
        // Only load internals: the type and the eight constants change, nothing else.
        module.tube.character = 3;
        module.tube.supplyVolts = 321;
        TubeParameters before = module.tube;
        chooseType(editor, 5);
        TubeParameters defaults;
        // Zeroed first, because the whole record is later compared byte for byte and bytes that
        // loadDefaults does not write would otherwise be indeterminate.
        std::memset(static_cast<void*>(&defaults), 0, sizeof defaults);
        module.tubeStage.loadDefaults(5, &defaults);
        const auto* pBefore = reinterpret_cast<const unsigned char*>(&before);
        const auto* pAfter = reinterpret_cast<const unsigned char*>(&module.tube);
        // Walks 45 words of 4 bytes. Offset 0 is the type; 4 to 20 are five constants and 100 to
        // 108 three more, the eight that may change. A field added or moved in the record shifts
        // these offsets.
        for (int offset = 0; offset < 180; offset += 4) {
            const bool bChanges = offset == 0 || (offset >= 4 && offset <= 20) || (offset >= 100 && offset <= 108);
            if (!bChanges) {
                EXPECT_EQ(std::memcmp(pBefore + offset, pAfter + offset, 4), 0) << "offset " << offset;
            }
        }
        EXPECT_EQ(module.tube.tubeType, 5);
        EXPECT_FLOAT_EQ(module.tube.mu, defaults.mu);
        EXPECT_FLOAT_EQ(module.tube.gridPlateCapacitanceF, defaults.gridPlateCapacitanceF);
        // Without: the whole record is the type's defaults, byte for byte.
        kwxTickBox(editor.onlyInternalsBox(), false);
        // The type is already 5, yet choosing it again must reload the record, now including the
        // circuit.
        chooseType(editor, 5);
        EXPECT_EQ(std::memcmp(&module.tube, &defaults, sizeof defaults), 0);
        // A pentode stage lists the pentodes.
        module.tube.tubeType = 10;
        editor.refreshControls();
        EXPECT_EQ(typesListed(editor), (std::vector<int>{3, 7, 8, 9, 10, 13, 14, 15}));
        return 0;
    });
    delete panel;
}

TEST_F(TubeEditor, EnablingFollowsKindConfigurationAndBoxes)
{
    kwxTweakTestModule<float, 0> module(&engine);
    module.prepare();
    kwxModulePanel* panel = testPanel(&module);
    openTube(panel, "Test stage", [&](TweakModuleTubeV2& editor) {
        // Finds a row by label. A label that is not there is reported as a failure, because the
        // false returned would otherwise pass as a disabled row.
        auto on = [&](const char* label) {
            for (int i = 0; i < TweakModuleTubeV2::kSliderCount; ++i)
                if (editor.slider(i) != nullptr && editor.slider(i)->sliderLabel == label)
                    return editor.slider(i)->IsEnabled();
            ADD_FAILURE() << label;
            return false;
        };
        // The starting point is a triode as plate follower: the transformer configurations and
        // what belongs to them are off, the bias and clip rows on.
        EXPECT_TRUE(editor.plateFollowerRadio()->GetValue());
        EXPECT_TRUE(editor.plateFollowerRadio()->IsEnabled());
        EXPECT_FALSE(editor.pushPullRadio()->IsEnabled());
        EXPECT_FALSE(editor.singleEndedRadio()->IsEnabled());
        EXPECT_FALSE(editor.forceBiasBox()->IsEnabled());
        EXPECT_FALSE(on("Class A"));
        EXPECT_TRUE(on("Bias adjust"));
        EXPECT_TRUE(on("Bias shift time constant"));
        EXPECT_TRUE(on("Clip limit"));
        // Sizes of the rows (each row's width the least it takes: the rows stretch to their box) and the picture.
        for (int i = 0; i < TweakModuleTubeV2::kSliderCount; ++i) {
            if (editor.slider(i) == nullptr)
                continue;
            SCOPED_TRACE(TweakModuleTubeV2::kSliders[i].label);
            EXPECT_EQ(editor.slider(i)->GetSize().y, 16);
            if (TweakModuleTubeV2::kSliders[i].width > 0) {
                EXPECT_GE(editor.slider(i)->GetSize().x, TweakModuleTubeV2::kSliders[i].width);
            }
        }
        EXPECT_EQ(editor.picture()->GetSize(), wxSize(200, 200));
        EXPECT_EQ(editor.slider(8)->valuePrintf, "Class B");
        // Pentode push-pull: the reverse.
        module.tube.tubeType = 10;
        module.tube.configuration = TUBE_PUSH_PULL;
        // The record was changed behind the editor's back, so the controls have to be told to read
        // it again.
        editor.refreshControls();
        EXPECT_FALSE(editor.plateFollowerRadio()->IsEnabled());
        EXPECT_TRUE(editor.pushPullRadio()->IsEnabled());
        EXPECT_TRUE(editor.singleEndedRadio()->IsEnabled());
        EXPECT_TRUE(editor.forceBiasBox()->IsEnabled());
        EXPECT_TRUE(on("Class A"));
        EXPECT_FALSE(on("Bias adjust"));
        EXPECT_FALSE(on("Bias shift time constant"));
        EXPECT_FALSE(on("Clip limit"));
        EXPECT_FALSE(on("Dynamic bias offset amount"));
        EXPECT_FALSE(on("Cathode biased treble boost"));
        // Off until the bias is forced; the tick just below must enable it at once.
        EXPECT_FALSE(on("Bias Volt"));
        kwxTickBox(editor.forceBiasBox(), true);
        // The flag is stored as KWX_PRESET_TRUE, not as whatever the checkbox returns, and as 0
        // when unticked.
        EXPECT_EQ(module.tube.forceBias, KWX_PRESET_TRUE);
        EXPECT_TRUE(on("Bias Volt"));
        kwxTickBox(editor.disableBox(), true);
        EXPECT_EQ(module.tube.disabled, KWX_PRESET_TRUE);
        kwxTickBox(editor.disableBox(), false);
        EXPECT_EQ(module.tube.disabled, 0);
        return 0;
    });
    delete panel;
}

TEST_F(TubeEditor, ReadoutsShowTheStageAndGreyOnUnappliedInputs)
{
    kwxTweakTestModule<float, 0> module(&engine);
    module.prepare();
    kwxModulePanel* panel = testPanel(&module);
    openTube(panel, "Test stage", [&](TweakModuleTubeV2& editor) {
        // Labels are fetched at each call, since the text changes between the steps.
        auto bypass = [&] { return editor.bypassReadout()->GetLabel(); };
        auto miller = [&] { return editor.millerReadout()->GetLabel(); };
        EXPECT_EQ(bypass(), "Bypass cut frequency: 258 Hz (-4.2 dB)");
        EXPECT_EQ(miller(), "Miller frequency: 15358 Hz");
        drag(editor.slider(1), 200); // plate load
        // A readout describes the applied stage. Once an input it depends on has moved, it shows
        // question marks until Apply computes it again.
        EXPECT_EQ(bypass(), "Bypass cut frequency: ??");
        // The plate load does not grey the Miller readout, although Apply then moves it from 15358
        // to 12478 Hz.
        EXPECT_TRUE(editor.millerReadout()->IsEnabled());
        click(editor.applyButton(), wxEVT_BUTTON);
        EXPECT_EQ(bypass(), "Bypass cut frequency: 220 Hz (-2.8 dB)");
        EXPECT_EQ(miller(), "Miller frequency: 12478 Hz");
        drag(editor.slider(0), 300); // VPP: neither readout
        EXPECT_TRUE(editor.bypassReadout()->IsEnabled());
        EXPECT_TRUE(editor.millerReadout()->IsEnabled());
        EXPECT_FLOAT_EQ(module.tube.supplyVolts, 300);
        drag(editor.slider(5), 10); // Ck
        // The cathode capacitor touches the bypass frequency alone, the grid resistor below the
        // Miller frequency alone, so each is checked against the other readout.
        EXPECT_EQ(bypass(), "Bypass cut frequency: ??");
        EXPECT_FALSE(editor.bypassReadout()->IsEnabled());
        EXPECT_TRUE(editor.millerReadout()->IsEnabled());
        drag(editor.slider(6), 500); // Rg
        EXPECT_EQ(miller(), "Miller frequency: ??");
        EXPECT_FALSE(editor.millerReadout()->IsEnabled());
        EXPECT_FLOAT_EQ(module.tube.gridResistorKOhm, 500);
        click(editor.applyButton(), wxEVT_BUTTON);
        EXPECT_TRUE(editor.bypassReadout()->IsEnabled());
        EXPECT_TRUE(editor.millerReadout()->IsEnabled());
        EXPECT_NE(miller(), "Miller frequency: ??");
        // No cathode capacitor.
        kwxTickBox(editor.cathodeCapacitorBox(), false);
        EXPECT_EQ(module.tube.cathodeUnbypassed, KWX_PRESET_TRUE);
        // Without the capacitor, its value row and row 14 have nothing to act on and are disabled.
        EXPECT_FALSE(editor.slider(5)->IsEnabled());
        EXPECT_FALSE(editor.slider(14)->IsEnabled());
        EXPECT_EQ(bypass(), "Bypass cut frequency: ??");
        click(editor.applyButton(), wxEVT_BUTTON);
        // After Apply the answer is known to be none, which is shown as N/A and kept apart from
        // the question marks of an unapplied change.
        EXPECT_EQ(bypass(), "Bypass cut frequency: N/A");
        // The internals editor gets the record and leaves both readouts grey.
        click(editor.editInternalsButton(), wxEVT_BUTTON);
        // The same address, so the internals dialog edits the module's record directly and nothing
        // has to be copied back.
        EXPECT_EQ(internalsRecord, &module.tube);
        EXPECT_EQ(internalsTitle, "Tube internal properties");
        // Both go grey although the dialog was cancelled without a change: opening it is enough.
        EXPECT_FALSE(editor.bypassReadout()->IsEnabled());
        EXPECT_FALSE(editor.millerReadout()->IsEnabled());
        return 0;
    });
    delete panel;
}

TEST_F(TubeEditor, ConstantsMovedInTheInternalsDialogReachTheStageAtApply)
{
    kwxTweakTestModule<float, 0> module(&engine);
    module.prepare();
    kwxModulePanel* panel = testPanel(&module);
    bool bWrittenAtMove = false;
    // Installed before the window opens and run by the modal hook when the editor's button brings
    // up the internals dialog.
    internalsAction = [&](Tubeinternalproperties& internals) {
        drag(internals.m_pMu, 80.0f);
        drag(internals.m_pCapacitance, 4.7f);
        // Written at once, while the dialog is shown.
        bWrittenAtMove = module.tube.mu == 80.0f;
        return 0;
    };
    openTube(panel, "Test stage", [&](TweakModuleTubeV2& editor) {
        click(editor.editInternalsButton(), wxEVT_BUTTON);
        EXPECT_EQ(internalsId, 10029);
        EXPECT_TRUE(bWrittenAtMove);
        // The record already holds 80 here. The stage has its own copy of the parameters, which
        // the audio side uses until Apply.
        EXPECT_NE(module.tubeStage.getParameters().mu, 80.0f); // not before Apply
        click(editor.applyButton(), wxEVT_BUTTON);
        EXPECT_EQ(module.tubeStage.getParameters().mu, 80.0f);
        // The slider shows the capacitance scaled up and the record stores it times 1e-12. The
        // exact comparison holds if the same float product is formed on both sides.
        EXPECT_EQ(module.tubeStage.getParameters().gridPlateCapacitanceF, 4.7f * 1e-12f);
        return 0;
    });
    // The action refers to this test's locals, so it is removed while they still exist.
    internalsAction = {};
    delete panel;
}

TEST_F(TubeEditor, ApplyAttenuatesTheRunningStageAndCloseKeepsEditsButNotTheCharacter)
{
    // Both ways of closing run the same edits; the difference expected between them is the stored
    // character.
    for (const bool bDone : {false, true}) {
        SCOPED_TRACE(bDone ? "Done" : "close box");
        kwxTweakTestModule<float, 0> module(&engine);
        module.prepare();
        module.route = kwxTweakTestModule<float, 0>::Route::Tube;
        kwxModulePanel* panel = testPanel(&module);
        ToneMeter meter(engine.getCriticalSection());
        const double before = meter.level(module, engine.getProcessingSampleRate());
        // Guards the ratios below: a silent route would make the logarithms meaningless. The limit
        // is 40 dB under the input of 0.01.
        ASSERT_GT(before, 1e-4);
        const int oldCharacter = module.tube.character;
        // Always different from the old one: 2 becomes 3, anything else becomes 2. Otherwise a
        // character stored by mistake could not be seen.
        const int newCharacter = oldCharacter == 2 ? 3 : 2;
        int preparesAtApply = 0;
        openTube(panel, "Test stage", [&](TweakModuleTubeV2& editor) {
            // The counter is compared before and after Apply, because Apply must change the
            // running stage without preparing the whole module again.
            const int prepares = module.prepares.load();
            drag(editor.slider(2), -6);
            EXPECT_FLOAT_EQ(module.tube.attenuationDB, -6);
            click(editor.applyButton(), wxEVT_BUTTON);
            preparesAtApply = module.prepares.load() - prepares;
            const double after = meter.level(module, engine.getProcessingSampleRate());
            // Compared in decibels, so the stage's own gain cancels out: -6 dB is a factor of
            // about 0.501, and 0.02 dB of error is allowed.
            EXPECT_NEAR(20 * std::log10(after / before), 20 * std::log10(dBToGain(-6.0f)), 0.02);
            // No event is sent for the selection, so the new character exists in the list alone
            // until Done reads it.
            editor.characterList()->SetSelection(newCharacter);
            if (bDone) {
                wxCommandEvent done(wxEVT_BUTTON, TweakModuleTubeV2::ID_DONE);
                editor.GetEventHandler()->ProcessEvent(done);
                return 0;
            }
            // The cancel result stands for the close box. The attenuation is already in the record
            // and stays; the character is dropped.
            return static_cast<int>(wxID_CANCEL);
        });
        EXPECT_EQ(preparesAtApply, 0);
        EXPECT_FLOAT_EQ(module.tube.attenuationDB, -6);
        EXPECT_EQ(module.tube.character, bDone ? newCharacter : oldCharacter);
        // The window prepared the module again from the record: -6 dB against the same record at 0 dB (the
        // character filter of a new character moves the level by itself).
        kwxTweakTestModule<float, 0> reference(&engine);
        // The reference copies the record with the character it ended up with and differs in the
        // attenuation alone, so the ratio isolates the -6 dB.
        reference.tube = module.tube;
        reference.tube.attenuationDB = 0;
        reference.prepare();
        reference.route = kwxTweakTestModule<float, 0>::Route::Tube;
        ToneMeter referenceMeter(engine.getCriticalSection());
        const double unattenuated = referenceMeter.level(reference, engine.getProcessingSampleRate());
        const double reopened = meter.level(module, engine.getProcessingSampleRate());
        EXPECT_NEAR(20 * std::log10(reopened / unattenuated), 20 * std::log10(dBToGain(-6.0f)), 0.02);
        delete panel;
    }
}

TEST_F(TubeEditor, CharacterOutsideTheListIsKeptAndApplyNeedsAModel)
{
    kwxTweakTestModule<float, 0> module(&engine);
    module.prepare();
    module.tube.character = 40;
    kwxModulePanel* panel = testPanel(&module);
    openTube(panel, "Test stage", [&](TweakModuleTubeV2& editor) {
        // 40 has no entry, so nothing is selected. Apply must treat that as no choice and leave
        // the 40 alone instead of storing the -1 of wxNOT_FOUND.
        EXPECT_EQ(editor.characterList()->GetSelection(), wxNOT_FOUND);
        click(editor.applyButton(), wxEVT_BUTTON);
        EXPECT_EQ(module.tube.character, 40);
        // Binding the same record and stage with two zeros as the last arguments must leave Apply
        // disabled.
        editor.setStruct(&module.tube, &module, &module.tubeStage, 0, 0);
        EXPECT_FALSE(editor.applyButton()->IsEnabled());
        return 0;
    });
    EXPECT_EQ(module.tube.character, 40);
    delete panel;
}

TEST_F(TubeEditor, SliderDragsAndApplyWhileBlocksAreProcessedThreads)
{
    kwxTweakTestModule<float, 0> module(&engine);
    module.prepare();
    module.route = kwxTweakTestModule<float, 0>::Route::Tube;
    kwxModulePanel* panel = testPanel(&module);
    // The flags are atomics because the audio thread and the test thread share them outside the
    // engine's lock.
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<bool> sawNaN{false};
    std::thread audio([&] {
        kwxcAlignedBuffer<float> buffers[2];
        for (auto& b : buffers)
            b.grow(64);
        long phase = 0;
        while (!stop.load()) {
            for (int i = 0; i < 64; ++i)
                buffers[0].data()[i] = buffers[1].data()[i] = 0.1f * std::sin(0.14f * phase++);
            {
                // Held for the module call alone. Filling the input and searching for NaN run
                // outside it, so Apply gets a chance at the lock between blocks.
                wxCriticalSectionLocker locker(*engine.getCriticalSection());
                module.OnProcess(buffers, 64, 2);
            }
            for (int i = 0; i < 64; ++i)
                if (std::isnan(buffers[0].data()[i]))
                    sawNaN.store(true);
            blocks.fetch_add(1);
        }
    });
    // Editing starts after four blocks have gone through, so the drags meet a thread that is
    // really processing.
    while (blocks.load() < 4)
        std::this_thread::yield();
    openTube(panel, "Test stage", [&](TweakModuleTubeV2& editor) {
        for (int pass = 0; pass < 20; ++pass) {
            for (int i = 0; i < TweakModuleTubeV2::kSliderCount; ++i) {
                kwxSlider* p = editor.slider(i);
                if (p == nullptr)
                    continue;
                // Spreads the positions from 0 to 1 in steps of 0.1: pass 3 with row 4 gives 25 %
                // 11 = 3, so 0.3. As 7 and 11 have no common factor, each row passes through all
                // eleven positions within the 20 passes, both ends included.
                const float t = static_cast<float>((pass * 7 + i) % 11) / 10.0f;
                drag(p, p->normalizedToValue(t));
            }
            click(editor.applyButton(), wxEVT_BUTTON);
        }
        return 0;
    });
    const int seen = blocks.load();
    // Four more blocks after the window has closed, so the settings it left behind are run as
    // well.
    while (blocks.load() < seen + 4)
        std::this_thread::yield();
    stop.store(true);
    // The thread uses the module and the locals here, so it is joined before the panel and the
    // module go.
    audio.join();
    EXPECT_FALSE(sawNaN.load());
    delete panel;
}

TEST_F(TubeEditor, EmberlinStagesReadOutAndAreShot)
{
    kwxModulePanel* amp = placeModule("amp_tolvekEmberlin", 0);
    ASSERT_NE(amp, nullptr);
    const int opened = openTube(amp, "Triode (V1A)", [&](TweakModuleTubeV2& editor) {
        EXPECT_EQ(editor.GetTitle(), "Triode (V1A)");
        EXPECT_EQ(editor.bypassReadout()->GetLabel(), "Bypass cut frequency: 8 Hz (-4.7 dB)");
        EXPECT_EQ(editor.millerReadout()->GetLabel(), "Miller frequency: 18281 Hz");
        drag(editor.slider(6), 500); // Rg
        click(editor.applyButton(), wxEVT_BUTTON);
        // Apply is needed before the label is read, since the moved grid resistor turned it into
        // question marks. The frequency drops to a tenth, from 18281 to 1828 Hz.
        EXPECT_EQ(editor.millerReadout()->GetLabel(), "Miller frequency: 1828 Hz");
        EXPECT_TRUE(kwxShootDialog(editor, "tweak-tube-triode.png"));
        EXPECT_TRUE(kwxShootDialog(editor, "tweak-tube-triode.png"));
        return 0;
    });
    EXPECT_EQ(opened, 1);
    // Placed in the next slot, so the amplifier of the first half stays where it is.
    kwxModulePanel* power = placeModule("power_tolvekEmberlin", 1);
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(openTube(power, "Output stage", [&](TweakModuleTubeV2& editor) {
                  EXPECT_EQ(editor.slider(1)->sliderLabel, "Transformer impedance (Z)");
                  EXPECT_TRUE(kwxShootDialog(editor, "tweak-tube-pentode.png"));
                  return 0;
              }),
              1);
}

// The sliders of each box stand in one column whatever width each was made with ("Clip limit", "VPP" narrower
// than the rest): every slider of a box ends at one right edge, and every value there ends in one column (each
// composed as the window shows it).
TEST_F(TubeEditor, ValuesOfABoxEndInOneColumn)
{
    kwxModulePanel* amp = placeModule("amp_tolvekEmberlin", 0);
    ASSERT_NE(amp, nullptr);
    const std::vector<std::vector<const char*>> boxes = {
        {"VPP", "Plate load (Rp)", "Attenuation (Att)", "Cathode resistor (Rk)", "Cathode capacitor (Ck)",
         "Grid resistor (Rg)", "Coupling capacitor frequency (Co)", "Class A", "Bias Volt"},
        {"Clip limit", "Clip softness", "Dynamic bias offset amount", "Bias shift time constant",
         "Cathode biased treble boost", "Bias adjust", "Extra input headroom"}};
    const int opened = openTube(amp, "Triode (V1A)", [&](TweakModuleTubeV2& editor) {
        for (const std::vector<const char*>& box : boxes) {
            SCOPED_TRACE(box.front());
            // Sets drop equal values, so a size of 1 means that all sliders of the box share the
            // edge. On failure the smallest and largest are printed, which shows the spread.
            std::set<int> rights, valueEnds;
            for (const char* label : box) {
                kwxSlider* slider = nullptr;
                for (int row = 0; row < TweakModuleTubeV2::kSliderCount; ++row)
                    if (editor.slider(row) != nullptr && editor.slider(row)->sliderLabel == label)
                        slider = editor.slider(row);
                if (slider == nullptr) {
                    ADD_FAILURE() << label;
                    continue;
                }
                // The value's rectangle is read after painting, so each slider is composed here at
                // its current size rather than at the width it was made with.
                slider->needsCompose = true;
                wxBitmap bitmap(slider->GetSize().x, slider->GetSize().y, 32);
                wxMemoryDC dc(bitmap);
                slider->paintFace(dc);
                rights.insert(slider->GetRect().GetRight());
                // valueRect is relative to the slider; adding the slider's position makes the ends
                // comparable within the box.
                valueEnds.insert(slider->GetPosition().x + slider->valueRect.GetRight());
            }
            EXPECT_EQ(rights.size(), 1u) << *rights.begin() << " .. " << *rights.rbegin();
            EXPECT_EQ(valueEnds.size(), 1u) << *valueEnds.begin() << " .. " << *valueEnds.rbegin();
        }
        EXPECT_TRUE(kwxShootDialog(editor, "tweak-tube-columns.png"));
        return 0;
    });
    EXPECT_EQ(opened, 1);
}

// The test module, with a call from inside Apply's last lock hold: the core lowers the skip there.
struct LockStepModule : kwxTweakTestModule<float, 0> {
    using kwxTweakTestModule<float, 0>::kwxTweakTestModule;
    void dontSkipProcessing() override
    {
        // Runs before the base call, while the skip is still raised. Empty by default, so calls
        // outside the tested Apply go straight through.
        if (insideLock)
            insideLock();
        kwxTweakTestModule<float, 0>::dontSkipProcessing();
    }
    std::function<void()> insideLock;
};

// What the engine's block did at its lock step; set from the audio thread.
struct BlockAtLock {
    // A two-way handshake: the audio thread sets inHook when it stands before the lock, the test
    // sets go to let it try.
    std::atomic<bool> inHook{false}, go{false};
};

void waitAtLockStep(void* pContext)
{
    auto* p = static_cast<BlockAtLock*>(pContext);
    p->inHook.store(true);
    // Bounded at 10 s, so a test that never sets go ends in a failure instead of hanging the audio
    // thread.
    kwxWaitUntil([&] { return p->go.load(); }, std::chrono::milliseconds(10000));
}

// A block that found the skip counter at 0 reaches the lock while Apply holds it: since Apply raised the skip
// before it took the lock, the block gives up (a silent block) instead of waiting for the design.
TEST_F(TubeEditor, BlockMeetingApplyAtTheLockGivesUpThreads)
{
    LockStepModule module(&engine);
    module.prepare();
    kwxModulePanel* panel = testPanel(&module);
    // A raised counter would turn the block away before it gets to the lock, and the meeting
    // tested here would never happen.
    ASSERT_EQ(engine.getSkipCounter(), 0);
    BlockAtLock atLock;
    std::atomic<bool> blockDone{false};
    engine.setBeforeBlockLockHook(&waitAtLockStep, &atLock);
    // The outputs start at 1, so zeros at the end prove that the block wrote silence rather than
    // nothing.
    std::vector<float> left(64, 0.25f), right(64, 0.25f), outLeft(64, 1.0f), outRight(64, 1.0f);
    std::thread audio([&] {
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {outLeft.data(), outRight.data()};
        engine.process(in, out, 64);
        blockDone.store(true);
    });
    if (!kwxWaitUntil([&] { return atLock.inHook.load(); }, std::chrono::milliseconds(10000))) {
        // The block uses this test's locals: it is let go and joined before the test ends.
        atLock.go.store(true);
        // Joined before leaving, since destroying a joinable std::thread terminates the program.
        // The hook goes after the join, when the block can no longer call it.
        audio.join();
        engine.setBeforeBlockLockHook(nullptr, nullptr);
        delete panel;
        FAIL() << "the block did not reach its lock step";
    }
    bool bCalledInside = false, bGaveUp = false, bSkipRaised = false;
    const auto meetTheBlock = [&] {
        // dontSkipProcessing may be called more than once during Apply; the first call is the one
        // that counts.
        if (bCalledInside)
            return;
        bCalledInside = true;
        bSkipRaised = engine.getSkipCounter() >= 1; // raised, and this runs under the lock
        atLock.go.store(true);
        // Waits for the block while Apply still holds the lock. A block that queued for the lock
        // could not finish in this time, so the wait would run out and leave bGaveUp false.
        bGaveUp = kwxWaitUntil([&] { return blockDone.load(); }, std::chrono::milliseconds(10000));
    };
    openTube(panel, "Test stage", [&](TweakModuleTubeV2& editor) {
        // Set just around apply, so that opening or closing the window, which may lower the skip
        // as well, does not trigger the meeting.
        module.insideLock = meetTheBlock;
        EXPECT_TRUE(editor.apply());
        module.insideLock = nullptr;
        return 0;
    });
    atLock.go.store(true); // no Apply reached the lock: let the block go on
    audio.join();
    engine.setBeforeBlockLockHook(nullptr, nullptr);
    EXPECT_TRUE(bCalledInside);
    EXPECT_TRUE(bSkipRaised);
    EXPECT_TRUE(bGaveUp); // it did not wait for the lock
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(outLeft[static_cast<std::size_t>(i)], 0.0f) << i; // suspended: silence
    // Each raise of the skip must have been matched by a lowering, or later blocks would stay
    // silent.
    EXPECT_EQ(engine.getSkipCounter(), 0);
    delete panel;
}

} // namespace
