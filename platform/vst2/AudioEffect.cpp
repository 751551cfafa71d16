/*
 * Connects the C-style record the host holds to a C++ effect object. Each static entry finds the
 * object through the record, checks that it is still open, and calls the matching virtual
 * operation inside a try block. Requests by opcode go through dispatcher, which checks their
 * arguments and passes editor opcodes on to dispatchEditor. Calls the other way go through
 * callHost. The closed flag is shared by both directions: once closeByHost sets it, the entries
 * stop forwarding and callHost stops calling out.
 */
#include "AudioEffect.h"

#include "AEffEditor.h"
#include "kwxLog/kwxLog.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Every output channel of the block written with zeros.
template <typename Sample>
void silence(const AEffect* effect, Sample** outputs, std::int32_t sampleFrames)
{
    // Hosts may leave the array or single channels null, so both are tested. Callers must have
    // ruled out a negative sampleFrames, which the cast to size_t would turn into a huge length.
    for (std::int32_t channel = 0; outputs != nullptr && channel < effect->numOutputs; ++channel)
        if (outputs[channel] != nullptr)
            std::memset(outputs[channel], 0, sizeof(Sample) * static_cast<std::size_t>(sampleFrames));
}

} // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, std::int32_t numPrograms, std::int32_t numParams)
    : m_fSampleRate(44100.0f), m_iBlockSize(1024), m_iNumPrograms(numPrograms), m_iNumParams(numParams),
      m_iCurProgram(0), m_pAudioMaster(audioMaster), m_pEditor(nullptr)
{
    // Clearing comes before the assignments below. It also leaves the flags, channel counts, delay
    // and double-precision entry at zero until the set-up methods fill them.
    std::memset(&m_effect, 0, sizeof(m_effect));
    m_effect.magic = kEffectMagic;
    m_effect.dispatcher = &AudioEffect::dispatchEffectClass;
    // Hosts that still call the accumulating entry get the replacing one: the output is written, not summed.
    m_effect.process = &AudioEffect::processReplacingClass;
    m_effect.setParameter = &AudioEffect::setParameterClass;
    m_effect.getParameter = &AudioEffect::getParameterClass;
    m_effect.numPrograms = numPrograms;
    m_effect.numParams = numParams;
    // Stored as an AudioEffect pointer, the type fromRecord casts the void pointer back to; a
    // pointer to a derived type could differ in address under multiple inheritance.
    m_effect.object = this;
    m_effect.version = 1;
    m_effect.processReplacing = &AudioEffect::processReplacingClass;
}

AudioEffect::~AudioEffect()
{
    delete m_pEditor;
}

void AudioEffect::setEditor(AEffEditor* pEditor)
{
    // Registering the current editor again must not delete it. Passing null deletes the current
    // editor and clears the flag.
    if (m_pEditor != pEditor)
        delete m_pEditor;
    m_pEditor = pEditor;
    setFlag(effFlagsHasEditor, pEditor != nullptr);
}

