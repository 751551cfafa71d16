/*
 * Drives PortAudio from the first device probe to the closed stream. prepareAudioSubSystem starts
 * the library, scans the devices into a text and compares its MD5 with the stored one; a mismatch
 * resets the devices and goes through runDevicesDialog to startAudio. startAudio settles channels,
 * devices and rate, prepares the engine, and only then opens and starts the stream, whose callback
 * hands each block to the engine or zeroes it under overload. Shutting down runs the other way:
 * stream, engine, library. The callback shares the channel counts, the stream pointer and an
 * atomic overload counter with the GUI side.
 */
#include "kwxLiveAudio.h"

#include "Vo_miscNativeAccess.h"
#include "kwxLiveLineSink.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxPortAudio.h"
#include "kwxPref/kwxPref.h"
#include "kwxStderrCapture.h"

#include <md5.h>
#include <wx/defs.h>
#include <wx/intl.h>
#include <wx/utils.h>
#include <xmmintrin.h>

#include <cstdio>
#include <cstring>

namespace {
// Indexed by host API type id, so the order must stay: 3 gives ASIO, 8 ALSA, 12 JACK. The
// "Unknown" entries hold the places of ids 0 and 6.
const char* const kTechNames[] = {"Unknown", "DirectSound", "MME", "ASIO", "SoundManager", "CoreAudio", "Unknown",
                                  "OSS",     "ALSA",        "AL",  "BeOS", "WDMKS",        "JACK",       ""};
constexpr int kTechCount = sizeof(kTechNames) / sizeof(kTechNames[0]);

const char* const kDeviceChangedMessage =
    "Please select a device for audio input and output.\nThe number of available devices has changed.\n ";
const char* const kNoDeviceLine = "No audio device found: start a JACK server (for example jackd -d alsa) or "
                                  "connect a sound card, then choose File > Audio devices.";

constexpr unsigned long kSampleFormat = 0x80000001; // 32-bit float in separate channel buffers
constexpr unsigned long kStreamFlags = 3;           // clip off, dither off
// Bits of the SSE control register: results too small for a normal float become zero, and such
// inputs are read as zero.
constexpr int kMxcsrFlushToZero = 0x8000;
constexpr int kMxcsrDenormalsAreZero = 0x0040;

// A device value packs the device index in the low 16 bits and an ASIO channel code in the high
// 16: 0x00060002 is device 2 with code 6. Negative values come out as index 0, so a caller that
// must tell "none" from device 0 has to test the sign first.
int deviceIndex(int iValue)
{
    return iValue < 0 ? 0 : (iValue & 0xFFFF);
}

// The untranslated message keys read as these texts.
wxString messageText(const char* key)
{
    // Both texts hold one %s because openStream passes them to kwxMessage as the format; a new
    // text must keep to the arguments given there.
    if (std::strcmp(key, "*msg->driver type not available") == 0)
        return "The audio driver type %s is not available.";
    if (std::strcmp(key, "*msg->audio error") == 0)
        return "Audio error: %s";
    return wxGetTranslation(key);
}
} // namespace

const char* kwxAudioTechName(int iTech)
{
    // An id outside the table gives an empty text, not null, so callers can pass the result
    // straight to %s.
    if (iTech < 0 || iTech >= kTechCount)
        return "";
    return kTechNames[iTech];
}

// Codes run in groups of three per channel pair: first channel alone, second alone, both.
// pSelectors needs room for two entries, and entries past the returned count are left as they
// were.
int asioChannelSelectors(int iChannelCode, int* pSelectors)
{
    if (iChannelCode < 0)
        return 0;
    int first = 0, count = 2;
    // Codes 0 and 0xFFFF skip the decoding and keep the default, channels 0 and 1.
    if (iChannelCode != 0 && iChannelCode != 0xFFFF) {
        // Code 5 gives pair 1 and rest 2, so channel 3 alone; code 6 gives pair 1 and rest 3, so
        // channels 2 and 3.
        const int pair = (iChannelCode - 1) / 3;
        const int rest = iChannelCode - 3 * pair;
        first = rest == 2 ? 2 * pair + 1 : 2 * pair;
        count = rest == 3 ? 2 : 1;
    }
    for (int k = 0; k < count; ++k)
        pSelectors[k] = first + k;
    return count;
}

