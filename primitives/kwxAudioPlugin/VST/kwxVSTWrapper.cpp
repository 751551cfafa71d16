#include "kwxVSTWrapper.h"

#include "MyDllApp.h"
#include "StockParameter.h"
#include "kwxGuiThreadCall.h"
#include "kwxModuleCatalogue.h"
#include "wxVstEditor.h"
#include "kwxLog/kwxLog.h"
#include "vst2/AEffEditor.h"
#include "vst2/kwxVstText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace {

// Copies at most maxChars bytes into the host's buffer and terminates it. A cut never splits a UTF-8
// sequence: the host would show a broken last character.
void copyToHost(char* destination, const char* source, std::size_t maxChars)
{
    std::size_t length = kwxVstBoundedLength(source, maxChars);
    if (source != nullptr && length == maxChars && source[length] != '\0')
        while (length > 0 && (static_cast<unsigned char>(source[length]) & 0xC0) == 0x80)
            --length;
    kwxVstCopyText(destination, source, length);
}

const char* yesNo(bool b)
{
    return b ? "Yes" : "No";
}

const char* okError(bool b)
{
    return b ? "Ok" : "Error";
}

// A host's normalised value lies in 0..1; an empty range, or a value that is not a number, gives 0.
float clampNormalised(double value)
{
    if (!(value > 0.0))
        return 0.0f;
    return value < 1.0 ? static_cast<float>(value) : 1.0f;
}

// The declared size of a VST MIDI event: hosts give either the whole event or the event without its type and
// size words.
constexpr std::int32_t kMidiEventBytes = static_cast<std::int32_t>(sizeof(VstMidiEvent));
constexpr std::int32_t kMidiEventBytesWithoutHead = kMidiEventBytes - 2 * static_cast<std::int32_t>(sizeof(std::int32_t));

// How long an offline render waits for a program change its events asked for (a bank file read and a rack
// built: well under a second).
constexpr int kOfflineLoadBoundMs = 10000;

} // namespace

kwxVSTWrapper::kwxVSTWrapper(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, kPrograms, 0), kwxVstFormatWrapper(static_cast<AudioEffectX&>(*this)),
      m_pVstEditor(nullptr), m_pChunkData(nullptr), m_sGuiOverrides(), m_iGuiOffsetX(0), m_iGuiOffsetY(0)
{
    createEngines(*this);
    if (engine() == nullptr)
        throw std::runtime_error("no engine");
    if (const char* pNote = wxStartNoteInDll())
        KWX_LOG(KWX_LOG_STATUS, "%s", pNote);
    m_pVstEditor = new wxVstEditor(this, engine());
    setEditor(m_pVstEditor);
    // Beside the host's GTK 2, beside a host toolkit this library does not see as the host does, or where GLib's
    // main loop runs on a host thread the toolkit cannot use, no editor can run: the host is told so and offers
    // its own parameter view. The editor object stays, so that a host opening it all the same is refused at once.
    if (isGtk2InProcess() || whyNoEditorInDll() != nullptr)
        setFlag(effFlagsHasEditor, false);
    KWX_LOG(KWX_LOG_STATUS, "GUI offset x: %d", m_iGuiOffsetX);
    KWX_LOG(KWX_LOG_STATUS, "GUI offset y: %d", m_iGuiOffsetY);
    setUniqueID(kUniqueId);
    setNumInputs(engine()->getIOChannelCount());
    setNumOutputs(engine()->getIOChannelCount());
    canProcessReplacing(true);
    programsAreChunks(true);
    m_iCurProgram = 0;
    // The base checks host parameter indexes against the record's count.
    m_iNumParams = engine()->getAutomatableParameterCount();
    m_effect.numParams = m_iNumParams;
    m_pNonFiniteLogged = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(std::max(m_iNumParams, 1)));
    wantEvents(1);
    engine()->setChannels(engine()->getIOChannelCount());
    // The engine's start-up program is what the host finds; nothing has changed under it yet.
    m_bProgramLoaded = false;
}

