/*
 * Hands the calls of the kwxPortAudio interface to PortAudio and copies what comes back into the
 * program's own structs and strings, so callers need no PortAudio type. Audio takes another path:
 * openStream stores the caller's callback and user pointer in m_forward, and forwardBlock reads
 * them for each block PortAudio delivers. The object must therefore stay alive and in place while
 * a stream is open. Stream handles travel as void pointers that the caller keeps and passes back.
 */
#include "kwxPortAudio.h"

#include <pa_jack.h>
#include <portaudio.h>

// The header repeats these numbers so that its users need not include portaudio.h; a differing
// value stops the build here.
static_assert(kwxPortAudio::kStreamIsStopped == paStreamIsStopped, "error codes are the library's");
static_assert(kwxPortAudio::kHostApiNotFound == paHostApiNotFound, "error codes are the library's");

namespace {
// The library's stream callback: time information and status flags are not used.
int forwardBlock(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                 PaStreamCallbackFlags, void* user)
{
    // user is the address of m_forward as given to Pa_OpenStream. The callback's result goes back
    // to PortAudio, where 0 (paContinue) keeps the stream running.
    const auto* forward = static_cast<const kwxPortAudioLibrary::Forward*>(user);
    return forward->callback(input, output, frames, forward->user);
}

PaStreamParameters streamParameters(const kwxPaStreamSide& side)
{
    PaStreamParameters p{};
    p.device = side.device;
    p.channelCount = side.channels;
    // With paNonInterleaved the block pointers are arrays of channel pointers: for 2 channels,
    // entry 1 points to the second channel's own run of floats.
    p.sampleFormat = paFloat32 | paNonInterleaved;
    p.suggestedLatency = side.suggestedLatency;
    p.hostApiSpecificStreamInfo = const_cast<void*>(side.hostApiSpecific);
    return p;
}
} // namespace

void kwxPortAudioLibrary::setJackClientName(const char* name)
{
    // PortAudio keeps this pointer instead of copying the text, so the name must stay valid while
    // the library may use it.
    PaJack_SetClientName(name);
}

int kwxPortAudioLibrary::initialize()
{
    return Pa_Initialize();
}

int kwxPortAudioLibrary::terminate()
{
    return Pa_Terminate();
}

std::string kwxPortAudioLibrary::versionText()
{
    const char* text = Pa_GetVersionText();
    return text ? text : "";
}

int kwxPortAudioLibrary::version()
{
    return Pa_GetVersion();
}

int kwxPortAudioLibrary::hostApiCount()
{
    // A negative answer is an error code, for example before initialize, so a loop up to the count
    // then runs zero times.
    return Pa_GetHostApiCount();
}

int kwxPortAudioLibrary::deviceCount()
{
    return Pa_GetDeviceCount();
}

bool kwxPortAudioLibrary::deviceInfo(int iDevice, kwxPaDeviceInfo& info)
{
    const PaDeviceInfo* p = Pa_GetDeviceInfo(iDevice);
    // PortAudio answers null for an index out of range; info then keeps whatever the caller had in
    // it.
    if (p == nullptr)
        return false;
    // The text is copied because PortAudio owns the record and frees it on termination.
    info.name = p->name ? p->name : "";
    info.hostApi = p->hostApi;
    info.maxInputChannels = p->maxInputChannels;
    info.maxOutputChannels = p->maxOutputChannels;
    info.defaultLowInputLatency = p->defaultLowInputLatency;
    info.defaultLowOutputLatency = p->defaultLowOutputLatency;
    info.defaultHighInputLatency = p->defaultHighInputLatency;
    info.defaultHighOutputLatency = p->defaultHighOutputLatency;
    info.defaultSampleRate = p->defaultSampleRate;
    return true;
}

int kwxPortAudioLibrary::hostApiTypeIdToHostApiIndex(int iType)
{
    return Pa_HostApiTypeIdToHostApiIndex(static_cast<PaHostApiTypeId>(iType));
}

bool kwxPortAudioLibrary::hostApiInfo(int iIndex, kwxPaHostApiInfo& info)
{
    const PaHostApiInfo* p = Pa_GetHostApiInfo(iIndex);
    if (p == nullptr)
        return false;
    info.type = p->type;
    info.name = p->name ? p->name : "";
    info.deviceCount = p->deviceCount;
    return true;
}

int kwxPortAudioLibrary::openStream(void** ppStream, const kwxPaStreamSide& input, const kwxPaStreamSide& output,
                                    double sampleRate, unsigned long framesPerBuffer, unsigned long flags,
                                    kwxPaBlockCallback callback, void* user)
{
    // Filled before the open call, which receives its address.
    m_forward = Forward{callback, user};
    const PaStreamParameters in = streamParameters(input);
    const PaStreamParameters out = streamParameters(output);
    PaStream* stream = nullptr;
    const PaError error =
        Pa_OpenStream(&stream, &in, &out, sampleRate, framesPerBuffer, flags, forwardBlock, &m_forward);
    *ppStream = error == paNoError ? stream : nullptr;
    // On an error the caller's handle has been set to null, so no stale stream remains in it.
    return error;
}

int kwxPortAudioLibrary::startStream(void* pStream)
{
    return Pa_StartStream(pStream);
}

int kwxPortAudioLibrary::stopStream(void* pStream)
{
    return Pa_StopStream(pStream);
}

int kwxPortAudioLibrary::closeStream(void* pStream)
{
    return Pa_CloseStream(pStream);
}

bool kwxPortAudioLibrary::streamInfo(void* pStream, kwxPaStreamInfo& info)
{
    const PaStreamInfo* p = Pa_GetStreamInfo(pStream);
    if (p == nullptr)
        return false;
    info.inputLatency = p->inputLatency;
    info.outputLatency = p->outputLatency;
    info.sampleRate = p->sampleRate;
    return true;
}

double kwxPortAudioLibrary::streamCpuLoad(void* pStream)
{
    // Without a stream the load is 0.0, so a display can ask at any time.
    return pStream ? Pa_GetStreamCpuLoad(pStream) : 0.0;
}

std::string kwxPortAudioLibrary::errorText(int iError)
{
    const char* text = Pa_GetErrorText(iError);
    return text ? text : "";
}