std::string kwxAudioConfigurationDigest(const std::string& text)
{
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // Room for the 32 hexadecimal digits and the closing zero that MD5End writes.
    char hex[MD5_DIGEST_STRING_LENGTH];
    MD5End(&context, hex);
    return hex;
}

// Takes ownership of the library but not of the engine or the preferences. pPref may be null: the
// defaults then apply and nothing is stored. No audio work happens before prepareAudioSubSystem.
kwxLiveAudio::kwxLiveAudio(Vo_miscNativeAccess* pWrapper, std::unique_ptr<kwxPortAudio> library, kwxPref* pPref)
    : m_pWrapper(pWrapper), m_library(std::move(library)), m_pPref(pPref)
{
}

// Runs while m_library still exists, since members are destroyed after this body. A running stream
// is stopped through m_pWrapper, so the engine must outlive this object.
kwxLiveAudio::~kwxLiveAudio()
{
    if (m_bAudioPrepared)
        unprepareAudioSubSystem();
}

// ---- preparation ----

bool kwxLiveAudio::prepareAudioSubSystem()
{
    if (m_bAudioPrepared) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING, "Audio already prepared.");
        return true;
    }
    // Set before the library starts, so it stays set when initialisation fails; OnAudioDevices
    // then still goes through rescanDevices, which tries the library again.
    m_bAudioPrepared = true;
    addSplashLine(_("Finding audio devices...").utf8_string());
    m_pStream = m_pCallbackStream = nullptr;
    if (!initialiseLibrary())
        return false;
    scanDevices();

    // The default is ASIO; availableTechnology turns it into JACK or ALSA where the library has no
    // ASIO device.
    const int stored = m_pPref ? m_pPref->getInt("audio tech", KWX_AUDIO_TECH_ASIO) : KWX_AUDIO_TECH_ASIO;
    m_iAudioTech = availableTechnology(stored);
    const std::string storedDigest = m_pPref ? m_pPref->getText("audio configuration md5", "") : "";
    kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "MD5 of current config: %s, stored: %s", m_sDigest.c_str(),
           storedDigest.c_str());
    // Read before checkConfiguration, which tests the device indices against the fresh scan and
    // may reset them.
    if (m_pPref) {
        m_iDeviceIn = m_pPref->getInt("audio device in", -1);
        m_iDeviceOut = m_pPref->getInt("audio device out", -1);
        m_iProcessingChunk = m_pPref->getInt("audio processing chunk", 1024);
        m_iSampleRate = m_pPref->getInt("audio samplerate", 44100);
        m_iBufferMultiplier = m_pPref->getInt("audio buffer multiplier", 4);
    }
    // Having no device is not a failure: the method still answers true, the stored fingerprint
    // stays as it was, and no stream is started.
    if (m_iDeviceCount == 0) {
        // Nothing to choose from: say so once, and leave the choice to the user's next visit of the dialog.
        std::fprintf(stderr, "%s\n", kNoDeviceLine);
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "%s", kNoDeviceLine);
    } else {
        checkConfiguration(storedDigest);
    }
    kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Audio subsystem prepared.");
    return true;
}

// Initialises the library with the client name JACK shows; what ALSA and JACK print while probing goes to the log.
bool kwxLiveAudio::initialiseLibrary()
{
    // The name must be set before initialize, because PortAudio opens its JACK client during
    // initialisation.
    m_library->setJackClientName(kJackClientName);
    kwxStderrCapture capture;
    const int error = m_library->initialize();
    // Finished before the error handling, so what the probe printed stands in the log ahead of the
    // failure lines.
    capture.finishIntoLog("Audio library: ");
    if (error != 0) {
        kwxMessage(wxOK | wxICON_ERROR, "%s", _("Could not init audio!").utf8_string().c_str());
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Audio could not initialize! %s",
               m_library->errorText(error).c_str());
        return false;
    }
    // Set only after a successful start, since terminate has to be paired with a successful
    // initialize.
    m_bLibraryInitialised = true;
    return true;
}