kwxVSTWrapper::~kwxVSTWrapper()
{
    KWX_LOG(KWX_LOG_STATUS, "kwxVSTWrapper dtor");
    // A host that closes the instance with its editor still open: the editor lets go of the engine first, and
    // a window it kept for an open dialog goes too (on the toolkit's thread: endInstance sees to that).
    if (auto* pVstEditor = dynamic_cast<wxVstEditor*>(getEditor()))
        pVstEditor->release();
    else if (AEffEditor* pEditor = getEditor(); pEditor != nullptr && pEditor->isOpen())
        pEditor->close();
    deleteEngines(*this);
    delete[] m_pChunkData;
    m_pChunkData = nullptr;
}

// ---- effect operations ----

std::intptr_t kwxVSTWrapper::dispatcher(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                                        float opt)
{
    const std::intptr_t answer = AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    switch (opcode) {
    case effEditOpen:
    case effEditClose:
        m_bHostIdlesEditor = false;
        break;
    case effEditIdle:
        m_bHostIdlesEditor = true;
        tellHostIfProgramLoaded();
        break;
    default:
        break;
    }
    return answer;
}

void kwxVSTWrapper::open()
{
    KWX_TRACE_SCOPE("kwxVSTWrapper::open");
    updateSampleRate();
}

void kwxVSTWrapper::endInstance()
{
    if (isWxThreadInDll() || !m_pVstEditor->endsOnToolkitThread()) {
        delete this;
        return;
    }
    // Nothing plays or calls the host any more (the effect is closed); the host may destroy its window now.
    m_pVstEditor->close();
    if (kwxPostToGuiThread([this] { delete this; })) {
        KWX_LOG(KWX_LOG_STATUS, "The instance ends on the toolkit's thread");
        return;
    }
    // No toolkit thread takes it: the instance is left rather than deleted under a rack that may still live.
    KWX_LOG(KWX_LOG_ERROR, "The toolkit's thread has ended: the closed instance is left as it is");
}

void kwxVSTWrapper::suspend()
{
    engine()->OnStopStream();
}

void kwxVSTWrapper::resume()
{
    engine()->OnStartStream();
}

void kwxVSTWrapper::setSampleRate(float sampleRate)
{
    AudioEffectX::setSampleRate(sampleRate);
    engine()->setExternalSampleRate(sampleRate);
}

void kwxVSTWrapper::setBlockSize(std::int32_t blockSize)
{
    AudioEffectX::setBlockSize(blockSize);
    engine()->setMaxBlockSize(blockSize);
}

void kwxVSTWrapper::processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames)
{
    engine()->process(inputs, outputs, sampleFrames);
    // A program change the host did not ask for itself (MIDI, the rack's program box): without an editor the
    // host idles, its next block tells it.
    if (!m_bHostIdlesEditor.load(std::memory_order_relaxed))
        tellHostIfProgramLoaded();
}

void kwxVSTWrapper::setParameter(std::int32_t index, float value)
{
    KWX_LOG(KWX_LOG_TEXTDUMP, "setParameter: %d = %f", index, static_cast<double>(value));
    if (takeHostValue(index, value))
        engine()->setHostAutomationFloat_0_1_Now(index, value);
}

bool kwxVSTWrapper::takeHostValue(std::int32_t index, float& value)
{
    if (std::isfinite(value)) {
        value = std::clamp(value, 0.0f, 1.0f);
        return true;
    }
    // A host that sends one such value tends to send many: one line per parameter.
    if (isParameterIndex(index) && !m_pNonFiniteLogged[static_cast<std::size_t>(index)].exchange(true))
        KWX_LOG(KWX_LOG_WARNING, "setParameter: %d is given a value that is not a finite number; it keeps its value",
                index);
    return false;
}

float kwxVSTWrapper::getParameter(std::int32_t index)
{
    KWX_LOG(KWX_LOG_TEXTDUMP, "getParameter: %d", index);
    return engine()->getHostAutomationFloat_0_1_Now(index);
}

std::int32_t kwxVSTWrapper::getProgram()
{
    return engine()->getCurrentProgram();
}

