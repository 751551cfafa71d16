/*
 * Lists the devices of a driver technology and runs the dialog in which the user picks among them.
 * The dialog holds no settings of its own: its handlers write through the pointers given to
 * bindValues, so Create must have made the controls and bindValues must have run before a setting
 * is touched. A new technology goes through refreshAll, which refills the lists in the order of
 * their dependence: input, output, then sample rates. Each list item carries its number as client
 * data, and selections are read back from there, not from the text.
 */
#include "audiodevices.h"

#include "kwxLiveAudio.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxPortAudio.h"
#include "kwxSlider/kwxSlider.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kSampleRates[] = {32000, 44100, 48000, 88200, 96000};
constexpr int kSliderWidth = 125, kSliderHeight = 16;
constexpr int kTechnologyWidth = 250;
constexpr int kLatencyTextWidth = 120;
constexpr int kBorder = 5;

bool isPerChannelTechnology(int iTech)
{
    return iTech == KWX_AUDIO_TECH_ASIO || iTech == 5; // 5: CoreAudio
}

bool hasLatencyControl(int iTech)
{
    return iTech == 5 || iTech == KWX_AUDIO_TECH_OSS || iTech == KWX_AUDIO_TECH_ALSA;
}

// Code 0 is the whole device; for pair u, 3u+1 is its first channel, 3u+2 its second and 3u+3
// both. So 0x00050002 gives 5, the second channel of pair 1 on device 2. The mask removes the sign
// bits of a negative value: -1 gives 65535, which divides by 3 and so does not count as a single
// channel.
int channelCode(int iValue)
{
    return (iValue >> 16) & 0xFFFF;
}

// The number itself travels in the pointer, so nothing is allocated or has to be freed. Device
// value 0 becomes a null pointer and reads back as 0.
void* asClientData(int iValue)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(iValue));
}

// The item must be a real index: callers rule out wxNOT_FOUND first, because the cast to unsigned
// would turn it into a huge one.
int fromClientData(const wxChoice* pChoice, int iItem)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(pChoice->GetClientData(static_cast<unsigned>(iItem))));
}

// "44.100" for 44100 Hz, independent of the locale's decimal mark.
wxString rateText(int iRate)
{
    // The padding keeps the zeros of the remainder: 22050 gives "22.050", not "22.50".
    return wxString::Format("%d.%03d", iRate / 1000, iRate % 1000);
}

struct ChannelTexts {
    std::string first, second, pair;
};

// The texts of channel pair u of a device with c channels in one direction; the odd last channel has no
// second and no pair text (its pair would name a channel the device does not have).
ChannelTexts channelTexts(kwxPortAudio& library, int iTech, const kwxPaDeviceInfo& info, int iDevice, bool bInput,
                          int u, int c)
{
    ChannelTexts t;
    // With three channels, pair 1 starts at channel index 2, and 2 * 1 + 1 == 3 marks it as the
    // odd last one.
    const bool bOdd = 2 * u + 1 == c;
    if (iTech == KWX_AUDIO_TECH_ASIO) {
        // A name the driver does not give leaves the text empty, and appendChannelEntries drops
        // entries with empty texts.
        if (!library.asioChannelName(iDevice, 2 * u, bInput, t.first))
            t.first.clear();
        if (!bOdd && !library.asioChannelName(iDevice, 2 * u + 1, bInput, t.second))
            t.second.clear();
        // The pair is offered only when both of its channels have names.
        if (!t.first.empty() && !t.second.empty())
            t.pair = t.first + " + " + t.second;
        return t;
    }
    if (bOdd) {
        t.first = wxString::Format("%s (Mono)", wxString::FromUTF8(info.name)).utf8_string();
        return t;
    }
    const wxString name = wxString::FromUTF8(info.name);
    // Shown channel numbers count from 1: pair 1 reads "Ch 3", "Ch 4" and "Ch 3 + 4".
    t.first = wxString::Format("%s (Ch %d)", name, 2 * u + 1).utf8_string();
    t.second = wxString::Format("%s (Ch %d)", name, 2 * u + 2).utf8_string();
    t.pair = wxString::Format("%s (Ch %d + %d)", name, 2 * u + 1, 2 * u + 2).utf8_string();
    return t;
}

