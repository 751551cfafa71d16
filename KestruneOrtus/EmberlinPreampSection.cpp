/*
 * Derives the preamp's settings from the parameter block and runs the stages ahead of V1B a block
 * at a time. The prepare methods set rate-dependent coefficients and tube records; updateSwitches
 * then turns the switches and knobs into flags, gains and tonestack designs. processHead reads
 * those flags to send each chunk through V1A and one channel's filters, leaving in the buffer what
 * the header's processFromV1B takes up. The block loops work on local copies of the filter
 * memories and write them back, so they share run state with the per-sample methods.
 */
#include "EmberlinPreampSection.h"

#include "kwxConvolver/kwxFFTConvolverFactory.h"
#include "kwxLog/kwxLog.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include "kwxModeling/kwxcGenfilterRun.h"

#include <algorithm>

#include <new>

template <typename T, int N>
void prepareEmberlinReverb(Vo_fftconv<T, N>*& pReverb, float fs, const FFTConvolverParameters& record)
{
    const int size = chooseFFTConvolverSize(fs, &record);
    // The old convolver goes before its replacement is allocated, so the two never occupy memory
    // together. Nulling the pointer sends control into the creation branch below and keeps it from
    // dangling if that allocation throws.
    if (pReverb != nullptr && pReverb->log2Size != size) {
        delete pReverb;
        pReverb = nullptr;
    }
    if (pReverb == nullptr) {
        try {
            pReverb = createFFTConvolver<T, N>(size);
        } catch (const std::bad_alloc&) {
            kwxLog(__FILE__, __LINE__, KWX_LOG_ERROR, "No memory for the reverb convolver: playing without reverb");
            // Since the pointer is null here, the next preparation tries the allocation again.
            return;
        }
    }
    // Runs for a kept convolver too, because the rate or the impulse named in the record may have
    // changed while the size stayed the same.
    pReverb->loadImpulse(fs, &record, kwxInstallationDir + "/reverbs/");
}

// The template body is visible only in this source file, so each precision in use needs its
// instantiation here.
template void prepareEmberlinReverb<float, 0>(Vo_fftconv<float, 0>*&, float, const FFTConvolverParameters&);
template void prepareEmberlinReverb<double, 1>(Vo_fftconv<double, 1>*&, float, const FFTConvolverParameters&);

template <typename T, int N, typename TV>
EmberlinPreampSection<T, N, TV>::EmberlinPreampSection() = default;

template <typename T, int N, typename TV>
void EmberlinPreampSection<T, N, TV>::updateSwitches(const EmberlinParameters& block, T sampleRate)
{
    // Any stored value other than KWX_PRESET_TRUE counts as off.
    m_bGainBoost = block.iGainBoost == KWX_PRESET_TRUE;
    m_bCleanChannel = block.iCleanChannel == KWX_PRESET_TRUE;
    m_bBright = block.iBright == KWX_PRESET_TRUE;
    // Only the selected channel is refreshed. The other keeps the values of its last update, so
    // this has to run again after a channel change before audio passes through the new channel.
    if (m_bCleanChannel)
        updateCleanChannel(block);
    else
        updateLeadChannel(block, sampleRate);
}

namespace {

// Bass, mid and treble in this order, each copied into the working record and designed.
template <typename T, int N>
void loadToneControls(kwxcTonestack<T, N>& tonestack, const TonestackParameters& record)
{
    tonestack.parameters().fBass = sanitizeNumber(record.fBass);
    tonestack.design();
    tonestack.parameters().fMid = sanitizeNumber(record.fMid);
    tonestack.design();
    tonestack.parameters().fTreble = sanitizeNumber(record.fTreble);
    tonestack.design();
}

} // namespace

template <typename T, int N, typename TV>
void EmberlinPreampSection<T, N, TV>::updateCleanChannel(const EmberlinParameters& block)
{
    loadToneControls(m_cleanTonestack, block.cleanTonestack);
    // The same taper value serves both settings of the bright switch: as a plain factor when it is
    // off, and as the position of the split network when it is on.
    m_fCleanVolume = T(emberlinTaper(block.fCleanGain, 0.15));
    m_signalSplit.setPosition(m_fCleanVolume);
}

