// The input and output shaping, power supply and level editors opened from the tweak window's pages of the test
// module: their bindings and ranges, and what a write does to the module's running block, measured on the
// module's route.
#include "kwxTweakEditorRig.h"

#include "KortusNative.h"
#include "TweakModuleDB.h"
#include "TweakModulePowerSupply.h"
#include "TweakModuleSignalIO.h"
#include "kwxScreenshot.h"
#include "kwxControl/kwxInputState.h"
#include "kwxControl/kwxValueText.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxTweakModalRun.h"
#include "kwxTweakTestModule.h"
#include "tweakModuleDialog.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
// The measuring lengths below are derived from this rate: 0.2 s is 8820 samples, and 2 s of
// 64-frame blocks is int(88200 / 64) = 1378 blocks.
constexpr double kRate = 44100.0;

// Acts as the user picking an entry. wxChoice sends no event when its selection is set from code,
// so the event is built and dispatched here; without it the list would show the new entry and the
// editor's handler would not run.
void choose(wxChoice* list, int position)
{
    list->SetSelection(position);
    wxCommandEvent event(wxEVT_CHOICE, list->GetId());
    event.SetEventObject(list);
    event.SetInt(position);
    list->GetEventHandler()->ProcessEvent(event);
}

// Counts the applies to the running signal block and whether each held the engine lock.
class SignalIOSpy : public Vo_kwxcSignalIO {
public:
    // Stands between the editor and the real block. Both the block and the lock are borrowed, so
    // they have to live as long as the spy is in use.
    SignalIOSpy(Vo_kwxcSignalIO& block, wxCriticalSection* lock) : m_block(block), m_pLock(lock) {}
    void setParameters(const SignalIOParameters* record) override
    {
        ++applies;
        // The lock is tested before the call is passed on, so the count describes the moment at
        // which the block is about to be written.
        if (!kwxLockTakenElsewhere(m_pLock))
            ++appliesUnlocked;
        // Passing the record on keeps the module audible, so a test can count the applies and
        // measure their effect on the sound in the same run.
        m_block.setParameters(record);
    }
    int applies = 0;
    int appliesUnlocked = 0;

private:
    Vo_kwxcSignalIO& m_block;
    wxCriticalSection* m_pLock;
};

// The measuring helpers work on a module whose route and record the test has set beforehand. They
// reset nothing, so each measurement starts from the state the previous one left in the module.
class TweakShaping : public kwxTweakEditorRig {
protected:
    // Blocks through the module as the audio thread runs them: 64 frames at a time, each under the engine lock.
    template <class M>
    void process(M& module, std::vector<float>& left, std::vector<float>& right)
    {
        // The last block takes what remains: the 17640 samples of a gain measurement make 275 full
        // blocks and one of 40 frames. Both channels are indexed by the length of the left one, so
        // the right must be at least as long.
        for (std::size_t start = 0; start < left.size(); start += 64) {
            const int frames = static_cast<int>(std::min<std::size_t>(64, left.size() - start));
            float* channels[2] = {left.data() + start, right.data() + start};
            // The lock is taken anew for each block and released between blocks, which gives an
            // edit on the GUI thread a chance to get in. Held over the whole loop, it would keep
            // the sliders waiting until the signal had ended.
            wxCriticalSectionLocker lock(*engine.getCriticalSection());
            module.processFloat(channels, frames, 2);
        }
    }

    // The module's gain at a frequency, dB: a -40 dBFS sine settled for 0.2 s, then measured over 0.2 s.
    template <class M>
    double gainDB(M& module, double hz)
    {
        // -40 dB is an amplitude of 0.01.
        const double amplitude = std::pow(10.0, -40.0 / 20.0);
        const int settle = 8820, measure = 8820;
        std::vector<float> left(settle + measure), right;
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate));
        right = left;
        // The module writes its output over its input, so the input is copied first; the ratio
        // below needs both.
        const std::vector<float> input = left;
        process(module, left, right);
        double in = 0.0, out = 0.0;
        // Summing starts after the settling time, which leaves the filters' onset out of the
        // result. At 1000 Hz the measured 0.2 s hold 200 whole periods, so no partial period
        // distorts the two sums.
        for (int i = settle; i < settle + measure; ++i) {
            in += double(input[i]) * input[i];
            out += double(left[i]) * left[i];
        }
        // The sums are powers, hence 10 and not 20 times the logarithm: an output of half the
        // amplitude has a quarter of the power and gives about -6.02 dB.
        return 10.0 * std::log10(out / in);
    }

    // The module's output after seconds of a constant input.
    template <class M>
    float steadyOutput(M& module, float input, double seconds)
    {
        std::vector<float> left(64), right(64);
        const int blocks = static_cast<int>(seconds * kRate / 64.0);
        for (int b = 0; b < blocks; ++b) {
            // Refilled for every block because the previous output stands in the buffers; without
            // this the module would be fed its own output.
            std::fill(left.begin(), left.end(), input);
            std::fill(right.begin(), right.end(), input);
            process(module, left, right);
        }
        // The last sample of the last block, the one furthest from the start, is taken as the
        // settled value.
        return left.back();
    }
};

