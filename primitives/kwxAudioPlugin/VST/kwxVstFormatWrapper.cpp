/*
 * Passes the start and end of a parameter edit unchanged to the effect, which must outlive this
 * object because only a reference is kept.
 */
#include "kwxVstFormatWrapper.h"

#include "vst2/AudioEffectX.h"

kwxVstFormatWrapper::kwxVstFormatWrapper(AudioEffectX& effect) : m_rEffect(effect)
{
}

void kwxVstFormatWrapper::beginEdit(int iAutoIndex)
{
    m_rEffect.beginEdit(iAutoIndex);
}

void kwxVstFormatWrapper::endEdit(int iAutoIndex)
{
    m_rEffect.endEdit(iAutoIndex);
}
