// The multi-tap delay modules delay (four stages) and delay2 (two stages, the catalogue entry).
#include "delay.h"
#include "delay_gui.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxDspBase/kwxSampleGuard.h"
#include "kwxModeling/kwxcGenfilterRun.h"
#include "kwxModeling/kwxcFilterRecovery.h"
#include "kwxModulePanel.h"
#include "kwxcGenericNative.h"
#include "kwxModeling/tweak/tweakModuleDialog.h"

#include <wx/thread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

namespace {

const char* const kSource = "KestruneOrtus/delay";

constexpr float kDefaultDelayMs = 300.0f;
constexpr float kDefaultFeedback = 3.0f;
constexpr float kDefaultDepth = 1.5f;
constexpr float kDefaultMix = 25.0f;
constexpr float kFilterQ = 0.7f;
constexpr float kLowPassTopHz = 16000.0f;
constexpr float kHighPassBottomHz = 40.0f;
constexpr float kLfoBaseHz = 1.2f;
constexpr float kLfoPerStageHz = 0.071f;
constexpr std::int64_t kTapWindowMs = 1000;
// Samples per chunk of the block form: every stage's values of one chunk sit in local arrays of this length.
constexpr int kChunk = 64;
// The fed-back sample stays within this bound: at a loop gain of 1 a DC offset or a held low note would
// otherwise grow without end, and a stored feedback above 10 grows exponentially.
constexpr float kFeedbackLimit = 4.0f;
// The mix and tap level controls' ranges (percent; a stored level is the knob's 0..10 over 10): beyond them a
// stored block drives the output far over full scale.
constexpr float kMaxMix = 100.0f;
constexpr float kMaxTapLevel = 1.0f;

const char* const kPageCaptions[KWX_DELAY_STAGES][2] = {
    {"Direct tap filter (1st)", "Direct tap filter (2nd)"},
    {"Tap 1 filter (1st)", "Tap 1 filter (2nd)"},
    {"Tap 2 filter (1st)", "Tap 2 filter (2nd)"},
    {"Tap 3 filter (1st)", "Tap 3 filter (2nd)"},
};

void loadFilterDefaults(GenfilterParameters& r, GenfilterType type, float frequencyHz)
{
    r.frequencyHz = frequencyHz;
    r.bandGainDB = 0.0f;
    r.q = kFilterQ;
    r.outputGainDB = 0.0f;
    r.type = type;
}

template <class T>
T limitFeedback(T f)
{
    if (f >= -T(kFeedbackLimit) && f <= T(kFeedbackLimit))
        return f;
    if (f > T(kFeedbackLimit))
        return T(kFeedbackLimit);
    if (f < -T(kFeedbackLimit))
        return -T(kFeedbackLimit);
    return T(0); // not a number: the loop starts again from silence
}

} // namespace

std::int64_t kwxSteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Offsets: see DelayParameters.
bool writeDelayParameters(const DelayParameters& r, std::uint8_t* pBytes, std::size_t size)
{
    if (pBytes == nullptr || size < DelayParameters::STORED_SIZE)
        return false;
    kwxByteWriter w(pBytes, DelayParameters::STORED_SIZE);
    bool ok = true;
    for (float level : r.tapLevel)
        ok = ok && w.writeFloat(level);
    ok = ok && w.writeFloat(r.feedback) && w.writeFloat(r.delayMs);
    for (const GenfilterParameters& f : r.tapFilter1)
        ok = ok && writeGenfilterParameters(w, f);
    for (const GenfilterParameters& f : r.tapFilter2)
        ok = ok && writeGenfilterParameters(w, f);
    return ok && w.writeFloat(r.depth) && w.writeFloat(r.mix) && w.writeBytes(r.reserved, sizeof r.reserved)
           && w.remaining() == 0;
}

