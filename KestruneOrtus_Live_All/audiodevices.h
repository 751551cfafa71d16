// The standalone program's audio devices dialog: driver technology, input and output device, sample rate and
// latency, every change written through to the main window's settings at once. GUI thread; shown modally.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

class kwxPortAudio;
class kwxSlider;
class wxButton;
class wxChoice;
class wxScrollEvent;
class wxStaticText;
struct kwxAudioDeviceChoice;

// One entry of a device list: its text and its device value (index in bits 0-15, channel code above).
struct kwxAudioDeviceEntry {
    std::string text;
    int value;
};

// The entries of the input or output list for a technology. The output list of the per-channel technologies
// offers single channels while the input setting names one channel, else channel pairs.
std::vector<kwxAudioDeviceEntry> kwxAudioDeviceEntries(kwxPortAudio& library, int iTech, bool bInput,
                                                       int iDeviceIn);

class Audiodevices : public wxDialog {
public:
    enum {
        ID_AUDIODEVICES = 10000,
        ID_TECHNOLOGY = 10001,
        ID_INPUT_DEVICE = 10002,
        ID_OUTPUT_DEVICE = 10003,
        ID_DONE = 10004,
        ID_CONTROL_PANEL = 10005,
        ID_MESSAGE = 10006,
        ID_SAMPLE_RATE = 10007,
        ID_LATENCY = 10008,
    };
    static constexpr int kMessageWrap = 280;
    static constexpr int kFramesPerUnit = 64;

    Audiodevices();
    Audiodevices(wxWindow* pParent, wxWindowID id = ID_AUDIODEVICES, const wxString& caption = "Audio devices",
                 const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(300, 16),
                 long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    bool Create(wxWindow* pParent, wxWindowID id = ID_AUDIODEVICES, const wxString& caption = "Audio devices",
                const wxPoint& position = wxDefaultPosition, const wxSize& size = wxSize(300, 16),
                long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);

    // Binds the five settings the dialog reads and updates and fills the dialog from the library's device list.
    // Once, before the dialog is shown.
    void bindValues(kwxPortAudio* pLibrary, int* audioTech, int* deviceIn, int* deviceOut, int* sampleRate,
                    int* bufferMultiplier, const wxString& message);

    void OnTechnology(wxCommandEvent& event);
    void OnLatency(wxScrollEvent& event);
    void OnInputDevice(wxCommandEvent& event);
    void OnOutputDevice(wxCommandEvent& event);
    void OnSampleRate(wxCommandEvent& event);
    void OnControlPanel(wxCommandEvent& event);
    void OnDone(wxCommandEvent& event);

private:
    friend struct kwxAudioDevicesTestAccess;

    void createControls();
    void fitToControls();
    void fillTechnologies();
    void refreshAll();
    void fillDeviceList(bool bInput);
    void fillSampleRates();
    void showLatency();
    void showJackPeriod();
    int selectedTechnology() const;
    int jackRate() const;

    kwxPortAudio* m_pLibrary = nullptr;
    // settings: the main window's, written through
    int* m_pAudioTech = nullptr;
    int* m_pDeviceIn = nullptr;
    int* m_pDeviceOut = nullptr;
    int* m_pSampleRate = nullptr;
    int* m_pBufferMultiplier = nullptr;
    // controls
    wxStaticText* m_pMessageText = nullptr;
    wxChoice* m_pTechnologyChoice = nullptr;
    wxStaticText* m_pLatencyLabel = nullptr;
    kwxSlider* m_pLatencySlider = nullptr;
    wxStaticText* m_pLatencyText = nullptr;
    wxChoice* m_pInputChoice = nullptr;
    wxChoice* m_pOutputChoice = nullptr;
    wxChoice* m_pSampleRateChoice = nullptr;
    wxButton* m_pControlPanelButton = nullptr;

    wxDECLARE_DYNAMIC_CLASS(Audiodevices);
    wxDECLARE_EVENT_TABLE();
};

// The devices dialog as the main window shows it: created, bound to the choice, shown modally.
void kwxShowAudioDevices(wxWindow* pParent, kwxPortAudio& library, const kwxAudioDeviceChoice& choice);
