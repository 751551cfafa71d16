/*
 * Forwards a control's press and release to the engine as the start and end of a parameter edit;
 * motion does nothing.
 */
#include "kwxcControlCallback_GN.h"

#include "kwxcGenericNative.h"

template <typename T, int N>
void kwxcControlCallback_GN<T, N>::beginEdit()
{
    m_pEngine->beginParameterEdit();
}

template <typename T, int N>
void kwxcControlCallback_GN<T, N>::endEdit()
{
    m_pEngine->endParameterEdit();
}

template <typename T, int N>
void kwxcControlCallback_GN<T, N>::onMotion()
{
}

template class kwxcControlCallback_GN<float, 0>;
template class kwxcControlCallback_GN<double, 1>;
