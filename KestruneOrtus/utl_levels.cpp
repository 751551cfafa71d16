// The level tool: a gain stage with a peak meter per output channel and a held input peak, which its panel
// polls and learns from. Set and read on the GUI or host thread, processed on the audio thread; all under the
// engine lock.
#include "utl_levels.h"
#include "utl_levels_gui.h"

#include "kwxAudioPlugin/engine/kwxcGenericNative.h"
#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxDspBase/kwxSampleGuard.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

const char* const kSource = "KestruneOrtus/utl_levels";
constexpr float kMeterRise = 0.1f; // a falling meter takes 0.1 of the new block peak and 0.9 of its old level
constexpr float kMeterKeep = 0.9f;
constexpr float kGainRangeDB = 32.0f; // the stock table's -32..32 dB: a stored 1e30 dB must not overflow the gain

} // namespace

template <class T, int N>
utl_levels<T, N>::utl_levels(Vo_miscNativeAccess* pEngine) : kwxcModuleCore<T, N>(pEngine)
{
}

template <class T, int N>
void utl_levels<T, N>::writeBlock(unsigned char* pBytes) const
{
    kwxByteWriter writer(pBytes, UTL_LEVELS_PARAMETERS_BYTES);
    writer.writeFloat(m_parameters.gainDB);
    writer.writeBytes(m_parameters.reserved, sizeof m_parameters.reserved);
}

template <class T, int N>
void utl_levels<T, N>::readBlock(const unsigned char* pBytes)
{
    kwxByteReader reader(pBytes, UTL_LEVELS_PARAMETERS_BYTES);
    reader.readFloat(m_parameters.gainDB);
    reader.readBytes(m_parameters.reserved, sizeof m_parameters.reserved);
}

template <class T, int N>
void utl_levels<T, N>::OnPrepare()
{
    kwxScopeTrace scope(kSource, __LINE__,
                        N == 0 ? "utl_levels<float, 0>::OnPrepare" : "utl_levels<double, 1>::OnPrepare");
    this->setStockParameterFloat(KWX_STOCK_LEVELS_GAIN, sanitizeNumber(m_parameters.gainDB));
    this->setStockParameterBool(KWX_STOCK_LEVELS_CLEAR_HOLD, true);
    m_meter[0] = m_meter[1] = 0;
}

template <class T, int N>
kwxModulePanel* utl_levels<T, N>::createGUI(wxWindow* pParent, const wxPoint& position)
{
    if (pParent == nullptr)
        return nullptr; // no window to show it in
    return new utl_levels_gui(pParent, this, this->getEngine(), position);
}

template <class T, int N>
int utl_levels<T, N>::OnSetPreset(const void* pBlock, int iSize)
{
    if (pBlock == nullptr) {
        m_parameters.gainDB = 0.0f; // the reserved bytes stay as they are
        return 1;
    }
    unsigned char image[UTL_LEVELS_PARAMETERS_BYTES];
    writeBlock(image);
    const int iCopied = iSize < 0 ? 0 : (iSize > UTL_LEVELS_PARAMETERS_BYTES ? UTL_LEVELS_PARAMETERS_BYTES : iSize);
    std::memcpy(image, pBlock, static_cast<std::size_t>(iCopied));
    readBlock(image);
    return 1;
}

template <class T, int N>
unsigned char* utl_levels<T, N>::OnGetPreset()
{
    unsigned char* pCopy = new (std::nothrow) unsigned char[UTL_LEVELS_PARAMETERS_BYTES];
    if (pCopy != nullptr)
        writeBlock(pCopy);
    return pCopy;
}

template <class T, int N>
int utl_levels<T, N>::OnSetStockParameter(int iStockParameterIndex, float fValue, int, bool)
{
    switch (iStockParameterIndex) {
    case KWX_STOCK_LEVELS_GAIN: {
        m_parameters.gainDB = fValue;
        // The level of silence gives 0; any other level is held to the stock range.
        const float fDB = sanitizeNumber(fValue);
        m_linearGain = fDB == KWX_SILENCE_DB
                           ? T(0)
                           : kwxDBToGain<T>(static_cast<T>(kwxBoundStored(fDB, -kGainRangeDB, kGainRangeDB)));
        return 1;
    }
    case KWX_STOCK_LEVELS_CLEAR_HOLD:
        m_peakHold = 0;
        return 1;
    default:
        return 0;
    }
}

template <class T, int N>
int utl_levels<T, N>::OnGetStockParameter(int iStockParameterIndex, float& fValue, int&, bool&)
{
    switch (iStockParameterIndex) {
    case KWX_STOCK_LEVELS_GAIN:
        fValue = sanitizeNumber(m_parameters.gainDB);
        return 1;
    case KWX_STOCK_LEVELS_METER_1:
        fValue = static_cast<float>(kwxGainToDB<T>(m_meter[0]));
        return 1;
    case KWX_STOCK_LEVELS_METER_2:
        fValue = static_cast<float>(kwxGainToDB<T>(m_meter[1]));
        return 1;
    case KWX_STOCK_LEVELS_HOLD:
        fValue = static_cast<float>(kwxGainToDB<T>(m_peakHold));
        return 1;
    default:
        return 0;
    }
}

// Gain per sample; the hold follows the input's largest magnitude, so a learn on a lopsided signal brings its
// larger half to 0 dB. Answers the block's output peak magnitude.
template <class T, int N>
T utl_levels<T, N>::applyGainAndHold(T* p, int iFrames)
{
    T peak = 0;
    for (int i = 0; i < iFrames; ++i) {
        const T x = p[i];
        if (std::fabs(x) > m_peakHold)
            m_peakHold = std::fabs(x);
        const T y = x * m_linearGain;
        p[i] = y;
        if (std::fabs(y) > peak)
            peak = std::fabs(y);
    }
    return peak;
}

// Instant rise, a fall once per block.
template <class T, int N>
void utl_levels<T, N>::updateMeter(int c, T blockPeak)
{
    if (blockPeak > m_meter[c])
        m_meter[c] = blockPeak;
    else
        m_meter[c] = T(kMeterRise) * blockPeak + T(kMeterKeep) * m_meter[c];
}

template <class T, int N>
void utl_levels<T, N>::OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels)
{
    kwxZeroNonFiniteChannels(pBuffers, iFrames, iChannels);
    const int iUsed = iChannels < 2 ? iChannels : 2;
    for (int c = 0; c < iUsed; ++c)
        updateMeter(c, applyGainAndHold(pBuffers[c].data(), iFrames));
    if (iUsed == 1)
        m_meter[1] = m_meter[0];
}

template class utl_levels<float, 0>;
template class utl_levels<double, 1>;

void utl_levels_register(std::vector<MODULE_CORE_INFO*>& cores)
{
    REGISTER_CORE(cores, "utl_levels", utl_levels, KWX_CATEGORY_TOOLS);
}