// ---- input and output shaping ----

TEST_F(TweakShaping, SignalIOOpensClampedAndCommitsTheRepairs)
{
    kwxTweakTestModule<float, 0> module(&engine);
    // Four values are put outside their ranges before the editor opens: a frequency and a level
    // too high, a Q too low and a band gain too high. Each should come back as the nearest end of
    // its range, here 20000, 10, 0.1 and 32.
    module.signalIO.inputBands[0].frequencyHz = 30000.0f;
    module.signalIO.inputBands[1].q = 0.01f;
    module.signalIO.outputBands[2].bandGainDB = 40.0f;
    module.signalIO.fNominalInputLevel = 20.0f;
    // 2006 is the value that means "on" in a band switch. The band with the excessive gain is
    // switched on so that the running block can be asked for it below.
    module.signalIO.iOutputBandSwitch[2] = 2006;
    kwxModulePanel* panel = testPanel(&module);
    const int runs = openEditor<TweakModuleSignalIO>(panel, PAGE_SIGNAL_IO, [&](TweakModuleSignalIO& editor) {
        EXPECT_EQ(editor.GetName(), "dialog");
        EXPECT_EQ(editor.GetTitle(), "Input & Output shaping");
        EXPECT_TRUE(editor.HasFlag(wxRESIZE_BORDER));
        // These checks read the module's own record and not the sliders, so they show that opening
        // the editor writes the repairs back before anything is touched.
        EXPECT_FLOAT_EQ(module.signalIO.inputBands[0].frequencyHz, 20000.0f);
        EXPECT_FLOAT_EQ(module.signalIO.inputBands[1].q, 0.1f);
        EXPECT_FLOAT_EQ(module.signalIO.outputBands[2].bandGainDB, 32.0f);
        EXPECT_FLOAT_EQ(module.signalIO.fNominalInputLevel, 10.0f);
        // The repaired record is what the running block was given.
        EXPECT_FLOAT_EQ(module.signalBlock.nominalLevel(), 10.0f);
        EXPECT_TRUE(module.signalBlock.outputEnabled(2));
        // The editor counts its bands in one row, inputs first: index 0 is the first input band
        // and index 3 the first output band.
        for (int k = 0; k < TweakModuleSignalIO::kBands; ++k) {
            const TweakModuleSignalIO::BandIds& ids = TweakModuleSignalIO::kBandIds[k];
            EXPECT_EQ(editor.enableBox(k)->GetId(), ids.check);
            EXPECT_EQ(editor.typeList(k)->GetId(), ids.type);
            EXPECT_EQ(editor.gainSlider(k)->GetId(), ids.gain);
            EXPECT_EQ(editor.frequencySlider(k)->GetId(), ids.frequency);
            EXPECT_EQ(editor.qSlider(k)->GetId(), ids.q);
            EXPECT_EQ(editor.gainSlider(k)->GetSize(), wxSize(200, 24));
            EXPECT_EQ(editor.gainSlider(k)->skinType, 0);
            EXPECT_EQ(editor.frequencySlider(k)->GetSize(), wxSize(200, 16));
            EXPECT_EQ(editor.qSlider(k)->GetSize(), wxSize(200, 16));
            EXPECT_EQ(editor.typeList(k)->GetSize().GetWidth(), 200);
            EXPECT_EQ(editor.typeList(k)->GetCount(), 7u);
            EXPECT_EQ(editor.frequencySlider(k)->GetParent(), &editor);
        }
        EXPECT_EQ(editor.typeList(0)->GetString(6), "Band pass");
        // At least its own width, and wide enough for its whole label beside its widest value.
        EXPECT_GE(editor.nominalLevel()->GetSize().x, 150);
        EXPECT_EQ(editor.nominalLevel()->GetSize().y, 16);
        EXPECT_GE(editor.nominalLevel()->GetSize().x, editor.nominalLevel()->wholeLabelWidth());
        EXPECT_EQ(editor.nominalLevel()->GetId(), TweakModuleSignalIO::kNominalLevelId);
        EXPECT_TRUE(kwxShootDialog(editor, "tweak-signalio.png"));
        return 0;
    });
    EXPECT_EQ(runs, 1);
    delete panel;
}

