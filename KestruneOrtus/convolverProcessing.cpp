// The speaker cabinet module's processing: the half-rate path around the impulse, the speaker stage and the bass
// and treble shelves, and the design of the shelves.
#include "convolver.h"

#include "kwxCrackers.h"
#include "kwxSampleGuard.h"
#include "kwxcGenfilterRun.h"

// Each channel keeps its own decimation count: after a switch from mono to stereo behind a block of odd length
// the carries of the two channels differ, and one count for both would convolve a stale sample in one channel
// and expand it past its block.
template <class T, int N>
void convolver<T, N>::OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels)
{
    if (pChannels == nullptr || iFrames <= 0)
        return;
    const int channels = iChannels > 1 ? 2 : 1;
    kwxZeroNonFiniteChannels(pChannels, iFrames, channels);
    int samples[2] = {iFrames, iFrames};
    if (m_bHalfRate)
        for (int c = 0; c < channels; ++c)
            samples[c] = decimateChannel(pChannels[c].data(), iFrames, c);
    if (m_pConvolver && m_pConvolver->m_iLength > 0)
        for (int c = 0; c < channels; ++c)
            m_pConvolver->convolve(pChannels[c].data(), samples[c], c);
    if (m_bHalfRate)
        for (int c = 0; c < channels; ++c)
            this->interpolateHalfRate(pChannels[c].data(), samples[c], iFrames, c);
    for (int c = 0; c < channels; ++c)
        runSpeakerAndShelves(pChannels[c].data(), iFrames, c);
}

template <class T, int N>
int convolver<T, N>::decimateChannel(T* buffer, int frames, int channel)
{
    return this->decimateHalfRate(buffer, frames, channel);
}

// Denormal input counts as silence. Only the first-order sections of the shelves run. Each step runs over the
// whole block with its state in locals; nothing feeds back across them, so this is the sample-by-sample chain.
template <class T, int N>
void convolver<T, N>::runSpeakerAndShelves(T* buffer, int frames, int c)
{
    for (int i = 0; i < frames; ++i)
        buffer[i] = kwxFlushDenormal(buffer[i]);
    if (m_speakerDist.isReady())
        m_speakerDist.processBlock(buffer, frames, c);
    kwxcGenfilterFirstOrderRun<T, N> bass(m_bassShelf, c);
    kwxcGenfilterFirstOrderRun<T, N> treble(m_trebleShelf, c);
    for (int i = 0; i < frames; ++i)
        buffer[i] = treble.step(bass.step(buffer[i]));
    bass.store(m_bassShelf, c);
    treble.store(m_trebleShelf, c);
}

// The Q of 0.25 shapes only the biquads, which never run; each setter redesigns only on a change.
template <class T, int N>
void convolver<T, N>::setupToneFilters()
{
    const T fs = T(this->getProcessingSampleRate());
    m_bassShelf.setSampleRate(fs);
    m_bassShelf.setFrequency(T(sanitizeNumber(m_parameters.bassFrequencyHz)));
    m_bassShelf.setType(GENFILTER_LOWSHELF);
    m_bassShelf.setQ(T(0.25f));
    m_bassShelf.setBandGainDB(T(sanitizeNumber(m_parameters.bassDB)));
    m_trebleShelf.setSampleRate(fs);
    m_trebleShelf.setFrequency(T(sanitizeNumber(m_parameters.trebleFrequencyHz)));
    m_trebleShelf.setType(GENFILTER_HIGHSHELF);
    m_trebleShelf.setQ(T(0.25f));
    m_trebleShelf.setBandGainDB(T(sanitizeNumber(m_parameters.trebleDB)));
}

template class convolver<float, 0>;
template class convolver<double, 1>;
