/*
 * Lists the MIDI inputs in a small dialog and writes the chosen device id straight into the
 * caller's integer. kwxShowMidiDevices creates the dialog, has bindValue fill it and then runs it
 * modally. A selection takes effect at once in OnInputDevice, so Done merely closes and there is
 * nothing to cancel. bindValue must come first, as it sets the pointer that OnInputDevice writes
 * through.
 */
#include "mididevices.h"

#include "kwxPortMidi.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdint>

namespace {
constexpr int kBorder = 5;
const char* const kNoDeviceLine = "No MIDI input device (no ALSA sequencer, or nothing connected).";
} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(Mididevices, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(Mididevices, wxDialog)
    EVT_CHOICE(ID_INPUT_DEVICE, Mididevices::OnInputDevice)
    EVT_BUTTON(ID_DONE, Mididevices::OnDone)
wxEND_EVENT_TABLE()
// clang-format on

Mididevices::Mididevices() = default;

Mididevices::Mididevices(wxWindow* pParent, wxWindowID id, const wxString& caption, const wxPoint& position,
                         const wxSize& size, long style)
{
    Create(pParent, id, caption, position, size, style);
}

bool Mididevices::Create(wxWindow* pParent, wxWindowID id, const wxString& caption, const wxPoint& position,
                         const wxSize& size, long style)
{
    // Keeps command events of the controls from travelling on to the parent window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(pParent, id, caption, position, size, style))
        return false;
    createControls();
    fitToControls();
    return true;
}

void Mididevices::createControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    pTop->Add(new wxStaticText(this, wxID_STATIC, "Input device"), 0, wxALIGN_LEFT | wxLEFT | wxRIGHT | wxTOP, kBorder);
    m_pInputChoice = new wxChoice(this, ID_INPUT_DEVICE, wxDefaultPosition, wxSize(kChoiceWidth, -1));
    pTop->Add(m_pInputChoice, 0, wxALIGN_LEFT | wxALL, kBorder);
    // Shown only while the list is empty, so an empty list is not taken for a fault of the dialog.
    m_pNoDeviceText = new wxStaticText(this, wxID_STATIC, kNoDeviceLine);
    m_pNoDeviceText->Wrap(kChoiceWidth);
    // A hidden control takes no room in the sizer.
    m_pNoDeviceText->Hide();
    pTop->Add(m_pNoDeviceText, 0, wxALIGN_LEFT | wxLEFT | wxRIGHT, kBorder);
    pTop->Add(new wxButton(this, ID_DONE, "Done"), 0, wxALIGN_RIGHT | wxALL, kBorder);
}

void Mididevices::fitToControls()
{
    // Runs again after bindValue, because showing or hiding the no-device line changes the height
    // needed. SetSizeHints also makes the fitted size the minimum.
    Layout();
    GetSizer()->Fit(this);
    GetSizer()->SetSizeHints(this);
    CentreOnParent();
}

void Mididevices::bindValue(kwxPortMidi* pLibrary, int* midiDeviceIn)
{
    m_pMidiDeviceIn = midiDeviceIn;
    m_pInputChoice->Clear();
    const int count = pLibrary->countDevices();
    for (int d = 0; d < count; ++d) {
        kwxMidiDeviceInfo info;
        // Output-only devices are skipped, so list position and device id drift apart. If id 0 is
        // an output and ids 1 and 2 are inputs, items 0 and 1 carry 1 and 2 as client data.
        if (!pLibrary->deviceInfo(d, info) || !info.bInput)
            continue;
        const int item =
            m_pInputChoice->Append(wxString::FromUTF8(info.name), reinterpret_cast<void*>(static_cast<std::intptr_t>(d)));
        // If the stored id is not among the inputs, nothing is selected and the setting keeps its
        // value until the user chooses.
        if (d == *m_pMidiDeviceIn)
            m_pInputChoice->SetSelection(item);
    }
    m_pNoDeviceText->Show(m_pInputChoice->IsEmpty());
    fitToControls();
}

void Mididevices::OnInputDevice(wxCommandEvent&)
{
    const int item = m_pInputChoice->GetSelection();
    if (item == wxNOT_FOUND)
        return;
    *m_pMidiDeviceIn =
        static_cast<int>(reinterpret_cast<std::intptr_t>(m_pInputChoice->GetClientData(static_cast<unsigned>(item))));
}

void Mididevices::OnDone(wxCommandEvent&)
{
    // EndModal is valid only while the dialog runs modally.
    if (IsModal())
        EndModal(0);
}

void kwxShowMidiDevices(wxWindow* pParent, kwxPortMidi& library, int* piDeviceIn)
{
    // The dialog lives on the stack and ends with this call, so piDeviceIn needs to stay valid
    // only until the function returns.
    Mididevices dialog(pParent, Mididevices::ID_MIDIDEVICES, "MIDI devices", wxDefaultPosition, wxSize(300, -1),
                       wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    dialog.bindValue(&library, piDeviceIn);
    dialog.ShowModal();
}
