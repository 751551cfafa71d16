/*
 * Reads a MIDI input device on a timer and passes its channel messages to the engine wrapper.
 * Preparing the subsystem settles the device id, starting opens the stream and arms the timer, and
 * from then on each tick drains the waiting events and unpacks them one by one. Two flags steer
 * it: one says the library is prepared, the other that a stream is open, and a read error clears
 * the second from inside a poll. The stream has to be stopped before the subsystem is unprepared.
 */
#include "kwxLiveMidi.h"

#include "Vo_miscNativeAccess.h"
#include "kwxLiveLineSink.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxPortMidi.h"
#include "kwxPref/kwxPref.h"
#include "kwxStderrCapture.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

namespace {
const char* const kPrefDeviceIn = "midi device in";

// For example 0x90 passes, while 0xF8 (a system message) and 0x3C (a data byte) do not.
bool isChannelMessage(unsigned status)
{
    return status >= 0x80 && status <= 0xEF;
}
} // namespace

wxBEGIN_EVENT_TABLE(kwxLiveMidi, wxEvtHandler)
    EVT_TIMER(kwxLiveMidi::kTimerId, kwxLiveMidi::OnTimerMidiPoll)
wxEND_EVENT_TABLE()

kwxLiveMidi::kwxLiveMidi(Vo_miscNativeAccess* pWrapper, std::unique_ptr<kwxPortMidi> library, kwxPref* pPref)
    : m_pWrapper(pWrapper), m_library(std::move(library)), m_pPref(pPref)
{
}

// The order matters: stopMidi does nothing once the prepared flag is cleared, so unpreparing first
// would skip closing the stream.
kwxLiveMidi::~kwxLiveMidi()
{
    stopMidi();
    unprepareMidiSubSystem();
}

bool kwxLiveMidi::prepareMidiSubSystem()
{
    // A repeated call neither searches again nor changes the chosen device; unprepareMidiSubSystem
    // has to run in between for a new search.
    if (m_bMidiPrepared)
        return true;
    m_bMidiPrepared = true;
    addSplashLine("Finding midi devices...");
    m_bStreamOpen = false;
    kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Finding MIDI devices");

    // The first count initialises the library, which may print on standard error (no ALSA sequencer).
    kwxStderrCapture capture;
    const int count = m_library->countDevices();
    capture.finishIntoLog("MIDI library: ");
    kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "Midi device counts: %d", count);

    const int inputs = countInputDevices(count);
    // The device names have been overwriting one splash line; the pause leaves the last one
    // readable before the total takes its place. Without a splash there is no wait.
    if (m_pLineSink) {
        wxMilliSleep(100);
        replaceSplashLine(wxString::Format(_("%d midi input devices found"), inputs).utf8_string());
    }
    m_iMidiDeviceIn = checkedStoredDevice(inputs);
    // With no inputs checkedStoredDevice hands back the stored id unchecked, so it is dropped
    // here; startMidi takes -1 as no device.
    if (inputs == 0) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "No midi input devices, disabling midi...");
        m_iMidiDeviceIn = -1;
    }
    return true;
}

// Ids index the library's whole list, outputs included, so the result is a count and no upper
// bound for ids: with inputs at 0 and 2 and an output at 1 it returns 2.
int kwxLiveMidi::countInputDevices(int iCount)
{
    int inputs = 0;
    for (int i = 0; i < iCount; ++i) {
        kwxMidiDeviceInfo info;
        if (!m_library->deviceInfo(i, info) || !info.bInput)
            continue;
        ++inputs;
        if (m_pLineSink) {
            replaceSplashLine(info.name);
            wxMilliSleep(15);
        }
        kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "DEVICE: %d,   %s, %s, input:%s, output:%s", i,
               info.name.c_str(), info.interfaceName.c_str(), info.bInput ? "YES" : "no",
               info.bOutput ? "YES" : "no");
    }
    return inputs;
}

// The stored id must still name an input device: devices come and go between runs.
int kwxLiveMidi::checkedStoredDevice(int iInputs)
{
    // The library's default serves both as the preference's default and as the replacement for a
    // stale id. With three devices, a stored 5 and a default of 1, the 5 is out of range and 1 is
    // returned if it is an input, otherwise -1.
    const int fallback = m_library->defaultInputDevice();
    const int stored = m_pPref ? m_pPref->getInt(kPrefDeviceIn, fallback) : fallback;
    if (stored == fallback || iInputs == 0 || isInputDevice(stored))
        return stored;
    kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS,
           "Stored midi device %d is not a present input device, using the default input %d", stored, fallback);
    return isInputDevice(fallback) ? fallback : -1;
}

// The range is tested before the device is looked up, so -1 and ids past the current count are
// turned down without asking for their details.
bool kwxLiveMidi::isInputDevice(int iDevice)
{
    kwxMidiDeviceInfo info;
    return iDevice >= 0 && iDevice < m_library->countDevices() && m_library->deviceInfo(iDevice, info) && info.bInput;
}

std::string kwxLiveMidi::deviceName(int iDevice)
{
    kwxMidiDeviceInfo info;
    if (!m_library->deviceInfo(iDevice, info))
        return "(unknown device)";
    return info.name;
}

