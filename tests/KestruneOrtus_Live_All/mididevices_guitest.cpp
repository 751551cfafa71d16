// The MIDI devices dialog on scripted device tables: input devices only, by their own ids; a stored id that is
// gone; no device at all; and a choice through the MIDI side, stored and opened in place of the old input.
#include "kwxFakeEngine.h"
#include "kwxFakePortMidi.h"
#include "kwxLiveMidi.h"
#include "kwxModalDriver.h"
#include "kwxPref/kwxPref.h"
#include "kwxScreenshot.h"
#include "kwxSkinTestSupport.h"
#include "mididevices.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/frame.h>

#include <algorithm>
#include <memory>

namespace {

using Entries = std::vector<std::pair<std::string, int>>;

// Tests edit lib after m_library has been built on it, then call open(), so the new dialog fills
// its list from the table as it stands at that moment.
class MidiDevicesDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "parent", wxPoint(200, 150), wxSize(600, 400));
        m_pFrame->Show();
        // A device's id is its place in this table. The output takes 0, so the inputs are 1 and 2
        // while their list positions are 0 and 1; a mix-up of the two shows.
        lib.devices = {kwxMidiDeviceInfo{"out", "ALSA", false, true}, kwxMidiDeviceInfo{"in A", "ALSA", true, false},
                       kwxMidiDeviceInfo{"in B", "ALSA", true, false}};
    }
    void TearDown() override
    {
        // The dialog is a child of the frame, and a wxWidgets parent deletes its children. Without
        // this order the dialog would be deleted twice.
        m_pDialog.reset();
        delete m_pFrame;
    }
    Mididevices& open()
    {
        // Assignment alone would build the new dialog while the old one still lived; the reset
        // keeps it to one at a time.
        m_pDialog.reset();
        m_pDialog = std::make_unique<Mididevices>(m_pFrame);
        m_pDialog->bindValue(&m_library, &device);
        return *m_pDialog;
    }
    wxChoice* list() { return static_cast<wxChoice*>(m_pDialog->FindWindow(Mididevices::ID_INPUT_DEVICE)); }
    // The line under the list, shown only while it is empty.
    bool noDeviceLineShown()
    {
        // IsShown() reads the line's own flag, so this works before the dialog itself is shown. A
        // missing line gives false too.
        for (wxWindow* pChild : m_pDialog->GetChildren())
            if (pChild->GetLabel().StartsWith("No MIDI input device"))
                return pChild->IsShown();
        return false;
    }

    kwxFakePortMidi::Shared lib;
    kwxFakePortMidi m_library{lib};
    int device = 1;
    wxFrame* m_pFrame = nullptr;
    std::unique_ptr<Mididevices> m_pDialog;
};

TEST_F(MidiDevicesDialog, ListsInputDevicesByTheirOwnIds)
{
    Mididevices& dialog = open();
    EXPECT_EQ(kwxChoiceEntries(list()), (Entries{{"in A", 1}, {"in B", 2}}));
    EXPECT_EQ(list()->GetStringSelection(), "in A");
    EXPECT_EQ(list()->GetSize().x, Mididevices::kChoiceWidth);
    EXPECT_FALSE(noDeviceLineShown());
    EXPECT_EQ(dialog.GetTitle(), "MIDI devices");
    // The choice reaches device at once through the bound pointer; no button is pressed.
    ASSERT_TRUE(kwxChooseEntry(list(), "in B"));
    EXPECT_EQ(device, 2);

    dialog.Show();
    kwxPaintNow(&dialog);
    EXPECT_TRUE(kwxSaveWindowScreenshot("midi-devices.png", &dialog));
}

TEST_F(MidiDevicesDialog, AGoneDeviceIsKeptUntilTheUserChooses)
{
    device = 5;
    // The driver has to exist before the modal call, which does not return until the dialog is
    // closed.
    kwxModalDriver<Mididevices> driver([](Mididevices& d) { d.Close(); });
    kwxShowMidiDevices(m_pFrame, m_library, &device);
    EXPECT_EQ(driver.handled(), 1);
    EXPECT_EQ(device, 5);
    open();
    // Id 5 matches no entry, so nothing is selected, rather than the first input standing in for
    // it.
    EXPECT_EQ(list()->GetSelection(), wxNOT_FOUND);
}

TEST_F(MidiDevicesDialog, WithoutAnInputTheListIsEmptyAndSaysWhy)
{
    lib.devices.resize(1); // the output only
    device = 3;
    Mididevices& dialog = open();
    EXPECT_TRUE(list()->IsEmpty());
    EXPECT_TRUE(noDeviceLineShown());
    EXPECT_EQ(device, 3);
    dialog.Show();
    kwxPaintNow(&dialog);
    EXPECT_TRUE(kwxSaveWindowScreenshot("midi-devices-empty.png", &dialog));

    lib.devices.clear();
    open();
    EXPECT_TRUE(list()->IsEmpty());
    EXPECT_TRUE(noDeviceLineShown());
}

// Through the MIDI side as the main window runs it: stored, the old input closed before the new one opens.
TEST_F(MidiDevicesDialog, AChoiceIsStoredAndReopensTheInput)
{
    kwxFakeEngine engine;
    kwxPref pref;
    pref.setInt("midi device in", 1);
    kwxLiveMidi midi(&engine, std::make_unique<kwxFakePortMidi>(lib), &pref);
    midi.setDeviceChooser(
        [&](wxWindow* pParent, int* piDevice) { kwxShowMidiDevices(pParent, midi.library(), piDevice); });
    midi.prepareMidiSubSystem();
    ASSERT_TRUE(midi.startMidi());
    // Drops what startMidi() recorded, so the "close" and "open" found below belong to the choice.
    lib.calls.clear();
    kwxModalDriver<Mididevices> driver([](Mididevices& d) {
        EXPECT_TRUE(kwxChooseEntry(static_cast<wxChoice*>(d.FindWindow(Mididevices::ID_INPUT_DEVICE)), "in B"));
        kwxClickButton(&d, Mididevices::ID_DONE);
    });
    midi.OnMidiDevices(m_pFrame);
    EXPECT_EQ(driver.handled(), 1);
    EXPECT_EQ(pref.getInt("midi device in", -1), 2);
    // A call that was not made gives end(). Both are tested first, since a found close would
    // compare less than a missing reopen and pass.
    const auto close = std::find(lib.calls.begin(), lib.calls.end(), "close");
    const auto reopen = std::find(lib.calls.begin(), lib.calls.end(), "open 2 100");
    EXPECT_TRUE(close != lib.calls.end() && reopen != lib.calls.end() && close < reopen);
    midi.stopMidi();
    midi.unprepareMidiSubSystem();
}

} // namespace
