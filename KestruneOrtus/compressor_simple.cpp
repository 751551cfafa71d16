// The compressor stomp box: one soft-knee compressor channel per audio channel, a make-up gain that leaves a
// level of 0.125 at the output level, and a gain-reduction meter. Created by the catalogue; audio thread.
#include "compressor_simple.h"
#include "compressor_simple_gui.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxDspBase/kwxSampleGuard.h"
#include "kwxcGenericNative.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kSource = "KestruneOrtus/compressor_simple";

constexpr float kMinimumAmount = 1.0f; // the compression control's floor
constexpr float kAmountPerStep = 100.0f;
constexpr float kOutputRangeDB = 16.0f; // the stock table's -16..16 dB output level

} // namespace

bool writeCompressorSimpleParameters(const CompressorSimpleParameters& r, std::uint8_t* pBytes, std::size_t size)
{
    if (pBytes == nullptr || size < CompressorSimpleParameters::STORED_SIZE)
        return false;
    kwxByteWriter w(pBytes, CompressorSimpleParameters::STORED_SIZE);
    return r.compressor.writeTo(w) && w.writeBytes(r.compressorReserved, sizeof r.compressorReserved)
           && w.writeFloat(r.outputDB) && w.writeBytes(r.reserved, sizeof r.reserved);
}

bool readCompressorSimpleParameters(const std::uint8_t* pBytes, std::size_t size, CompressorSimpleParameters* pRecord)
{
    if (pBytes == nullptr || pRecord == nullptr || size < CompressorSimpleParameters::STORED_SIZE)
        return false;
    kwxByteReader rd(pBytes, CompressorSimpleParameters::STORED_SIZE);
    CompressorSimpleParameters r;
    if (!(r.compressor.readFrom(rd) && rd.readBytes(r.compressorReserved, sizeof r.compressorReserved)
          && rd.readFloat(r.outputDB) && rd.readBytes(r.reserved, sizeof r.reserved)))
        return false;
    *pRecord = r;
    return true;
}

template <class T, int N>
compressor_simple<T, N>::compressor_simple(Vo_miscNativeAccess* pEngine) : kwxcModuleCore<T, N>(pEngine)
{
    loadDefaults();
}

// Writes the four settings; the reserved bytes keep what they hold.
template <class T, int N>
void compressor_simple<T, N>::loadDefaults()
{
    m_parameters.compressor.fThresholdDB = -48.0f;
    m_parameters.compressor.fAmount = 500.0f;
    m_parameters.compressor.fAttackMs = 100.0f;
    m_parameters.outputDB = 0.0f;
}

template <class T, int N>
void compressor_simple<T, N>::OnPrepare()
{
    kwxScopeTrace scope(kSource, __LINE__,
                        N == 0 ? "compressor_simple<float, 0>::OnPrepare" : "compressor_simple<double, 1>::OnPrepare");
    prepareChannels(true);
    updateMakeupGain();
}

template <class T, int N>
kwxModulePanel* compressor_simple<T, N>::createGUI(wxWindow* pParent, const wxPoint& position)
{
    if (pParent == nullptr)
        return nullptr; // no window to show it in
    return new compressor_simple_gui(pParent, this, this->getEngine(), position);
}

template <class T, int N>
void compressor_simple<T, N>::OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels)
{
    if (pChannels == nullptr || iFrames < 1)
        return;
    const int channels = std::min(iChannels, 2);
    for (int c = 0; c < channels; ++c) {
        T* p = pChannels[c].data();
        if (p == nullptr)
            continue;
        kwxZeroNonFinite(p, iFrames);
        kwxcSimpleCompressor<T, N>& compressor = m_compressors[c];
        for (int i = 0; i < iFrames; ++i)
            p[i] = kwxFlushDenormal(p[i] * compressor.getGain(p[i]) * m_makeupGain);
    }
}