bool readDelayParameters(const std::uint8_t* pBytes, std::size_t size, DelayParameters* pRecord)
{
    if (pBytes == nullptr || pRecord == nullptr || size < DelayParameters::STORED_SIZE)
        return false;
    kwxByteReader rd(pBytes, DelayParameters::STORED_SIZE);
    DelayParameters r;
    bool ok = true;
    for (float& level : r.tapLevel)
        ok = ok && rd.readFloat(level);
    ok = ok && rd.readFloat(r.feedback) && rd.readFloat(r.delayMs);
    for (GenfilterParameters& f : r.tapFilter1)
        ok = ok && readGenfilterParameters(rd, f);
    for (GenfilterParameters& f : r.tapFilter2)
        ok = ok && readGenfilterParameters(rd, f);
    ok = ok && rd.readFloat(r.depth) && rd.readFloat(r.mix) && rd.readBytes(r.reserved, sizeof r.reserved);
    if (!ok)
        return false;
    *pRecord = r;
    return true;
}

template <class T, int N>
delay<T, N>::delay(Vo_miscNativeAccess* pEngine) : kwxcModuleCore<T, N>(pEngine)
{
    loadDefaults(KWX_DELAY_STAGES);
}

// Writes only the fields that have defaults: the taps above lastTap and the reserved words keep their bytes.
template <class T, int N>
void delay<T, N>::loadDefaults(int lastTap)
{
    DelayParameters& p = m_params;
    p.delayMs = kDefaultDelayMs;
    p.feedback = kDefaultFeedback;
    p.depth = kDefaultDepth;
    p.mix = kDefaultMix;
    for (int k = 0; k <= lastTap && k < KWX_DELAY_TAPS; ++k) {
        p.tapLevel[k] = std::pow(0.25f, float(k));
        loadFilterDefaults(p.tapFilter1[k], GENFILTER_LOWPASS, kLowPassTopHz * std::pow(0.5f, float(k)));
        loadFilterDefaults(p.tapFilter2[k], GENFILTER_HIGHPASS, kHighPassBottomHz * std::pow(1.5f, float(k)));
    }
}

template <class T, int N>
int delay<T, N>::buildTweakStages(tweakModuleDialog* pDialog)
{
    if (pDialog == nullptr)
        return 0;
    const int stages = std::min(getTapCount(), KWX_DELAY_STAGES);
    for (int k = 0; k < stages; ++k) {
        pDialog->addGenfilterPage(&m_params.tapFilter1[k], &m_tapFilter1[k], 1, kPageCaptions[k][0], 0);
        pDialog->addGenfilterPage(&m_params.tapFilter2[k], &m_tapFilter2[k], 1, kPageCaptions[k][1], 0);
        ++pDialog->m_iCurrentStage;
    }
    return 1;
}

template <class T, int N>
void delay<T, N>::OnPrepare()
{
    kwxScopeTrace scope(kSource, __LINE__, N == 0 ? "delay<float, 0>::OnPrepare" : "delay<double, 1>::OnPrepare");
    const int stages = std::clamp(getTapCount(), 1, KWX_DELAY_STAGES);
    m_iTapCount = stages;
    m_feedbackMemory[0] = m_feedbackMemory[1] = 0;
    m_lastTapTimeMs = 0;
    m_bTapRecorded = false;
    this->setStockParameterFloat(KWX_STOCK_DELAY_FEEDBACK, sanitizeNumber(m_params.feedback));
    this->setStockParameterFloat(KWX_STOCK_DELAY_MIX, sanitizeNumber(m_params.mix));

    const float fs = this->getProcessingSampleRate();
    for (int k = 0; k <= stages; ++k) {
        m_tapLevel[k] = static_cast<T>(kwxBoundStored(m_params.tapLevel[k], 0.0f, kMaxTapLevel));
        // The rate first: a design reads it, and a neutral (type 0) record does not set it.
        m_tapFilter1[k].setSampleRate(static_cast<T>(fs));
        m_tapFilter1[k].setupFromParameters(m_params.tapFilter1[k]);
        m_tapFilter2[k].setSampleRate(static_cast<T>(fs));
        m_tapFilter2[k].setupFromParameters(m_params.tapFilter2[k]);
        // The histories carry over, but not a NaN or infinity that once reached them: it would stay for good.
        kwxClearNonFiniteHistory(m_tapFilter1[k]);
        kwxClearNonFiniteHistory(m_tapFilter2[k]);
    }
    const float rounded = std::trunc(fs);
    const std::int32_t length = rounded >= 1.0f && rounded < 16777216.0f ? static_cast<std::int32_t>(rounded) : 1;
    DelayChannelParameters settings;
    settings.rateHz = kLfoBaseHz + kLfoPerStageHz * float(stages);
    settings.depth = 0.5f * sanitizeNumber(m_params.depth);
    for (int k = 0; k < stages; ++k) {
        for (int c = 0; c < 2; ++c) {
            kwxcDelayline<T, N>& line = m_delayLines[c][k];
            line.resize(length);
            line.setDelay(delaySamples(line));
        }
        m_delayChannels[k].setup(static_cast<T>(fs), &settings);
    }
}