TEST_F(TweakShaping, SignalIOChangesAreHeardWhileTheEditorIsOpen)
{
    kwxTweakTestModule<float, 0> module(&engine);
    // The route decides which of the module's parts the measured blocks run through, so it has to
    // be set to the part under test.
    module.route = kwxTweakTestModule<float, 0>::Route::SignalIO;
    module.prepare();
    kwxModulePanel* panel = testPanel(&module);
    const double before = gainDB(module, 1000.0);
    // With the bands at their defaults the gain is the nominal input level alone: 20
    // log10(0.099208) is about -20.07 dB.
    EXPECT_NEAR(before, 20.0 * std::log10(0.099208), 0.01);
    double withBand = 0.0, withLevel = 0.0, closedGain = 0.0;
    openEditor<TweakModuleSignalIO>(panel, PAGE_SIGNAL_IO, [&](TweakModuleSignalIO& editor) {
        const int prepares = module.prepares.load();
        SignalIOSpy spy(module.signalBlock, engine.getCriticalSection());
        // The editor is bound a second time, now to the spy, so that its later writes are counted.
        // The counter is set to zero afterwards, so an apply made by the binding itself does not
        // enter the count.
        editor.setStruct(&module.signalIO, &spy);
        spy.applies = 0;
        // The band is switched on first, since the controls of a band that is off are disabled.
        // The tick, the choice and the three slider moves then make exactly five applies, one for
        // each edit.
        kwxTickBox(editor.enableBox(0), true);
        choose(editor.typeList(0), 0); // "Eq"
        kwxMoveSlider(editor.frequencySlider(0), 1000.0f);
        kwxMoveSlider(editor.gainSlider(0), 6.0f);
        kwxMoveSlider(editor.qSlider(0), 1.0f);
        EXPECT_EQ(spy.applies, 5);
        EXPECT_EQ(spy.appliesUnlocked, 0);
        // Measured at the band's centre frequency, where a peaking band gives its full gain
        // whatever its Q, so the 6 dB of the slider can be expected directly.
        withBand = gainDB(module, 1000.0);
        spy.applies = 0;
        kwxMoveSlider(editor.nominalLevel(), 0.5f);
        EXPECT_EQ(spy.applies, 1);
        EXPECT_EQ(spy.appliesUnlocked, 0);
        withLevel = gainDB(module, 1000.0);
        // The edits are heard through the block's parameters alone; preparing the module during a
        // drag would show here as a higher count.
        EXPECT_EQ(module.prepares.load(), prepares);
        return wxID_CANCEL; // the close box
    });
    EXPECT_NEAR(withBand - before, 6.0, 0.05);
    // Raising the level from 0.099208 to 0.5 is a factor of about 5.04, or 14.05 dB. It adds to
    // the band's gain, so the difference from the previous measurement isolates it.
    EXPECT_NEAR(withLevel - withBand, 20.0 * std::log10(0.5 / 0.099208), 0.05);
    // The close box keeps the edits, and the window prepared the module once from the record.
    EXPECT_EQ(module.prepares.load(), 2);
    // A stored type is the list position plus one, so "Eq" at position 0 is stored as 1.
    EXPECT_EQ(module.signalIO.inputBands[0].type, 1);
    EXPECT_EQ(module.signalIO.iInputBandSwitch[0], 2006);
    EXPECT_FLOAT_EQ(module.signalIO.inputBands[0].bandGainDB, 6.0f);
    EXPECT_FLOAT_EQ(module.signalIO.fNominalInputLevel, 0.5f);
    // Measured again after the window's prepare: the block built from the record must sound like
    // the block that was edited live, or closing the editor would change the sound.
    closedGain = gainDB(module, 1000.0);
    EXPECT_NEAR(closedGain - withLevel, 0.0, 0.05);
    delete panel;
}