template <class T, int N>
int compressor_simple<T, N>::OnSetStockParameter(int id, float fValue, int, bool)
{
    SimpleCompressorParameters& curve = m_parameters.compressor;
    switch (id) {
    case COMPRESSOR_SIMPLE_COMPRESSION: {
        const float amount = kAmountPerStep * fValue;
        curve.fAmount = amount <= kMinimumAmount ? kMinimumAmount : amount;
        prepareChannels(false);
        updateMakeupGain();
        return 1;
    }
    case COMPRESSOR_SIMPLE_THRESHOLD:
        curve.fThresholdDB = fValue;
        prepareChannels(false);
        updateMakeupGain();
        return 1;
    case COMPRESSOR_SIMPLE_OUTPUT:
        m_parameters.outputDB = fValue;
        updateMakeupGain();
        return 1;
    case COMPRESSOR_SIMPLE_ATTACK:
        curve.fAttackMs = fValue;
        m_compressors[0].setAttackTime(T(sanitizeNumber(fValue)));
        m_compressors[1].setAttackTime(T(sanitizeNumber(fValue)));
        return 1;
    default:
        return 0;
    }
}

template <class T, int N>
int compressor_simple<T, N>::OnGetStockParameter(int id, float& fValue, int&, bool&)
{
    const SimpleCompressorParameters& curve = m_parameters.compressor;
    switch (id) {
    case COMPRESSOR_SIMPLE_COMPRESSION: fValue = sanitizeNumber(curve.fAmount) / kAmountPerStep; return 1;
    case COMPRESSOR_SIMPLE_THRESHOLD: fValue = sanitizeNumber(curve.fThresholdDB); return 1;
    case COMPRESSOR_SIMPLE_OUTPUT: fValue = sanitizeNumber(m_parameters.outputDB); return 1;
    case COMPRESSOR_SIMPLE_ATTACK: fValue = sanitizeNumber(curve.fAttackMs); return 1;
    case COMPRESSOR_SIMPLE_METER:
        // Written, but not answered: the meter is no parameter to map.
        fValue = meterValue();
        return 0;
    default: return 0;
    }
}

// The curve as the channels use it: a stored amount below the control's floor (also one from a preset) is read
// as the floor, so no amount can make the curve's logarithm undefined.
template <class T, int N>
SimpleCompressorParameters compressor_simple<T, N>::curveRecord() const
{
    SimpleCompressorParameters curve = m_parameters.compressor;
    if (!(sanitizeNumber(curve.fAmount) >= kMinimumAmount))
        curve.fAmount = kMinimumAmount;
    return curve;
}

// After the first prepare the channels refill their tables in place: safe on the audio thread (mapped controls).
template <class T, int N>
void compressor_simple<T, N>::prepareChannels(bool bReset)
{
    const SimpleCompressorParameters curve = curveRecord();
    const T fs = static_cast<T>(this->getProcessingSampleRate());
    m_compressors[0].prepare(fs, &curve, bReset);
    m_compressors[1].prepareLike(m_compressors[0], &curve, bReset);
}

// The output level over the curve's gain at the reference level; a gain that is 0 or no number leaves the output
// level alone, so the make-up gain is never infinite.
template <class T, int N>
void compressor_simple<T, N>::updateMakeupGain()
{
    if (!m_compressors[0].isPrepared())
        return; // no table yet: the next OnPrepare derives it
    // The level of silence gives 0; any other level is held to the stock range.
    const float fOutDB = sanitizeNumber(m_parameters.outputDB);
    const T out =
        fOutDB == KWX_SILENCE_DB ? T(0) : kwxDBToGain<T>(T(std::clamp(fOutDB, -kOutputRangeDB, kOutputRangeDB)));
    const T g = m_compressors[0].lookupGain(REFERENCE_LEVEL);
    m_makeupGain = (g > T(0) && std::isfinite(g)) ? out / g : out;
}

template <class T, int N>
float compressor_simple<T, N>::meterValue() const
{
    const kwxcSimpleCompressor<T, N>& c = m_compressors[0];
    if (!c.isPrepared())
        return 0.0f;
    return gainToDB(static_cast<float>(c.lookupGain(c.getEnvelope())));
}

template class compressor_simple<float, 0>;
template class compressor_simple<double, 1>;

void compressor_simple_register(std::vector<MODULE_CORE_INFO*>& cores)
{
    REGISTER_CORE(cores, "compressor_simple", compressor_simple, KWX_CATEGORY_STOMP_BOXES);
}
