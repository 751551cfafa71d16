// The audio devices dialog on scripted device tables: the technology list, the device lists per technology and
// direction (single channels and pairs of the per-channel technologies), sample rates, latency, the layout, and
// closing through the audio side with Done or the close box.
#include "audiodevices.h"
#include "kwxControl/kwxInputState.h"
#include "kwxFakeEngine.h"
#include "kwxFakePortAudio.h"
#include "kwxLiveAudio.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxModalDriver.h"
#include "kwxPref/kwxPref.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "kwxSlider/kwxSlider.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <memory>

// Gives the tests the two latency texts through the dialog's members, as the fixture's other
// lookups go by window id.
struct kwxAudioDevicesTestAccess {
    static wxStaticText* latencyText(Audiodevices& d) { return d.m_pLatencyText; }
    static wxStaticText* latencyLabel(Audiodevices& d) { return d.m_pLatencyLabel; }
};

namespace {

using Entries = std::vector<std::pair<std::string, int>>;

// Packs a device and a channel selection into one value: the device number in the low 16 bits, the
// channel code above. Code 0 is the whole device, so its value equals the plain number; code(4, 3)
// is 4 + 3 * 65536 = 196612. In the tables below 1 and 2 are the first two channels, 3 is both as
// a pair and 4 is the third.
constexpr int code(int device, int channelCode)
{
    return device + (channelCode << 16);
}

// ALSA {0 "hw:0" 2/2, 1 "capture" 2/0}, OSS without devices, JACK {2 "system" 2/2} at 48000 Hz with a
// 256-frame period.
void addStandardTable(kwxFakePortAudio::Shared& lib)
{
    // The order of these calls fixes the device numbers the tests use: ALSA takes 0 and 1, OSS
    // none, JACK 2. It also makes ALSA host API 0.
    kwxFakePortAudio::addApi(lib, KWX_AUDIO_TECH_ALSA, "ALSA", {{"hw:0", 2, 2}, {"capture", 2, 0}});
    kwxFakePortAudio::addApi(lib, KWX_AUDIO_TECH_OSS, "OSS", {});
    kwxFakePortAudio::addApi(lib, KWX_AUDIO_TECH_JACK, "JACK", {{"system", 2, 2}}, 48000.0);
    // As the library reports a server with two periods of playback buffer.
    lib.devices[2].defaultLowInputLatency = 256.0 / 48000.0;
    // Twice the input latency, so the two can be told apart: the JACK text must show 256 frames,
    // not 512.
    lib.devices[2].defaultLowOutputLatency = 512.0 / 48000.0;
}

// Holds the values the dialog is bound to as plain members, so a test sets them before open() and
// reads what the dialog wrote back after each choice.
class AudioDevicesDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        kwxDataDir = KWX_TEST_DATA_DIR;
        // Records the text of a message box and answers it with OK, so that no box waits for a
        // user.
        kwxMessageSetAnswerHook([this](long, const char*, const char* text) {
            boxes.emplace_back(text);
            return wxID_OK;
        });
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(200, 150), wxSize(900, 700));
        m_pFrame->Show();
    }
    void TearDown() override
    {
        // The dialog goes before its parent: a wx window deletes its remaining children, and the
        // unique_ptr would then delete the dialog a second time.
        m_pDialog.reset();
        delete m_pFrame;
        // The hooks and the data folder are global; the message hook also captures this fixture,
        // so it must not outlive it.
        kwxSetKeyStateHook({});
        kwxMessageSetAnswerHook({});
        kwxDataDir = m_savedDataDir;
    }
    // Builds a fresh dialog on the current member values. It gets their addresses, so binding
    // alone can already change them, for example when a stored rate gives way to the JACK
    // server's. References and control pointers from an earlier open() are invalid afterwards.
    Audiodevices& open(const wxString& message = wxString())
    {
        // Destroys the old dialog first; otherwise two dialogs bound to the same values would
        // exist while the new one is built.
        m_pDialog.reset();
        m_pDialog = std::make_unique<Audiodevices>(m_pFrame);
        m_pDialog->bindValues(&m_library, &tech, &in, &out, &rate, &multiplier, message);
        return *m_pDialog;
    }
    wxChoice* choice(int id) { return static_cast<wxChoice*>(m_pDialog->FindWindow(id)); }
    Entries entries(int id) { return kwxChoiceEntries(choice(id)); }
    wxString selected(int id) { return choice(id)->GetStringSelection(); }
    kwxSlider* slider() { return static_cast<kwxSlider*>(m_pDialog->FindWindow(Audiodevices::ID_LATENCY)); }
    wxString latencyText() { return kwxAudioDevicesTestAccess::latencyText(*m_pDialog)->GetLabel(); }
    // Sets the value and then sends the scroll event by hand, as a drag of the thumb would, so
    // that the dialog's handler updates the multiplier and the text.
    void moveSlider(float value)
    {
        slider()->setValue(value);
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, Audiodevices::ID_LATENCY);
        event.SetEventObject(slider());
        slider()->GetEventHandler()->ProcessEvent(event);
    }

    kwxFakePortAudio::Shared lib;
    // Built on lib, so lib has to be declared before it. The table is shared: devices a test adds
    // to lib later are seen through the library.
    kwxFakePortAudio m_library{lib};
    // The device value -1 stands for no device. The multiplier counts units of 64 frames, so 4
    // means 256 frames.
    int tech = KWX_AUDIO_TECH_ALSA, in = -1, out = -1, rate = 44100, multiplier = 4;
    std::vector<std::string> boxes;
    wxFrame* m_pFrame = nullptr;
    std::unique_ptr<Audiodevices> m_pDialog;
    // Taken when the fixture is constructed, before SetUp points the global at the test data.
    std::string m_savedDataDir = kwxDataDir;
};