TEST_F(TweakShaping, SignalIOBandSwitchAndTypesEnableTheirControlsAndKeepOtherBands)
{
    kwxTweakTestModule<float, 0> module(&engine);
    // The list's seven entries stand for types 1 to 7, so 8 has no entry and the list shows no
    // selection. The record must keep the 8 while another band is edited, which is checked further
    // down.
    module.signalIO.outputBands[0].type = 8; // a type no list shows
    module.signalIO.iOutputBandSwitch[0] = 2006;
    kwxModulePanel* panel = testPanel(&module);
    openEditor<TweakModuleSignalIO>(panel, PAGE_SIGNAL_IO, [&](TweakModuleSignalIO& editor) {
        EXPECT_EQ(editor.typeList(3)->GetSelection(), wxNOT_FOUND);
        EXPECT_TRUE(editor.gainSlider(3)->IsEnabled()); // type 8 has a band gain
        EXPECT_FALSE(editor.typeList(1)->IsEnabled());
        kwxTickBox(editor.enableBox(1), true);
        EXPECT_EQ(module.signalIO.iInputBandSwitch[1], 2006);
        EXPECT_TRUE(editor.typeList(1)->IsEnabled());
        EXPECT_TRUE(editor.gainSlider(1)->IsEnabled());
        // These are types 4 to 7, whose shape has no band gain: the gain slider goes off while
        // frequency and Q stay usable. The loop starts with the gain slider enabled, and position
        // 1 afterwards must bring it back.
        for (int position : {3, 4, 5, 6}) { // "Low pass" .. "Band pass"
            choose(editor.typeList(1), position);
            EXPECT_EQ(module.signalIO.inputBands[1].type, position + 1);
            EXPECT_FALSE(editor.gainSlider(1)->IsEnabled()) << position;
            EXPECT_TRUE(editor.frequencySlider(1)->IsEnabled());
            EXPECT_TRUE(editor.qSlider(1)->IsEnabled());
        }
        EXPECT_EQ(module.signalIO.outputBands[0].type, 8);
        choose(editor.typeList(1), 1);
        EXPECT_TRUE(editor.gainSlider(1)->IsEnabled());
        // Switching the band off writes 0 to its switch and leaves type and frequency as they
        // were, so switching it on again restores the same filter.
        const float frequency = module.signalIO.inputBands[1].frequencyHz;
        kwxTickBox(editor.enableBox(1), false);
        EXPECT_EQ(module.signalIO.iInputBandSwitch[1], 0);
        EXPECT_EQ(module.signalIO.inputBands[1].type, 2);
        EXPECT_FLOAT_EQ(module.signalIO.inputBands[1].frequencyHz, frequency);
        for (wxWindow* control : std::vector<wxWindow*>{editor.typeList(1), editor.gainSlider(1),
                                                        editor.frequencySlider(1), editor.qSlider(1)})
            EXPECT_FALSE(control->IsEnabled());
        // The tick box itself has to stay enabled, or a band once switched off could not be
        // switched on again.
        EXPECT_TRUE(editor.enableBox(1)->IsEnabled());
        EXPECT_EQ(module.signalIO.iOutputBandSwitch[0], 2006);
        wxCommandEvent done(wxEVT_BUTTON, kwxTweakEditor::kDoneId);
        editor.GetEventHandler()->ProcessEvent(done); // not modal here: nothing to end
        return 0;
    });
    delete panel;
}

// ---- power supply ----

struct SupplyCase {
    int templateId;
    float drainMove; // < 0: no move
    // What the record must hold after the template choice and the move, and also the input to the
    // expected level. For a row with a move, the drain is the moved value and not the template's.
    float drain, charge;
};

// The level a steady input of 1 settles at: per sample the supply drains by e d of itself, e = 0.25 the current the
// test module draws and d = r x drain, then recharges by r of what it misses, r = charge x 44100 / rate. The fixed
// point of L = (L - e d L) + r (1 - L + e d L) is L = r / (r + d e - r d e). The ideal template (0) stays full.
double steadySupplyLevel(const SupplyCase& c)
{
    // Needs its own branch: the formula below would give about 0.99875 for the ideal template's
    // drain of 0.005, not 1.
    if (c.templateId == 0)
        return 1.0;
    const double r = static_cast<double>(c.charge) * 44100.0 / kRate;
    const double d = r * static_cast<double>(c.drain);
    const double e = 0.25;
    // Dividing by r leaves L = 1 / (1 + drain x e x (1 - r)). For drain 0.5 and charge 0.0008 that
    // is 1 / (1 + 0.125 x 0.9992) = 0.888968.
    return r / (r + d * e - r * d * e);
}

