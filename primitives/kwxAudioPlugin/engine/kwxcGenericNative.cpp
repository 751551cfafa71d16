// The engine: construction, teardown, the small accessors, the engine-owned gains and the level read-outs.
#include "kwxcGenericNative.h"

#include "kwxPresetManager.h"
#include "kwxRackHooks.h"
#include "kwxcControlCallback_GN.h"
#include "kwxcEngineLevels.h"
#include "kwxcModuleCore.h"
#include "kwxcSystemMetrics.h"
#include "kwxcGenericNativeScope.h"
#include "kwxLog/kwxLog.h"
#include "kwxLog/kwxZDlog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr std::uint32_t kNoCriticalThread = 0xCDCDCDCDu;

// Copies a UTF-8 name into a buffer of kwxProgramNameCapacity bytes, cut on a character boundary.
void copyProgramName(char* pTo, const char* pFrom)
{
    std::size_t length = pFrom != nullptr ? std::strlen(pFrom) : 0;
    if (length > static_cast<std::size_t>(kwxProgramNameCapacity - 1)) {
        length = kwxProgramNameCapacity - 1;
        // A byte of the form 10xxxxxx continues a UTF-8 character. Stepping back while the first
        // byte left out is one drops a character that straddles the limit whole, rather than
        // leaving half of it.
        while (length > 0 && (static_cast<unsigned char>(pFrom[length]) & 0xC0) == 0x80)
            --length;
    }
    if (length > 0)
        std::memcpy(pTo, pFrom, length);
    pTo[length] = '\0';
}

} // namespace

// The loader thread starts as the last step, when the members set here are ready for it; anything
// it uses must be set before that line. m_pGUI is still null, so the gain notifications below find
// no editor and do nothing.
template <typename T, int N>
kwxcGenericNative<T, N>::kwxcGenericNative(Vo_miscHostAccess* pHost)
    : m_presetTimerStart(0), m_pHost(nullptr), m_bAutomation(true), m_iCriticalThreadId(kNoCriticalThread),
      m_pControlCallback(nullptr), m_pPresetManager(nullptr), m_iChannels(-1), m_fSampleRate(44100.0f),
      m_iChunkSize(0), m_iSkipCounter(0), m_resumeGain(T(0)), m_outputRamp(T(-1)), m_bFadeOutRequested(false),
      m_bFadeInRequested(false), m_pGUI(nullptr), m_upsamplePrevious{0.0, 0.0}, m_programBank{-1, -1},
      m_pMidiMap(nullptr), m_bFastResume(false), m_bNoDelayResume(false), m_bForceMono(false),
      m_limitLampLevel(T(0)), m_limiterGain(T(1)), m_meterDecay(T(0)), m_iMeterDecayFrames(0), m_inputLevel(T(0)),
      m_inputLevelAfterGain(T(0)), m_inputGainDb(T(0)), m_inputGainLinear(T(1)), m_outputLevel(T(0)),
      m_outputGainDb(T(0)), m_outputGainLinear(T(1)), m_bInputAutoLevel(false), m_bOutputAutoLevel(false),
      m_inputPeak(T(0)), m_outputPeak(T(0)), m_bGainChanged(false), m_silenceThreshold(T(0)), m_iUnitHeightOption(0), m_iUnitHeight(0),
      m_bTweakOpen(false), m_bOutputLimiter(false), m_iCurrentAutomatableParameter(-1), m_bMidiLearn(true),
      m_iQueuedProgram(kwxNoQueuedProgram), m_bLoaderStopping(false), m_loaderWake(0)
{
    startSessionLogIfAsked();
    KWX_ENGINE_SCOPE("kwxcGenericNative");
    m_pHost = pHost;
    m_installationDir = wxString::FromUTF8(kwxInstallationDir.c_str());
    m_pPresetManager = createPresetManager(0);
    readOptions();
    // Our own generator, seeded with the engine's address as the C library's would be.
    m_noiseSource.seed(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this)));
    // -80 dB under this decibel law is exp(-80 / 8.656), an amplitude of about 0.000097.
    m_silenceThreshold = std::exp(T(-80.0f) / T(kwxcLevels::kDbFactor));
    setGain(0.0f, false, true);
    setGain(0.0f, true, true);
    fillNoiseTable(1024);
    for (StockParameter& entry : m_stockParameters)
        entry = StockParameter{nullptr, nullptr, -1.0f, -1.0f, KWX_PARAMETER_KIND_CONTINUOUS, -1,
                               STOCK_PARAMETER_UNSET};
    m_pControlCallback = new kwxcControlCallback_GN<T, N>(this);
    m_programLoader = std::thread([this] { runProgramLoader(); });
}