template <typename T, int N, typename TV>
void EmberlinPreampSection<T, N, TV>::updateLeadChannel(const EmberlinParameters& block, T sampleRate)
{
    loadToneControls(m_leadTonestack, block.leadTonestack);
    m_fLeadGain = T(emberlinTaper(block.fLeadGain, 0.3));
    const bool volumeBoost = block.iVolumeBoost == KWX_PRESET_TRUE;
    const EmberlinLeadVolume network = emberlinLeadVolume(block.fLeadVolume, volumeBoost);
    m_leadTonestack.setLoadResistance(T(network.load));
    // loadToneControls ran its last design with the previous load, so the stack is designed once
    // more to take in the new resistance.
    m_leadTonestack.design();
    m_fLeadVolume = T(network.ratio);
    designLeadVoicing(volumeBoost, sampleRate);
}

template <typename T, int N, typename TV>
void EmberlinPreampSection<T, N, TV>::designLeadVoicing(bool volumeBoost, T fs)
{
    if (volumeBoost) {
        m_leadVoicing1.setupHSm(fs, T(220), T(-3.4), T(0.5));
        m_leadVoicing2.setupLSm(fs, T(50), T(-2), T(0.5));
        m_leadVoicing3.setupHSm(fs, T(2200), T(5), T(0.5));
        m_leadVoicing3.setGainDB(T(-7));
    } else {
        m_leadVoicing1.setupHSm(fs, T(900), T(6.5), T(0.5));
        // The second half of the lead channel runs all three voicing filters whatever the switch
        // says, so the unused one is made neutral here instead of being skipped there.
        m_leadVoicing2.setupNeutral(false);
        m_leadVoicing3.setupLSm(fs, T(250), T(2.3), T(0.5));
        m_leadVoicing3.setGainDB(T(-12.2));
    }
}

template <typename T, int N, typename TV>
void EmberlinPreampSection<T, N, TV>::prepareTubes(float fs, EmberlinParameters& block)
{
    m_tubeV1A.setParameters(fs, &block.tubes[EMBERLIN_V1A]);
    m_tubeV1BNoCap.setParameters(fs, &block.tubes[EMBERLIN_V1B_NO_CAP]);
    // Both V1B variants are prepared because processFromV1B picks one by the gain boost flag at
    // run time; the clean channel uses the one without the capacitor.
    m_tubeV1BCap.setParameters(fs, &block.tubes[EMBERLIN_V1B_CAP]);
    m_tubeV2A.setParameters(fs, &block.tubes[EMBERLIN_V2A]);
    m_tubeV2B.setParameters(fs, &block.tubes[EMBERLIN_V2B]);
}

template <typename T, int N, typename TV>
void EmberlinPreampSection<T, N, TV>::prepareDiodeGate(float fs, const EmberlinParameters& block)
{
    m_diodeGate.prepare(fs, &block.diodeGate);
}

template <typename T, int N, typename TV>
void EmberlinPreampSection<T, N, TV>::prepareTonestacks(T fs, const EmberlinParameters& block)
{
    m_cleanTonestack.setup(fs, &block.cleanTonestack);
    m_leadTonestack.setup(fs, &block.leadTonestack);
}

template <typename T, int N, typename TV>
void EmberlinPreampSection<T, N, TV>::prepareVolumeNetwork(T fs)
{
    // 1 MOhm volume pot with a 270 pF bright capacitor across its upper part; updateSwitches moves it.
    m_signalSplit.setup(fs, T(1000000), T(2.7e-10f), T(1), T(-1), SignalSplitTaper::linear(),
                        SIGNALSPLIT_BRIGHT_VOLUME);
}