TEST_F(TweakShaping, PowerSupplyTemplatesWriteTheRecordAndAreHeardAfterTheReprepare)
{
    const SupplyCase cases[] = {
        {0, -1.0f, 0.005f, 0.0008f}, // steady level 1
        {3, 0.5f, 0.5f, 0.0008f},    // 0.888968
        {1, -1.0f, 0.025f, 0.0002f}, // 0.993790
    };
    for (const SupplyCase& c : cases) {
        SCOPED_TRACE(c.templateId);
        // The double engine: a slow recharge adds less than a float's step to a nearly full supply.
        kwxTweakTestModule<double, 1> module(&engine);
        module.route = kwxTweakTestModule<double, 1>::Route::Supply;
        // The defaults are loaded into the record before the prepare, because the running supply
        // takes its settings from the record at that point.
        kwxcPowerSupply<double, 1>::loadDefaults(5, &module.supply); // transparent
        module.prepare();
        kwxModulePanel* panel = testPanel(&module);
        // Two seconds let the supply settle, so the same reading taken again while the editor is
        // open can be compared within 1e-6.
        const float before = steadyOutput(module, 1.0f, 2.0);
        openEditor<TweakModulePowerSupply>(panel, PAGE_POWER_SUPPLY, [&](TweakModulePowerSupply& editor) {
            EXPECT_EQ(editor.GetTitle(), "Power supply");
            choose(editor.templateList(), c.templateId);
            if (c.drainMove >= 0.0f)
                kwxMoveSlider(editor.slider(0), c.drainMove);
            // The ideal template has nothing to adjust, so its sliders go off; with the other
            // templates they are all enabled.
            for (int i = 0; i < TweakModulePowerSupply::kSliders; ++i)
                EXPECT_EQ(editor.slider(i)->IsEnabled(), c.templateId != 0) << i;
            EXPECT_EQ(module.supply.templateId, c.templateId);
            EXPECT_NEAR(module.supply.drainAmount, c.drain, 1e-7f);
            EXPECT_NEAR(module.supply.chargeSpeed, c.charge, 1e-9f);
            EXPECT_FLOAT_EQ(module.supply.capacitorSize, 15.0f);
            EXPECT_FLOAT_EQ(module.supply.influence, 0.1f);
            EXPECT_EQ(module.supply.influenceSet, 2006);
            // The running block keeps its settings until the window prepares the module again.
            EXPECT_NEAR(steadyOutput(module, 1.0f, 0.1), before, 1e-6f);
            if (c.templateId == 3) {
                EXPECT_TRUE(kwxShootDialog(editor, "tweak-power-supply.png"));
            }
            wxCommandEvent apply(wxEVT_BUTTON, kwxTweakEditor::kDoneId);
            editor.GetEventHandler()->ProcessEvent(apply);
            // One row leaves as if by the close box and the others as if applied. The checks after
            // it are the same for both, since the window prepares the module either way.
            return c.templateId == 1 ? wxID_CANCEL : TweakModulePowerSupply::kApplied;
        });
        EXPECT_EQ(module.prepares.load(), 2);
        // Two seconds are 88192 samples. The slowest row recharges by 0.0002 per sample, a time
        // constant of about 5000 samples, so more than 17 of them pass and the remainder is far
        // below the tolerance.
        EXPECT_NEAR(steadyOutput(module, 1.0f, 2.0), steadySupplyLevel(c), 1e-5f);
        // The module is local to this turn of the loop, so its panel has to go before the turn
        // ends.
        delete panel;
    }
}

TEST_F(TweakShaping, PowerSupplyOpeningRepairsTheCapacitorAndTheInfluence)
{
    struct Repair {
        float capacitor;
        float shown;
    };
    // A capacitor that is too small or not a number falls back to 15 and is not raised to the
    // nearest limit, whereas one that is too large is cut to 30.
    for (const Repair& r : {Repair{0.5f, 15.0f}, Repair{std::nanf(""), 15.0f}, Repair{45.0f, 30.0f}}) {
        kwxTweakTestModule<float, 0> module(&engine);
        module.supply.capacitorSize = r.capacitor;
        // Without the mark 2006 the stored influence counts as not set: opening writes 0.25 and
        // sets the mark.
        module.supply.influenceSet = 0;
        // No entry stands for template 7, so nothing is selected. The sliders stay enabled all the
        // same, because it is not the ideal template.
        module.supply.templateId = 7;
        kwxModulePanel* panel = testPanel(&module);
        openEditor<TweakModulePowerSupply>(panel, PAGE_POWER_SUPPLY, [&](TweakModulePowerSupply& editor) {
            EXPECT_FLOAT_EQ(module.supply.capacitorSize, r.shown);
            EXPECT_FLOAT_EQ(editor.slider(2)->getValue(), r.shown);
            EXPECT_FLOAT_EQ(module.supply.influence, 0.25f);
            EXPECT_EQ(module.supply.influenceSet, 2006);
            EXPECT_EQ(editor.templateList()->GetSelection(), wxNOT_FOUND);
            for (int i = 0; i < TweakModulePowerSupply::kSliders; ++i)
                EXPECT_TRUE(editor.slider(i)->IsEnabled());
            return wxID_CANCEL;
        });
        EXPECT_EQ(module.prepares.load(), 1); // the close box still prepares again
        delete panel;
    }
}