// Adds one device's entries: the whole device first, then for each pair its first channel, its
// second and both together. The input list gets them all; the output list gets either the singles
// or the whole device and the pairs, as the input setting decides.
void appendChannelEntries(std::vector<kwxAudioDeviceEntry>& entries, kwxPortAudio& library, int iTech,
                          const kwxPaDeviceInfo& info, int iDevice, bool bInput, int iDeviceIn)
{
    const int c = bInput ? info.maxInputChannels : info.maxOutputChannels;
    // Codes of single channels leave 1 or 2 when divided by 3; pairs and the whole device leave 0.
    const bool bSingleInput = channelCode(iDeviceIn) % 3 != 0;
    const bool bSingles = bInput || bSingleInput;
    const bool bPairs = bInput || !bSingleInput;
    if (bPairs)
        entries.push_back({info.name, iDevice});
    for (int u = 0; 2 * u < c; ++u) {
        const ChannelTexts t = channelTexts(library, iTech, info, iDevice, bInput, u, c);
        // The device index stays in the low 16 bits and the channel code goes above it: the second
        // channel of pair 1 on device 2 becomes 2 + (5 << 16) = 0x00050002.
        if (bSingles && !t.first.empty())
            entries.push_back({t.first, iDevice + ((3 * u + 1) << 16)});
        if (bSingles && !t.second.empty())
            entries.push_back({t.second, iDevice + ((3 * u + 2) << 16)});
        if (bPairs && !t.pair.empty())
            entries.push_back({t.pair, iDevice + ((3 * u + 3) << 16)});
    }
}

} // namespace

std::vector<kwxAudioDeviceEntry> kwxAudioDeviceEntries(kwxPortAudio& library, int iTech, bool bInput,
                                                       int iDeviceIn)
{
    std::vector<kwxAudioDeviceEntry> entries;
    const int api = library.hostApiTypeIdToHostApiIndex(iTech);
    // A technology that is absent here gives an empty list, not an error.
    if (api < 0)
        return entries;
    // The cap keeps each index within the 16 bits a device value has for it; a larger one would
    // run into the channel code.
    const int count = std::min(library.deviceCount(), 0xFFFF);
    for (int d = 0; d < count; ++d) {
        kwxPaDeviceInfo info;
        if (!library.deviceInfo(d, info) || info.hostApi != api)
            continue;
        // A device that only plays has no input channels and is left out of the input list, and
        // the other way round.
        const int channels = bInput ? info.maxInputChannels : info.maxOutputChannels;
        if (channels <= 0)
            continue;
        // For the other technologies the value is the bare index, channel code 0, and iDeviceIn
        // has no effect.
        if (isPerChannelTechnology(iTech))
            appendChannelEntries(entries, library, iTech, info, d, bInput, iDeviceIn);
        else
            entries.push_back({info.name, d});
    }
    return entries;
}