template <class T, int N>
kwxModulePanel* delay<T, N>::createGUI(wxWindow* pParent, const wxPoint& position)
{
    if (pParent == nullptr)
        return nullptr; // no window to show it in
    return new delay_gui(pParent, this, this->getEngine(), position);
}

// Block start: a channel count that differs from the last block's restarts the delay voices, the second
// channel's LFO ahead of the first by half the module's depth in half periods.
template <class T, int N>
void delay<T, N>::restartDelayChannels(int channels)
{
    const T w = std::clamp(static_cast<T>(0.5f * sanitizeNumber(m_params.depth)), T(0), T(1));
    for (int k = 0; k < m_iTapCount; ++k)
        m_delayChannels[k].restart(channels, w);
}

template <class T, int N>
void delay<T, N>::OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels)
{
    processChannels(pChannels, iFrames, iChannels, false);
}

template <class T, int N>
void delay<T, N>::processByFrame(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels)
{
    processChannels(pChannels, iFrames, iChannels, true);
}

// Each channel in chunks no longer than its shortest stage delay, or frame by frame (bByFrame, a 1-sample delay
// or a pass-through line).
template <class T, int N>
void delay<T, N>::processChannels(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels, bool bByFrame)
{
    if (pChannels == nullptr || iFrames < 1 || m_iTapCount < 1)
        return;
    const int channels = std::clamp(iChannels, 1, 2);
    restartDelayChannels(channels);
    for (int c = 0; c < channels; ++c) {
        T* p = pChannels[c].data();
        if (p == nullptr)
            continue;
        kwxZeroNonFinite(p, iFrames);
        const int L = bByFrame ? 1 : chunkLength(c);
        if (L < 2) {
            for (int i = 0; i < iFrames; ++i)
                p[i] = processFrame(p[i], c);
            continue;
        }
        for (int i = 0; i < iFrames; i += L)
            processChunk(p + i, std::min(L, iFrames - i), c);
    }
}

// The longest chunk whose stage lines read only samples written before it: the shortest delay of channel c's
// lines, at most kChunk. A pass-through line (no memory for its buffer) has none: 0, frame by frame. The delay
// voices do not bound it: each runs its own chunk in order, and its output reaches the lines' inputs only
// through the feedback, which waits a whole stage delay.
template <class T, int N>
int delay<T, N>::chunkLength(int c) const
{
    std::int32_t shortest = kChunk;
    for (int k = 0; k < m_iTapCount; ++k)
        shortest = std::min(shortest, m_delayLines[c][k].delay());
    return static_cast<int>(shortest);
}

// n frames of channel c (n at most chunkLength) stage by stage, each value as processFrame computes it: the
// stage lines' reads (all from before the chunk), the inputs of stages 2 and up (the raw reads of the stage
// before, as the frame form writes them before its voices run), the voices, the feedback with each frame's
// e[0] taking the frame before's, the first line's input, the tap filters, and the sum in the frame form's order.
template <class T, int N>
void delay<T, N>::processChunk(T* p, int n, int c)
{
    const int S = m_iTapCount;
    T e[KWX_DELAY_TAPS][kChunk];
    for (int k = 0; k < S; ++k)
        m_delayLines[c][k].readRun(e[k + 1], n);
    for (int k = 1; k < S; ++k)
        m_delayLines[c][k].writeRun(e[k], n);
    for (int k = 0; k < S; ++k)
        m_delayChannels[k].processBlock(e[k + 1], e[k + 1], n, c);
    T memory = m_feedbackMemory[c];
    const T gain = m_feedbackGain;
    for (int i = 0; i < n; ++i) {
        e[0][i] = p[i] + memory;
        memory = kwxFlushDenormal(limitFeedback(e[S][i] * gain));
        e[S][i] = memory;
    }
    m_feedbackMemory[c] = memory;
    m_delayLines[c][0].writeRun(e[0], n);
    for (int k = 0; k <= S; ++k)
        filterTap(e[k], n, k, c);
    const T dry = m_dry;
    const T wet = m_wet;
    for (int i = 0; i < n; ++i) {
        T s = 0;
        for (int k = 0; k <= S; ++k)
            s += e[k][i];
        p[i] = kwxFlushDenormal(p[i] * dry + s * wet);
    }
}