TEST_F(AudioDevicesDialog, TechnologiesThatTheLibraryOffersInIdOrder)
{
    addStandardTable(lib);
    open();
    // OSS comes first although ALSA was added first: the order is by id, 7 before 8 before 12. OSS
    // is listed even though it has no devices.
    EXPECT_EQ(entries(Audiodevices::ID_TECHNOLOGY), (Entries{{"OSS", 7}, {"ALSA", 8}, {"JACK", 12}}));
    EXPECT_EQ(selected(Audiodevices::ID_TECHNOLOGY), "ALSA");

    // A technology not offered here: nothing selected, no devices, the device values kept.
    tech = KWX_AUDIO_TECH_ASIO;
    in = 1;
    out = 0;
    open();
    // An unknown technology must not be replaced by another silently, so the stored device values
    // survive just by opening the dialog.
    EXPECT_EQ(choice(Audiodevices::ID_TECHNOLOGY)->GetSelection(), wxNOT_FOUND);
    EXPECT_TRUE(choice(Audiodevices::ID_INPUT_DEVICE)->IsEmpty());
    EXPECT_TRUE(choice(Audiodevices::ID_OUTPUT_DEVICE)->IsEmpty());
    EXPECT_EQ(in, 1);
    EXPECT_EQ(out, 0);
}

TEST_F(AudioDevicesDialog, DeviceListsFollowTheTechnologyAndReselectTheStoredValues)
{
    addStandardTable(lib);
    in = 1;
    out = 0;
    open();
    // Entry values are the library's device numbers, not list positions. "capture" has no outputs
    // and so is missing from the output list.
    EXPECT_EQ(entries(Audiodevices::ID_INPUT_DEVICE), (Entries{{"hw:0", 0}, {"capture", 1}}));
    EXPECT_EQ(entries(Audiodevices::ID_OUTPUT_DEVICE), (Entries{{"hw:0", 0}}));
    EXPECT_EQ(selected(Audiodevices::ID_INPUT_DEVICE), "capture");
    EXPECT_EQ(in, 1);
    EXPECT_EQ(out, 0);

    // Values of another technology's devices fall back to the first entry.
    ASSERT_TRUE(kwxChooseEntry(choice(Audiodevices::ID_TECHNOLOGY), "JACK"));
    EXPECT_EQ(tech, KWX_AUDIO_TECH_JACK);
    EXPECT_EQ(entries(Audiodevices::ID_INPUT_DEVICE), (Entries{{"system", 2}}));
    EXPECT_EQ(entries(Audiodevices::ID_OUTPUT_DEVICE), (Entries{{"system", 2}}));
    // The old values 1 and 0 are not in JACK's list, whose one entry is device 2, so both
    // directions move to 2.
    EXPECT_EQ(in, 2);
    EXPECT_EQ(out, 2);

    // No device at all: both values say "none".
    ASSERT_TRUE(kwxChooseEntry(choice(Audiodevices::ID_TECHNOLOGY), "OSS"));
    EXPECT_TRUE(choice(Audiodevices::ID_INPUT_DEVICE)->IsEmpty());
    EXPECT_EQ(in, -1);
    EXPECT_EQ(out, -1);

    ASSERT_TRUE(kwxChooseEntry(choice(Audiodevices::ID_TECHNOLOGY), "ALSA"));
    // Coming back from -1 selects the first entry; the earlier input choice 1 is not remembered.
    EXPECT_EQ(in, 0);
    EXPECT_EQ(out, 0);
    ASSERT_TRUE(kwxChooseEntry(choice(Audiodevices::ID_INPUT_DEVICE), "capture"));
    // With whole devices the input choice leaves the output alone, unlike the per-channel
    // technologies.
    EXPECT_EQ(in, 1);
    EXPECT_EQ(out, 0);
}