wxIMPLEMENT_DYNAMIC_CLASS(Audiodevices, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(Audiodevices, wxDialog)
    EVT_CHOICE(ID_TECHNOLOGY, Audiodevices::OnTechnology)
    EVT_COMMAND_SCROLL(ID_LATENCY, Audiodevices::OnLatency)
    EVT_CHOICE(ID_INPUT_DEVICE, Audiodevices::OnInputDevice)
    EVT_CHOICE(ID_OUTPUT_DEVICE, Audiodevices::OnOutputDevice)
    EVT_CHOICE(ID_SAMPLE_RATE, Audiodevices::OnSampleRate)
    EVT_BUTTON(ID_CONTROL_PANEL, Audiodevices::OnControlPanel)
    EVT_BUTTON(ID_DONE, Audiodevices::OnDone)
wxEND_EVENT_TABLE()
// clang-format on

Audiodevices::Audiodevices() = default;

Audiodevices::Audiodevices(wxWindow* pParent, wxWindowID id, const wxString& caption, const wxPoint& position,
                           const wxSize& size, long style)
{
    Create(pParent, id, caption, position, size, style);
}

bool Audiodevices::Create(wxWindow* pParent, wxWindowID id, const wxString& caption, const wxPoint& position,
                          const wxSize& size, long style)
{
    // Keeps command events of the dialog's controls from travelling on to the parent window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(pParent, id, caption, position, size, style))
        return false;
    // The order matters: fitting needs the controls and their sizer, and centring needs the final
    // size.
    createControls();
    fitToControls();
    CentreOnParent();
    return true;
}

// Builds the controls with empty lists; bindValues fills them later. The dialog is the parent of
// every control and deletes them, so the member pointers do not own anything.
void Audiodevices::createControls()
{
    auto* pTop = new wxBoxSizer(wxVERTICAL);
    SetSizer(pTop);
    m_pMessageText = new wxStaticText(this, ID_MESSAGE, "Please select your devices.");
    m_pMessageText->Wrap(kMessageWrap);
    pTop->Add(m_pMessageText, 0, wxALIGN_LEFT | wxALL, kBorder);

    pTop->Add(new wxStaticText(this, wxID_STATIC, "Driver technology"), 0, wxALIGN_LEFT | wxLEFT | wxRIGHT | wxTOP,
              kBorder);
    m_pTechnologyChoice = new wxChoice(this, ID_TECHNOLOGY, wxDefaultPosition, wxSize(kTechnologyWidth, -1));
    pTop->Add(m_pTechnologyChoice, 0, wxALIGN_LEFT | wxALL, kBorder);

    auto* pLatency = new wxFlexGridSizer(2, 0, 0);
    m_pLatencyLabel = new wxStaticText(this, wxID_STATIC, "Latency");
    pLatency->Add(m_pLatencyLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_pLatencySlider = new kwxSlider(this, ID_LATENCY, wxDefaultPosition, wxSize(kSliderWidth, kSliderHeight),
                                     wxNO_BORDER, wxDefaultValidator, "control");
    m_pLatencySlider->setBitmapPath("skins");
    m_pLatencySlider->setType(1);
    m_pLatencySlider->setMidiLearnEnabled(false);
    m_pLatencySlider->setVertical(false);
    // The slider's value is the buffer multiplier: at kFramesPerUnit = 64 frames a step, 1 to 20
    // spans 64 to 1280 frames.
    m_pLatencySlider->setMin(1.0f);
    m_pLatencySlider->setMax(20.0f);
    m_pLatencySlider->setValue(1.0f);
    m_pLatencySlider->setLabel("");
    m_pLatencySlider->valuePrintf = "";
    pLatency->Add(m_pLatencySlider, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    // Fills the cell under the label, so that the latency text lands in the second column, below
    // the slider.
    pLatency->AddSpacer(0);
    m_pLatencyText = new wxStaticText(this, wxID_STATIC, "Optimum", wxDefaultPosition, wxSize(kLatencyTextWidth, -1));
    pLatency->Add(m_pLatencyText, 0, wxALIGN_LEFT | wxLEFT | wxRIGHT | wxBOTTOM, kBorder);
    pTop->Add(pLatency, 0, wxALIGN_LEFT, 0);

    pTop->Add(new wxStaticText(this, wxID_STATIC, "Input device"), 0, wxALIGN_LEFT | wxLEFT | wxRIGHT | wxTOP, kBorder);
    m_pInputChoice = new wxChoice(this, ID_INPUT_DEVICE);
    pTop->Add(m_pInputChoice, 0, wxGROW | wxALL, kBorder);
    pTop->Add(new wxStaticText(this, wxID_STATIC, "Output device"), 0, wxALIGN_LEFT | wxLEFT | wxRIGHT | wxTOP,
              kBorder);
    m_pOutputChoice = new wxChoice(this, ID_OUTPUT_DEVICE);
    pTop->Add(m_pOutputChoice, 0, wxGROW | wxALL, kBorder);

    auto* pRate = new wxBoxSizer(wxHORIZONTAL);
    pRate->Add(new wxStaticText(this, wxID_STATIC, "Samplerate"), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    m_pSampleRateChoice = new wxChoice(this, ID_SAMPLE_RATE);
    m_pSampleRateChoice->SetToolTip("Please select one of the standard sample rates.");
    pRate->Add(m_pSampleRateChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    pTop->Add(pRate, 0, wxALIGN_LEFT, 0);

    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    m_pControlPanelButton = new wxButton(this, ID_CONTROL_PANEL, "Control panel...");
    pButtons->Add(m_pControlPanelButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    pButtons->Add(new wxButton(this, ID_DONE, "Done"), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
    pTop->Add(pButtons, 0, wxALIGN_RIGHT, 0);
}

// The pointers are kept, not the values, so the settings and the library must outlive the dialog's
// use.
void Audiodevices::bindValues(kwxPortAudio* pLibrary, int* audioTech, int* deviceIn, int* deviceOut,
                              int* sampleRate, int* bufferMultiplier, const wxString& message)
{
    m_pLibrary = pLibrary;
    m_pAudioTech = audioTech;
    m_pDeviceIn = deviceIn;
    m_pDeviceOut = deviceOut;
    m_pSampleRate = sampleRate;
    m_pBufferMultiplier = bufferMultiplier;
    // Comes before refreshAll because the device lists take their technology from the selection
    // made here.
    fillTechnologies();
    m_pMessageText->SetLabel(message);
    // Wrapping applies to the text present at the time of the call, so the new label has to be
    // wrapped again.
    m_pMessageText->Wrap(kMessageWrap);
    refreshAll();
    CentreOnParent();
}

// Fitted again whenever the lists change: a device name wider than the dialog widens it.
void Audiodevices::fitToControls()
{
    Layout();
    GetSizer()->Fit(this);
    GetSizer()->SetSizeHints(this);
}

// The technologies of the name table (ids 1 upward) that the library offers here.
void Audiodevices::fillTechnologies()
{
    m_pTechnologyChoice->Clear();
    // An empty name ends the table. Technologies not offered are skipped, so an item's position
    // can differ from its id: without id 1, id 2 may be item 0. That is why the id is stored with
    // the item.
    for (int id = 1; kwxAudioTechName(id)[0] != '\0'; ++id) {
        if (m_pLibrary->hostApiTypeIdToHostApiIndex(id) == kwxPortAudio::kHostApiNotFound)
            continue;
        const int item = m_pTechnologyChoice->Append(kwxAudioTechName(id), asClientData(id));
        if (id == *m_pAudioTech)
            m_pTechnologyChoice->SetSelection(item);
    }
}

// Brings every control in line with the settings. Input goes before output, whose offer depends on
// the input setting, and both go before the sample rates, because JACK's rate is taken from the
// output device.
void Audiodevices::refreshAll()
{
    fillDeviceList(true);
    fillDeviceList(false);
    const int tech = *m_pAudioTech;
    const bool bLatency = hasLatencyControl(tech);
    m_pLatencyLabel->Enable(bLatency);
    m_pLatencySlider->Enable(bLatency);
    // Under JACK the slider is off, but the text still shows the server's period.
    m_pLatencyText->Enable(bLatency || tech == KWX_AUDIO_TECH_JACK);
    m_pControlPanelButton->Enable(tech == KWX_AUDIO_TECH_ASIO);
    // Must precede showLatency, which reads the slider and writes the result to the setting: a
    // stale slider would overwrite the stored multiplier.
    m_pLatencySlider->setValue(static_cast<float>(*m_pBufferMultiplier));
    m_pLatencySlider->redraw(false);
    fillSampleRates();
    showLatency();
    fitToControls();
}

// Refills one list and makes the setting agree with it. A stored value that is no longer offered
// gives way to the first entry: when the input changes from a pair to one channel, an output
// setting of 0x00030002 (a pair) is not in the new list of single channels and is replaced.
void Audiodevices::fillDeviceList(bool bInput)
{
    wxChoice* pChoice = bInput ? m_pInputChoice : m_pOutputChoice;
    int* pSetting = bInput ? m_pDeviceIn : m_pDeviceOut;
    pChoice->Clear();
    const int tech = selectedTechnology();
    // Without a chosen technology the list stays empty and the stored device is left as it is.
    if (tech < 0)
        return;
    const std::vector<kwxAudioDeviceEntry> entries = kwxAudioDeviceEntries(*m_pLibrary, tech, bInput, *m_pDeviceIn);
    int selected = wxNOT_FOUND;
    for (const kwxAudioDeviceEntry& entry : entries) {
        const int item = pChoice->Append(wxString::FromUTF8(entry.text), asClientData(entry.value));
        // The first match wins should two entries carry the same value.
        if (entry.value == *pSetting && selected == wxNOT_FOUND)
            selected = item;
    }
    if (selected == wxNOT_FOUND && !entries.empty())
        selected = 0;
    if (selected == wxNOT_FOUND) {
        *pSetting = -1; // no device: the preferences' "none"
        return;
    }
    pChoice->SetSelection(selected);
    *pSetting = fromClientData(pChoice, selected);
}

// The standard rates; JACK runs only at its server's rate, which the library reports as the devices' rate.
void Audiodevices::fillSampleRates()
{
    m_pSampleRateChoice->Clear();
    const int jack = *m_pAudioTech == KWX_AUDIO_TECH_JACK ? jackRate() : 0;
    // When no JACK device reports a rate, the standard rates are offered instead.
    if (jack > 0) {
        m_pSampleRateChoice->Append(rateText(jack), asClientData(jack));
        m_pSampleRateChoice->SetSelection(0);
        *m_pSampleRate = jack;
        return;
    }
    for (const int rate : kSampleRates) {
        const int item = m_pSampleRateChoice->Append(rateText(rate), asClientData(rate));
        // A stored rate that is not in the list leaves the choice without a selection and the
        // setting unchanged.
        if (rate == *m_pSampleRate)
            m_pSampleRateChoice->SetSelection(item);
    }
}

// Besides showing the latency, this stores the slider's multiplier, but only for technologies with
// a latency control; for the others the setting keeps its value.
void Audiodevices::showLatency()
{
    const int tech = *m_pAudioTech;
    if (tech == KWX_AUDIO_TECH_JACK) {
        showJackPeriod();
        return;
    }
    if (!hasLatencyControl(tech)) {
        m_pLatencyText->SetLabel("Optimum"); // the library chooses
        return;
    }
    // getValue floors while the slider is locked to whole numbers or Ctrl is held.
    const float v = m_pLatencySlider->getValue();
    // Converting a NaN or infinite float to int is undefined, so such a value counts as 1; the
    // maximum lifts anything below 1.
    const int multiplier = std::max(1, std::isfinite(v) ? static_cast<int>(v) : 1);
    *m_pBufferMultiplier = multiplier;
    // A multiplier of 4 gives 256 frames, shown as 5.8 ms at 44100 Hz. Without a positive rate
    // only the frames are shown, which avoids dividing by zero.
    const int frames = kFramesPerUnit * multiplier;
    const int rate = *m_pSampleRate;
    m_pLatencyText->SetLabel(rate > 0 ? wxString::Format("%d smp / %.1f ms", frames, frames * 1000.0 / rate)
                                      : wxString::Format("%d smp", frames));
}

// The server's period: PortAudio reports it as the capture side's latency (the playback side adds the periods
// the server buffers ahead).
void Audiodevices::showJackPeriod()
{
    kwxPaDeviceInfo info;
    // The mask strips the channel code. A negative setting is caught first, since -1 & 0xFFFF
    // would look like device 65535.
    const int device = *m_pDeviceIn < 0 ? -1 : (*m_pDeviceIn & 0xFFFF);
    if (device < 0 || !m_pLibrary->deviceInfo(device, info) || info.defaultSampleRate <= 0.0) {
        m_pLatencyText->SetLabel("Optimum");
        return;
    }
    // The latency is in seconds: 0.005333 s at 48000 Hz is 255.98 frames, and rounding restores
    // 256 where truncation would give 255.
    const int frames = static_cast<int>(std::lround(info.defaultLowInputLatency * info.defaultSampleRate));
    m_pLatencyText->SetLabel(
        wxString::Format("%d smp / %.1f ms (JACK)", frames, frames * 1000.0 / info.defaultSampleRate));
}

// The id of the chosen technology, or -1, which cannot be confused with one because the ids start
// at 1.
int Audiodevices::selectedTechnology() const
{
    const int item = m_pTechnologyChoice->GetSelection();
    return item == wxNOT_FOUND ? -1 : fromClientData(m_pTechnologyChoice, item);
}

// The rate of the JACK device chosen for output, else of the first JACK device; 0 when none is listed.
int Audiodevices::jackRate() const
{
    const int api = m_pLibrary->hostApiTypeIdToHostApiIndex(KWX_AUDIO_TECH_JACK);
    if (api < 0)
        return 0;
    kwxPaDeviceInfo info;
    // The API is compared too, because the index may belong to a device of another technology.
    if (*m_pDeviceOut >= 0 && m_pLibrary->deviceInfo(*m_pDeviceOut & 0xFFFF, info) && info.hostApi == api &&
        info.defaultSampleRate > 0.0)
        return static_cast<int>(std::lround(info.defaultSampleRate));
    for (int d = 0; d < m_pLibrary->deviceCount(); ++d)
        if (m_pLibrary->deviceInfo(d, info) && info.hostApi == api && info.defaultSampleRate > 0.0)
            return static_cast<int>(std::lround(info.defaultSampleRate));
    return 0;
}

void Audiodevices::OnTechnology(wxCommandEvent&)
{
    const int tech = selectedTechnology();
    if (tech < 0)
        return;
    *m_pAudioTech = tech;
    // Reads the setting as well as the selection, so the new id must be stored before this call.
    refreshAll();
}

// showLatency also writes the new multiplier, so nothing more is needed here.
void Audiodevices::OnLatency(wxScrollEvent&)
{
    showLatency();
}

void Audiodevices::OnInputDevice(wxCommandEvent&)
{
    const int item = m_pInputChoice->GetSelection();
    if (item == wxNOT_FOUND)
        return;
    *m_pDeviceIn = fromClientData(m_pInputChoice, item);
    // The output offer (single channels or pairs) follows the input choice.
    fillDeviceList(false);
    // The period is read from the input device, so it has to follow the new choice.
    if (*m_pAudioTech == KWX_AUDIO_TECH_JACK)
        showJackPeriod();
    fitToControls();
}

void Audiodevices::OnOutputDevice(wxCommandEvent&)
{
    const int item = m_pOutputChoice->GetSelection();
    if (item == wxNOT_FOUND)
        return;
    *m_pDeviceOut = fromClientData(m_pOutputChoice, item);
    // JACK's rate comes from the chosen output device, so the rate list is filled anew.
    if (*m_pAudioTech == KWX_AUDIO_TECH_JACK)
        fillSampleRates();
}

void Audiodevices::OnSampleRate(wxCommandEvent&)
{
    const int item = m_pSampleRateChoice->GetSelection();
    if (item == wxNOT_FOUND)
        return;
    *m_pSampleRate = fromClientData(m_pSampleRateChoice, item);
    // The frames stay the same but their duration changes: 256 frames last 5.8 ms at 44100 Hz and
    // 2.7 ms at 96000 Hz.
    showLatency();
}

void Audiodevices::OnControlPanel(wxCommandEvent&)
{
    if (*m_pAudioTech != KWX_AUDIO_TECH_ASIO)
        return;
    const int item = m_pInputChoice->GetSelection();
    if (item == wxNOT_FOUND)
        return;
    // The control panel belongs to the device as a whole, so the channel code is masked off the
    // input value.
    const int error = m_pLibrary->showAsioControlPanel(fromClientData(m_pInputChoice, item) & 0xFFFF, this);
    if (error != 0)
        kwxMessage(wxOK | wxICON_ERROR, "%s", m_pLibrary->errorText(error).c_str());
}

// There is nothing to apply, since every choice has already been written. EndModal may be called
// only while the dialog is shown modally.
void Audiodevices::OnDone(wxCommandEvent&)
{
    if (IsModal())
        EndModal(0);
}

void kwxShowAudioDevices(wxWindow* pParent, kwxPortAudio& library, const kwxAudioDeviceChoice& choice)
{
    Audiodevices dialog(pParent, Audiodevices::ID_AUDIODEVICES, "Audio devices", wxDefaultPosition, wxSize(300, 16),
                        wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    // Binding fills the lists, so it comes before the dialog is shown; the choice's pointers are
    // used until ShowModal returns.
    dialog.bindValues(&library, choice.piAudioTech, choice.piDeviceIn, choice.piDeviceOut, choice.piSampleRate,
                      choice.piBufferMultiplier, wxString::FromUTF8(*choice.pMessage));
    dialog.ShowModal();
}