// Rebuilds the device count, the configuration text and its digest. The text is the library's
// version followed by the device names in index order, so a new PortAudio version, a renamed
// device or a changed order each gives a new digest.
void kwxLiveAudio::scanDevices()
{
    m_sConfiguration = m_library->versionText();
    kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "%s (Build %d)", m_sConfiguration.c_str(), m_library->version());
    kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "PA Api's: %d", m_library->hostApiCount());
    m_iDeviceCount = m_library->deviceCount();
    // PortAudio reports a failed count as a negative error code; it is treated as no devices,
    // which keeps the loops and index checks valid.
    if (m_iDeviceCount < 0)
        m_iDeviceCount = 0;
    kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "Device counts: %d", m_iDeviceCount);
    // Adds a blank line for the loop to overwrite, so the first device name does not replace the
    // "Finding audio devices..." line.
    if (m_iDeviceCount > 0)
        addSplashLine(" ");
    for (int i = 0; i < m_iDeviceCount; ++i) {
        kwxPaDeviceInfo info;
        if (!m_library->deviceInfo(i, info))
            continue;
        m_sConfiguration += info.name;
        // The pause keeps each name on the splash for a moment, at a cost of 15 ms per device: 20
        // devices take 300 ms. Without a line sink there is no wait.
        if (m_pLineSink) {
            replaceSplashLine(info.name);
            wxMilliSleep(15);
        }
        kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "%s, input channels %d, output channels %d", info.name.c_str(),
               info.maxInputChannels, info.maxOutputChannels);
    }
    if (m_pLineSink) {
        wxMilliSleep(100);
        replaceSplashLine(wxString::Format(_("%d input and output devices found"), m_iDeviceCount).utf8_string());
    }
    m_sDigest = kwxAudioConfigurationDigest(m_sConfiguration);
}

// A stored technology the library does not offer here (the Windows ones, the default ASIO among them) becomes
// JACK when a JACK server lists a device, else ALSA.
int kwxLiveAudio::availableTechnology(int iStored)
{
    // Id 0 and negative ids are refused outright. A known technology also has to list at least one
    // device, so JACK without a server does not count.
    if (iStored > 0 && hostApiHasDevice(iStored))
        return iStored;
    // ALSA is the last resort and is not checked for devices; if it has none, the device checks in
    // startAudio refuse the start.
    const int tech = hostApiHasDevice(KWX_AUDIO_TECH_JACK) ? KWX_AUDIO_TECH_JACK : KWX_AUDIO_TECH_ALSA;
    kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Audio technology %d (%s) is not available here, using %s", iStored,
           kwxAudioTechName(iStored), kwxAudioTechName(tech));
    return tech;
}

// A negative index means the library lacks this host API or reported an error; both count as
// having no device.
bool kwxLiveAudio::hostApiHasDevice(int iTech)
{
    const int index = m_library->hostApiTypeIdToHostApiIndex(iTech);
    kwxPaHostApiInfo info;
    return index >= 0 && m_library->hostApiInfo(index, info) && info.deviceCount > 0;
}

// With a matching digest and both indices inside the scan, it returns with the stored choice kept
// and no stream started. Otherwise the devices are reset and runDevicesDialog also tries to start
// the audio.
void kwxLiveAudio::checkConfiguration(const std::string& stored)
{
    if (stored == m_sDigest && deviceIndex(m_iDeviceIn) < m_iDeviceCount &&
        deviceIndex(m_iDeviceOut) < m_iDeviceCount)
        return;
    kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING,
           "MD5 does not match. New configuration, or PortAudio version. Reseting user data...");
    // The stored numbers are positions in the old device list and could now point at other
    // hardware, so both are dropped.
    m_iDeviceIn = m_iDeviceOut = -1;
    // An empty stored digest means that none was saved yet, as on a first run, so the dialog gets
    // no message about a change.
    if (!stored.empty())
        m_sDeviceMessage = kDeviceChangedMessage;
    // Stored before the dialog: the start it ends in saves the file, which must carry the new fingerprint, or
    // the next run would take its devices for a new configuration again.
    if (m_pPref)
        m_pPref->setText("audio configuration md5", m_sDigest);
    runDevicesDialog(nullptr);
}

