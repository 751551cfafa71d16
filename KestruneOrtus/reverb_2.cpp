// The algorithmic reverb reverb_2.
#include "reverb_2.h"
#include "reverb_2_gui.h"

#include "TweakModuleGenfilter.h"
#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxDspBase/kwxSampleGuard.h"
#include "kwxModeling/kwxcFilterRecovery.h"
#include "kwxModeling/kwxcGenfilterRun.h"
#include "kwxcGenericNative.h"
#include "kwxModeling/tweak/tweakModuleDialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

const char* const kSource = "KestruneOrtus/reverb_2";

constexpr float kDefaultLengthMs = 600.0f;
constexpr float kDefaultAmount = 5.0f;
constexpr float kMaxAmount = 100.0f; // the stock table's 0..100 percent: beyond it the wet path overdrives
constexpr float kDefaultPredelayMs = 70.0f;
constexpr float kDefaultModulation = 2.0f;
constexpr float kDefaultDamping = 5.0f;
// Used both as the limit of a stored predelay and as the room reserved in each delay line. The two
// have to agree, or a long predelay would outgrow its reservation.
constexpr float kLongestPredelayMs = 1000.0f;
// Only a starting point for the filter's design in OnPrepare; setDamping computes the frequency
// that belongs to the stored damping.
constexpr float kDampingPrepareHz = 3000.0f;
constexpr float kDampingQ = 0.5f;
constexpr float kDampingTopHz = 10000.0f;
constexpr float kDampingPerStep = 950.0f;
constexpr float kDampingMax = 10.0f;
constexpr float kModulationRateHz = 1.2f;
// Limits of what reverb2Feedback returns. The upper one stays below 1, as a feedback loop at 1 or
// more would not die away.
constexpr float kLowestFeedback = 0.05f;
constexpr float kHighestFeedback = 0.95f;

const char* const kCharacterCaptions[KWX_REVERB_CHARACTER_FILTERS] = {
    "Character 1 control", "Character 2 control", "Character 3 control"};

// Touches five fields and leaves the rest of the record as it was, which loadDefaults relies on.
void loadCharacterDefaults(GenfilterParameters& r, float frequencyHz, float bandGainDB, float q, GenfilterType type)
{
    r.frequencyHz = frequencyHz;
    r.bandGainDB = bandGainDB;
    r.q = q;
    r.outputGainDB = 0.0f;
    r.type = type;
}

// A length below 0 counts as 0: the logarithm of the law has no value below -3 ms.
float usableLength(float fStored)
{
    // The order matters: std::max(NaN, 0.0f) returns the NaN, so the number has to be sanitized
    // before the comparison.
    return std::max(sanitizeNumber(fStored), 0.0f);
}

} // namespace

// Turns a length into a feedback factor that rises with the logarithm of the length.
float reverb2Feedback(float lengthMs)
{
    const float v = usableLength(lengthMs);
    // For 600 ms the inner value is 201, and ln 201 / ln 1001 is about 0.768, which gives about
    // 0.767. At 3000 ms the law reaches 0.999, so the upper limit takes over from about 2.1
    // seconds. A length of 0 gives 0 and so the lower limit.
    const float g = std::log(1.0f + 1000.0f * v / 3000.0f) / std::log(1001.0f) * 3.33f * 0.3f;
    if (g >= kHighestFeedback)
        return kHighestFeedback;
    // Written as a negation so that a NaN, which fails every comparison, also ends at the lowest
    // feedback.
    if (!(g > kLowestFeedback))
        return kLowestFeedback;
    return g;
}

// Offsets: see Reverb2Parameters.
bool writeReverb2Parameters(const Reverb2Parameters& r, std::uint8_t* pBytes, std::size_t size)
{
    if (pBytes == nullptr || size < Reverb2Parameters::STORED_SIZE)
        return false;
    // Bounded by the record's size and not by the buffer's, so bytes beyond STORED_SIZE stay
    // untouched.
    kwxByteWriter w(pBytes, Reverb2Parameters::STORED_SIZE);
    bool ok = w.writeFloat(r.lengthMs) && w.writeFloat(r.amount) && w.writeFloat(r.predelayMs);
    for (const GenfilterParameters& f : r.character)
        ok = ok && writeGenfilterParameters(w, f);
    // The last test ties the field list to STORED_SIZE: a field added on one side only makes the
    // write fail. The earlier fields are in the buffer by then, so the bytes are of no use after a
    // false.
    return ok && w.writeFloat(r.modulation) && w.writeFloat(r.damping) && w.writeBytes(r.reserved, sizeof r.reserved)
           && w.remaining() == 0;
}

