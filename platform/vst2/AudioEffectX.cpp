/*
 * Routes the host's 2.x opcodes to virtual methods that a plug-in overrides, and sends requests
 * the other way through callHost. dispatcher checks pointers and parameter indexes where an
 * override relies on them, empties name buffers before they are filled, and passes opcodes it does
 * not know to AudioEffect. The update methods keep the rate and block size fields in step with the
 * host, while the two host identity queries share askHostText.
 */
#include "AudioEffectX.h"

#include "kwxVstText.h"

#include <cstring>

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, std::int32_t numPrograms, std::int32_t numParams)
    : AudioEffect(audioMaster, numPrograms, numParams)
{
}

std::intptr_t AudioEffectX::dispatcher(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                                       float opt)
{
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effProcessEvents:
        return ptr != nullptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated:
        // The index test comes first and short-circuits, so an override is asked only about an
        // index that isParameterIndex accepted.
        return isParameterIndex(index) && canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        return text != nullptr && isParameterIndex(index) && string2parameter(index, text) ? 1 : 0;
    case effGetProgramNameIndexed:
        if (text == nullptr)
            return 0;
        // Emptied before the call, so an override that returns false without writing still leaves
        // a terminated text in the host's buffer.
        text[0] = '\0';
        // value carries the category and index the program. Neither is range-checked here, so an
        // override has to bound them itself.
        return getProgramNameIndexed(static_cast<std::int32_t>(value), index, text) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        if (text == nullptr)
            return 0;
        text[0] = '\0';
        return getEffectName(text) ? 1 : 0;
    case effGetVendorString:
        if (text == nullptr)
            return 0;
        text[0] = '\0';
        return getVendorString(text) ? 1 : 0;
    case effGetProductString:
        if (text == nullptr)
            return 0;
        text[0] = '\0';
        return getProductString(text) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        return text != nullptr ? canDo(text) : 0;
    case effGetTailSize:
        return getTailSize();
    case effGetVstVersion:
        return getVstVersion();
    case effStartProcess:
        return startProcess();
    case effStopProcess:
        return stopProcess();
    default:
        // The base handles the 1.0 opcodes and decides the answer for unknown ones.
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

void AudioEffectX::wantEvents(std::int32_t filter)
{
    // The filter travels in the value argument; index stays 0.
    callHost(audioMasterWantMidi, 0, filter);
}

float AudioEffectX::updateSampleRate()
{
    const std::intptr_t rate = callHost(audioMasterGetSampleRate);
    // An answer of 0 or less counts as no answer, so a field holding 44100 stays at 44100 instead
    // of becoming an unusable rate.
    if (rate > 0)
        m_fSampleRate = static_cast<float>(rate);
    return m_fSampleRate;
}

std::int32_t AudioEffectX::updateBlockSize()
{
    const std::intptr_t size = callHost(audioMasterGetBlockSize);
    if (size > 0)
        m_iBlockSize = static_cast<std::int32_t>(size);
    return m_iBlockSize;
}

bool AudioEffectX::getHostVendorString(char* text)
{
    return askHostText(audioMasterGetVendorString, text, kVstMaxVendorStrLen);
}

bool AudioEffectX::getHostProductString(char* text)
{
    return askHostText(audioMasterGetProductString, text, kVstMaxProductStrLen);
}

std::int32_t AudioEffectX::getHostVendorVersion()
{
    return static_cast<std::int32_t>(callHost(audioMasterGetVendorVersion));
}

std::int32_t AudioEffectX::canHostDo(char* text)
{
    return static_cast<std::int32_t>(callHost(audioMasterCanDo, 0, 0, text));
}

std::int32_t AudioEffectX::getCurrentProcessLevel()
{
    return static_cast<std::int32_t>(callHost(audioMasterGetCurrentProcessLevel));
}

bool AudioEffectX::beginEdit(std::int32_t index)
{
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(std::int32_t index)
{
    return callHost(audioMasterEndEdit, index) != 0;
}

bool AudioEffectX::sizeWindow(std::int32_t width, std::int32_t height)
{
    // Width goes in the index argument and height in value, as the opcode defines them.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::ioChanged()
{
    return callHost(audioMasterIOChanged) != 0;
}

bool AudioEffectX::updateDisplay()
{
    return callHost(audioMasterUpdateDisplay) != 0;
}

// The host writes into a zeroed scratch buffer with room to spare beyond its documented limit, and only the
// bounded, terminated text reaches the caller's buffer. Some hosts fill the text and answer 0, so the text
// itself tells whether the host said anything.
bool AudioEffectX::askHostText(std::int32_t opcode, char* text, std::size_t maxChars)
{
    if (text == nullptr)
        return false;
    char answer[256] = {};
    callHost(opcode, 0, 0, answer);
    // Ends the text even if the host filled all 256 bytes, so the copy below cannot run off the
    // array.
    answer[sizeof(answer) - 1] = '\0';
    // With maxChars 64, a 100-character answer is cut to 64 characters plus the terminator, so the
    // caller's buffer needs 65 bytes.
    kwxVstCopyText(text, answer, maxChars);
    return text[0] != '\0';
}
