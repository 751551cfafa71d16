/*
 * Wraps PortMidi input and keeps at most one open stream, in m_pStream. The clock is started
 * before openInput, because streamTime gives PortMidi its time from PortTime. After that the
 * caller polls and reads one event per call. Opening, terminating and destruction all pass through
 * close, which may run repeatedly because it resets the pointer to null.
 */
#include "kwxPortMidi.h"

#include <portmidi.h>
#include <porttime.h>

static_assert(kwxPortMidi::kFilterActiveSensing == PM_FILT_ACTIVE, "filter bits are the library's");
static_assert(kwxPortMidi::kFilterSysex == PM_FILT_SYSEX, "filter bits are the library's");
static_assert(kwxPortMidi::kFilterClock == PM_FILT_CLOCK, "filter bits are the library's");
static_assert(kwxPortMidi::kFilterRealtime == PM_FILT_REALTIME, "filter bits are the library's");
static_assert(kwxPortMidi::kBufferOverflow == pmBufferOverflow, "error codes are the library's");

namespace {
// The stream's clock: PortTime's milliseconds.
PmTimestamp streamTime(void*)
{
    return Pt_Time();
}
} // namespace

kwxPortMidiLibrary::~kwxPortMidiLibrary()
{
    close();
}

int kwxPortMidiLibrary::countDevices()
{
    return Pm_CountDevices();
}

bool kwxPortMidiLibrary::deviceInfo(int iDevice, kwxMidiDeviceInfo& info)
{
    // Null means the id is out of range; info is then left untouched.
    const PmDeviceInfo* p = Pm_GetDeviceInfo(iDevice);
    if (p == nullptr)
        return false;
    info.name = p->name ? p->name : "";
    info.interfaceName = p->interf ? p->interf : "";
    info.bInput = p->input != 0;
    info.bOutput = p->output != 0;
    return true;
}

int kwxPortMidiLibrary::defaultInputDevice()
{
    return Pm_GetDefaultInputDeviceID();
}

void kwxPortMidiLibrary::startTime()
{
    if (!Pt_Started())
        Pt_Start(1, nullptr, nullptr);
}

int kwxPortMidiLibrary::openInput(int iDevice, int iBufferSize)
{
    // The previous stream goes first, so a failed open leaves no stream at all, even if one was
    // running before.
    close();
    PortMidiStream* stream = nullptr;
    const PmError error = Pm_OpenInput(&stream, iDevice, nullptr, iBufferSize,
                                       streamTime, nullptr);
    if (error != pmNoError) {
        if (stream != nullptr)
            Pm_Close(stream);
        return error;
    }
    // Stored only after success; until then setFilter, poll and read answer pmBadPtr instead of
    // passing null to PortMidi.
    m_pStream = stream;
    return 0;
}

int kwxPortMidiLibrary::setFilter(int iFilters)
{
    return m_pStream ? Pm_SetFilter(static_cast<PortMidiStream*>(m_pStream), iFilters) : pmBadPtr;
}

int kwxPortMidiLibrary::poll()
{
    return m_pStream ? Pm_Poll(static_cast<PortMidiStream*>(m_pStream)) : pmBadPtr;
}

int kwxPortMidiLibrary::read(kwxMidiEvent& event)
{
    if (m_pStream == nullptr)
        return pmBadPtr;
    PmEvent e;
    const int got = Pm_Read(static_cast<PortMidiStream*>(m_pStream), &e, 1);
    // event is written only when one was read; on 0 or an error it keeps its old contents.
    if (got == 1) {
        event.message = static_cast<std::uint32_t>(e.message);
        event.timestamp = e.timestamp;
    }
    return got;
}

void kwxPortMidiLibrary::close()
{
    if (m_pStream != nullptr)
        Pm_Close(static_cast<PortMidiStream*>(m_pStream));
    m_pStream = nullptr;
}

void kwxPortMidiLibrary::terminate()
{
    // The stream must be closed while the library is still up. This also clears the pointer, so
    // the destructor does not close it a second time.
    close();
    Pm_Terminate();
}

std::string kwxPortMidiLibrary::errorText(int iError)
{
    const char* text = Pm_GetErrorText(static_cast<PmError>(iError));
    return text ? text : "";
}