// Reads the fields in the order writeReverb2Parameters puts them. A buffer longer than the record
// is accepted and its tail ignored.
bool readReverb2Parameters(const std::uint8_t* pBytes, std::size_t size, Reverb2Parameters* pRecord)
{
    if (pBytes == nullptr || pRecord == nullptr || size < Reverb2Parameters::STORED_SIZE)
        return false;
    kwxByteReader rd(pBytes, Reverb2Parameters::STORED_SIZE);
    // Filled first and copied out only when every read succeeded, so a failure leaves the caller's
    // record unchanged.
    Reverb2Parameters r;
    bool ok = rd.readFloat(r.lengthMs) && rd.readFloat(r.amount) && rd.readFloat(r.predelayMs);
    for (GenfilterParameters& f : r.character)
        ok = ok && readGenfilterParameters(rd, f);
    ok = ok && rd.readFloat(r.modulation) && rd.readFloat(r.damping) && rd.readBytes(r.reserved, sizeof r.reserved);
    if (!ok)
        return false;
    *pRecord = r;
    return true;
}

template <class T, int N>
reverb_2<T, N>::reverb_2(Vo_miscNativeAccess* pEngine) : kwxcModuleCore<T, N>(pEngine)
{
    loadDefaults();
}

// Writes only the fields that have defaults: record tails and reserved bytes keep theirs.
template <class T, int N>
void reverb_2<T, N>::loadDefaults()
{
    Reverb2Parameters& p = m_params;
    p.lengthMs = kDefaultLengthMs;
    p.amount = kDefaultAmount;
    p.predelayMs = kDefaultPredelayMs;
    loadCharacterDefaults(p.character[0], 170.0f, 7.0f, 0.7f, GENFILTER_LOWSHELF);
    loadCharacterDefaults(p.character[1], 350.0f, 3.0f, 0.5f, GENFILTER_PEAKING);
    loadCharacterDefaults(p.character[2], 1500.0f, 6.0f, 0.5f, GENFILTER_PEAKING);
    p.modulation = kDefaultModulation;
    p.damping = kDefaultDamping;
}

template <class T, int N>
int reverb_2<T, N>::buildTweakStages(tweakModuleDialog* pDialog)
{
    if (pDialog == nullptr)
        return 0;
    // The stage number is raised before each group, so the pages added together share one stage.
    ++pDialog->m_iCurrentStage;
    pDialog->addPicturePage("tweak_taps.png", "Allpass taps", -1, -1);
    pDialog->addPicturePage("tweak_taps.png", "Comb taps", -1, -1);
    ++pDialog->m_iCurrentStage;
    pDialog->addPicturePage("tweak_arrow_right.png", "", -1, -1);
    ++pDialog->m_iCurrentStage;
    // The pages get the addresses of this module's own records and filters, not copies.
    for (int k = 0; k < KWX_REVERB_CHARACTER_FILTERS; ++k)
        pDialog->addGenfilterPage(&m_params.character[k], &m_characterFilters[k], 1, kCharacterCaptions[k], 0);
    return 1;
}

// The editor's edits take this module's engine lock, so no block runs on half a design.
template <class T, int N>
void reverb_2<T, N>::attachFilterEditor(TweakModuleGenfilter* pEditor, int index)
{
    if (pEditor == nullptr || index < 0 || index >= KWX_REVERB_CHARACTER_FILTERS)
        return;
    // The lock owner is named before the filter is handed over, so the editor knows the lock by
    // the time it holds a live filter.
    pEditor->setLockOwner(this);
    pEditor->set(&m_params.character[index], &m_characterFilters[index], 1, 0);
}