// The library fixes its device list when it starts: a JACK server started since is found only by starting again.
void kwxLiveAudio::rescanDevices()
{
    // Skipped when the earlier initialisation failed, so the same path serves as a retry.
    if (m_bLibraryInitialised) {
        m_library->terminate();
        m_bLibraryInitialised = false;
    }
    if (!initialiseLibrary())
        return;
    scanDevices();
    // Starts from the current technology, not the stored one: a JACK server started since does not
    // displace ALSA while ALSA still lists a device, but replaces it when ALSA has none.
    m_iAudioTech = availableTechnology(m_iAudioTech);
    if (m_pPref)
        m_pPref->setText("audio configuration md5", m_sDigest);
}

// ---- the devices dialog ----

void kwxLiveAudio::OnAudioDevices(wxWindow* pParent)
{
    // Read before stopAudio, which clears the stream pointer. Audio that was running keeps the
    // existing device list; the library is restarted only when no stream was open.
    const bool bWasRunning = m_pStream != nullptr;
    stopAudio();
    if (m_bAudioPrepared && !bWasRunning)
        rescanDevices();
    runDevicesDialog(pParent);
}

// The chooser receives pointers to the members and changes them in place. Whatever it leaves there
// is written to the preferences and tried at once by startAudio, which saves the preferences file
// only after a successful start.
void kwxLiveAudio::runDevicesDialog(wxWindow* pParent)
{
    kwxLog(__FILE__, __LINE__, KWX_LOG_VERBOSE, "Before Audiodevices dialog. in: %d, out: %d, api: %d", m_iDeviceIn,
           m_iDeviceOut, m_iAudioTech);
    if (m_chooseDevices)
        m_chooseDevices(pParent, kwxAudioDeviceChoice{&m_iAudioTech, &m_iDeviceIn, &m_iDeviceOut, &m_iSampleRate,
                                                      &m_iBufferMultiplier, &m_sDeviceMessage});
    else
        chooseDefaultDevices();
    kwxLog(__FILE__, __LINE__, KWX_LOG_VERBOSE, "After Audiodevices dialog. in: %d, out: %d, api: %d", m_iDeviceIn,
           m_iDeviceOut, m_iAudioTech);
    if (m_pPref) {
        m_pPref->setInt("audio tech", m_iAudioTech);
        m_pPref->setInt("audio device in", m_iDeviceIn);
        m_pPref->setInt("audio device out", m_iDeviceOut);
        m_pPref->setInt("audio samplerate", m_iSampleRate);
        m_pPref->setInt("audio buffer multiplier", m_iBufferMultiplier);
    }
    // Cleared only after the chooser returns, because the choice holds a pointer to this text; a
    // later visit then does not show it again.
    m_sDeviceMessage.clear();
    startAudio();
}

// Keeps the present pair if both sides are usable. Otherwise it takes a single device of the
// current technology for both directions, or leaves both at -1, which startAudio refuses.
void kwxLiveAudio::chooseDefaultDevices()
{
    if (isUsableDevice(m_iDeviceIn, 2, 0) && isUsableDevice(m_iDeviceOut, 0, 2))
        return;
    const int api = m_library->hostApiTypeIdToHostApiIndex(m_iAudioTech);
    for (int i = 0; i < m_iDeviceCount; ++i) {
        kwxPaDeviceInfo info;
        if (m_library->deviceInfo(i, info) && info.hostApi == api && info.maxInputChannels >= 2 &&
            info.maxOutputChannels >= 2) {
            m_iDeviceIn = m_iDeviceOut = i;
            return;
        }
    }
    m_iDeviceIn = m_iDeviceOut = -1;
}

bool kwxLiveAudio::isUsableDevice(int iValue, int iInputs, int iOutputs)
{
    // The sign test has to come first, since deviceIndex would turn -1 into the valid index 0.
    if (iValue < 0 || deviceIndex(iValue) >= m_iDeviceCount)
        return false;
    kwxPaDeviceInfo info;
    if (!m_library->deviceInfo(deviceIndex(iValue), info))
        return false;
    // The device must belong to the chosen technology's host API; for ASIO this comparison is
    // skipped.
    if (m_iAudioTech != KWX_AUDIO_TECH_ASIO &&
        info.hostApi != m_library->hostApiTypeIdToHostApiIndex(m_iAudioTech))
        return false;
    return info.maxInputChannels >= iInputs && info.maxOutputChannels >= iOutputs;
}

