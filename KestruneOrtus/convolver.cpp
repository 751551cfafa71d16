// The speaker cabinet module: construction, registration, preparation, presets and stock parameters.
#include "convolver.h"
#include "convolver_gui.h"

#include "kwxCrackers.h"
#include "kwxcFilterRecovery.h"
#include "kwxcGenericNative.h"
#include "kwxLog/kwxLog.h"
#include "kwxmmFileHandling/kwxUtf32Field.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

// Trim thresholds of the impulse: normal and hi-res.
constexpr float kTrimDB = -32.0f;
constexpr float kHiResTrimDB = -48.0f;

// A frequency field is usable when it is a normal, finite number of at least 10 Hz.
bool isUsableFrequency(float hz)
{
    return std::isnormal(hz) && hz >= 10.0f;
}

} // namespace

template <class T, int N>
convolver<T, N>::convolver(Vo_miscNativeAccess* pEngine)
    : kwxcModuleCore<T, N>(pEngine), m_bassShelf(GENFILTER_PEAKING, T(44100)),
      m_trebleShelf(GENFILTER_PEAKING, T(44100))
{
    std::memset(&m_parameters, 0, sizeof m_parameters);
    applyConvolverDefaults(m_parameters);
}

template <class T, int N>
convolver<T, N>::~convolver()
{
    // The impulse goes first; the speaker stage, the shelves and the core follow as members and base.
    m_pConvolver.reset();
}

template <class T, int N>
void convolver<T, N>::OnPrepare()
{
    KWX_TRACE_SCOPE(N == 0 ? "convolver<float, 0>::OnPrepare" : "convolver<double, 1>::OnPrepare");
    validateFrequencies();
    reloadImpulse();
    setupToneFilters();
    // A NaN from upstream must not silence the module until the next reload: recursive states that hold a
    // value that is not finite start again from rest (the core does the same for its half-band filters).
    kwxClearNonFiniteHistory(m_bassShelf);
    kwxClearNonFiniteHistory(m_trebleShelf);
    m_speakerDist.clearNonFiniteState();
    // Both curves are built for the current rate through the locked setter, which stores the sanitised value.
    this->setStockParameterFloat(KWX_STOCK_CABINET_STRESS_A, sanitizeNumber(m_parameters.stressA));
    this->setStockParameterFloat(KWX_STOCK_CABINET_STRESS_B, sanitizeNumber(m_parameters.stressB));
}

template <class T, int N>
void convolver<T, N>::OnUnprepare()
{
    forgetQueuedLoads();
    m_pConvolver.reset();
}

template <class T, int N>
kwxModulePanel* convolver<T, N>::createGUI(wxWindow* pParent, const wxPoint& position)
{
    if (pParent == nullptr)
        return nullptr; // no window to show it in
    return new convolver_gui(pParent, this, this->getEngine(), position);
}

// The new block takes effect at the next prepare. At most the block's own 1132 bytes are copied.
template <class T, int N>
int convolver<T, N>::OnSetPreset(const void* pBlock, int iSize)
{
    forgetQueuedLoads(); // a load of the name this block replaces must not be taken in
    if (pBlock == nullptr) {
        applyConvolverDefaults(m_parameters);
        return 1;
    }
    std::uint8_t image[kConvolverParametersBytes];
    writeConvolverParameters(m_parameters, image);
    const int iCopied = std::clamp(iSize, 0, kConvolverParametersBytes);
    std::memcpy(image, pBlock, static_cast<std::size_t>(iCopied));
    readConvolverParameters(image, m_parameters);
    return 1;
}

template <class T, int N>
unsigned char* convolver<T, N>::OnGetPreset()
{
    auto* pImage = new (std::nothrow) unsigned char[kConvolverParametersBytes];
    if (pImage != nullptr)
        writeConvolverParameters(m_parameters, pImage);
    return pImage;
}