template <typename T, int N>
kwxcGenericNative<T, N>::~kwxcGenericNative()
{
    KWX_ENGINE_SCOPE("~kwxcGenericNative");
    // The loader must be stopped first: it runs on its own thread and would otherwise go on using
    // the engine while the modules and catalogue are deleted.
    stopProgramLoader();
    deleteCurrentModules(m_paramMap, m_chain);
    releasePresetManager(m_pPresetManager);
    m_pPresetManager = nullptr;
    // getControlCallback hands out this pointer, so no control may use it after this point.
    delete m_pControlCallback;
    m_pControlCallback = nullptr;
    // The catalogue and the categories own their entries through plain pointers; clearing the
    // vectors alone would leak them.
    for (MODULE_CORE_INFO* pInfo : m_catalogue)
        delete pInfo;
    m_catalogue.clear();
    for (MODULE_CORE_CATEGORY* pCategory : m_categories)
        delete pCategory;
    m_categories.clear();
}

// Made early by the constructor, before anything logs: one session-log decision per process.
template <typename T, int N>
void kwxcGenericNative<T, N>::startSessionLogIfAsked()
{
    // A log that exists means the decision was already made in this process, so the options are
    // not read and the one-shot request is not used up.
    if (kwxZDlog::exists())
        return;
    const bool bLogAlways = getOption("log", false);
    const bool bLogOnce = getOption("log once", false);
    // Cleared before the log is started, so the request covers this session and a later process
    // does not log again.
    if (bLogOnce)
        setOption("log once", false);
    const std::string path = kwxDataPath("Session.htm");
    bool bStart = !path.empty() && (bLogAlways || bLogOnce);
    // The question comes up only when the options have not already asked for the log, there is a
    // path to write to and Shift is held.
    if (!bStart && !path.empty() && kwxcShiftKeyHeld()) {
        const std::string text =
            "Press YES to turn logging ON.\nThe following log file will be created:\n\n" + path;
        bStart = kwxMessage(wxYES_NO | wxICON_QUESTION, "%s", text.c_str()) == KWX_MESSAGE_YES;
    }
    if (bStart)
        kwxLogStartSession("Lintwick", path);
    else
        kwxLogStopSession();
}

template <typename T, int N>
void kwxcGenericNative<T, N>::fillNoiseTable(int n)
{
    // Released before growing, so every entry is drawn afresh. If grow fails the old table is
    // already gone and no values are taken from the noise source.
    m_noiseTable.release();
    if (!m_noiseTable.grow(n))
        return;
    m_noiseSource.fill(m_noiseTable.data(), n);
}

// ---- small accessors ----

template <typename T, int N>
kwxGenericGUI* kwxcGenericNative<T, N>::getGUI()
{
    // The lock covers only this read. Once it is released the editor may be detached, so a caller
    // on another thread must hold the engine lock through its use of the pointer, as showCpuLoad
    // does.
    wxCriticalSectionLocker lock(m_lock);
    return m_pGUI;
}

