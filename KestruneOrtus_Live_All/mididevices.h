// The standalone program's MIDI devices dialog: the one MIDI input, written through to the main window's
// setting at once. GUI thread; shown modally while the input keeps running.
#pragma once

#include <wx/dialog.h>

class kwxPortMidi;
class wxChoice;
class wxStaticText;

class Mididevices : public wxDialog {
public:
    enum {
        ID_MIDIDEVICES = 10000,
        ID_INPUT_DEVICE = 10002,
        ID_DONE = 10004,
    };
    static constexpr int kChoiceWidth = 250;

    Mididevices();
    Mididevices(wxWindow* pParent, wxWindowID id = ID_MIDIDEVICES, const wxString& caption = "MIDI devices",
                const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(300, -1),
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    bool Create(wxWindow* pParent, wxWindowID id = ID_MIDIDEVICES, const wxString& caption = "MIDI devices",
                const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(300, -1),
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    // Binds the setting and lists the library's input devices. Once, before the dialog is shown.
    void bindValue(kwxPortMidi* pLibrary, int* midiDeviceIn);

    void OnInputDevice(wxCommandEvent& event);
    void OnDone(wxCommandEvent& event);

private:
    friend struct kwxMidiDevicesTestAccess;

    void createControls();
    void fitToControls();

    // settings: the main window's, written through
    int* m_pMidiDeviceIn = nullptr;
    // controls
    wxChoice* m_pInputChoice = nullptr;
    wxStaticText* m_pNoDeviceText = nullptr;

    wxDECLARE_DYNAMIC_CLASS(Mididevices);
    wxDECLARE_EVENT_TABLE();
};

// The devices dialog as the main window shows it: created, bound to the setting, shown modally.
void kwxShowMidiDevices(wxWindow* pParent, kwxPortMidi& library, int* piDeviceIn);