// Devices 0-3 of ALSA, then an ASIO-style device 4 with three channels each way and a CoreAudio-style device 5
// with three inputs.
TEST_F(AudioDevicesDialog, PerChannelTechnologiesOfferSinglesAndPairsByTheInputChoice)
{
    // Four ALSA devices come first so that the device numbers 4 and 5 differ from any list
    // position or API index.
    kwxFakePortAudio::addApi(lib, KWX_AUDIO_TECH_ALSA, "ALSA", {{"a", 2, 2}, {"b", 2, 2}, {"c", 2, 2}, {"d", 2, 2}});
    kwxFakePortAudio::addApi(lib, KWX_AUDIO_TECH_ASIO, "ASIO", {{"Fireface", 3, 3}});
    kwxFakePortAudio::addApi(lib, 5, "CoreAudio", {{"Built-in", 3, 0}});
    // The channel names are keyed by device number.
    lib.asioInputNames[4] = {"In 1", "In 2", "In 3"};
    lib.asioOutputNames[4] = {"Out 1", "Out 2", "Out 3"};
    tech = KWX_AUDIO_TECH_ASIO;
    in = out = 4;
    open();
    // Three channels give three singles but only one pair: the third channel has no partner.
    EXPECT_EQ(entries(Audiodevices::ID_INPUT_DEVICE), (Entries{{"Fireface", 4},
                                                               {"In 1", code(4, 1)},
                                                               {"In 2", code(4, 2)},
                                                               {"In 1 + In 2", code(4, 3)},
                                                               {"In 3", code(4, 4)}}));
    // The whole device as input: pairs only.
    EXPECT_EQ(entries(Audiodevices::ID_OUTPUT_DEVICE), (Entries{{"Fireface", 4}, {"Out 1 + Out 2", code(4, 3)}}));

    // A single input channel turns the output list into singles only; the whole device and the
    // pair disappear.
    ASSERT_TRUE(kwxChooseEntry(choice(Audiodevices::ID_INPUT_DEVICE), "In 2"));
    EXPECT_EQ(in, code(4, 2));
    EXPECT_EQ(entries(Audiodevices::ID_OUTPUT_DEVICE),
              (Entries{{"Out 1", code(4, 1)}, {"Out 2", code(4, 2)}, {"Out 3", code(4, 4)}}));
    // The output was the whole device, 4, which is no longer offered, so it falls to the first
    // single: 4 + 65536 = 65540.
    EXPECT_EQ(out, code(4, 1));

    ASSERT_TRUE(kwxChooseEntry(choice(Audiodevices::ID_INPUT_DEVICE), "In 1 + In 2"));
    EXPECT_EQ(entries(Audiodevices::ID_OUTPUT_DEVICE), (Entries{{"Fireface", 4}, {"Out 1 + Out 2", code(4, 3)}}));
    // "Out 1" is in turn missing from the list for a pair, so the value falls back to the first
    // entry, the whole device.
    EXPECT_EQ(out, 4);

    // The driver's control panel for the input's device; its error in a box, the dialog stays.
    wxWindow* pPanel = m_pDialog->FindWindow(Audiodevices::ID_CONTROL_PANEL);
    ASSERT_TRUE(pPanel->IsEnabled());
    lib.controlPanelError = -9999;
    kwxClickButton(m_pDialog.get(), Audiodevices::ID_CONTROL_PANEL);
    // The input value is code(4, 3) at this point, yet the panel is opened for 4: the channel part
    // is taken off first.
    EXPECT_EQ(lib.controlPanels, std::vector<int>{4});
    EXPECT_EQ(boxes, std::vector<std::string>{"error -9999"});

    // The CoreAudio-style names of the channels.
    Entries coreAudio;
    // Asks for the entries directly, without the dialog, so the bound technology and values stay
    // as they are.
    for (const kwxAudioDeviceEntry& entry : kwxAudioDeviceEntries(m_library, 5, true, -1))
        coreAudio.emplace_back(entry.text, entry.value);
    // The unpaired third channel is named "Mono" instead of by its number.
    EXPECT_EQ(coreAudio, (Entries{{"Built-in", 5},
                                  {"Built-in (Ch 1)", code(5, 1)},
                                  {"Built-in (Ch 2)", code(5, 2)},
                                  {"Built-in (Ch 1 + 2)", code(5, 3)},
                                  {"Built-in (Mono)", code(5, 4)}}));
    // pPanel is still valid here because the dialog was not opened anew; a technology without a
    // control panel disables the button.
    ASSERT_TRUE(kwxChooseEntry(choice(Audiodevices::ID_TECHNOLOGY), "ALSA"));
    EXPECT_FALSE(pPanel->IsEnabled());
}