// The editor's destructor calls it first; under the lock, so no chain edit, load or MIDI call on another thread
// still holds the editor it forgets.
template <typename T, int N>
void kwxcGenericNative<T, N>::detachGUI()
{
    wxCriticalSectionLocker lock(m_lock);
    m_pGUI = nullptr;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::takeGainChange()
{
    // Reading and clearing happen in one step, so each change is taken by one caller and one
    // raised meanwhile is kept for the next call.
    return m_bGainChanged.exchange(false, std::memory_order_acq_rel);
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::clearPreset()
{
    return OnSetPreset(nullptr, 0, true);
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::isModuleTweakEnabled()
{
    return false;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::openModuleTweak(kwxModulePanel*)
{
    return false;
}

template <typename T, int N>
kwxControlCallback* kwxcGenericNative<T, N>::getControlCallback()
{
    return m_pControlCallback;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::setMidiLearnEnabled(bool bOn)
{
    m_bMidiLearn = bOn;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::isMidiLearnEnabled()
{
    return m_bMidiLearn;
}

// Callers get the engine's own vector; its entries are deleted with the engine and must not be
// freed or kept beyond it.
template <typename T, int N>
const std::vector<MODULE_CORE_INFO*>& kwxcGenericNative<T, N>::getModuleCoreList()
{
    return m_catalogue;
}

template <typename T, int N>
const std::vector<MODULE_CORE_CATEGORY*>& kwxcGenericNative<T, N>::getModuleCoreCategories()
{
    return m_categories;
}

template <typename T, int N>
wxCriticalSection* kwxcGenericNative<T, N>::getCriticalSection()
{
    return &m_lock;
}

template <typename T, int N>
wxString kwxcGenericNative<T, N>::getFullName()
{
    // Composed in 64 bytes as the hosts expect; a longer pair of texts is cut.
    char text[64];
    std::snprintf(text, sizeof(text), "%s %s", getVendorString(), getEffectName());
    return wxString::FromUTF8(text);
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::isBankManagementEnabled()
{
    return true;
}

template <typename T, int N>
int kwxcGenericNative<T, N>::getCurrentBank()
{
    return m_programBank.iCurrentBank;
}

template <typename T, int N>
int kwxcGenericNative<T, N>::getCurrentProgramId()
{
    return m_programBank.iCurrentProgram;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::getProgramName(char* pText)
{
    if (pText == nullptr)
        return;
    // The caller's buffer holds kwxProgramNameCapacity bytes, as the copy does.
    std::lock_guard<std::mutex> lock(m_programNameLock);
    // The lock keeps setProgramName from changing the text between strlen and memcpy, so length
    // and bytes belong to the same name.
    std::memcpy(pText, m_szProgramName, std::strlen(m_szProgramName) + 1);
}

template <typename T, int N>
wxString kwxcGenericNative<T, N>::getProgramNameString()
{
    char name[kwxProgramNameCapacity];
    getProgramName(name);
    return wxString::FromUTF8(name);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::setProgramName(const char* pText)
{
    std::lock_guard<std::mutex> lock(m_programNameLock);
    copyProgramName(m_szProgramName, pText);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::setProgramNameString(const wxString& text)
{
    // The buffer must outlive the call: data() points into it, and setProgramName copies the bytes
    // before it goes.
    const wxScopedCharBuffer utf8 = text.utf8_str();
    setProgramName(utf8.data());
}

template <typename T, int N>
int kwxcGenericNative<T, N>::getUnitHeight()
{
    return m_iUnitHeight;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::hasModuleParameterMap()
{
    return OnHasModuleParameterMap();
}

// The live map, given without locking: a caller that shares it with other threads takes
// getCriticalSection around its whole walk.
template <typename T, int N>
kwxParamMap& kwxcGenericNative<T, N>::getParamMap()
{
    return m_paramMap;
}

template <typename T, int N>
int kwxcGenericNative<T, N>::getIOChannelCount()
{
    return 2;
}

template <typename T, int N>
const char* kwxcGenericNative<T, N>::getVendorString()
{
    return "Tolvek Electronics";
}

template <typename T, int N>
const char* kwxcGenericNative<T, N>::getEffectName()
{
    return "Sample plug-in";
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::acceptsBankChunks()
{
    return false;
}

template <typename T, int N>
int kwxcGenericNative<T, N>::getPresetsInBank()
{
    return m_pPresetManager != nullptr ? m_pPresetManager->getPresetsInBank(m_programBank.iCurrentBank) : 0;
}

template <typename T, int N>
const char* kwxcGenericNative<T, N>::getPresetName(int iIndex)
{
    // The answer lives in this engine's buffer: hosts copy it at once, and other instances have their own.
    const wxString name = m_pPresetManager != nullptr
                              ? m_pPresetManager->getPresetName(m_programBank.iCurrentBank, iIndex)
                              : wxString("<EMPTY>");
    // The pointer handed back stays good only until the next call on this engine, which overwrites
    // the buffer. The name goes through %s so that a percent sign in it is not read as a format.
    std::snprintf(m_szPresetName, sizeof(m_szPresetName), "%s", static_cast<const char*>(name.utf8_str()));
    return m_szPresetName;
}

template <typename T, int N>
int kwxcGenericNative<T, N>::getCurrentProgram()
{
    // Loaded once, so the logged number and the returned one agree even if another thread changes
    // the program in between.
    const int program = m_programBank.iCurrentProgram.load();
    KWX_LOG(KWX_LOG_STATUS, "Returning getCurrentProgram = %d", program);
    return program;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::showCpuLoad(float fPercent)
{
    // Held across the rack call, so detachGUI on another thread waits and the editor cannot be
    // forgotten halfway.
    wxCriticalSectionLocker lock(m_lock);
    if (m_pGUI != nullptr)
        kwxRack().showCpuLoad(m_pGUI, fPercent);
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::isOversampling()
{
    // The template number picks the variant: of the two engines built below, the double one
    // reports oversampling and the float one does not.
    return N == 1;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::addCustomMenus(wxMenuBar*)
{
}

template <typename T, int N>
void kwxcGenericNative<T, N>::OnCustomMenu(int)
{
}

template <typename T, int N>
kwxPresetManager* kwxcGenericNative<T, N>::getPresetManager()
{
    return m_pPresetManager;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::OnPostCtor()
{
}

template <typename T, int N>
void kwxcGenericNative<T, N>::OnBankChanged()
{
}

template <typename T, int N>
void kwxcGenericNative<T, N>::OnProgramLoaded()
{
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::OnHasModuleParameterMap()
{
    return false;
}

// ---- engine-owned gains and level read-outs ----

template <typename T, int N>
void kwxcGenericNative<T, N>::setGain(float fDb, bool bIsInput, bool bNotifyGUI)
{
    {
        // The decibel value and its factor change together under the lock, so no holder sees one
        // without the other. The lock ends with this block, before the header is refreshed.
        wxCriticalSectionLocker lock(m_lock);
        // Not a number mutes as the lowest gain does and is kept as that gain, so the value read back and the
        // auto-level that starts from it stay numbers.
        const T db = std::isnan(fDb) ? T(kwxcLevels::kSilenceDb) : T(fDb);
        // 40 dB is kept as 40 but its factor stops at the 32 dB one, exp(32 / 8.656), about 40.3.
        const T factor = kwxcLevels::factorFromDb(db);
        if (bIsInput) {
            m_inputGainDb = db;
            m_inputGainLinear = factor;
        } else {
            m_outputGainDb = db;
            m_outputGainLinear = factor;
        }
    }
    if (bNotifyGUI)
        reflectChainHeader();
}

template <typename T, int N>
void kwxcGenericNative<T, N>::reflectChainHeader()
{
    wxCriticalSectionLocker lock(m_lock);
    if (m_pGUI == nullptr)
        return;
    // The headless hooks give null here, and then there is nothing to refresh.
    if (kwxModulePanel* pHeader = kwxRack().chainHeaderPanel(m_pGUI))
        kwxRack().refreshPanel(pHeader);
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::setStockParameterBool(int iStockParameterIndex, bool)
{
    return setStockParameterInt(iStockParameterIndex, 0);
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::setStockParameterInt(int iStockParameterIndex, int)
{
    // The bool and int forms reset the addressed gain to 0 dB whatever value they are given.
    wxCriticalSectionLocker lock(m_lock);
    if (iStockParameterIndex == KWX_STOCK_PARAMETER_OUTPUT_LEVEL) {
        // Written directly, as 0 dB is a factor of exp(0) = 1; the editor is not told.
        m_outputGainDb = T(0);
        m_outputGainLinear = T(1);
        return true;
    }
    if (iStockParameterIndex == KWX_STOCK_PARAMETER_INPUT_LEVEL) {
        m_inputGainDb = T(0);
        m_inputGainLinear = T(1);
        return true;
    }
    return false;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::setStockParameterFloat(int iStockParameterIndex, float fValue)
{
    wxCriticalSectionLocker lock(m_lock);
    if (iStockParameterIndex != KWX_STOCK_PARAMETER_OUTPUT_LEVEL && iStockParameterIndex != KWX_STOCK_PARAMETER_INPUT_LEVEL)
        return false;
    // setGain takes the same lock again; wxCriticalSection is recursive by default, so the thread
    // does not block itself. The editor is not notified.
    setGain(fValue, iStockParameterIndex == KWX_STOCK_PARAMETER_INPUT_LEVEL, false);
    return true;
}

// Answers only whether the index is one of the engine's two gains. The value pointer is not
// written, so the caller's variable keeps what it held.
template <typename T, int N>
bool kwxcGenericNative<T, N>::getStockParameterBool(int iStockParameterIndex, bool*)
{
    return iStockParameterIndex == KWX_STOCK_PARAMETER_OUTPUT_LEVEL || iStockParameterIndex == KWX_STOCK_PARAMETER_INPUT_LEVEL;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::getStockParameterInt(int iStockParameterIndex, int*)
{
    return iStockParameterIndex == KWX_STOCK_PARAMETER_OUTPUT_LEVEL || iStockParameterIndex == KWX_STOCK_PARAMETER_INPUT_LEVEL;
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::getStockParameterFloat(int iStockParameterIndex, float* pfValue)
{
    wxCriticalSectionLocker lock(m_lock);
    if (iStockParameterIndex == KWX_STOCK_PARAMETER_OUTPUT_LEVEL) {
        // A null pointer makes this a plain test of the index.
        if (pfValue != nullptr)
            *pfValue = static_cast<float>(m_outputGainDb);
        return true;
    }
    if (iStockParameterIndex == KWX_STOCK_PARAMETER_INPUT_LEVEL) {
        if (pfValue != nullptr)
            *pfValue = static_cast<float>(m_inputGainDb);
        return true;
    }
    return false;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::setOutputLimiter(bool bOn)
{
    // Relaxed order is enough because the flag stands alone: no other data is published with it.
    m_bOutputLimiter.store(bOn, std::memory_order_relaxed);
}

template <typename T, int N>
bool kwxcGenericNative<T, N>::isOutputLimiterOn()
{
    return m_bOutputLimiter.load(std::memory_order_relaxed);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::resetInputPeak()
{
    // 0 lies under the 0.00001 floor of autoLevelStep, so a step on this peak changes no gain
    // until a signal raises it.
    m_inputPeak.store(T(0), std::memory_order_relaxed);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::setInputAutoLevel(bool bOn)
{
    m_bInputAutoLevel.store(bOn, std::memory_order_relaxed);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::resetOutputPeak()
{
    m_outputPeak.store(T(0), std::memory_order_relaxed);
}

template <typename T, int N>
void kwxcGenericNative<T, N>::setOutputAutoLevel(bool bOn)
{
    m_bOutputAutoLevel.store(bOn, std::memory_order_relaxed);
}

template <typename T, int N>
float kwxcGenericNative<T, N>::getInputLevelDb()
{
    return kwxcLevels::dbFromLevel(m_inputLevel.load(std::memory_order_relaxed));
}

template <typename T, int N>
float kwxcGenericNative<T, N>::getInputLevelAfterGainDb()
{
    return kwxcLevels::dbFromLevel(m_inputLevelAfterGain.load(std::memory_order_relaxed));
}

template <typename T, int N>
float kwxcGenericNative<T, N>::getOutputLevelDb()
{
    T level = m_outputLevel.load(std::memory_order_relaxed);
    // NaN fails both comparisons, so it needs its own test; it reads as the top, 8.656 x ln 1000,
    // about 59.8 dB.
    if (std::isnan(level) || level > T(1000))
        level = T(1000);
    else if (level < T(-1000))
        level = T(-1000);
    // Written back so that a NaN or runaway level does not stay in the meter for the next reading.
    m_outputLevel.store(level, std::memory_order_relaxed);
    return kwxcLevels::dbFromLevel(level);
}

template <typename T, int N>
float kwxcGenericNative<T, N>::getLimitLampLevel()
{
    const T lamp = m_limitLampLevel.load(std::memory_order_relaxed);
    // A lamp that falls by a factor each block never quite reaches 0; below 1e-20 it is set to 0,
    // which ends the tail before denormal values.
    if (std::fabs(lamp) < T(1e-20f)) {
        m_limitLampLevel.store(T(0), std::memory_order_relaxed);
        return 0.0f;
    }
    return static_cast<float>(lamp);
}

// The member bodies are in this source file, so only the two pairs named here can be linked.
template class kwxcGenericNative<float, 0>;
template class kwxcGenericNative<double, 1>;