template <class T, int N>
int convolver<T, N>::OnSetStockParameterString(int iStockParameterIndex, const char* pText)
{
    if (iStockParameterIndex != KWX_STOCK_CABINET_IMPULSE_NAME)
        return 0;
    // The name is stored before the load and stays stored when the load fails.
    stringToUtf32BE(pText != nullptr ? pText : "", m_parameters.impulseName, sizeof m_parameters.impulseName);
    requestReload();
    return 0;
}

template <class T, int N>
int convolver<T, N>::OnSetStockParameter(int iStockParameterIndex, float fValue, int, bool bValue)
{
    const std::int32_t iSwitch = bValue ? KWX_ON_FLAG : 0;
    switch (iStockParameterIndex) {
    case KWX_STOCK_CABINET_FORCE_DOWNSAMPLING:
        m_parameters.forceDownsampling = iSwitch;
        requestReload();
        return 1;
    case KWX_STOCK_CABINET_RELATIVE_NAME:
        m_parameters.relativeName = iSwitch;
        return 1;
    case KWX_STOCK_CABINET_HI_RES:
        m_parameters.hiRes = iSwitch;
        requestReload();
        return 1;
    case KWX_STOCK_CABINET_BASS:
        m_parameters.bassDB = fValue;
        m_bassShelf.setBandGainDB(T(sanitizeNumber(fValue)));
        return 1;
    case KWX_STOCK_CABINET_TREBLE:
        m_parameters.trebleDB = fValue;
        m_trebleShelf.setBandGainDB(T(sanitizeNumber(fValue)));
        return 1;
    case KWX_STOCK_CABINET_STRESS_A:
        m_parameters.stressA = fValue;
        m_speakerDist.setupStressTypeA(T(this->getProcessingSampleRate()), m_parameters.stressA);
        return 1;
    case KWX_STOCK_CABINET_STRESS_B:
        m_parameters.stressB = fValue;
        m_speakerDist.setupStressTypeB(T(this->getProcessingSampleRate()), m_parameters.stressB);
        return 1;
    default:
        return 0;
    }
}

template <class T, int N>
int convolver<T, N>::OnGetStockParameterString(int iStockParameterIndex, wxString& out)
{
    if (iStockParameterIndex == KWX_STOCK_CABINET_IMPULSE_NAME)
        out = wxString::FromUTF8(stringFromUtf32BE(m_parameters.impulseName, sizeof m_parameters.impulseName));
    return 0;
}

template <class T, int N>
int convolver<T, N>::OnGetStockParameter(int iStockParameterIndex, float& fValue, int&, bool& bValue)
{
    switch (iStockParameterIndex) {
    case KWX_STOCK_CABINET_FORCE_DOWNSAMPLING:
        bValue = isSwitchOn(m_parameters.forceDownsampling);
        return 1;
    case KWX_STOCK_CABINET_RELATIVE_NAME:
        bValue = isSwitchOn(m_parameters.relativeName);
        return 1;
    case KWX_STOCK_CABINET_HI_RES:
        bValue = isSwitchOn(m_parameters.hiRes);
        return 1;
    case KWX_STOCK_CABINET_BASS:
        fValue = sanitizeNumber(m_parameters.bassDB);
        return 1;
    case KWX_STOCK_CABINET_TREBLE:
        fValue = sanitizeNumber(m_parameters.trebleDB);
        return 1;
    case KWX_STOCK_CABINET_STRESS_A:
        fValue = sanitizeNumber(m_parameters.stressA);
        return 1;
    case KWX_STOCK_CABINET_STRESS_B:
        fValue = sanitizeNumber(m_parameters.stressB);
        return 1;
    default:
        return 0;
    }
}

// An unusable field gets its default, stored in the block.
template <class T, int N>
void convolver<T, N>::validateFrequencies()
{
    struct Field {
        float& hz;
        float fallback;
    };
    const Field fields[] = {{m_parameters.bassFrequencyHz, 80.0f},
                            {m_parameters.trebleFrequencyHz, 4150.0f},
                            {m_parameters.reservedFrequencyHz2, 80.0f},
                            {m_parameters.reservedFrequencyHz1, 7000.0f}};
    for (const Field& field : fields)
        if (!isUsableFrequency(field.hz))
            field.hz = field.fallback;
}