void kwxVSTWrapper::setProgram(std::int32_t program)
{
    if (program == getProgram()) {
        KWX_LOG(KWX_LOG_WARNING, "setProgram equals getProgram. Canceling setProgram(int)");
        return;
    }
    // A host that restores a chunk and then sends the program number again must not reload over the chunk.
    if (engine()->testPresetTimerTooClose(1000)) {
        KWX_LOG(KWX_LOG_WARNING, "Preset timer too close. Canceling setProgram(int)");
        return;
    }
    KWX_LOG(KWX_LOG_STATUS, "Preset timer acceptable.");
    engine()->loadProgram(program);
    tellHostIfProgramLoaded();
}

void kwxVSTWrapper::setProgramName(char* name)
{
    KWX_TRACE_SCOPE("kwxVSTWrapper::setProgramName");
    // The host's buffer holds a program name; a host that forgot the terminator is read no further.
    char bounded[kVstMaxProgNameLen + 1];
    kwxVstCopyText(bounded, name, kVstMaxProgNameLen);
    engine()->setProgramName(bounded);
}

void kwxVSTWrapper::getProgramName(char* name)
{
    char full[kwxProgramNameCapacity] = {};
    engine()->getProgramName(full);
    full[kwxProgramNameCapacity - 1] = '\0';
    copyToHost(name, full, kVstMaxProgNameLen);
}

void kwxVSTWrapper::getParameterName(std::int32_t index, char* text)
{
    std::memset(text, 0, kVstMaxParamStrLen);
    const StockParameter* pParameter = engine()->getAutomatableParameter(index);
    if (pParameter == nullptr)
        return;
    copyToHost(text, pParameter->shortName != nullptr ? pParameter->shortName : pParameter->name,
               kVstMaxParamStrLen);
}

std::int32_t kwxVSTWrapper::getChunk(void** data, bool isPreset)
{
    delete[] m_pChunkData;
    m_pChunkData = nullptr;
    int iBytes = 0;
    KWX_LOG(KWX_LOG_STATUS, "getChunk - is Preset? %s", yesNo(isPreset));
    bool bPreset = isPreset;
    if (!engine()->acceptsBankChunks()) {
        KWX_LOG(KWX_LOG_STATUS, "Forcing interpretation to be preset");
        bPreset = true;
    }
    const bool bOk = bPreset ? engine()->getPreset(&m_pChunkData, &iBytes) : engine()->getBank(&m_pChunkData, &iBytes);
    // The host reads iBytes bytes at the pointer: none without a buffer.
    if (m_pChunkData == nullptr || iBytes < 0)
        iBytes = 0;
    KWX_LOG(KWX_LOG_STATUS, "getChunk: %s, %d bytes", okError(bOk), iBytes);
    *data = m_pChunkData;
    return iBytes;
}

std::int32_t kwxVSTWrapper::setChunk(void* data, std::int32_t byteSize, bool isPreset)
{
    KWX_LOG(KWX_LOG_STATUS, "setChunk - is Preset? %s. %d bytes", yesNo(isPreset), byteSize);
    bool bPreset = isPreset;
    if (!engine()->acceptsBankChunks()) {
        KWX_LOG(KWX_LOG_STATUS, "Forcing interpretation to be preset");
        bPreset = true;
    }
    bool bOk = false;
    if (bPreset) {
        bOk = engine()->setPreset(static_cast<const char*>(data), byteSize, false);
        KWX_LOG(KWX_LOG_STATUS, "Starting timer for setChunk / setProgram");
        engine()->startPresetTimer();
    } else {
        bOk = engine()->setBank(static_cast<const char*>(data), byteSize);
    }
    KWX_LOG(KWX_LOG_STATUS, "setChunk: %s", okError(bOk));
    tellHostIfProgramLoaded();
    return 0;
}

std::int32_t kwxVSTWrapper::getBlockSize()
{
    return 1024;
}

bool kwxVSTWrapper::getProgramNameIndexed(std::int32_t, std::int32_t index, char* text)
{
    // Hosts ask for any index; the bank holds kPrograms programs.
    if (index < 0 || index >= kPrograms)
        return false;
    copyToHost(text, engine()->getPresetName(index), kVstMaxProgNameLen);
    return true;
}