// ---- the stream ----

bool kwxLiveAudio::startAudio()
{
    // Calling it again while a stream is open changes nothing. To apply new settings, stopAudio
    // has to run first, as OnAudioDevices does.
    if (m_pStream != nullptr)
        return true;
    if (m_iDeviceIn == -1 || m_iDeviceOut == -1) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_BUG, "No devices selected!");
        return false;
    }
    if (!setUpChannels())
        return false;
    if (!checkDevices())
        return false;
    // Must come before the engine is given its rate, as it may change m_iSampleRate; engine and
    // stream then run at the same rate.
    followJackRate();
    m_pWrapper->setExternalSampleRate(static_cast<float>(m_iSampleRate));
    m_pWrapper->setChannels(m_iProcessChannels);
    // A fixed stream buffer is announced before the prepare, so the first block finds its work buffers sized;
    // where the library chooses the buffer (JACK's period), the first block sizes them.
    if (framesPerBuffer() > 0)
        m_pWrapper->setMaxBlockSize(framesPerBuffer());
    // The engine is prepared before the stream opens, because the callback may call process as
    // soon as the stream is started.
    m_pWrapper->prepareProcessing();
    if (!openStream())
        return false;
    logStreamInfo();
    const int error = m_library->startStream(m_pStream);
    if (error != 0) {
        const std::string text = m_library->errorText(error);
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Pa_StartStream returns %s", text.c_str());
        kwxMessage(wxOK | wxICON_ERROR, "%s", text.c_str());
        // The close sets m_pStream to null, so isRunning answers false and a later startAudio can
        // try again.
        kwxPaCloseStream(*m_library, &m_pStream);
        m_pCallbackStream = m_pStream;
        return false;
    }
    // Saved only once the stream runs, so settings that fail to start do not reach the file from
    // here.
    if (m_pPref)
        m_pPref->save();
    return true;
}

bool kwxLiveAudio::setUpChannels()
{
    m_iProcessChannels = m_iInputChannels = m_iOutputChannels = -1;
    m_pHostSpecificIn = m_pHostSpecificOut = nullptr;
    switch (m_iAudioTech) {
    case KWX_AUDIO_TECH_ASIO:
        kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Configuring ASIO stream.");
        // The high 16 bits hold the channel code. The mask keeps it from going negative, so one or
        // two channels are always selected: code 6 gives selectors 2 and 3.
        m_iInputChannels = asioChannelSelectors(m_iDeviceIn >> 16 & 0xFFFF, m_asioSelectorsIn);
        m_iOutputChannels = asioChannelSelectors(m_iDeviceOut >> 16 & 0xFFFF, m_asioSelectorsOut);
        m_asioIn.channelSelectors = m_asioSelectorsIn;
        m_asioOut.channelSelectors = m_asioSelectorsOut;
        m_pHostSpecificIn = &m_asioIn;
        m_pHostSpecificOut = &m_asioOut;
        break;
    case KWX_AUDIO_TECH_MME:
        kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Starting MME stream.");
        m_iInputChannels = m_iOutputChannels = 2;
        m_mme.framesPerBuffer = static_cast<unsigned long>(m_iProcessingChunk);
        m_pHostSpecificIn = m_pHostSpecificOut = &m_mme;
        break;
    case KWX_AUDIO_TECH_DIRECTSOUND:
    case KWX_AUDIO_TECH_WDMKS:
    case KWX_AUDIO_TECH_OSS:
    case KWX_AUDIO_TECH_ALSA:
    case KWX_AUDIO_TECH_JACK:
        kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Starting %s stream.",
               m_iAudioTech == KWX_AUDIO_TECH_WDMKS ? "WDM" : kwxAudioTechName(m_iAudioTech));
        m_iInputChannels = m_iOutputChannels = 2;
        break;
    default:
        // A technology without a case ends with zero channels and is refused below.
        m_iInputChannels = m_iOutputChannels = 0;
        break;
    }
    // One stereo input code with one mono output code gives 2 against 1 and is refused: the engine
    // is given a single channel count for both directions.
    if (m_iInputChannels != m_iOutputChannels) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_BUG, "Number of input and output channels do not match!");
        return false;
    }
    if (m_iInputChannels <= 0) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_BUG, "No channels selected!");
        return false;
    }
    m_iProcessChannels = m_iInputChannels;
    // The records of the Windows technologies are applied only where the library reports that host API.
    if (m_library->hostApiTypeIdToHostApiIndex(m_iAudioTech) < 0)
        m_pHostSpecificIn = m_pHostSpecificOut = nullptr;
    return true;
}

