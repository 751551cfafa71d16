// The phaser stomp box: the phaser processor with its sweep, feedback, loop delay and colour filter, set from
// eight stock parameters and one tweak page. Set on the GUI or host thread (mapped controls on the audio
// thread), processed on the audio thread; all under the engine lock.
#include "fx_03.h"
#include "fx_03_gui.h"

#include "kwxAudioPlugin/engine/kwxcGenericNative.h"
#include "kwxModeling/tweak/tweakModuleDialog.h"
#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxDspBase/kwxSampleGuard.h"

#include <cstring>
#include <new>

namespace {

// Tag that OnPrepare hands to its trace scope, so its entries carry this module's path.
const char* const kSource = "KestruneOrtus/fx_03";
constexpr int kColorPageCount = 1;

} // namespace

template <class T, int N>
fx_03<T, N>::fx_03(Vo_miscNativeAccess* pEngine) : kwxcModuleCore<T, N>(pEngine)
{
    // Fills the record only; the phaser itself takes these values later, in OnPrepare.
    loadDefaults();
}

template <class T, int N>
void fx_03<T, N>::loadDefaults()
{
    // Offsets 0 to 55 only: the colour record's last 16 bytes and the reserved bytes keep their content.
    PhaserParameters& p = m_parameters.phaser;
    // The default sweep spans one decade, 150 to 1500 Hz, or about 3.3 octaves.
    p.fFromFrequency = 150.0f;
    p.fToFrequency = 1500.0f;
    p.fLfoRate = 1.0f;
    p.fFeedback = 5.0f;
    p.fDepth = 7.0f;
    p.fStereoWidth = 5.0f;
    p.iLinearSweep = KWX_ON_FLAG;
    p.iLfoShape = PHASER_LFO_SINE;
    p.fDelayMs = 0.0f;
    // A high shelf at 0 dB band gain is flat, so the colour filter leaves the tone alone until
    // KWX_STOCK_PHASER_COLOR moves bandGainDB.
    p.colorFilter.frequencyHz = 500.0f;
    p.colorFilter.bandGainDB = 0.0f;
    p.colorFilter.q = 0.35f;
    p.colorFilter.outputGainDB = 0.0f;
    p.colorFilter.type = GENFILTER_HIGHSHELF;
}

// Writes the record field by field, not as a memory copy. The order of the calls is the stored
// format and has to stay in step with readBlock.
template <class T, int N>
void fx_03<T, N>::writeBlock(unsigned char* pBytes) const
{
    kwxByteWriter writer(pBytes, FX_03_PARAMETERS_BYTES);
    const PhaserParameters& p = m_parameters.phaser;
    // Six 4-byte floats fill offsets 0 to 23; sweep flag, shape and delay follow at 24, 28 and 32,
    // and the colour record starts at 36.
    for (float f : {p.fFromFrequency, p.fToFrequency, p.fLfoRate, p.fFeedback, p.fDepth, p.fStereoWidth})
        writer.writeFloat(f);
    writer.writeInt32(p.iLinearSweep);
    writer.writeInt32(p.iLfoShape);
    writer.writeFloat(p.fDelayMs);
    writeGenfilterParameters(writer, p.colorFilter);
    writer.writeBytes(p.reserved, sizeof p.reserved);
    writer.writeBytes(m_parameters.reserved, sizeof m_parameters.reserved);
}

// Mirror of writeBlock. Values go into the record as they come, without a range check, and the
// phaser is not touched here.
template <class T, int N>
void fx_03<T, N>::readBlock(const unsigned char* pBytes)
{
    kwxByteReader reader(pBytes, FX_03_PARAMETERS_BYTES);
    PhaserParameters& p = m_parameters.phaser;
    for (float* f : {&p.fFromFrequency, &p.fToFrequency, &p.fLfoRate, &p.fFeedback, &p.fDepth, &p.fStereoWidth})
        reader.readFloat(*f);
    reader.readInt32(p.iLinearSweep);
    reader.readInt32(p.iLfoShape);
    reader.readFloat(p.fDelayMs);
    readGenfilterParameters(reader, p.colorFilter);
    reader.readBytes(p.reserved, sizeof p.reserved);
    reader.readBytes(m_parameters.reserved, sizeof m_parameters.reserved);
}

template <class T, int N>
int fx_03<T, N>::buildTweakStages(tweakModuleDialog* pDialog)
{
    if (pDialog == nullptr)
        return 0;
    // The page gets the addresses of both the stored record and the live filter, so this module
    // has to stay alive for as long as the dialog uses them.
    pDialog->addGenfilterPage(&m_parameters.phaser.colorFilter, &m_phaser.colorFilter(), kColorPageCount, "Color",
                              FX_03_COLOR_PAGE_OPTIONS);
    return 1;
}

template <class T, int N>
void fx_03<T, N>::OnPrepare()
{
    // Only two instantiations exist, so N alone tells which name to trace.
    kwxScopeTrace scope(kSource, __LINE__, N == 0 ? "fx_03<float, 0>::OnPrepare" : "fx_03<double, 1>::OnPrepare");
    // Hands over the whole record at the current processing rate, which brings the phaser in line
    // with values that loadDefaults or readBlock put into the record alone.
    m_phaser.setupFromParameters(static_cast<T>(this->getProcessingSampleRate()), &m_parameters.phaser);
}

template <class T, int N>
kwxModulePanel* fx_03<T, N>::createGUI(wxWindow* pParent, const wxPoint& position)
{
    if (pParent == nullptr)
        return nullptr; // no window to show it in
    return new fx_03_gui(pParent, this, this->getEngine(), position);
}