// Live, a program change is loaded by the engine's loader thread while the blocks play on. A render (an export)
// runs faster than time, so the same load would span many more of its blocks: the render waits here for what the
// events queued, and the next block plays as a live one would after the same change.
std::int32_t kwxVSTWrapper::processEvents(VstEvents* events)
{
    for (std::int32_t i = 0; i < events->numEvents; ++i)
        handOverMidiEvent(events->events[i]);
    if (getCurrentProcessLevel() == kVstProcessLevelOffline && !engine()->waitForWorkerIdle(kOfflineLoadBoundMs))
        KWX_LOG(KWX_LOG_WARNING, "The render goes on before a program change was loaded: it took longer than %d ms",
                kOfflineLoadBoundMs);
    return 1;
}

void kwxVSTWrapper::handOverMidiEvent(const VstEvent* pEvent)
{
    if (pEvent == nullptr || pEvent->type != kVstMidiType)
        return;
    if (pEvent->byteSize != kMidiEventBytes && pEvent->byteSize != kMidiEventBytesWithoutHead)
        KWX_LOG(KWX_LOG_BUG, "Byte-size of midi event does not match: Expected = %d, Incoming = %d",
                kMidiEventBytes, pEvent->byteSize);
    // All events of a block act at once: the frame offset is not used.
    const auto* pMidi = reinterpret_cast<const VstMidiEvent*>(pEvent);
    engine()->receiveMidiMessage(static_cast<unsigned char>(pMidi->midiData[0]),
                                 static_cast<unsigned char>(pMidi->midiData[1]),
                                 static_cast<unsigned char>(pMidi->midiData[2]));
}

bool kwxVSTWrapper::getEffectName(char* name)
{
    KWX_TRACE_SCOPE("kwxVSTWrapper::getEffectName");
    copyToHost(name, engine()->getEffectName(), kVstMaxEffectNameLen);
    return true;
}

bool kwxVSTWrapper::getVendorString(char* text)
{
    KWX_TRACE_SCOPE("kwxVSTWrapper::getVendorString");
    copyToHost(text, engine()->getVendorString(), kVstMaxVendorStrLen);
    return true;
}

bool kwxVSTWrapper::getProductString(char* text)
{
    KWX_TRACE_SCOPE("kwxVSTWrapper::getProductString");
    const char* pVendor = engine()->getVendorString();
    const char* pEffect = engine()->getEffectName();
    std::string product = pVendor != nullptr ? pVendor : "";
    product += ' ';
    product += pEffect != nullptr ? pEffect : "";
    copyToHost(text, product.c_str(), kVstMaxProductStrLen);
    return true;
}

std::intptr_t kwxVSTWrapper::vendorSpecific(std::int32_t index, std::intptr_t value, void* ptr, float opt)
{
    if (index != KWX_VENDOR_OPCODE)
        return 0;
    const char* pText = static_cast<const char*>(ptr);
    switch (value) {
    case KWX_VENDOR_SET_GUI_OFFSET_X:
        KWX_LOG(KWX_LOG_STATUS, "vendorSpecific: set gui offset x");
        storeGuiOffset(m_iGuiOffsetX, opt, "x");
        break;
    case KWX_VENDOR_SET_GUI_OFFSET_Y:
        KWX_LOG(KWX_LOG_STATUS, "vendorSpecific: set gui offset y");
        storeGuiOffset(m_iGuiOffsetY, opt, "y");
        break;
    case KWX_VENDOR_HOST_LOG:
        KWX_LOG(KWX_LOG_TEXTDUMP, "Log from above: %.*s",
                static_cast<int>(kwxVstBoundedLength(pText, kMaxHostTextChars)), pText != nullptr ? pText : "");
        break;
    case KWX_VENDOR_GUI_OVERRIDES:
        takeGuiOverrides(pText);
        break;
    case KWX_VENDOR_WRAPPED_BY_FORMAT_BRIDGE:
        markWrappedByFormatBridge();
        break;
    default:
        break;
    }
    return 0;
}

void kwxVSTWrapper::storeGuiOffset(std::int32_t& iOffset, float opt, const char* pAxis)
{
    // X11 window positions are 16-bit; a value that is not a number keeps the offset.
    if (std::isnan(opt)) {
        KWX_LOG(KWX_LOG_WARNING, "GUI offset %s: not a number, kept at %d", pAxis, iOffset);
        return;
    }
    const float clamped = std::fmax(-32768.0f, std::fmin(32767.0f, opt));
    iOffset = static_cast<std::int32_t>(clamped); // truncated toward zero
    KWX_LOG(KWX_LOG_STATUS, "GUI offset %s: %d", pAxis, iOffset);
}