TEST_F(TweakShaping, PowerSupplyShowsTheEmberlinAmplifiersRecord)
{
    kwxModulePanel* panel = placeModule("power_tolvekEmberlin", 0);
    ASSERT_NE(panel, nullptr);
    int runs = 0;
    // The answer is entered twice, one call inside the other: first for the tweak window, whose
    // opened page then runs the editor through the same answer. The second call does the checks
    // and returns before the first one does.
    kwxSetTweakModalAnswer([&](wxDialog& dialog) {
        if (auto* window = dynamic_cast<tweakModuleDialog*>(&dialog)) {
            for (std::size_t i = 0; i < window->getPages().size(); ++i)
                if (window->getPages()[i].kind == PAGE_POWER_SUPPLY)
                    window->openPage(static_cast<int>(i));
            return 0;
        }
        // A cast to a reference, so any dialog other than the supply editor throws here and cannot
        // pass unnoticed.
        auto& editor = dynamic_cast<TweakModulePowerSupply&>(dialog);
        ++runs;
        EXPECT_EQ(editor.templateList()->GetStringSelection(), "Diode stiff");
        // Formats the value with the slider's own pattern, so the comparison is with the text a
        // user reads, including its digits and unit.
        const auto shown = [&](int i) {
            return kwxFormatValueText(editor.slider(i)->valuePrintf, editor.slider(i)->getValue());
        };
        // The amplifier's stored diode-stiff supply as it stands.
        EXPECT_EQ(shown(0), "0.0200");
        EXPECT_EQ(shown(1), "0.000800");
        EXPECT_EQ(shown(2), "5.00 uF");
        EXPECT_EQ(shown(3), "0.10 ");
        return TweakModulePowerSupply::kApplied;
    });
    wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
    event.SetEventObject(panel);
    panel->GetEventHandler()->ProcessEvent(event);
    // The answer refers to a local variable of this test and must not outlive it.
    kwxSetTweakModalAnswer({});
    EXPECT_EQ(runs, 1);
}

// ---- level ----

TEST_F(TweakShaping, LevelWritesBothArraysOfItsPrecisionAtOnce)
{
    struct LevelCase {
        float dB;
        float gain, reciprocal;
    };
    // The gain is exp(dB / 8.656), not the exact decibel formula: 6 dB gives exp(0.693161) =
    // 2.0000272, where the exact formula would give 1.9953. The reciprocals follow from the same
    // constant.
    const LevelCase cases[] = {{6.0f, 2.0000272f, 0.4999932f}, {-32.0f, 0.0248013f, 40.3204f}, {0.0f, 1.0f, 1.0f}};
    kwxTweakTestModule<float, 0> module(&engine);
    module.route = kwxTweakTestModule<float, 0>::Route::Level;
    module.prepare();
    module.gains[0] = module.gains[1] = 3.0f; // not what the level says: the binding must not write them
    kwxModulePanel* panel = testPanel(&module);
    openEditor<TweakModuleDB>(panel, PAGE_LEVEL_FLOAT, [&](TweakModuleDB& editor) {
        EXPECT_EQ(editor.GetTitle(), "Test level");
        EXPECT_FLOAT_EQ(module.gains[0], 3.0f);
        EXPECT_EQ(editor.levelSlider()->GetSize(), wxSize(175, 16));
        for (const LevelCase& c : cases) {
            kwxMoveSlider(editor.levelSlider(), c.dB);
            EXPECT_FLOAT_EQ(module.levelDB, c.dB);
            for (int i = 0; i < 2; ++i) {
                // The tolerance scales with the value, so 0.0248 and 40.32 are held to the same
                // relative precision.
                EXPECT_NEAR(module.gains[i], c.gain, c.gain * 2e-6f) << c.dB;
                EXPECT_NEAR(module.reciprocalGains[i], c.reciprocal, c.reciprocal * 2e-6f) << c.dB;
            }
            std::vector<float> left(64, 0.25f), right(64, 0.25f);
            process(module, left, right);
            // The very first sample after the move already has the new gain: no prepare and no
            // fade lies between the slider and the sound.
            EXPECT_FLOAT_EQ(left[0], 0.25f * module.gains[0]);
        }
        // The last case left the level at 0 dB; moving it again gives the checks after closing a
        // value that differs from unity.
        kwxMoveSlider(editor.levelSlider(), 6.0f);
        EXPECT_TRUE(kwxShootDialog(editor, "tweak-level.png"));
        return wxID_CANCEL;
    });
    EXPECT_EQ(module.prepares.load(), 1); // a level page prepares nothing
    EXPECT_FLOAT_EQ(module.levelDB, 6.0f);
    EXPECT_NEAR(module.gains[1], 2.0000272f, 1e-5f);
    delete panel;

    kwxTweakTestModule<double, 1> precise(&engine);
    precise.levelDB = 40.0;
    kwxModulePanel* precisePanel = testPanel(&precise);
    openEditor<TweakModuleDB>(precisePanel, PAGE_LEVEL_DOUBLE, [&](TweakModuleDB& editor) {
        // Opening pulls the level back to 32 dB but leaves the gains alone, so they still stand at
        // 1 until a slider moves.
        EXPECT_DOUBLE_EQ(precise.levelDB, 32.0);
        EXPECT_DOUBLE_EQ(precise.gains[0], 1.0);
        kwxMoveSlider(editor.levelSlider(), -32.0f);
        // The expected value is computed in float and then widened, as the module's arrays must
        // be: a result computed in double would differ after about seven digits and fail this
        // comparison.
        EXPECT_DOUBLE_EQ(precise.gains[0], static_cast<double>(std::exp(-32.0f / 8.656f)));
        EXPECT_DOUBLE_EQ(precise.reciprocalGains[1], static_cast<double>(1.0f / std::exp(-32.0f / 8.656f)));
        return TweakModuleDB::kDone;
    });
    delete precisePanel;
}