// These designs depend on the rate alone, not on knobs or switches. The calls do not follow the
// signal path: m_leadPreGainShelf3 is set up before m_leadPreGainShelf2 but runs after it. The
// three lead voicing filters are left to designLeadVoicing, as they change with the volume boost.
template <typename T, int N, typename TV>
void EmberlinPreampSection<T, N, TV>::prepareFilters(T fs)
{
    // Gains written as float literals are the circuit's single-precision values in both classes.
    m_cleanPreToneShelf.setupHSm(fs, T(270), T(-0.8f), T(0.5));
    m_cleanPreToneShelf.setGainDB(T(-0.2f));
    m_cleanOutputShelf.setupHSm(fs, T(2800), T(-1), T(0.5));
    m_leadPreGainShelf1.setupHSm(fs, T(400), T(-2.2f), T(0.5));
    m_leadPreGainShelf1.setGainDB(T(-2.395f));
    m_leadPreGainShelf3.setupHSm(fs, T(9000), T(1.8f), T(0.5));
    m_leadPreGainShelf2.setupHSm(fs, T(750), T(-0.9f), T(0.5));
    m_cleanPostToneShelf1.setupLSm(fs, T(150), T(0.4), T(0.5));
    m_leadPostV1BShelf2.setupHSm(fs, T(3600), T(-0.65), T(0.5));
    m_leadPostV1BShelf1.setupHSm(fs, T(10), T(-3), T(0.5));
    m_leadPostV1BShelf3.setupHSm(fs, T(950), T(4.4f), T(0.5));
    m_leadPostV1BShelf3.setGainDB(T(-6.15));
    m_leadPostV1BHighPass.setupHP(fs, T(150), T(0.5));
    m_leadPostV1BShelf4.setupLSm(fs, T(120), T(0.65), T(0.5));
    m_leadPostV2BShelf2.setupLSm(fs, T(65), T(3.3), T(0.5));
    m_cathodeCapShelf.setupHSm(fs, T(130), T(2.8), T(0.5));
    m_cathodeCapShelf.setGainDB(T(-0.9f));
    m_leadPostV2BShelf1.setupHSm(fs, T(2700), T(-5.9), T(0.5));
    m_leadPostV2BShelf1.setGainDB(T(-6.73));
    m_powerInputHighPass.setupHP(fs, T(35), T(0.5));
    m_powerInputLowPass.setupLP(fs, T(7300), T(0.5));
    m_leadPreGainHighPass.setupHP(fs, T(480), T(0.5));
    m_leadPreGainLowPass.setupLP(fs, T(2000), T(0.5));
    m_leadPreGainLowPass.setGainDB(T(-3.25));
    m_leadPreV2BShelf.setupHSm(fs, T(6000), T(-6), T(0.5));
    m_cleanPostToneShelf2.setupLSm(fs, T(575), T(-1), T(0.5));
    m_cleanPostToneShelf3.setupLSm(fs, T(180), T(1), T(0.5));
}

template <typename T, int N, typename TV>
void EmberlinPreampSection<T, N, TV>::processHead(T* p, int n, int c)
{
    // Chunks keep V1A within its fixed workspace: 600 samples run as 256, 256 and 88. Filter
    // memories carry over from one chunk to the next, so the split does not show in the output.
    for (int at = 0; at < n; at += kHeadChunk) {
        const int m = std::min(kHeadChunk, n - at);
        runV1A(p + at, m, c);
        if (m_bCleanChannel)
            runCleanHead(p + at, m, c);
        else
            runLeadHead(p + at, m, c);
    }
}

// V1A at full supply in its own precision: the input scaled in the module's, then widened, and the result
// narrowed back, as processPreamp does per sample.
template <typename T, int N, typename TV>
void EmberlinPreampSection<T, N, TV>::runV1A(T* p, int m, int c)
{
    TV* v = m_v1aSamples;
    for (int i = 0; i < m; ++i)
        v[i] = TV(p[i] * T(0.95f));
    // Works in place on the workspace, which holds nothing between calls and can therefore serve
    // every channel in turn.
    m_tubeV1A.processBlock(v, v, m, TV(1), c);
    for (int i = 0; i < m; ++i)
        p[i] = T(v[i]);
}