TEST_F(AudioDevicesDialog, StandardSampleRatesAndTheJackServersRate)
{
    addStandardTable(lib);
    open();
    // The text is the rate in kHz with three decimals, the value is in Hz.
    EXPECT_EQ(entries(Audiodevices::ID_SAMPLE_RATE),
              (Entries{{"32.000", 32000}, {"44.100", 44100}, {"48.000", 48000}, {"88.200", 88200}, {"96.000", 96000}}));
    EXPECT_EQ(selected(Audiodevices::ID_SAMPLE_RATE), "44.100");
    EXPECT_EQ(choice(Audiodevices::ID_SAMPLE_RATE)->GetToolTipText(), "Please select one of the standard sample rates.");
    ASSERT_TRUE(kwxChooseEntry(choice(Audiodevices::ID_SAMPLE_RATE), "96.000"));
    EXPECT_EQ(rate, 96000);

    // A rate outside the standard list is kept with nothing selected, whereas a device value that
    // is not listed falls back to the first entry.
    rate = 22050;
    open();
    EXPECT_EQ(choice(Audiodevices::ID_SAMPLE_RATE)->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(rate, 22050);

    ASSERT_TRUE(kwxChooseEntry(choice(Audiodevices::ID_TECHNOLOGY), "JACK"));
    EXPECT_EQ(entries(Audiodevices::ID_SAMPLE_RATE), (Entries{{"48.000", 48000}}));
    EXPECT_EQ(selected(Audiodevices::ID_SAMPLE_RATE), "48.000");
    // JACK's rate is the server's and not a choice, so it replaces even the unlisted 22050 kept
    // until now.
    EXPECT_EQ(rate, 48000);
}

TEST_F(AudioDevicesDialog, LatencyInUnitsOf64Frames)
{
    addStandardTable(lib);
    rate = 48000;
    open();
    EXPECT_TRUE(slider()->IsEnabled());
    EXPECT_TRUE(kwxAudioDevicesTestAccess::latencyLabel(*m_pDialog)->IsEnabled());
    EXPECT_EQ(slider()->getValue(), 4.0f);
    // 4 * 64 = 256 frames, and 256 / 48000 = 5.33 ms, shown with one decimal.
    EXPECT_EQ(latencyText(), "256 smp / 5.3 ms");

    // Worked at 48000 Hz: 64 frames last 1.33 ms, and 20 * 64 = 1280 frames last 26.67 ms, which
    // rounds up to 26.7.
    const struct {
        float slider;
        int multiplier;
        const char* text;
    } rows[] = {{1.0f, 1, "64 smp / 1.3 ms"}, {4.0f, 4, "256 smp / 5.3 ms"}, {20.0f, 20, "1280 smp / 26.7 ms"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        moveSlider(row.slider);
        EXPECT_EQ(multiplier, row.multiplier);
        EXPECT_EQ(latencyText(), row.text);
    }
    // With Control reported as held, the slider is put between two steps. The fraction is dropped,
    // not rounded: 3.7 gives 3, so 3 * 64 = 192 frames or 4.0 ms.
    kwxSetKeyStateHook([](wxKeyCode key) { return key == WXK_CONTROL; });
    moveSlider(3.7f);
    EXPECT_EQ(multiplier, 3);
    EXPECT_EQ(latencyText(), "192 smp / 4.0 ms");
    kwxSetKeyStateHook({});

    // The text follows the rate.
    ASSERT_TRUE(kwxChooseEntry(choice(Audiodevices::ID_SAMPLE_RATE), "96.000"));
    // The frame count stays and only the time changes: 192 / 96000 = 2.0 ms.
    EXPECT_EQ(latencyText(), "192 smp / 2.0 ms");

    // JACK: the server's period, no slider.
    ASSERT_TRUE(kwxChooseEntry(choice(Audiodevices::ID_TECHNOLOGY), "JACK"));
    EXPECT_FALSE(slider()->IsEnabled());
    // The multiplier would give 192 frames; the text shows the server's period of 256 instead, at
    // the server's 48000 Hz.
    EXPECT_EQ(latencyText(), "256 smp / 5.3 ms (JACK)");
    // The multiplier is left untouched under JACK, so the user's setting is still there for other
    // technologies.
    EXPECT_EQ(multiplier, 3);
}

TEST_F(AudioDevicesDialog, MessageWrappedAndTheDialogFittedAndCentred)
{
    addStandardTable(lib);
    const wxString message =
        "Please select a device for audio input and output.\nThe number of available devices has changed.\n ";
    Audiodevices& dialog = open(message);
    wxWindow* pMessage = dialog.FindWindow(Audiodevices::ID_MESSAGE);
    EXPECT_LE(pMessage->GetSize().x, Audiodevices::kMessageWrap);
    EXPECT_NE(static_cast<wxStaticText*>(pMessage)->GetLabel().Find('\n'), wxNOT_FOUND);
    EXPECT_EQ(choice(Audiodevices::ID_TECHNOLOGY)->GetSize().x, 250);
    // The client area is exactly the sizer's minimum, so nothing is cut off and no space is left
    // over.
    EXPECT_EQ(dialog.GetClientSize(), dialog.GetSizer()->GetMinSize());
    EXPECT_EQ(dialog.GetTitle(), "Audio devices");

    dialog.Show();
    kwxPaintNow(&dialog);
    const wxRect parent = m_pFrame->GetScreenRect();
    const wxRect own = dialog.GetScreenRect();
    // Compares the centres of both windows; the tolerance of two pixels absorbs the integer
    // halving of odd sizes.
    EXPECT_NEAR(own.x + own.width / 2, parent.x + parent.width / 2, 2);
    EXPECT_NEAR(own.y + own.height / 2, parent.y + parent.height / 2, 2);

    // A long device name widens the dialog to show it whole.
    kwxPaDeviceInfo card;
    card.name = "HDA Intel PCH: ALC892 Analog (hw:0,0) with a longer name";
    card.hostApi = 0; // ALSA
    card.maxInputChannels = card.maxOutputChannels = 2;
    // Appended after devices 0 to 2 of the standard table, so the new card is device 3.
    lib.devices.push_back(card);
    in = out = 3;
    open(message);
    // The width of 250 checked above is no upper limit: a longer entry makes the choice grow to
    // its best size.
    EXPECT_GE(choice(Audiodevices::ID_INPUT_DEVICE)->GetSize().x, choice(Audiodevices::ID_INPUT_DEVICE)->GetBestSize().x);
    EXPECT_EQ(m_pDialog->GetClientSize(), m_pDialog->GetSizer()->GetMinSize());
    // The card leaves the table again, and the values go back to 0 because device 3 no longer
    // exists for the next dialog.
    lib.devices.pop_back();
    in = out = 0;

    // An empty message leaves the top blank.
    Audiodevices& blank = open();
    EXPECT_EQ(static_cast<wxStaticText*>(blank.FindWindow(Audiodevices::ID_MESSAGE))->GetLabel(), "");
    blank.Show();
    kwxPaintNow(&blank);
    EXPECT_TRUE(kwxSaveWindowScreenshot("audio-devices.png", &blank));
}

// Through the audio side as the main window runs it: stopped for the dialog, the changes stored and started again.
TEST_F(AudioDevicesDialog, DoneAndTheCloseBoxKeepTheChangesAndRestartAudio)
{
    // Each round has its own table, preferences, engine and audio side, so the second starts from
    // the same stored values as the first.
    for (const bool bDone : {true, false}) {
        SCOPED_TRACE(bDone ? "Done" : "close box");
        kwxFakePortAudio::Shared table;
        addStandardTable(table);
        kwxPref pref;
        // The stored digest covers the version text and the device names in table order. It
        // matches this table, so the start below takes the stored devices as they are; a dialog at
        // that point would have no driver to close it.
        pref.setText("audio configuration md5", kwxAudioConfigurationDigest(table.version + "hw:0capturesystem"));
        pref.setInt("audio tech", KWX_AUDIO_TECH_ALSA);
        pref.setInt("audio device in", 0);
        pref.setInt("audio device out", 0);
        kwxFakeEngine engine;
        kwxLiveAudio audio(&engine, std::make_unique<kwxFakePortAudio>(table), &pref);
        audio.setDeviceChooser([&](wxWindow* pParent, const kwxAudioDeviceChoice& c) {
            kwxShowAudioDevices(pParent, audio.library(), c);
        });
        ASSERT_TRUE(audio.prepareAudioSubSystem());
        ASSERT_TRUE(audio.startAudio());
        // Forgets the calls of the first start, so the "stop" and "start" found below come from
        // OnAudioDevices.
        table.calls.clear();

        // Set up before OnAudioDevices, which blocks in the modal dialog until the driver has
        // ended it.
        kwxModalDriver<Audiodevices> driver([&](Audiodevices& d) {
            EXPECT_EQ(d.GetParent(), m_pFrame);
            kwxChooseEntry(static_cast<wxChoice*>(d.FindWindow(Audiodevices::ID_INPUT_DEVICE)), "capture");
            kwxChooseEntry(static_cast<wxChoice*>(d.FindWindow(Audiodevices::ID_SAMPLE_RATE)), "96.000");
            auto* pSlider = static_cast<kwxSlider*>(d.FindWindow(Audiodevices::ID_LATENCY));
            pSlider->setValue(6.0f);
            // A finished scroll move this time, where moveSlider sends a running drag; the
            // multiplier has to follow both.
            wxScrollEvent scroll(wxEVT_SCROLL_CHANGED, Audiodevices::ID_LATENCY);
            pSlider->GetEventHandler()->ProcessEvent(scroll);
            if (bDone)
                kwxClickButton(&d, Audiodevices::ID_DONE);
            else
                d.Close();
        });
        audio.OnAudioDevices(m_pFrame);
        EXPECT_EQ(driver.handled(), 1);
        EXPECT_EQ(pref.getInt("audio tech", 0), KWX_AUDIO_TECH_ALSA);
        EXPECT_EQ(pref.getInt("audio device in", -1), 1);
        EXPECT_EQ(pref.getInt("audio device out", -1), 0);
        EXPECT_EQ(pref.getInt("audio samplerate", 0), 96000);
        EXPECT_EQ(pref.getInt("audio buffer multiplier", 0), 6);
        // A missing call yields end(), so both are tested for it before their order is compared.
        // The stop has to come first, since the stream is reopened with the new values.
        const auto stop = std::find(table.calls.begin(), table.calls.end(), "stop");
        const auto start = std::find(table.calls.begin(), table.calls.end(), "start");
        EXPECT_TRUE(stop != table.calls.end() && start != table.calls.end() && stop < start);
        EXPECT_TRUE(audio.isRunning());
        EXPECT_EQ(table.rate, 96000.0);
        // 6 units of 64 frames are 384, which at 96000 Hz is 4 ms.
        EXPECT_EQ(table.framesPerBuffer, 6u * 64u);
        // Shuts the stream down while the engine, the preferences and the table of this round
        // still exist.
        audio.unprepareAudioSubSystem();
    }
}

} // namespace