TEST_F(TweakShaping, LevelCountBelowOneWritesNothingNullArraysAreSkippedAndCtrlGivesWholeDecibels)
{
    kwxTweakTestModule<float, 0> module(&engine);
    kwxModulePanel* panel = testPanel(&module);
    {
        // The editor is built directly on the panel, without the tweak window. It lives in a scope
        // of its own because the panel is its parent and would otherwise delete, with its
        // children, an object on the stack.
        TweakModuleDB level(panel, wxID_ANY, "Level", wxDefaultPosition, wxSize(400, 300),
                            wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
        level.attachPanel(panel);
        float dB = 0.0f;
        float gains[3] = {1.0f, 1.0f, 1.0f};
        // With a count of 0 the move still stores the level, but no array element is written.
        ASSERT_TRUE(level.setStruct(&dB, gains, nullptr, 0));
        kwxMoveSlider(level.levelSlider(), 6.0f);
        EXPECT_FLOAT_EQ(dB, 6.0f);
        EXPECT_FLOAT_EQ(gains[0], 1.0f);
        // The reciprocal array is null here, so the later move has to skip it and still write the
        // gains.
        ASSERT_TRUE(level.setStruct(&dB, gains, nullptr, 2));
        EXPECT_FLOAT_EQ(gains[0], 1.0f); // binding writes no element
        kwxSetKeyStateHook([](wxKeyCode key) { return key == WXK_CONTROL; });
        // With Ctrl held the fraction is dropped and not rounded: 6.7 becomes 6, not 7. The gains
        // are then computed from the 6, so level and gains agree.
        kwxMoveSlider(level.levelSlider(), 6.7f);
        kwxSetKeyStateHook({});
        EXPECT_FLOAT_EQ(dB, 6.0f);
        EXPECT_FLOAT_EQ(gains[0], TweakModuleDB::gainOf(6.0f));
        EXPECT_FLOAT_EQ(gains[1], TweakModuleDB::gainOf(6.0f));
        // The array has three elements but the count given was 2, so the third must keep its
        // value.
        EXPECT_FLOAT_EQ(gains[2], 1.0f);
        EXPECT_FLOAT_EQ(TweakModuleDB::gainOf(KWX_SILENCE_DB), 0.0f);
        EXPECT_FLOAT_EQ(TweakModuleDB::reciprocalOf(0.0f), 1.0f);
    }
    delete panel;
}

// A std::thread runs blocks through the module, as the audio thread does, while the shaping and level sliders
// are dragged on the GUI thread.
TEST_F(TweakShaping, SlidersDraggedWhileBlocksRunThreads)
{
    kwxTweakTestModule<float, 0> module(&engine);
    module.route = kwxTweakTestModule<float, 0>::Route::SignalIO;
    // The band being dragged is switched on, so that the blocks really run through the filter
    // whose coefficients change.
    module.signalIO.iInputBandSwitch[0] = 2006;
    module.prepare();
    kwxModulePanel* panel = testPanel(&module);
    std::atomic<bool> bRun{true};
    std::atomic<int> blocks{0};
    // A plain flag is enough: the audio thread alone touches it while running, and it is read here
    // after the join.
    bool bFinite = true;
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        while (bRun.load()) {
            std::fill(left.begin(), left.end(), 0.01f);
            std::fill(right.begin(), right.end(), 0.01f);
            process(module, left, right);
            // One sample per block will do, because a value that is not finite stays in a
            // recursive filter's state and shows up in the blocks that follow.
            bFinite = bFinite && std::isfinite(left[63]);
            ++blocks;
        }
    });
    openEditor<TweakModuleSignalIO>(panel, PAGE_SIGNAL_IO, [&](TweakModuleSignalIO& editor) {
        // The frequency runs from 100 to 10050 Hz in steps of 50 while the level cycles through
        // ten values from 0.05 to 0.14, so both records change throughout the run.
        for (int i = 0; i < 200; ++i) {
            kwxMoveSlider(editor.frequencySlider(0), 100.0f + 50.0f * static_cast<float>(i));
            kwxMoveSlider(editor.nominalLevel(), 0.05f + 0.01f * static_cast<float>(i % 10));
        }
        return 0;
    });
    {
        wxCriticalSectionLocker lock(*engine.getCriticalSection()); // the running thread reads the route
        module.route = kwxTweakTestModule<float, 0>::Route::Level;
    }
    openEditor<TweakModuleDB>(panel, PAGE_LEVEL_FLOAT, [&](TweakModuleDB& editor) {
        // Sweeps the whole decibels from -32 to 31 and then jumps back to the lowest, about three
        // times over.
        for (int i = 0; i < 200; ++i)
            kwxMoveSlider(editor.levelSlider(), static_cast<float>(i % 64 - 32));
        return 0;
    });
    // Ten further blocks must be completed after the last drag; a thread stuck on the lock would
    // keep the test waiting here.
    const int target = blocks.load() + 10; // the thread has run beside the drags
    while (blocks.load() < target)
        std::this_thread::yield();
    bRun.store(false);
    // The thread uses the module and the engine lock, so it has to be finished before the panel
    // and the module go.
    audio.join();
    EXPECT_TRUE(bFinite);
    delete panel;
}

} // namespace