// A device value naming no device, or one without the channels, never reaches the library's open.
bool kwxLiveAudio::checkDevices()
{
    // Each side is checked only for its own direction, so a capture-only device can be paired with
    // a playback-only one.
    if (isUsableDevice(m_iDeviceIn, m_iInputChannels, 0) && isUsableDevice(m_iDeviceOut, 0, m_iOutputChannels))
        return true;
    kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR,
           "Audio devices in: %d, out: %d do not exist or lack %d channels for %s; choose them in Audio devices",
           m_iDeviceIn, m_iDeviceOut, m_iProcessChannels, kwxAudioTechName(m_iAudioTech));
    return false;
}

// JACK runs at its server's rate and refuses any other.
void kwxLiveAudio::followJackRate()
{
    if (m_iAudioTech != KWX_AUDIO_TECH_JACK)
        return;
    kwxPaDeviceInfo info;
    if (!m_library->deviceInfo(deviceIndex(m_iDeviceOut), info) || info.defaultSampleRate <= 0.0)
        return;
    // Rounded to the nearest whole number, since a plain cast would turn 47999.9 into 47999.
    const int rate = static_cast<int>(info.defaultSampleRate + 0.5);
    if (rate == m_iSampleRate)
        return;
    kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "The JACK server runs at %d Hz: using it in place of %d Hz", rate,
           m_iSampleRate);
    m_iSampleRate = rate;
    if (m_pPref)
        m_pPref->setInt("audio samplerate", m_iSampleRate);
}

int kwxLiveAudio::framesPerBuffer() const
{
    // The multiplier counts steps of 64 frames: 4 gives 256, and zero or a negative value falls
    // back to 4.
    if (m_iAudioTech == KWX_AUDIO_TECH_ALSA || m_iAudioTech == KWX_AUDIO_TECH_OSS)
        return 64 * (m_iBufferMultiplier > 0 ? m_iBufferMultiplier : 4);
    return 0; // the library chooses (JACK: the server's period)
}

bool kwxLiveAudio::openStream()
{
    const int api = m_library->hostApiTypeIdToHostApiIndex(m_iAudioTech);
    const char* techName = kwxAudioTechName(m_iAudioTech);
    // A host API missing from the library and any other negative answer are reported differently:
    // only the latter is an error code that errorText can explain.
    if (api == kwxPortAudio::kHostApiNotFound) {
        kwxMessage(wxOK | wxICON_ERROR, messageText("*msg->driver type not available").utf8_string().c_str(),
                   techName);
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Technology \"%s\" not available.", techName);
        return false;
    }
    if (api < 0) {
        const std::string text = m_library->errorText(api);
        kwxMessage(wxOK | wxICON_ERROR, messageText("*msg->audio error").utf8_string().c_str(), text.c_str());
        kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "PA: \"%s\"", text.c_str());
        return false;
    }
    const kwxPaStreamSide input{deviceIndex(m_iDeviceIn), m_iInputChannels, 0.0, m_pHostSpecificIn};
    const kwxPaStreamSide output{deviceIndex(m_iDeviceOut), m_iOutputChannels, 0.0, m_pHostSpecificOut};
    m_pStream = m_pCallbackStream = nullptr;
    const int error = m_library->openStream(&m_pStream, input, output, static_cast<double>(m_iSampleRate),
                                            static_cast<unsigned long>(framesPerBuffer()), kStreamFlags,
                                            audioStreamCallback, this);
    // Set before startStream is called, so the callback finds its stream pointer from the first
    // block on.
    m_pCallbackStream = m_pStream;
    if (error == 0 && m_pStream != nullptr)
        return true;
    // Clears whatever a failed open left behind, as a non-null m_pStream means an open stream to
    // startAudio, stopAudio and isRunning. Success without a stream pointer is also treated as
    // failure.
    m_pStream = m_pCallbackStream = nullptr;
    const std::string text = m_library->errorText(error);
    const std::string in = deviceName(input.device), out = deviceName(output.device);
    kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Pa_OpenStream returns %s", text.c_str());
    kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Device was in: %d, out: %d, apiType: %d", input.device, output.device,
           m_iAudioTech);
    kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Device was in: %s, out: %s, apiType: %s", in.c_str(), out.c_str(),
           techName);
    kwxMessage(wxOK | wxICON_ERROR,
               "%s\nInput device = %s (%d)\nOutput device = %s (%d)\nDriver mode = %s\nPortAudioChannels = %d->%d\n"
               "ProcessChannels = %d",
               text.c_str(), in.c_str(), input.device, out.c_str(), output.device, techName, m_iInputChannels,
               m_iOutputChannels, m_iProcessChannels);
    return false;
}

