// The eight-band graphic equaliser: eight filter sections in cascade per channel, a slider gain per band scaled
// by a boost or a cut factor, and a filter editor per band. Set on the GUI or host thread, processed on the
// audio thread; all under the engine lock (the band editor takes it too).
#include "fx_gr8.h"
#include "fx_gr8_gui.h"

#include "TweakModuleGenfilter.h"
#include "kwxAudioPlugin/engine/kwxcGenericNative.h"
#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxDspBase/kwxSampleGuard.h"
#include "kwxModeling/kwxcFilterRecovery.h"
#include "kwxModeling/kwxcGenfilterRun.h"

#include <cstring>
#include <new>

namespace {

const char* const kSource = "KestruneOrtus/fx_gr8";

struct BandDefault {
    std::int32_t type;
    float frequencyHz;
    float q;
    float boostScale;
    float cutScale;
};

// Band gain and output gain are 0 dB in every band.
constexpr BandDefault kDefaults[FX_GR8_BANDS] = {
    {GENFILTER_LOWSHELF, 115.0f, 0.5f, 1.0f, 1.0f},  {GENFILTER_PEAKING, 250.0f, 0.5f, 0.5f, 0.5f},
    {GENFILTER_PEAKING, 500.0f, 0.7f, 0.5f, 1.0f},   {GENFILTER_PEAKING, 700.0f, 1.0f, 0.5f, 1.0f},
    {GENFILTER_PEAKING, 1000.0f, 0.5f, 0.3f, 1.0f},  {GENFILTER_PEAKING, 1400.0f, 1.4f, 0.3f, 1.5f},
    {GENFILTER_PEAKING, 2800.0f, 0.33f, 0.5f, 0.5f}, {GENFILTER_HIGHSHELF, 6200.0f, 0.5f, 1.0f, 1.0f}};

} // namespace

template <class T, int N>
fx_gr8<T, N>::fx_gr8(Vo_miscNativeAccess* pEngine) : kwxcModuleCore<T, N>(pEngine)
{
    loadDefaults();
}

template <class T, int N>
void fx_gr8<T, N>::loadDefaults()
{
    // Only the listed fields: each record's 16 trailing bytes and the reserved bytes keep their content.
    for (int k = 0; k < FX_GR8_BANDS; ++k) {
        GenfilterParameters& band = m_parameters.bands[k];
        band.frequencyHz = kDefaults[k].frequencyHz;
        band.bandGainDB = 0.0f;
        band.q = kDefaults[k].q;
        band.outputGainDB = 0.0f;
        band.type = kDefaults[k].type;
        m_parameters.boostScale[k] = kDefaults[k].boostScale;
        m_parameters.cutScale[k] = kDefaults[k].cutScale;
    }
}

template <class T, int N>
void fx_gr8<T, N>::writeBlock(unsigned char* pBytes) const
{
    kwxByteWriter writer(pBytes, FX_GR8_PARAMETERS_BYTES);
    for (const GenfilterParameters& band : m_parameters.bands)
        writeGenfilterParameters(writer, band);
    for (float f : m_parameters.boostScale)
        writer.writeFloat(f);
    for (float f : m_parameters.cutScale)
        writer.writeFloat(f);
    writer.writeBytes(m_parameters.reserved, sizeof m_parameters.reserved);
}

template <class T, int N>
void fx_gr8<T, N>::readBlock(const unsigned char* pBytes)
{
    kwxByteReader reader(pBytes, FX_GR8_PARAMETERS_BYTES);
    for (GenfilterParameters& band : m_parameters.bands)
        readGenfilterParameters(reader, band);
    for (float& f : m_parameters.boostScale)
        reader.readFloat(f);
    for (float& f : m_parameters.cutScale)
        reader.readFloat(f);
    reader.readBytes(m_parameters.reserved, sizeof m_parameters.reserved);
}

template <class T, int N>
void fx_gr8<T, N>::attachFilterEditor(TweakModuleGenfilter* pEditor, int iBand)
{
    if (pEditor == nullptr || iBand < 0 || iBand >= FX_GR8_BANDS)
        return;
    // The editor's edits take this module's engine lock, so a block never runs on a half-redesigned section.
    pEditor->setLockOwner(this);
    pEditor->set(&m_parameters.bands[iBand], &m_sections[iBand], 1, FX_GR8_EDITOR_OPTIONS);
}

template <class T, int N>
void fx_gr8<T, N>::OnPrepare()
{
    kwxScopeTrace scope(kSource, __LINE__, N == 0 ? "fx_gr8<float, 0>::OnPrepare" : "fx_gr8<double, 1>::OnPrepare");
    const T fs = static_cast<T>(this->getProcessingSampleRate());
    for (int k = 0; k < FX_GR8_BANDS; ++k) {
        m_sections[k].m_sampleRate = fs; // no design of its own: the record's design follows
        m_sections[k].setupFromParameters(m_parameters.bands[k]);
        kwxClearNonFiniteHistory(m_sections[k]); // a NaN that once reached a band would stay for good
    }
    // The scaled gains, through the locked setter; it stores the sanitised slider values back.
    for (int k = 0; k < FX_GR8_BANDS; ++k)
        this->setStockParameterFloat(KWX_STOCK_GR8_GAIN[k], sanitizeNumber(m_parameters.bands[k].bandGainDB));
}