template <class T, int N>
void reverb_2<T, N>::OnPrepare()
{
    kwxScopeTrace scope(kSource, __LINE__,
                        N == 0 ? "reverb_2<float, 0>::OnPrepare" : "reverb_2<double, 1>::OnPrepare");
    const T fs = static_cast<T>(this->getProcessingSampleRate());
    for (int k = 0; k < KWX_REVERB_CHARACTER_FILTERS; ++k) {
        // The rate first: a design reads it, and a neutral (type 0) record does not set it.
        m_characterFilters[k].setSampleRate(fs);
        m_characterFilters[k].setupFromParameters(m_params.character[k]);
    }
    // Designed here for the sample rate; the stored damping follows at the end, when 5 gives 5250
    // Hz.
    m_dampingFilter.setupLP(fs, T(kDampingPrepareHz), T(kDampingQ));
    // The histories carry over, but not a NaN or infinity that once reached them: it would stay for good.
    for (kwxcGenfilter<T, N>& f : m_characterFilters)
        kwxClearNonFiniteHistory(f);
    kwxClearNonFiniteHistory(m_dampingFilter);
    const T seconds = static_cast<T>(usableLength(m_params.lengthMs) * 0.001f);
    // The stored 70 ms become 3360 samples at 48 kHz.
    const std::int32_t n = predelaySamples();
    const std::int32_t longest = samplesFor(kLongestPredelayMs);
    for (int c = 0; c < 2; ++c) {
        // The channel index is the last argument, so the two channels are set up with different
        // values, 0 and 1.
        m_channels[c].setupTaps(fs, seconds, T(c));
        // A new line replaces the old one, so the predelay starts afresh while the filters keep
        // their histories. With nothrow a failed allocation leaves null, which the processing code
        // handles.
        m_predelay[c].reset(new (std::nothrow) kwxcDelayline<T, N>());
        // Room for the longest predelay now, so that a change from MIDI or automation takes no memory.
        // (Short of memory for that, the line takes the current predelay alone; reserve has logged.)
        if (m_predelay[c]) {
            m_predelay[c]->reserve(longest);
            m_predelay[c]->restart(n);
        } else {
            KWX_LOG(KWX_LOG_ERROR, "No memory for the reverb's predelay: it passes the signal through.");
        }
    }
    // Called directly: it computes the mix factors whether or not the module is ready.
    setAmount(m_params.amount);
    // Goes up before the stored values are sent, because setLength, setModulation and setDamping
    // do nothing but store while it is false. The predelay needs no sending: restart has already
    // applied it.
    m_bReady = true;
    this->setStockParameterFloat(KWX_STOCK_REVERB_LENGTH, sanitizeNumber(m_params.lengthMs));
    this->setStockParameterFloat(KWX_STOCK_REVERB_MODULATION, sanitizeNumber(m_params.modulation));
    this->setStockParameterFloat(KWX_STOCK_REVERB_DAMPING, sanitizeNumber(m_params.damping));
}

template <class T, int N>
void reverb_2<T, N>::OnUnprepare()
{
    // Falls before the lines are freed, so from here OnProcess returns at once and the setters
    // touch no processing state. The stored parameters remain for the next OnPrepare.
    m_bReady = false;
    m_predelay[0].reset();
    m_predelay[1].reset();
}

template <class T, int N>
kwxModulePanel* reverb_2<T, N>::createGUI(wxWindow* pParent, const wxPoint& position)
{
    if (pParent == nullptr)
        return nullptr; // no window to show it in
    return new reverb_2_gui(pParent, this, this->getEngine(), position);
}

template <class T, int N>
void reverb_2<T, N>::OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels)
{
    if (pChannels == nullptr || iFrames < 1 || !m_bReady)
        return;
    // A count of 0 still processes the first channel, and channels beyond the second are left as
    // they came.
    const int channels = std::clamp(iChannels, 1, 2);
    for (int c = 0; c < channels; ++c) {
        T* p = pChannels[c].data();
        if (p == nullptr)
            continue;
        // Cleared before any filter sees it: in a recursive filter one NaN would stay in the
        // history and spoil all later output.
        kwxZeroNonFinite(p, iFrames);
        processChannel(p, iFrames, c);
    }
}