template <class T, int N>
void fx_03<T, N>::OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels)
{
    // Has to come before the phaser: a NaN that entered its feedback loop would keep circulating.
    kwxZeroNonFiniteChannels(pBuffers, iFrames, iChannels);
    // The count starts at 0, so the first block with channels sets the width too. A run of 2, 2, 1
    // channels sets it on the first and third block.
    if (iChannels != m_iLastChannels) {
        // A change between mono and stereo places the second LFO behind the first by the width again.
        m_phaser.setStereoWidth(T(sanitizeNumber(m_parameters.phaser.fStereoWidth)));
        m_iLastChannels = iChannels;
    }
    // The shape is read from the record for each block, so the value in force is the stored one.
    m_phaser.process(pBuffers, iFrames, iChannels, m_parameters.phaser.iLfoShape);
}

// Loads a preset payload over the current settings. A null block means the defaults and also
// reports success.
template <class T, int N>
int fx_03<T, N>::OnSetPreset(const void* pBlock, int iSize)
{
    if (pBlock == nullptr) {
        loadDefaults();
        return 1;
    }
    // The image starts as the present settings, so a short payload changes only the fields it
    // covers: 24 bytes replace the six leading floats and leave shape, delay and colour as they
    // were.
    unsigned char image[FX_03_PARAMETERS_BYTES];
    writeBlock(image);
    // Clamps the size to 0..120: -5 gives 0, 60 stays 60 and 200 gives 120, so the copy cannot
    // overrun the image.
    const int iCopied = iSize < 0 ? 0 : (iSize > FX_03_PARAMETERS_BYTES ? FX_03_PARAMETERS_BYTES : iSize);
    std::memcpy(image, pBlock, static_cast<std::size_t>(iCopied));
    readBlock(image);
    return 1;
}

template <class T, int N>
unsigned char* fx_03<T, N>::OnGetPreset()
{
    // The array passes to the caller, who has to release it with delete[]. When memory runs out
    // the result is null, not an exception.
    unsigned char* pCopy = new (std::nothrow) unsigned char[FX_03_PARAMETERS_BYTES];
    if (pCopy != nullptr)
        writeBlock(pCopy);
    return pCopy;
}

// The one map from stock id to float field, shared by the setter and the getter. The sine switch
// is absent because it is no float; both callers handle it before they come here.
template <class T, int N>
float* fx_03<T, N>::floatField(int iStockParameterIndex)
{
    PhaserParameters& p = m_parameters.phaser;
    switch (iStockParameterIndex) {
    case KWX_STOCK_PHASER_FROM:
        return &p.fFromFrequency;
    case KWX_STOCK_PHASER_TO:
        return &p.fToFrequency;
    case KWX_STOCK_PHASER_RATE:
        return &p.fLfoRate;
    case KWX_STOCK_PHASER_FEEDBACK:
        return &p.fFeedback;
    case KWX_STOCK_PHASER_DEPTH:
        return &p.fDepth;
    case KWX_STOCK_PHASER_WIDTH:
        return &p.fStereoWidth;
    case KWX_STOCK_PHASER_COLOR:
        return &p.colorFilter.bandGainDB;
    default:
        return nullptr;
    }
}

template <class T, int N>
int fx_03<T, N>::OnSetStockParameter(int iStockParameterIndex, float fValue, int, bool bValue)
{
    if (iStockParameterIndex == KWX_STOCK_PHASER_SINE) {
        m_parameters.phaser.iLfoShape = bValue ? PHASER_LFO_SINE : PHASER_LFO_RAMP;
        m_phaser.setLfoShape(m_parameters.phaser.iLfoShape, true);
        return 1;
    }
    float* pField = floatField(iStockParameterIndex);
    if (pField == nullptr)
        return 0;
    *pField = fValue;
    // The record keeps the value as given, while the phaser gets the sanitised one; the getter
    // sanitises again on reading.
    const T v = T(sanitizeNumber(fValue));
    switch (iStockParameterIndex) {
    case KWX_STOCK_PHASER_FROM:
        m_phaser.setFromFrequency(v);
        break;
    case KWX_STOCK_PHASER_TO:
        m_phaser.setToFrequency(v);
        break;
    case KWX_STOCK_PHASER_RATE:
        m_phaser.setLfoRate(v);
        break;
    case KWX_STOCK_PHASER_FEEDBACK:
        m_phaser.setFeedback(v);
        break;
    case KWX_STOCK_PHASER_DEPTH:
        m_phaser.setDepth(v);
        break;
    case KWX_STOCK_PHASER_WIDTH:
        m_phaser.setStereoWidth(v);
        break;
    // Only KWX_STOCK_PHASER_COLOR gets here, as floatField has turned away the unknown ids. An id
    // added there needs its own case above, or its value would land on the colour filter.
    default:
        m_phaser.colorFilter().setBandGainDB(T(fValue)); // unsanitised: the filter ignores gains beyond +-1000 dB
        break;
    }
    return 1;
}

template <class T, int N>
int fx_03<T, N>::OnGetStockParameter(int iStockParameterIndex, float& fValue, int&, bool& bValue)
{
    if (iStockParameterIndex == KWX_STOCK_PHASER_SINE) {
        // Any stored shape other than sine reads as false, the ramp side of the switch.
        bValue = m_parameters.phaser.iLfoShape == PHASER_LFO_SINE;
        return 1;
    }
    const float* pField = floatField(iStockParameterIndex);
    if (pField == nullptr)
        return 0;
    fValue = sanitizeNumber(*pField);
    return 1;
}

// The member definitions live in this .cpp, so other units can link only against these two
// combinations; a further one needs its own line here.
template class fx_03<float, 0>;
template class fx_03<double, 1>;

void fx_03_register(std::vector<MODULE_CORE_INFO*>& cores)
{
    REGISTER_CORE(cores, "fx_03", fx_03, KWX_CATEGORY_STOMP_BOXES);
}
