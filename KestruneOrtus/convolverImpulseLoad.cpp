// The cabinet's impulse load: name resolution and the impulse object's construction, on whichever thread runs it.
#include "convolverImpulseLoad.h"

#include "convolver.h"

#include "kwxLog/kwxLog.h"

#include <new>
#include <utility>

template <class T, int N>
kwxcImpulseLoad<T, N>::kwxcImpulseLoad(Settings settings, std::uint32_t generation)
    : m_settings(std::move(settings)), m_iGeneration(generation)
{
}

// A refused name gives an empty impulse without touching the file system.
template <class T, int N>
void kwxcImpulseLoad<T, N>::run()
{
    std::string path;
    const bool bUsable =
        resolveImpulsePath(m_settings.name, m_settings.bRelative, m_settings.impulsesFolder, path, m_repairedName);
    if (bUsable)
        m_pImpulse.reset(new (std::nothrow) kwxcConvolver<T, N>(path, m_settings.targetRate, m_settings.thresholdDB));
    else
        m_pImpulse.reset(new (std::nothrow) kwxcConvolver<T, N>());
    if (!m_pImpulse)
        KWX_LOG(KWX_LOG_ERROR, "No memory for the impulse of %s", path.c_str());
}

template class kwxcImpulseLoad<float, 0>;
template class kwxcImpulseLoad<double, 1>;