void kwxLiveAudio::logStreamInfo()
{
    kwxLog(__FILE__, __LINE__, KWX_LOG_VERBOSE, "Starting stream with devices %d, %d, %s", deviceIndex(m_iDeviceIn),
           deviceIndex(m_iDeviceOut), kwxAudioTechName(m_iAudioTech));
    kwxPaStreamInfo stream;
    if (m_library->streamInfo(m_pStream, stream)) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "Actual soundcard samplerate: %f", stream.sampleRate);
        kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "Built in soundcard latency: in: %f / out: %f sec",
               stream.inputLatency, stream.outputLatency);
        // Latency in seconds times the rate gives samples: 0.01 s at 48000 Hz is 480.
        kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "Built in soundcard latency: %f, %f samples",
               stream.inputLatency * stream.sampleRate, stream.outputLatency * stream.sampleRate);
    }
    kwxPaDeviceInfo device;
    if (!m_library->deviceInfo(deviceIndex(m_iDeviceIn), device))
        return;
    kwxPaHostApiInfo api;
    m_library->hostApiInfo(device.hostApi, api);
    kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "Device: %s", device.name.c_str());
    kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "HostApi: %d", device.hostApi);
    kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "Api type: %d, %s, %s", api.type, kwxAudioTechName(api.type),
           api.name.c_str());
    kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "defaultLowInputLatency: %f", device.defaultLowInputLatency);
    kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "defaultLowOutputLatency: %f", device.defaultLowOutputLatency);
    kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "defaultHighInputLatency: %f", device.defaultHighInputLatency);
    kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "defaultHighOutputLatency: %f", device.defaultHighOutputLatency);
}

// Runs on the audio library's thread, with user pointing to the kwxLiveAudio object. Buffers
// arrive as one pointer per channel. It answers 0 on both paths, which tells PortAudio to keep the
// stream going.
int kwxLiveAudio::audioStreamCallback(const void* input, void* output, unsigned long frames, void* user)
{
    // The register belongs to the thread and this thread is the library's, so the bits are set on
    // each call. Without them, decaying signals can reach denormal values, which are slow to
    // compute.
    _mm_setcsr(_mm_getcsr() | kMxcsrFlushToZero | kMxcsrDenormalsAreZero);
    auto* self = static_cast<kwxLiveAudio*>(user);
    const int channels = self->m_iProcessChannels;
    // setUpChannels makes all three counts equal, so both offsets are 0. With more device channels
    // than processed ones the last would be used: 4 against 2 gives offset 2.
    const int inOffset = self->m_iInputChannels > channels ? self->m_iInputChannels - channels : 0;
    const int outOffset = self->m_iOutputChannels > channels ? self->m_iOutputChannels - channels : 0;
    float* const* inputs = static_cast<float* const*>(const_cast<void*>(input));
    float* const* outputs = static_cast<float* const*>(output);
    const float load = static_cast<float>(self->m_library->streamCpuLoad(self->m_pCallbackStream) * 100.0);
    // The block skips the engine, but its output must still be written, or the device would play
    // whatever the buffer held.
    if (load > kOverloadPercent) {
        // Counted, not logged: the GUI side reports it (no log I/O on this thread).
        self->m_overloads.fetch_add(1, std::memory_order_relaxed);
        for (int c = 0; c < channels; ++c)
            std::memset(outputs[outOffset + c], 0, frames * sizeof(float));
        return 0;
    }
    float* in[3] = {nullptr, nullptr, nullptr};
    float* out[3] = {nullptr, nullptr, nullptr};
    // At most two channels are passed on. With one channel the second entry stays null, and so
    // does each input entry when the library supplies no input.
    for (int c = 0; c < channels && c < 2; ++c) {
        in[c] = inputs ? inputs[inOffset + c] : nullptr;
        out[c] = outputs[outOffset + c];
    }
    self->m_pWrapper->process(in, out, static_cast<int>(frames));
    return 0;
}