// processFrame's steps over the block, chunk by chunk: the predelay into a chunk, the reverb channel's block
// run, then the filters and the mix per sample with the filters' memories in locals. Bit for bit processFrame.
template <class T, int N>
void reverb_2<T, N>::processChannel(T* p, int iFrames, int c)
{
    // Each run takes a copy of one filter's memory for this channel. It has to be stored back at
    // the end, or the next block would continue from old histories.
    kwxcGenfilterRun<T, N> character0(m_characterFilters[0], c);
    kwxcGenfilterRun<T, N> character1(m_characterFilters[1], c);
    kwxcGenfilterRun<T, N> character2(m_characterFilters[2], c);
    kwxcGenfilterRun<T, N> damping(m_dampingFilter, c);
    static_assert(KWX_REVERB_CHARACTER_FILTERS == 3, "one run per character filter");
    kwxcDelayline<T, N>* pPredelay = m_predelay[c].get();
    kwxcReverbchannel<T, N>& channel = m_channels[c];
    const T dry = m_dry;
    const T wet = m_wet;
    T delayed[KWX_REVERB_CHUNK];
    T reverberated[KWX_REVERB_CHUNK];
    // The last chunk may be shorter: with a chunk of 64, a block of 150 frames would run as 64, 64
    // and 22.
    for (int done = 0; done < iFrames; done += KWX_REVERB_CHUNK) {
        T* q = p + done;
        const int n = std::min(KWX_REVERB_CHUNK, iFrames - done);
        if (pPredelay)
            pPredelay->processBlock(q, delayed, n);
        else
            std::copy(q, q + n, delayed);
        channel.processBlock(delayed, reverberated, n);
        for (int i = 0; i < n; ++i) {
            // Read from the inside out: character filters 0, 1 and 2, then the damping.
            const T y = damping.step(character2.step(character1.step(character0.step(reverberated[i]))));
            // Works in place because the predelay wrote to its own buffer, so q[i] still holds the
            // dry input here.
            q[i] = kwxFlushDenormal(q[i] * dry + y * wet);
        }
    }
    character0.store(m_characterFilters[0], c);
    character1.store(m_characterFilters[1], c);
    character2.store(m_characterFilters[2], c);
    damping.store(m_dampingFilter, c);
}

// Predelay, reverb channel, the three character filters and the damping low pass, mixed with the input.
template <class T, int N>
T reverb_2<T, N>::processFrame(T x, int c)
{
    // A missing line passes x on undelayed, as in processChannel. A change to either path has to
    // be made in both to keep them equal.
    const T p = m_predelay[c] ? m_predelay[c]->processSample(x) : x;
    T y = m_channels[c].process(p);
    for (kwxcGenfilter<T, N>& f : m_characterFilters)
        y = f.processSample(y, c);
    y = m_dampingFilter.processSample(y, c);
    return kwxFlushDenormal(x * m_dry + y * m_wet);
}

// A known id returns 1 even while the module is not ready, since the value is stored for the next
// OnPrepare.
template <class T, int N>
int reverb_2<T, N>::OnSetStockParameter(int id, float fValue, int, bool)
{
    switch (id) {
    case KWX_STOCK_REVERB_LENGTH:
        setLength(fValue);
        return 1;
    case KWX_STOCK_REVERB_AMOUNT:
        setAmount(fValue);
        return 1;
    case KWX_STOCK_REVERB_PREDELAY:
        setPredelay(fValue);
        return 1;
    case KWX_STOCK_REVERB_MODULATION:
        setModulation(fValue);
        return 1;
    case KWX_STOCK_REVERB_DAMPING:
        setDamping(fValue);
        return 1;
    default:
        return 0;
    }
}

// Reports the stored value, not the one in effect: an amount stored as 150 reads back as 150
// although the mix stops at 100. For an unknown id fValue is left alone.
template <class T, int N>
int reverb_2<T, N>::OnGetStockParameter(int id, float& fValue, int&, bool&)
{
    switch (id) {
    case KWX_STOCK_REVERB_LENGTH:
        fValue = sanitizeNumber(m_params.lengthMs);
        return 1;
    case KWX_STOCK_REVERB_AMOUNT:
        fValue = sanitizeNumber(m_params.amount);
        return 1;
    case KWX_STOCK_REVERB_PREDELAY:
        fValue = sanitizeNumber(m_params.predelayMs);
        return 1;
    case KWX_STOCK_REVERB_MODULATION:
        fValue = sanitizeNumber(m_params.modulation);
        return 1;
    case KWX_STOCK_REVERB_DAMPING:
        fValue = sanitizeNumber(m_params.damping);
        return 1;
    default:
        return 0;
    }
}