std::intptr_t AudioEffect::dispatcher(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                                      float opt)
{
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        return 0;
    case effSetProgram:
        // An out-of-range program is dropped silently and the current one stays: with 8 programs,
        // 0 to 7 are accepted.
        if (value >= 0 && value < m_iNumPrograms)
            setProgram(static_cast<std::int32_t>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (text != nullptr)
            setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text != nullptr)
            getProgramName(text);
        return 0;
    case effGetParamLabel:
        if (text != nullptr) {
            // Cleared first, so the host reads an empty text when the index is out of range or an
            // override writes nothing. The display and name cases do the same.
            text[0] = '\0';
            if (isParameterIndex(index))
                getParameterLabel(index, text);
        }
        return 0;
    case effGetParamDisplay:
        if (text != nullptr) {
            text[0] = '\0';
            if (isParameterIndex(index))
                getParameterDisplay(index, text);
        }
        return 0;
    case effGetParamName:
        if (text != nullptr) {
            text[0] = '\0';
            if (isParameterIndex(index))
                getParameterName(index, text);
        }
        return 0;
    case effSetSampleRate:
        // The finite test rejects infinity and NaN, so an override of setSampleRate receives a
        // positive, usable number.
        if (std::isfinite(opt) && opt > 0.0f)
            setSampleRate(opt);
        else
            KWX_LOG(KWX_LOG_WARNING, "Host announced an invalid sample rate %f: ignored", static_cast<double>(opt));
        return 0;
    case effSetBlockSize:
        // value can be wider than 32 bits, so it is bounded before the cast; otherwise 4294967297
        // would arrive as a block size of 1.
        if (value > 0 && value <= std::numeric_limits<std::int32_t>::max())
            setBlockSize(static_cast<std::int32_t>(value));
        else
            KWX_LOG(KWX_LOG_WARNING, "Host announced an invalid block size %ld: ignored", static_cast<long>(value));
        return 0;
    case effMainsChanged:
        if (value != 0)
            resume();
        else
            suspend();
        return 0;
    case effEditGetRect:
    case effEditOpen:
    case effEditClose:
    case effEditIdle:
        return dispatchEditor(opcode, ptr);
    case effGetChunk:
        // ptr is where the buffer's address goes. It is nulled before the call, so an effect
        // without a chunk leaves the host a null pointer and size 0. A non-zero index asks for the
        // preset form.
        if (ptr == nullptr)
            return 0;
        *static_cast<void**>(ptr) = nullptr;
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        // The upper bound keeps the cast to 32 bits exact. A size of 0 with a non-null pointer
        // still reaches setChunk.
        if (ptr == nullptr || value < 0 || value > std::numeric_limits<std::int32_t>::max()) {
            KWX_LOG(KWX_LOG_WARNING, "Host handed a chunk of %ld bytes at %p: refused", static_cast<long>(value), ptr);
            return 0;
        }
        return setChunk(ptr, static_cast<std::int32_t>(value), index != 0);
    default:
        return 0;
    }
}

std::intptr_t AudioEffect::dispatchEditor(std::int32_t opcode, void* ptr)
{
    // Without an editor each editor opcode answers 0, so the cases below can use m_pEditor
    // unchecked.
    if (m_pEditor == nullptr)
        return 0;
    switch (opcode) {
    case effEditGetRect:
        // The host's rectangle pointer is nulled first, so it holds no stale address if getRect
        // declines without writing.
        if (ptr == nullptr)
            return 0;
        *static_cast<ERect**>(ptr) = nullptr;
        return m_pEditor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        // The host's window is an X11 window id; 0 names no window.
        return ptr != nullptr && m_pEditor->open(ptr) ? 1 : 0;
    case effEditClose:
        m_pEditor->close();
        return 0;
    case effEditIdle:
        m_pEditor->idle();
        return 0;
    default:
        return 0;
    }
}

void AudioEffect::canDoubleReplacing(bool bState)
{
    // The flag and the entry change together, so the host never sees the capability announced with
    // a null function pointer.
    setFlag(effFlagsCanDoubleReplacing, bState);
    m_effect.processDoubleReplacing = bState ? &AudioEffect::processDoubleReplacingClass : nullptr;
}