template <class T, int N>
kwxModulePanel* fx_gr8<T, N>::createGUI(wxWindow* pParent, const wxPoint& position)
{
    if (pParent == nullptr)
        return nullptr;
    return new (std::nothrow) fx_gr8_gui(pParent, this, this->getEngine(), position);
}

template <class T, int N>
int fx_gr8<T, N>::OnSetPreset(const void* pBlock, int iSize)
{
    if (pBlock == nullptr) {
        loadDefaults();
        return 1;
    }
    unsigned char image[FX_GR8_PARAMETERS_BYTES];
    writeBlock(image);
    const int iCopied = iSize < 0 ? 0 : (iSize > FX_GR8_PARAMETERS_BYTES ? FX_GR8_PARAMETERS_BYTES : iSize);
    std::memcpy(image, pBlock, static_cast<std::size_t>(iCopied));
    readBlock(image);
    return 1;
}

template <class T, int N>
unsigned char* fx_gr8<T, N>::OnGetPreset()
{
    unsigned char* pCopy = new (std::nothrow) unsigned char[FX_GR8_PARAMETERS_BYTES];
    if (pCopy != nullptr)
        writeBlock(pCopy);
    return pCopy;
}

template <class T, int N>
int fx_gr8<T, N>::bandOfGainId(int id)
{
    for (int k = 0; k < FX_GR8_BANDS; ++k)
        if (KWX_STOCK_GR8_GAIN[k] == id)
            return k;
    return -1;
}

template <class T, int N>
int fx_gr8<T, N>::bandOfFrequencyId(int id)
{
    for (int k = 0; k < FX_GR8_BANDS; ++k)
        if (KWX_STOCK_GR8_FREQUENCY[k] == id)
            return k;
    return -1;
}

// The slider value is stored as given; the section gets it times the band's cut (below 0 dB) or boost factor.
template <class T, int N>
void fx_gr8<T, N>::setBandGain(int k, float fGainDB)
{
    m_parameters.bands[k].bandGainDB = fGainDB;
    const float fFactor = sanitizeNumber(fGainDB < 0.0f ? m_parameters.cutScale[k] : m_parameters.boostScale[k]);
    m_sections[k].setBandGainDB(static_cast<T>(fGainDB) * static_cast<T>(fFactor));
}

template <class T, int N>
int fx_gr8<T, N>::OnSetStockParameter(int iStockParameterIndex, float fValue, int, bool)
{
    const int k = bandOfGainId(iStockParameterIndex);
    if (k < 0)
        return 0;
    setBandGain(k, fValue);
    return 1;
}

template <class T, int N>
int fx_gr8<T, N>::OnGetStockParameter(int iStockParameterIndex, float& fValue, int&, bool&)
{
    if (const int k = bandOfGainId(iStockParameterIndex); k >= 0) {
        fValue = sanitizeNumber(m_parameters.bands[k].bandGainDB);
        return 1;
    }
    if (const int k = bandOfFrequencyId(iStockParameterIndex); k >= 0) {
        fValue = sanitizeNumber(m_parameters.bands[k].frequencyHz);
        return 1;
    }
    return 0;
}

static_assert(FX_GR8_BANDS % 2 == 0, "the bands run in pairs");

// Two consecutive bands over the whole block of channel c. The second runs one sample behind the first, so the
// two feedback chains overlap; each band still sees exactly the samples, in the order, of a band-major run.
template <class T, int N>
void fx_gr8<T, N>::runSectionPair(kwxcGenfilter<T, N>& first, kwxcGenfilter<T, N>& second, T* p, int iFrames,
                                  int c)
{
    if (iFrames <= 0)
        return;
    kwxcGenfilterRun<T, N> a(first, c);
    kwxcGenfilterRun<T, N> b(second, c);
    T pending = a.step(p[0]);
    for (int i = 1; i < iFrames; ++i) {
        const T next = a.step(p[i]);
        p[i - 1] = b.step(pending);
        pending = next;
    }
    p[iFrames - 1] = b.step(pending);
    a.store(first, c);
    b.store(second, c);
}

template <class T, int N>
void fx_gr8<T, N>::OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels)
{
    kwxZeroNonFiniteChannels(pBuffers, iFrames, iChannels);
    const int iUsed = iChannels < 2 ? iChannels : 2;
    for (int c = 0; c < iUsed; ++c)
        for (int k = 0; k < FX_GR8_BANDS; k += 2)
            runSectionPair(m_sections[k], m_sections[k + 1], pBuffers[c].data(), iFrames, c);
}

template class fx_gr8<float, 0>;
template class fx_gr8<double, 1>;

void fx_gr8_register(std::vector<MODULE_CORE_INFO*>& cores)
{
    REGISTER_CORE(cores, "fx_gr8", fx_gr8, KWX_CATEGORY_EFFECTS);
}
