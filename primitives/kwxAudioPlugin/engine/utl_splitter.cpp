// The splitter modules that start the parallel chains A (utl_splitter_a) and B (utl_splitter_b). They do no audio
// work: the engine routes when it meets them. Created by the chain editor; parameters travel in their presets.
#include "utl_splitter.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"

#include <cstring>
#include <new>

namespace {

const char* const kSource = "primitives/kwxAudioPlugin/engine/utl_splitter";
constexpr float kDefaultLevel = 50.0f;

} // namespace

template <class T, int N>
utl_splitter_a<T, N>::utl_splitter_a(Vo_miscNativeAccess* pEngine) : kwxcModuleCore<T, N>(pEngine)
{
    std::memset(m_block, 0, sizeof m_block);
    loadDefaults();
}

template <class T, int N>
void utl_splitter_a<T, N>::OnPrepare()
{
    kwxScopeTrace scope(kSource, __LINE__,
                        N == 0 ? "utl_splitter_a<float, 0>::OnPrepare" : "utl_splitter_a<double, 1>::OnPrepare");
    // The splitters answer none of these ids, so the calls change nothing; the block changes only by presets.
    this->setStockParameterFloat(KWX_STOCK_SPLITTER_PAN_A, sanitizeNumber(getPanA()));
    this->setStockParameterFloat(KWX_STOCK_SPLITTER_PAN_B, sanitizeNumber(getPanB()));
    this->setStockParameterFloat(KWX_STOCK_SPLITTER_MIX, sanitizeNumber(getMix()));
    this->setStockParameterBool(KWX_STOCK_SPLITTER_SWITCH, isSwitchOn());
}

template <class T, int N>
int utl_splitter_a<T, N>::OnSetPreset(const void* pBlock, int iSize)
{
    if (pBlock == nullptr) {
        loadDefaults();
        return 1;
    }
    const int iCopied = iSize < 0 ? 0 : (iSize > kBlockSize ? kBlockSize : iSize);
    std::memcpy(m_block, pBlock, static_cast<std::size_t>(iCopied));
    return 1;
}

template <class T, int N>
bool utl_splitter_a<T, N>::isSwitchOn() const
{
    kwxByteReader reader(m_block + kSwitchOffset, sizeof(std::int32_t));
    std::int32_t iSwitch = 0;
    reader.readInt32(iSwitch);
    return iSwitch == KWX_ON_FLAG;
}

template <class T, int N>
float utl_splitter_a<T, N>::readFloat(int iOffset) const
{
    kwxByteReader reader(m_block + iOffset, sizeof(float));
    float fValue = 0.0f;
    reader.readFloat(fValue);
    return fValue;
}

template <class T, int N>
void utl_splitter_a<T, N>::loadDefaults()
{
    // The reserved bytes stay as they are.
    kwxByteWriter writer(m_block, kReservedOffset);
    writer.writeFloat(kDefaultLevel);
    writer.writeFloat(kDefaultLevel);
    writer.writeFloat(kDefaultLevel);
    writer.writeInt32(0);
}

template class utl_splitter_a<float, 0>;
template class utl_splitter_a<double, 1>;
template class utl_splitter_b<float, 0>;
template class utl_splitter_b<double, 1>;