void AudioEffect::setParameterAutomated(std::int32_t index, float value)
{
    // The effect handles the value before the host hears of it. This path skips the index check
    // made in setParameterClass, so the caller must pass a valid index.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

std::int32_t AudioEffect::getMasterVersion()
{
    return static_cast<std::int32_t>(callHost(audioMasterVersion));
}

std::int32_t AudioEffect::getCurrentUniqueId()
{
    return static_cast<std::int32_t>(callHost(audioMasterCurrentId));
}

void AudioEffect::masterIdle()
{
    callHost(audioMasterIdle);
}

std::intptr_t AudioEffect::callHost(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr, float opt)
{
    // The closed flag is set only after the effClose dispatch, so close() can still reach the
    // host, while endInstance and a destructor run from it get 0.
    if (m_pAudioMaster == nullptr || isClosed())
        return 0;
    return m_pAudioMaster(&m_effect, opcode, index, value, ptr, opt);
}

bool AudioEffect::isParameterIndex(std::int32_t index) const
{
    // Checks against the record's count, the one the host sees, and not m_iNumParams.
    return index >= 0 && index < m_effect.numParams;
}

void AudioEffect::setFlag(std::int32_t flag, bool bState)
{
    if (bState)
        m_effect.flags |= flag;
    else
        m_effect.flags &= ~flag;
}

AudioEffect* AudioEffect::fromRecord(AEffect* effect)
{
    // The magic number is tested before object is used, so a foreign record is never cast. The
    // record's memory must still exist, since the test reads it.
    if (effect == nullptr || effect->magic != kEffectMagic)
        return nullptr;
    return static_cast<AudioEffect*>(effect->object);
}

std::intptr_t AudioEffect::dispatchEffectClass(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                               std::intptr_t value, void* ptr, float opt)
{
    AudioEffect* pEffect = fromRecord(effect);
    // If the record outlives the close, a second effClose stops here and endInstance is not run
    // twice.
    if (pEffect == nullptr || pEffect->isClosed())
        return 0;
    // The host's close ends the instance: the record goes with the object, at once or (an effect that leaves its
    // end to another thread) later.
    if (opcode == effClose)
        return closeByHost(pEffect);
    // After an exception the host gets 0, the same answer as for an unknown opcode.
    try {
        return pEffect->dispatcher(opcode, index, value, ptr, opt);
    } catch (...) {
        KWX_LOG(KWX_LOG_BUG, "Exception in the effect's dispatcher, opcode %d", static_cast<int>(opcode));
        return 0;
    }
}

std::intptr_t AudioEffect::closeByHost(AudioEffect* pEffect)
{
    // A throwing close is logged and does not stop the shutdown: the flag is still set and
    // endInstance still runs.
    try {
        pEffect->dispatcher(effClose, 0, 0, nullptr, 0.0f);
    } catch (...) {
        KWX_LOG(KWX_LOG_BUG, "Exception in the effect's dispatcher, opcode %d", static_cast<int>(effClose));
    }
    // Set after close() and before endInstance(), which may delete the object holding the flag.
    // The release store pairs with the acquire load in isClosed, so a thread that sees the flag
    // also sees what close() wrote.
    pEffect->m_bClosed.store(true, std::memory_order_release);
    try {
        pEffect->endInstance();
    } catch (...) {
        KWX_LOG(KWX_LOG_BUG, "Exception while the effect ended");
    }
    // pEffect may be deleted by now, so nothing after endInstance touches it.
    return 1;
}

void AudioEffect::processReplacingClass(AEffect* effect, float** inputs, float** outputs, std::int32_t sampleFrames)
{
    AudioEffect* pEffect = fromRecord(effect);
    // Returns with the outputs untouched; this also guarantees silence a positive frame count.
    if (pEffect == nullptr || sampleFrames <= 0)
        return;
    // A block asked for after the host's close (which a host should not do) is silence.
    if (pEffect->isClosed()) {
        silence(effect, outputs, sampleFrames);
        return;
    }
    try {
        // If this throws midway, the catch overwrites the whole block, including samples already
        // written.
        pEffect->processReplacing(inputs, outputs, sampleFrames);
    } catch (...) {
        // Not reached by a sound effect; the block is given as silence rather than letting it cross the host.
        silence(effect, outputs, sampleFrames);
    }
}

void AudioEffect::processDoubleReplacingClass(AEffect* effect, double** inputs, double** outputs,
                                              std::int32_t sampleFrames)
{
    AudioEffect* pEffect = fromRecord(effect);
    // Same order of checks as the float entry: record and frame count first, then the closed flag,
    // so silence gets valid arguments.
    if (pEffect == nullptr || sampleFrames <= 0)
        return;
    if (pEffect->isClosed()) {
        silence(effect, outputs, sampleFrames);
        return;
    }
    try {
        pEffect->processDoubleReplacing(inputs, outputs, sampleFrames);
    } catch (...) {
        silence(effect, outputs, sampleFrames);
    }
}

void AudioEffect::setParameterClass(AEffect* effect, std::int32_t index, float value)
{
    AudioEffect* pEffect = fromRecord(effect);
    // An index outside the record's count is ignored without a log line; with 10 parameters, -1
    // and 10 both stop here.
    if (pEffect == nullptr || pEffect->isClosed() || !pEffect->isParameterIndex(index))
        return;
    try {
        pEffect->setParameter(index, value);
    } catch (...) {
        KWX_LOG(KWX_LOG_BUG, "Exception in setParameter(%d)", static_cast<int>(index));
    }
}

float AudioEffect::getParameterClass(AEffect* effect, std::int32_t index)
{
    AudioEffect* pEffect = fromRecord(effect);
    // 0.0 stands for a foreign record, a closed effect, a bad index and, below, an exception, so
    // the host cannot tell these from a real value of 0.
    if (pEffect == nullptr || pEffect->isClosed() || !pEffect->isParameterIndex(index))
        return 0.0f;
    try {
        return pEffect->getParameter(index);
    } catch (...) {
        KWX_LOG(KWX_LOG_BUG, "Exception in getParameter(%d)", static_cast<int>(index));
        return 0.0f;
    }
}