void kwxVSTWrapper::takeGuiOverrides(const char* pText)
{
    const std::size_t length = kwxVstBoundedLength(pText, kMaxHostTextChars);
    m_sGuiOverrides = length > 0 ? wxString::FromUTF8(pText, length) : wxString();
    if (length > 0 && m_sGuiOverrides.empty())
        m_sGuiOverrides = wxString(pText, wxConvISO8859_1, length); // not UTF-8: taken byte for byte
    KWX_LOG(KWX_LOG_TEXTDUMP, "Requesting the use of GUI overrides: %s",
            static_cast<const char*>(m_sGuiOverrides.utf8_str()));
}

void kwxVSTWrapper::markWrappedByFormatBridge()
{
    KWX_LOG(KWX_LOG_TEXTDUMP,
            "It is indicated that this VST is wrapped by a format bridge; automation is switched off");
    engine()->removeModuleCore("vsthost");
    setAutomationEnabled(false);
}

std::int32_t kwxVSTWrapper::canDo(char* text)
{
    const std::size_t length = kwxVstBoundedLength(text, kMaxCanDoChars);
    KWX_LOG(KWX_LOG_VERBOSE, "Can we do: \"%.*s\" ?", static_cast<int>(length), text);
    // The plug-in asks for MIDI (wantEvents) and is played by it: program changes, mapped controllers. Hosts
    // take "receiveVstMidiEvent" as a MIDI input; some take the broader "receiveVstEvents" for an instrument,
    // which the plug-in is not, so that one is left unanswered.
    const std::string_view capability(text, length);
    return capability == "receiveVstMidiEvent" ? 1 : 0;
}

std::int32_t kwxVSTWrapper::getPlugCategory()
{
    return kPlugCategEffect;
}

// ---- host services ----

void kwxVSTWrapper::sendAutomated(int iAutoIndex, float fNormalised)
{
    if (!isParameterIndex(iAutoIndex)) {
        KWX_LOG(KWX_LOG_BUG, "setParameterAutomated: %d is not a host parameter", iAutoIndex);
        return;
    }
    setParameterAutomated(iAutoIndex, fNormalised);
    KWX_LOG(KWX_LOG_TEXTDUMP, "setParameterAutomated: %d = %f", iAutoIndex, static_cast<double>(fNormalised));
}

void kwxVSTWrapper::setParameterAutomatedBool(int iAutoIndex, bool bValue)
{
    sendAutomated(iAutoIndex, bValue ? 1.0f : 0.0f);
}

void kwxVSTWrapper::setParameterAutomatedInt(int iAutoIndex, int iValue, int iMin, int iMax)
{
    // 0.1 lifts the value off the step boundary, so the engine's truncation on the way back gives iValue.
    const double range = static_cast<double>(iMax) - static_cast<double>(iMin);
    const double value = static_cast<double>(iValue) + static_cast<double>(0.1f) - static_cast<double>(iMin);
    sendAutomated(iAutoIndex, range != 0.0 ? clampNormalised(value / range) : 0.0f);
}

void kwxVSTWrapper::setParameterAutomatedFloat(int iAutoIndex, float fValue, float fMin, float fMax)
{
    const float range = fMax - fMin;
    sendAutomated(iAutoIndex, range != 0.0f ? clampNormalised((fValue - fMin) / range) : 0.0f);
}

wxString kwxVSTWrapper::getHostName()
{
    return "VST";
}

void kwxVSTWrapper::programLoaded()
{
    m_bProgramLoaded.store(true, std::memory_order_release);
}

void kwxVSTWrapper::tellHostIfProgramLoaded()
{
    // (Read before it is taken: each block asks, few find it set.)
    if (m_bProgramLoaded.load(std::memory_order_acquire) &&
        m_bProgramLoaded.exchange(false, std::memory_order_acq_rel))
        updateDisplay();
}