namespace {

// A press on the board opens the page under it, without a move before it; the supply page prepares the module
// again even unchanged, the level page does not.
TEST_F(TweakShaping, PressOnAPageOpensItsEditorAndPreparesWhereTheCircuitChanges)
{
    kwxTweakTestModule<float, 0> module(&engine);
    kwxModulePanel* panel = testPanel(&module);
    struct Press {
        int kind;
        const char* editorClass;
        int prepares;
    };
    for (const Press& p : {Press{PAGE_LEVEL_FLOAT, "TweakModuleDB", 0}, Press{PAGE_POWER_SUPPLY, "TweakModulePowerSupply", 1},
                           Press{PAGE_SIGNAL_IO, "TweakModuleSignalIO", 1}}) {
        SCOPED_TRACE(p.editorClass);
        // One module serves all three presses, so the count before each is kept and the difference
        // compared.
        const int before = module.prepares.load();
        wxString opened;
        kwxSetTweakModalAnswer([&](wxDialog& dialog) -> int {
            if (auto* window = dynamic_cast<tweakModuleDialog*>(&dialog)) {
                // The board has to exist before the hit test can find a page on it.
                window->ensureBoard();
                const int page = pageOfKind(*window, p.kind);
                // A point of the page's icon, found through the hit test.
                int x = -1, y = -1;
                // Both loops stop at the first hit because x is no longer negative. A step of 2 is
                // fine enough for an icon and quarters the number of tests; if no point matches, x
                // stays -1 and the check below fails.
                for (int py = 0; py < 800 && x < 0; py += 2)
                    for (int px = 0; px < 800 && x < 0; px += 2)
                        if (window->hitTest(px, py) == page) {
                            x = px;
                            y = py;
                        }
                EXPECT_GE(x, 0);
                wxMouseEvent press(wxEVT_LEFT_DOWN);
                press.m_x = x;
                press.m_y = y;
                // The press is handled before this call returns, including the whole run of the
                // editor it opens, so the class name has been recorded by the time the next line
                // runs.
                window->GetEventHandler()->ProcessEvent(press);
                EXPECT_EQ(window->getHoverPage(), -1); // the page's label went as its editor opened
                return 0;
            }
            opened = dialog.GetClassInfo()->GetClassName();
            EXPECT_EQ(dialog.GetParent()->GetClassInfo()->GetClassName(), wxString("tweakModuleDialog"));
            return wxID_CANCEL;
        });
        wxCommandEvent event(wxEVT_MENU, XRCID("IDS_TWEAK"));
        event.SetEventObject(panel);
        panel->GetEventHandler()->ProcessEvent(event);
        kwxSetTweakModalAnswer({});
        EXPECT_EQ(opened, p.editorClass);
        EXPECT_EQ(module.prepares.load() - before, p.prepares);
    }
    delete panel;
}

} // namespace
