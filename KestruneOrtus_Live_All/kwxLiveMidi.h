// The standalone program's MIDI input: lists the input devices, opens the chosen one and polls it every 20 ms,
// handing each channel message to the engine. Owned by the main window; GUI thread only (the poll is a timer).
#pragma once

#include <wx/event.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>

class kwxLiveLineSink;
class kwxPortMidi;
class kwxPref;
class Vo_miscNativeAccess;
class wxWindow;

class kwxLiveMidi : public wxEvtHandler {
public:
    static constexpr int kTimerId = 100;
    static constexpr int kPollIntervalMs = 20;
    static constexpr int kStreamBufferEvents = 100;
    static constexpr int kMaxEventsPerPoll = 1024;

    // The wrapper receives the messages; pref holds "midi device in" (may be null); sink takes progress lines
    // while the splash exists (may be null). The library facade is owned.
    kwxLiveMidi(Vo_miscNativeAccess* pWrapper, std::unique_ptr<kwxPortMidi> library, kwxPref* pPref);
    ~kwxLiveMidi() override;

    void setLineSink(kwxLiveLineSink* pSink) { m_pLineSink = pSink; }
    // The MIDI devices dialog: gets the parent and the device id to read and update. Until the dialog exists
    // the hook is empty and the setting is kept.
    using DeviceChooser = std::function<void(wxWindow* pParent, int* piDeviceIn)>;
    void setDeviceChooser(DeviceChooser chooser) { m_chooseDevice = std::move(chooser); }
    // The device list the dialog reads (GUI thread).
    kwxPortMidi& library() { return *m_library; }

    bool prepareMidiSubSystem();
    bool startMidi();
    void OnTimerMidiPoll(wxTimerEvent& event);
    bool stopMidi();
    bool unprepareMidiSubSystem();
    void OnMidiDevices(wxWindow* pParent);

    bool isPrepared() const { return m_bMidiPrepared; }
    bool isOpen() const { return m_bStreamOpen; }
    int getDeviceIn() const { return m_iMidiDeviceIn; }
    wxTimer* getTimer() const { return m_pMidiTimer.get(); }
    // One poll as the timer runs it (tests call it without a running event loop).
    void pollOnce();

private:
    int countInputDevices(int iCount);
    int checkedStoredDevice(int iInputs);
    bool isInputDevice(int iDevice);
    std::string deviceName(int iDevice);
    void drainEvents();
    void deliver(std::uint32_t message, std::int32_t timestamp);
    void startPollTimer();
    void addSplashLine(const std::string& line);
    void replaceSplashLine(const std::string& line);

    Vo_miscNativeAccess* m_pWrapper;
    std::unique_ptr<kwxPortMidi> m_library;
    kwxPref* m_pPref;
    kwxLiveLineSink* m_pLineSink = nullptr;
    DeviceChooser m_chooseDevice;

    bool m_bMidiPrepared = false;
    bool m_bStreamOpen = false;
    int m_iMidiDeviceIn = -1;
    std::unique_ptr<wxTimer> m_pMidiTimer;

    wxDECLARE_EVENT_TABLE();
};