// Tap k of a chunk in place: levelled, then through its two filters, their memories held in locals.
template <class T, int N>
void delay<T, N>::filterTap(T* y, int n, int k, int c)
{
    kwxcGenfilterRun<T, N> first(m_tapFilter1[k], c);
    kwxcGenfilterRun<T, N> second(m_tapFilter2[k], c);
    const T level = m_tapLevel[k];
    for (int i = 0; i < n; ++i)
        y[i] = second.step(first.step(y[i] * level));
    first.store(m_tapFilter1[k], c);
    second.store(m_tapFilter2[k], c);
}

// One frame of audio channel c: the cascade of raw stage outputs, each tap through its delay voice, the
// feedback tap scaled and fed back, then every tap levelled and filtered and the sum mixed with the input.
template <class T, int N>
T delay<T, N>::processFrame(T x, int c)
{
    const int S = m_iTapCount;
    T e[KWX_DELAY_TAPS];
    e[0] = x + m_feedbackMemory[c];
    for (int k = 0; k < S; ++k)
        e[k + 1] = m_delayLines[c][k].processSample(e[k]);
    for (int k = 0; k < S; ++k)
        e[k + 1] = m_delayChannels[k].process(e[k + 1], c);
    const T f = kwxFlushDenormal(limitFeedback(e[S] * m_feedbackGain));
    e[S] = f;
    m_feedbackMemory[c] = f;
    T s = 0;
    for (int k = 0; k <= S; ++k)
        s += m_tapFilter2[k].processSample(m_tapFilter1[k].processSample(e[k] * m_tapLevel[k], c), c);
    return kwxFlushDenormal(x * m_dry + s * m_wet);
}

template <class T, int N>
int delay<T, N>::OnSetStockParameter(int id, float fValue, int, bool)
{
    switch (id) {
    case KWX_STOCK_DELAY_MIX:
        setMix(fValue);
        return 1;
    case KWX_STOCK_DELAY_FEEDBACK:
        setFeedback(fValue);
        return 1;
    case KWX_STOCK_DELAY_DEPTH:
        setDepth(fValue);
        return 1;
    case KWX_STOCK_DELAY_TIME:
        setDelayTime(fValue);
        return 1;
    case KWX_STOCK_DELAY_TAP_TEMPO:
        tapTempo();
        return 1;
    default:
        break;
    }
    const int k = id - KWX_STOCK_DELAY_TAP_DIRECT;
    if (k >= 0 && k < KWX_DELAY_STAGES && getTapCount() > k) {
        setTapLevel(k, fValue);
        return 1;
    }
    return 0;
}

template <class T, int N>
int delay<T, N>::OnGetStockParameter(int id, float& fValue, int&, bool& bValue)
{
    switch (id) {
    case KWX_STOCK_DELAY_MIX:
        fValue = sanitizeNumber(m_params.mix);
        return 1;
    case KWX_STOCK_DELAY_FEEDBACK:
        fValue = sanitizeNumber(m_params.feedback);
        return 1;
    case KWX_STOCK_DELAY_DEPTH:
        fValue = sanitizeNumber(m_params.depth);
        return 1;
    case KWX_STOCK_DELAY_TIME:
        fValue = sanitizeNumber(m_params.delayMs);
        return 1;
    case KWX_STOCK_DELAY_TAP_TEMPO:
        bValue = true;
        return 1;
    default:
        break;
    }
    const int k = id - KWX_STOCK_DELAY_TAP_DIRECT;
    if (k >= 0 && k < KWX_DELAY_STAGES && getTapCount() > k) {
        fValue = sanitizeNumber(m_params.tapLevel[k]) * 10.0f;
        return 1;
    }
    return 0;
}