// Everything a load needs is copied here, so that it never reads the module, which may go while it runs.
template <class T, int N>
std::shared_ptr<typename convolver<T, N>::ImpulseLoad> convolver<T, N>::makeLoad()
{
    typename ImpulseLoad::Settings settings;
    settings.bHalfRate = isSwitchOn(m_parameters.forceDownsampling);
    settings.thresholdDB = isSwitchOn(m_parameters.hiRes) ? kHiResTrimDB : kTrimDB;
    settings.targetRate = this->getProcessingSampleRate() * (settings.bHalfRate ? 0.5f : 1.0f);
    try {
        settings.name = stringFromUtf32BE(m_parameters.impulseName, sizeof m_parameters.impulseName);
        settings.bRelative = isSwitchOn(m_parameters.relativeName);
        settings.impulsesFolder = impulsesFolder();
        return std::make_shared<ImpulseLoad>(std::move(settings), m_iLoadGeneration);
    } catch (const std::bad_alloc&) {
        KWX_LOG(KWX_LOG_ERROR, "No memory to load the impulse of the cabinet");
        return nullptr;
    }
}

template <class T, int N>
void convolver<T, N>::reloadImpulse()
{
    forgetQueuedLoads();
    std::shared_ptr<ImpulseLoad> pLoad = makeLoad();
    if (!pLoad) {
        m_pConvolver.reset();
        m_bHalfRate = isSwitchOn(m_parameters.forceDownsampling);
        return;
    }
    pLoad->perform();
    takeLoad(*pLoad);
}

template <class T, int N>
void convolver<T, N>::forgetQueuedLoads()
{
    ++m_iLoadGeneration;
    m_bReloadQueued.store(false, std::memory_order_relaxed);
}

// The flag is raised before the engine is asked, so the loader cannot miss it; the count goes up first, so a
// load the loader runs now is stale when it ends.
template <class T, int N>
void convolver<T, N>::requestReload()
{
    ++m_iLoadGeneration;
    m_bReloadQueued.store(true, std::memory_order_release);
    if (this->getEngine() != nullptr && this->getEngine()->deferModuleWork())
        return;
    reloadImpulse();
}

template <class T, int N>
std::shared_ptr<kwxModuleLoad> convolver<T, N>::runDeferredWork()
{
    if (!m_bReloadQueued.exchange(false, std::memory_order_acq_rel))
        return nullptr;
    m_pLoadInFlight = makeLoad();
    return m_pLoadInFlight;
}

// A stale load is dropped: the request that made it stale has raised the flag again, or was a prepare or a new
// block, which loaded for themselves.
template <class T, int N>
void convolver<T, N>::takeFinishedLoad()
{
    if (!m_pLoadInFlight || !m_pLoadInFlight->isDone())
        return;
    const std::shared_ptr<ImpulseLoad> pLoad = std::move(m_pLoadInFlight);
    m_pLoadInFlight.reset();
    if (pLoad->generation() == m_iLoadGeneration)
        takeLoad(*pLoad);
}

// The old impulse goes into the load, which frees it where it is let go. The half-rate path changes with the
// impulse prepared for it.
template <class T, int N>
void convolver<T, N>::takeLoad(ImpulseLoad& load)
{
    std::swap(m_pConvolver, load.impulse());
    m_bHalfRate = load.settings().bHalfRate;
    if (!load.repairedName().empty())
        stringToUtf32BE(load.repairedName().c_str(), m_parameters.impulseName, sizeof m_parameters.impulseName);
}

void convolver_register(std::vector<MODULE_CORE_INFO*>& cores)
{
    REGISTER_CORE(cores, "convolver", convolver, KWX_CATEGORY_SPEAKERS);
}

template class convolver<float, 0>;
template class convolver<double, 1>;