// True means a stream is open, also when it was open before the call; a second stream is not
// opened.
bool kwxLiveMidi::startMidi()
{
    if (m_bStreamOpen)
        return true;
    if (m_iMidiDeviceIn == -1) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "No midi device selected. Will not use midi.");
        return false;
    }
    kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "MIDI device %d selected. Starting...", m_iMidiDeviceIn);
    m_library->startTime();
    // The buffer has to hold what arrives between two polls: 100 events in 20 ms is room for about
    // 5000 a second.
    const int error = m_library->openInput(m_iMidiDeviceIn, kStreamBufferEvents);
    if (error != 0) {
        const std::string name = deviceName(m_iMidiDeviceIn);
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Could not open MIDI device %s", name.c_str());
        kwxMessage(wxOK | wxICON_ERROR, "Could not open MIDI device %s.\nError code %d", name.c_str(), error);
        return false;
    }
    m_bStreamOpen = true;
    // Channel messages only: clocks (24 a quarter note), active sensing and system exclusive never arrive.
    m_library->setFilter(kwxPortMidi::kFilterActiveSensing | kwxPortMidi::kFilterClock |
                         kwxPortMidi::kFilterRealtime | kwxPortMidi::kFilterSysex);
    // The first tick is a single shot; pollOnce then restarts the same timer as a repeating one.
    m_pMidiTimer = std::make_unique<wxTimer>(this, kTimerId);
    if (!m_pMidiTimer->StartOnce(kPollIntervalMs))
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Could not start timer");
    return true;
}

void kwxLiveMidi::OnTimerMidiPoll(wxTimerEvent&)
{
    pollOnce();
}

// The timer rests while events are drained, so a receiver that ran an event loop of its own would
// not get a second poll inside the first. The stream flag is tested again afterwards because
// drainEvents clears it when the input fails.
void kwxLiveMidi::pollOnce()
{
    if (!m_bStreamOpen)
        return;
    if (m_pMidiTimer)
        m_pMidiTimer->Stop();
    drainEvents();
    if (m_bStreamOpen)
        startPollTimer();
}

// Reads what waits, up to a bound so a flooding device cannot hold the GUI thread; the rest comes next time.
void kwxLiveMidi::drainEvents()
{
    // Kept for one poll: a run of overflows gives a single warning, yet each one still uses up a
    // turn of the bounded loop.
    bool bOverflowLogged = false;
    for (int n = 0; n < kMaxEventsPerPoll; ++n) {
        const int waiting = m_library->poll();
        if (waiting < 0) {
            kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "MIDI input failed (%s), closing device %d",
                   m_library->errorText(waiting).c_str(), m_iMidiDeviceIn);
            // The library stays prepared, so a later startMidi can open a device again without a
            // new search. With the flag cleared, pollOnce leaves the timer stopped.
            m_library->close();
            m_bStreamOpen = false;
            return;
        }
        if (waiting == 0)
            return;
        kwxMidiEvent event;
        const int got = m_library->read(event);
        if (got == kwxPortMidi::kBufferOverflow) {
            if (!bOverflowLogged)
                kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING, "MIDI input buffer overflowed: events were lost");
            bOverflowLogged = true;
            continue;
        }
        if (got != 1)
            return;
        deliver(event.message, event.timestamp);
    }
}

// The bytes are packed lowest first: 0x00643C90 gives status 0x90, data 0x3C and 0x64. The 0x7F
// masks hold both data values within 0 to 127.
void kwxLiveMidi::deliver(std::uint32_t message, std::int32_t timestamp)
{
    const unsigned status = message & 0xFF;
    const unsigned data1 = (message >> 8) & 0x7F;
    const unsigned data2 = (message >> 16) & 0x7F;
    kwxLog(__FILE__, __LINE__, KWX_LOG_VERBOSE, "MIDI event: time %ld, %2lx %2lx %2lx", static_cast<long>(timestamp),
           static_cast<unsigned long>(status), static_cast<unsigned long>(data1), static_cast<unsigned long>(data2));
    // System messages and the continuation words of system exclusive (first byte below 0x80) stay out.
    if (!isChannelMessage(status) || m_pWrapper == nullptr)
        return;
    m_pWrapper->receiveMidiMessage(static_cast<unsigned char>(status), static_cast<unsigned char>(data1),
                                   static_cast<unsigned char>(data2));
}

void kwxLiveMidi::startPollTimer()
{
    if (m_pMidiTimer && !m_pMidiTimer->Start(kPollIntervalMs, wxTIMER_CONTINUOUS))
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Could not start timer");
}

bool kwxLiveMidi::stopMidi()
{
    if (!m_bMidiPrepared || !m_bStreamOpen)
        return false;
    // The timer goes before the stream, so no tick can poll a closed one.
    m_pMidiTimer.reset();
    m_library->close();
    m_bStreamOpen = false;
    return true;
}

// Terminates the library once per preparation; the chosen device id is kept.
bool kwxLiveMidi::unprepareMidiSubSystem()
{
    if (m_bMidiPrepared) {
        m_bMidiPrepared = false;
        m_library->terminate();
    }
    return true;
}

// The chooser writes the new id straight into the member. Whatever it then holds is stored, and
// the stream is reopened even if the id did not change; with -1 the input stays closed.
void kwxLiveMidi::OnMidiDevices(wxWindow* pParent)
{
    if (m_chooseDevice)
        m_chooseDevice(pParent, &m_iMidiDeviceIn);
    if (m_pPref)
        m_pPref->setInt(kPrefDeviceIn, m_iMidiDeviceIn);
    stopMidi();
    startMidi();
}

void kwxLiveMidi::addSplashLine(const std::string& line)
{
    if (m_pLineSink)
        m_pLineSink->addLine(line);
}

void kwxLiveMidi::replaceSplashLine(const std::string& line)
{
    if (m_pLineSink)
        m_pLineSink->replaceLastLine(line);
}