template <class T, int N>
void delay<T, N>::setMix(float fValue)
{
    m_params.mix = fValue;
    m_wet = static_cast<T>(kwxBoundStored(fValue, 0.0f, kMaxMix) * 0.01f);
    m_dry = T(1) - m_wet;
}

template <class T, int N>
void delay<T, N>::setFeedback(float fValue)
{
    m_params.feedback = fValue;
    m_feedbackGain = static_cast<T>(sanitizeNumber(fValue) * 0.1f);
}

template <class T, int N>
void delay<T, N>::setDepth(float fValue)
{
    m_params.depth = fValue;
    for (int k = 0; k < m_iTapCount; ++k)
        m_delayChannels[k].setModulationDepth(static_cast<T>(sanitizeNumber(fValue) * 0.5f));
}

template <class T, int N>
void delay<T, N>::setDelayTime(float fValue)
{
    m_params.delayMs = fValue;
    for (int k = 0; k < m_iTapCount; ++k)
        for (int c = 0; c < 2; ++c)
            m_delayLines[c][k].setDelay(delaySamples(m_delayLines[c][k]));
}

template <class T, int N>
void delay<T, N>::setTapLevel(int k, float fValue)
{
    m_params.tapLevel[k] = fValue * 0.1f;
    m_tapLevel[k] = static_cast<T>(kwxBoundStored(fValue * 0.1f, 0.0f, kMaxTapLevel));
}

// The stage delay in samples, limited in floating point to [1, the line's length] before the conversion, so
// that any stored value gives a defined delay.
template <class T, int N>
std::int32_t delay<T, N>::delaySamples(const kwxcDelayline<T, N>& line) const
{
    const float fs = const_cast<delay*>(this)->getProcessingSampleRate();
    const float samples = std::trunc(sanitizeNumber(m_params.delayMs) * fs / 1000.0f);
    const float longest = float(std::max<std::int32_t>(line.m_iLength, 1));
    return static_cast<std::int32_t>(std::clamp(samples, 1.0f, longest));
}

// A press within a second of the previous one moves the delay halfway towards the interval between them;
// any other press starts a measurement.
template <class T, int N>
void delay<T, N>::tapTempo()
{
    const std::int64_t now = m_clock ? m_clock() : kwxSteadyMilliseconds();
    const std::int64_t interval = now - m_lastTapTimeMs;
    if (m_bTapRecorded && interval >= 0 && interval < kTapWindowMs) {
        const float next = 0.5f * sanitizeNumber(m_params.delayMs) + 0.5f * static_cast<float>(interval);
        this->setStockParameterFloat(KWX_STOCK_DELAY_TIME, next);
        refreshPanel();
    }
    m_lastTapTimeMs = now;
    m_bTapRecorded = true;
}

// The panel shows the new delay at once when the press came from it (GUI thread); a press from a host or
// MIDI thread only asks the panel, which the editor's refresh timer reads back.
template <class T, int N>
void delay<T, N>::refreshPanel()
{
    kwxModulePanel* pPanel = this->m_pGUI.load();
    if (pPanel == nullptr)
        return;
    pPanel->reflectGUI(wxThread::IsMain());
}

template <class T, int N>
delay2<T, N>::delay2(Vo_miscNativeAccess* pEngine) : delay<T, N>(pEngine)
{
    this->loadDefaults(2);
}

template <class T, int N>
kwxModulePanel* delay2<T, N>::createGUI(wxWindow* pParent, const wxPoint& position)
{
    if (pParent == nullptr)
        return nullptr; // no window to show it in
    return new delay2_gui(pParent, this, this->getEngine(), position);
}

template class delay<float, 0>;
template class delay<double, 1>;
template class delay2<float, 0>;
template class delay2<double, 1>;

void delay2_register(std::vector<MODULE_CORE_INFO*>& cores)
{
    REGISTER_CORE(cores, "delay2", delay2, KWX_CATEGORY_STOMP_BOXES);
}