// processClean over the block in one pass, every filter's memories in locals.
template <typename T, int N, typename TV>
void EmberlinPreampSection<T, N, TV>::runCleanHead(T* p, int m, int c)
{
    kwxcGenfilterFirstOrderRun<T, N> preTone(m_cleanPreToneShelf, c), post1(m_cleanPostToneShelf1, c),
        post2(m_cleanPostToneShelf2, c), post3(m_cleanPostToneShelf3, c);
    kwxcTonestackRun<T, N> tonestack(m_cleanTonestack, c);
    const auto toVolume = [&](T v) {
        // The product is formed in double and rounded once to T, exactly as in processClean; a
        // float constant could change the last bits.
        const T y = tonestack.step(T(static_cast<double>(preTone.step(v)) * 0.465));
        return post3.step(post2.step(post1.step(y)));
    };
    if (m_bBright) {
        // The split's memory is loaded and stored only with bright on, since processClean also
        // leaves it untouched otherwise.
        kwxcSignalSplitRun<T, N> bright(m_signalSplit, c);
        for (int i = 0; i < m; ++i)
            p[i] = bright.step(toVolume(p[i])) * T(4);
        bright.store(m_signalSplit, c);
    } else {
        const T volume = m_fCleanVolume;
        for (int i = 0; i < m; ++i)
            p[i] = toVolume(p[i]) * volume * T(4);
    }
    // Without these stores the next chunk would resume from the memories this one started with,
    // and the signal would jump at the chunk boundary.
    preTone.store(m_cleanPreToneShelf, c);
    tonestack.store(m_cleanTonestack, c);
    post1.store(m_cleanPostToneShelf1, c);
    post2.store(m_cleanPostToneShelf2, c);
    post3.store(m_cleanPostToneShelf3, c);
}

// processLead over the block in one pass, and with the gain boost the cathode-capacitor stage's input filter.
template <typename T, int N, typename TV>
void EmberlinPreampSection<T, N, TV>::runLeadHead(T* p, int m, int c)
{
    kwxcGenfilterFirstOrderRun<T, N> shelf1(m_leadPreGainShelf1, c), shelf2(m_leadPreGainShelf2, c),
        shelf3(m_leadPreGainShelf3, c), highPass(m_leadPreGainHighPass, c), lowPass(m_leadPreGainLowPass, c);
    const T gain = m_fLeadGain;
    // The innermost call runs first, so the order is shelves 1 to 3, high-pass, low-pass, then the
    // gain, as in processLead.
    for (int i = 0; i < m; ++i)
        p[i] = lowPass.step(highPass.step(shelf3.step(shelf2.step(shelf1.step(p[i]))))) * gain;
    shelf1.store(m_leadPreGainShelf1, c);
    shelf2.store(m_leadPreGainShelf2, c);
    shelf3.store(m_leadPreGainShelf3, c);
    highPass.store(m_leadPreGainHighPass, c);
    lowPass.store(m_leadPreGainLowPass, c);
    // Leaves only after the five filters above have been stored. With the boost off, the capacitor
    // stage's input filter is neither run nor advanced.
    if (!m_bGainBoost)
        return;
    kwxcGenfilterFirstOrderRun<T, N> capInput(m_cathodeCapInputFilter, c);
    // A second loop gives the same result as filtering inside the first, because this filter
    // depends only on its own memory and on the finished samples before it.
    for (int i = 0; i < m; ++i)
        p[i] = capInput.step(p[i]);
    capInput.store(m_cathodeCapInputFilter, c);
}

// The member definitions above are compiled only for these combinations; another one needs its own
// line here to link. The last differs from the first only in running V1A in float.
template class EmberlinPreampSection<float, 0, double>;
template class EmberlinPreampSection<double, 1, double>;
template class EmberlinPreampSection<float, 0, float>;