// The counter only grows and is never reset here, so the callback stays its only writer: with 12
// counted and 9 already reported, 3 are logged. Relaxed order is enough, as no other data depends
// on the count.
void kwxLiveAudio::reportOverloads()
{
    const int now = m_overloads.load(std::memory_order_relaxed);
    if (now == m_iReportedOverloads)
        return;
    kwxLog(__FILE__, __LINE__, KWX_LOG_TEXTDUMP, "CPU usage above %.0f %%: %d blocks zeroed", kOverloadPercent,
           now - m_iReportedOverloads);
    m_iReportedOverloads = now;
}

// Answers a fraction, where 1.0 is the full block time; the callback multiplies the same value by
// 100 for its percent limit.
double kwxLiveAudio::getCpuLoad()
{
    return m_pStream ? m_library->streamCpuLoad(m_pStream) : 0.0;
}

bool kwxLiveAudio::stopAudio()
{
    if (!m_bAudioPrepared) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING, "Audio not prepared");
        return false;
    }
    if (m_pStream == nullptr) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING, "No audio stream");
        return false;
    }
    // The order matters: stop, close, then unprepare the engine, so that no callback can reach an
    // engine already unprepared. A failed stop is logged and the stream is closed all the same.
    kwxPaStopStream(*m_library, m_pStream);
    kwxPaCloseStream(*m_library, &m_pStream);
    m_pCallbackStream = m_pStream;
    m_pWrapper->unprepareProcessing();
    return true;
}

bool kwxLiveAudio::unprepareAudioSubSystem()
{
    if (!m_bAudioPrepared) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING, "Audio not prepared.");
        return true;
    }
    // The stream has to go before terminate, which ends the library that owns it. Calling this
    // twice only logs a warning and answers true.
    if (m_pStream != nullptr)
        stopAudio();
    if (m_bLibraryInitialised)
        m_library->terminate();
    m_bLibraryInitialised = false;
    m_bAudioPrepared = false;
    kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Audio subsystem unprepared");
    return true;
}

// Gives a placeholder for an index the library does not know, so openStream can still build its
// error message.
std::string kwxLiveAudio::deviceName(int iDevice)
{
    kwxPaDeviceInfo info;
    return m_library->deviceInfo(iDevice, info) ? info.name : std::string("(no device)");
}

void kwxLiveAudio::addSplashLine(const std::string& line)
{
    if (m_pLineSink)
        m_pLineSink->addLine(line);
}

void kwxLiveAudio::replaceSplashLine(const std::string& line)
{
    if (m_pLineSink)
        m_pLineSink->replaceLastLine(line);
}

bool kwxPaStopStream(kwxPortAudio& library, void* pStream)
{
    const int error = library.stopStream(pStream);
    // A stream that had already stopped counts as success, since the wanted state is reached.
    if (error == 0 || error == kwxPortAudio::kStreamIsStopped) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Stream stopped");
        return true;
    }
    kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Pa_StopStream fails to stop audio.");
    kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Pa_StopStream returns %s", library.errorText(error).c_str());
    return false;
}

// The caller's pointer is cleared whether or not the close succeeds, so the handle is not used
// again after a failure. Callers copy the cleared value to m_pCallbackStream.
bool kwxPaCloseStream(kwxPortAudio& library, void** ppStream)
{
    const int error = library.closeStream(*ppStream);
    *ppStream = nullptr;
    if (error == 0) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_STATUS, "Stream closed");
        return true;
    }
    kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Pa_CloseStream fails to close device.");
    kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "Pa_CloseStream returns %s", library.errorText(error).c_str());
    return false;
}