template <class T, int N>
void reverb_2<T, N>::setLength(float fValue)
{
    m_params.lengthMs = fValue;
    if (!m_bReady)
        return;
    const T g = static_cast<T>(reverb2Feedback(fValue));
    // Only the feedback changes here. The taps get their length in seconds from setupTaps, which
    // runs in OnPrepare.
    m_channels[0].retune(g);
    m_channels[1].retune(g);
}

template <class T, int N>
void reverb_2<T, N>::setAmount(float fValue)
{
    m_params.amount = fValue;
    // Percent to a factor: an amount of 5 gives 0.05 wet and 0.95 dry, and the two always add up
    // to 1.
    m_wet = static_cast<T>(kwxBoundStored(fValue, 0.0f, kMaxAmount) * 0.01f);
    m_dry = T(1) - m_wet;
}

// The predelay's magnitude, at most a second, in samples.
template <class T, int N>
std::int32_t reverb_2<T, N>::predelaySamples() const
{
    // A stored -70 counts as 70 ms, and 1500 as 1000.
    return samplesFor(std::min(std::fabs(sanitizeNumber(m_params.predelayMs)), kLongestPredelayMs));
}

template <class T, int N>
std::int32_t reverb_2<T, N>::samplesFor(float ms) const
{
    // The rate getter is not const, hence the cast in this const method.
    const float fs = const_cast<reverb_2*>(this)->getProcessingSampleRate();
    // Fractions of a sample are dropped: 0.5 ms at 44.1 kHz is 22.05 and becomes 22.
    return static_cast<std::int32_t>(std::trunc(fs * ms * 0.001f));
}

template <class T, int N>
void reverb_2<T, N>::setPredelay(float fValue)
{
    m_params.predelayMs = fValue;
    if (!m_bReady)
        return;
    const std::int32_t n = predelaySamples();
    // Lines that could not be allocated are skipped. The others were reserved for the longest
    // predelay in OnPrepare, so a longer one fits as well.
    for (auto& line : m_predelay)
        if (line)
            line->restart(n);
}

// A delay voice set up at another rate than its channel's taps is set up anew, keeping the depth; otherwise
// only its depth changes and its buffer plays on. A negative modulation counts as 0.
template <class T, int N>
void reverb_2<T, N>::setModulation(float fValue)
{
    m_params.modulation = fValue;
    if (!m_bReady)
        return;
    // Half the control value: the default of 2 gives a depth of 1.
    const float d = 0.5f * std::max(sanitizeNumber(fValue), 0.0f);
    for (kwxcReverbchannel<T, N>& channel : m_channels) {
        kwxcDelayChannel<T, N>& voice = channel.m_delayChannel;
        if (voice.m_bPrepared && voice.m_fSampleRate == channel.m_fSampleRate) {
            voice.setModulationDepth(static_cast<T>(d));
            continue;
        }
        DelayChannelParameters settings;
        settings.rateHz = kModulationRateHz;
        settings.depth = d;
        voice.setup(channel.m_fSampleRate, &settings);
    }
}

template <class T, int N>
void reverb_2<T, N>::setDamping(float fValue)
{
    m_params.damping = fValue;
    if (!m_bReady)
        return;
    // Limits only what the filter gets; the record keeps the value as it came.
    const float v = std::clamp(sanitizeNumber(fValue), 0.0f, kDampingMax);
    // The frequency falls in a straight line: 10000 Hz at 0, 5250 Hz at 5 and 500 Hz at 10. The
    // clamp keeps it from reaching zero or below.
    m_dampingFilter.setFrequency(static_cast<T>(kDampingTopHz - kDampingPerStep * v));
}

// The traces in OnPrepare tell the two instances apart by N alone, so a further instance would
// need its own name there.
template class reverb_2<float, 0>;
template class reverb_2<double, 1>;

void reverb_2_register(std::vector<MODULE_CORE_INFO*>& cores)
{
    REGISTER_CORE(cores, "reverb_2", reverb_2, KWX_CATEGORY_EFFECTS);
}
