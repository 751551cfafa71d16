/*
 * Stands in front of two banks of engine pointers and answers calls on their behalf. Set-up calls
 * go to the stored engines in turn, queries, edits and audio go to the selected one, and a further
 * group returns fixed answers without asking an engine. A switch is only recorded by
 * requestEngineSwitch and is carried out by the next audio call: prepareSwitch requests the fades,
 * the old engine renders the block, then endSwitch moves the selection. An existing engine must
 * have been selected before a forwarded call is made. deleteEngines frees engines and ends with
 * nothing selected.
 */
#include "kwxFormatWrapper.h"

#include "kwxcGenericNative.h"
#include "kwxcOptionValues.h"
#include "kwxLog/kwxLog.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxTextFile/kwxTextFile.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/filefn.h>

// All slots start null, and -1 in either pending field means that no switch is waiting.
kwxFormatWrapper::kwxFormatWrapper()
    : m_pBank0{}, m_pBank1{}, m_pSelectedEngine(nullptr), m_iPendingSwitchIndex(-1), m_iPendingSwitchBank(-1)
{
}

// The banks hold plain pointers, so the engines are not deleted along with the wrapper.
// deleteEngines does that and needs the wrapper still alive.
kwxFormatWrapper::~kwxFormatWrapper() = default;

// Takes the index first and the bank second, the reverse of getEngine and setEngine. A bank other
// than 0 or 1, or an index out of range, clears the selection; deleteEngines relies on this by
// passing bank -1.
void kwxFormatWrapper::selectEngine(int iIndex, int iBank)
{
    KWX_TRACE_SCOPE("kwxFormatWrapper::selectEngine");
    const bool bInRange = iIndex >= 0 && iIndex < kEnginesPerBank;
    if (iBank == 0 && bInRange)
        m_pSelectedEngine = m_pBank0[iIndex];
    else if (iBank == 1 && bInRange)
        m_pSelectedEngine = m_pBank1[iIndex];
    else
        m_pSelectedEngine = nullptr;
}

// Null stands for both an invalid pair and an empty slot, so a caller that tests the result needs
// no range check of its own.
Vo_miscNativeAccess* kwxFormatWrapper::getEngine(int iBank, int iIndex) const
{
    if (iIndex < 0 || iIndex >= kEnginesPerBank)
        return nullptr;
    if (iBank == 0)
        return m_pBank0[iIndex];
    if (iBank == 1)
        return m_pBank1[iIndex];
    return nullptr;
}

// Overwrites the slot without deleting what it held, and leaves the selection alone: if the
// replaced engine was the selected one, selectEngine must be called again. An invalid pair is
// ignored.
void kwxFormatWrapper::setEngine(int iBank, int iIndex, Vo_miscNativeAccess* pEngine)
{
    if (iIndex < 0 || iIndex >= kEnginesPerBank)
        return;
    if (iBank == 0)
        m_pBank0[iIndex] = pEngine;
    else if (iBank == 1)
        m_pBank1[iIndex] = pEngine;
}

void kwxFormatWrapper::requestEngineSwitch(int iIndex, int iBank)
{
    // Only a switch to an engine that exists is accepted: a switch to nothing would leave no engine selected.
    if (getEngine(iBank, iIndex) == nullptr)
        return;
    // Nothing changes until the next audio call. A further accepted request before then overwrites
    // this one, so the latest target wins.
    m_iPendingSwitchBank = iBank;
    m_iPendingSwitchIndex = iIndex;
}

// Visits the slots by index, bank 0 before bank 1: first slot 0 of bank 0, then slot 0 of bank 1,
// then slot 1 of bank 0 and so on, skipping empty ones. A false from the call ends the walk at
// once, so later engines are not reached.
template <typename Call>
void kwxFormatWrapper::forEachEngine(Call call)
{
    for (int i = 0; i < kEnginesPerBank; ++i) {
        if (m_pBank0[i] != nullptr && !call(m_pBank0[i]))
            return;
        if (m_pBank1[i] != nullptr && !call(m_pBank1[i]))
            return;
    }
}

void kwxFormatWrapper::postCtor(int, int)
{
}

bool kwxFormatWrapper::prepareProcessing()
{
    bool bResult = true;
    // The assignment both records the answer and steers the walk: the first false ends it and
    // becomes the result. Engines prepared before that stay prepared, and with no engines at all
    // the result is true.
    forEachEngine([&](Vo_miscNativeAccess* p) { return bResult = p->prepareProcessing(); });
    return bResult;
}

bool kwxFormatWrapper::unprepareProcessing()
{
    bool bResult = true;
    // The first refusal ends the walk here too, so engines later in the order are not asked.
    forEachEngine([&](Vo_miscNativeAccess* p) { return bResult = p->unprepareProcessing(); });
    return bResult;
}

// The constant true carries the walk through every engine, as there is no result to stop on. The
// setters down to setChannels work the same way, so unselected engines share these settings by the
// time a switch brings them in.
void kwxFormatWrapper::setOutputLimiter(bool bOn)
{
    forEachEngine([&](Vo_miscNativeAccess* p) { p->setOutputLimiter(bOn); return true; });
}

void kwxFormatWrapper::setMidiLearnEnabled(bool bOn)
{
    forEachEngine([&](Vo_miscNativeAccess* p) { p->setMidiLearnEnabled(bOn); return true; });
}

void kwxFormatWrapper::doSkipProcessing(bool bFast, bool bNoDelay)
{
    forEachEngine([&](Vo_miscNativeAccess* p) { p->doSkipProcessing(bFast, bNoDelay); return true; });
}

void kwxFormatWrapper::dontSkipProcessing()
{
    forEachEngine([&](Vo_miscNativeAccess* p) { p->dontSkipProcessing(); return true; });
}

void kwxFormatWrapper::setExternalSampleRate(float fRate)
{
    forEachEngine([&](Vo_miscNativeAccess* p) { p->setExternalSampleRate(fRate); return true; });
}

void kwxFormatWrapper::setMaxBlockSize(int iFrames)
{
    forEachEngine([&](Vo_miscNativeAccess* p) { p->setMaxBlockSize(iFrames); return true; });
}

void kwxFormatWrapper::setChannels(int iChannels)
{
    forEachEngine([&](Vo_miscNativeAccess* p) { p->setChannels(iChannels); return true; });
}

// Asks slot 0 of each bank directly instead of walking all slots.
void kwxFormatWrapper::removeModuleCore(const char* pName)
{
    if (m_pBank0[0] != nullptr)
        m_pBank0[0]->removeModuleCore(pName);
    if (m_pBank1[0] != nullptr)
        m_pBank1[0]->removeModuleCore(pName);
}

// The map is emptied on each call, so entries a caller put in are gone by the next one. The
// selected engine's own map is not consulted.
kwxParamMap& kwxFormatWrapper::getParamMap()
{
    m_emptyParamMap.clear();
    return m_emptyParamMap;
}

// Must run before the old engine renders: it is told to fade with false and the target with true,
// so the block about to be rendered can already carry the outgoing fade. The pending fields stay
// set because endSwitch still needs them.
void kwxFormatWrapper::prepareSwitch()
{
    if (m_iPendingSwitchIndex == -1 || m_iPendingSwitchBank == -1)
        return;
    KWX_TRACE_SCOPE("kwxFormatWrapper::prepareSwitchToChannel");
    Vo_miscNativeAccess* pTarget = getEngine(m_iPendingSwitchBank != 0 ? 1 : 0, m_iPendingSwitchIndex);
    if (m_pSelectedEngine != nullptr)
        m_pSelectedEngine->requestFade(false);
    // The slot may have been emptied through setEngine since the request was accepted.
    if (pTarget != nullptr)
        pTarget->requestFade(true);
}

// Runs after the old engine has rendered, so the new one is first used in the following block.
// With index 0 and bank 1 pending, the selection becomes m_pBank1[0] and both fields return to -1,
// which keeps the switch from being repeated on the next call.
void kwxFormatWrapper::endSwitch()
{
    if (m_iPendingSwitchIndex == -1 || m_iPendingSwitchBank == -1)
        return;
    KWX_TRACE_SCOPE("kwxFormatWrapper::endSwitchToChannel");
    selectEngine(m_iPendingSwitchIndex, m_iPendingSwitchBank);
    m_iPendingSwitchIndex = -1;
    m_iPendingSwitchBank = -1;
}

// With no engine selected the samples are left as they came, but a pending switch still completes,
// so the next block has an engine to render it.
void kwxFormatWrapper::processInterleaved(float* pSamples, int iFrames, int iChannels)
{
    prepareSwitch();
    if (m_pSelectedEngine != nullptr)
        m_pSelectedEngine->processInterleaved(pSamples, iFrames, iChannels);
    endSwitch();
}

// The same sequence as processInterleaved, with separate buffers. With no engine selected, nothing
// is written to the outputs.
void kwxFormatWrapper::process(float** ppInputs, float** ppOutputs, int iFrames)
{
    prepareSwitch();
    if (m_pSelectedEngine != nullptr)
        m_pSelectedEngine->process(ppInputs, ppOutputs, iFrames);
    endSwitch();
}

// From here to receiveMidiMessage each call goes to the selected engine and hands back its answer
// unchanged. An engine must be selected: the pointer is null after deleteEngines, or after
// selectEngine with an invalid pair.
std::int32_t* kwxFormatWrapper::getEditorSize(std::int32_t* pSize)
{
    return m_pSelectedEngine->getEditorSize(pSize);
}

kwxGenericGUI* kwxFormatWrapper::getGUI()
{
    return m_pSelectedEngine->getGUI();
}

void kwxFormatWrapper::detachGUI()
{
    m_pSelectedEngine->detachGUI();
}

bool kwxFormatWrapper::takeGainChange()
{
    return m_pSelectedEngine->takeGainChange();
}

// Parameter writes reach the selected engine alone, and endSwitch copies no values across, so
// another engine keeps its own settings when it is switched in.
bool kwxFormatWrapper::setStockParameterBool(int iStockParameterIndex, bool bValue)
{
    return m_pSelectedEngine->setStockParameterBool(iStockParameterIndex, bValue);
}

bool kwxFormatWrapper::setStockParameterInt(int iStockParameterIndex, int iValue)
{
    return m_pSelectedEngine->setStockParameterInt(iStockParameterIndex, iValue);
}

bool kwxFormatWrapper::setStockParameterFloat(int iStockParameterIndex, float fValue)
{
    return m_pSelectedEngine->setStockParameterFloat(iStockParameterIndex, fValue);
}

bool kwxFormatWrapper::getStockParameterBool(int iStockParameterIndex, bool* pbValue)
{
    return m_pSelectedEngine->getStockParameterBool(iStockParameterIndex, pbValue);
}

bool kwxFormatWrapper::getStockParameterInt(int iStockParameterIndex, int* piValue)
{
    return m_pSelectedEngine->getStockParameterInt(iStockParameterIndex, piValue);
}

bool kwxFormatWrapper::getStockParameterFloat(int iStockParameterIndex, float* pfValue)
{
    return m_pSelectedEngine->getStockParameterFloat(iStockParameterIndex, pfValue);
}

kwxModulePanel* kwxFormatWrapper::getChainHeaderPanel()
{
    return m_pSelectedEngine->getChainHeaderPanel();
}

bool kwxFormatWrapper::clearPreset()
{
    return m_pSelectedEngine->clearPreset();
}

bool kwxFormatWrapper::isModuleTweakEnabled()
{
    return m_pSelectedEngine->isModuleTweakEnabled();
}

bool kwxFormatWrapper::openModuleTweak(kwxModulePanel* pPanel)
{
    return m_pSelectedEngine->openModuleTweak(pPanel);
}

int kwxFormatWrapper::getModuleIndex(Vo_miscCoreAccess* pModule)
{
    return m_pSelectedEngine->getModuleIndex(pModule);
}

// Like the other chain edits here, this is passed to the selected engine only; the wrapper does
// not repeat it for the others.
bool kwxFormatWrapper::moveModule(int iFrom, int iTo)
{
    return m_pSelectedEngine->moveModule(iFrom, iTo);
}

void kwxFormatWrapper::insertModuleLast(int iCatalogueIndex)
{
    m_pSelectedEngine->insertModuleLast(iCatalogueIndex);
}

void kwxFormatWrapper::deleteModule(Vo_miscCoreAccess* pModule)
{
    m_pSelectedEngine->deleteModule(pModule);
}

void kwxFormatWrapper::replaceModule(Vo_miscCoreAccess* pModule, int iCatalogueIndex)
{
    m_pSelectedEngine->replaceModule(pModule, iCatalogueIndex);
}

void kwxFormatWrapper::insertModuleAfter(Vo_miscCoreAccess* pModule, int iCatalogueIndex)
{
    m_pSelectedEngine->insertModuleAfter(pModule, iCatalogueIndex);
}

void kwxFormatWrapper::insertModuleBefore(Vo_miscCoreAccess* pModule, int iCatalogueIndex)
{
    m_pSelectedEngine->insertModuleBefore(pModule, iCatalogueIndex);
}

int kwxFormatWrapper::getModuleCount()
{
    return m_pSelectedEngine->getModuleCount();
}

// Reports the selected engine's state, whereas setMidiLearnEnabled reaches every stored engine.
bool kwxFormatWrapper::isMidiLearnEnabled()
{
    return m_pSelectedEngine->isMidiLearnEnabled();
}

void kwxFormatWrapper::measureModulePerformance()
{
    m_pSelectedEngine->measureModulePerformance();
}

wxString kwxFormatWrapper::getLibraryCredits()
{
    return m_pSelectedEngine->getLibraryCredits();
}

wxString kwxFormatWrapper::getThanksCredits()
{
    return m_pSelectedEngine->getThanksCredits();
}

const std::vector<MODULE_CORE_INFO*>& kwxFormatWrapper::getModuleCoreList()
{
    return m_pSelectedEngine->getModuleCoreList();
}

const std::vector<MODULE_CORE_CATEGORY*>& kwxFormatWrapper::getModuleCoreCategories()
{
    return m_pSelectedEngine->getModuleCoreCategories();
}

int kwxFormatWrapper::getModuleTypeAt(int iChainIndex)
{
    return m_pSelectedEngine->getModuleTypeAt(iChainIndex);
}

int kwxFormatWrapper::getModuleCoreCategory(const wxString& name)
{
    return m_pSelectedEngine->getModuleCoreCategory(name);
}

// Returns the lock of the engine selected at this moment. Keep the pointer for the matching leave:
// asking again could give another engine's lock if an audio block completed a switch in between.
wxCriticalSection* kwxFormatWrapper::getCriticalSection()
{
    return m_pSelectedEngine->getCriticalSection();
}

void kwxFormatWrapper::setParameterMidiMapping(int iModule, int iStockParameterIndex, int iStatus, int iData)
{
    m_pSelectedEngine->setParameterMidiMapping(iModule, iStockParameterIndex, iStatus, iData);
}

bool kwxFormatWrapper::openMidiMap(wxWindow* pParent, int iModule, int iStockParameterIndex)
{
    return m_pSelectedEngine->openMidiMap(pParent, iModule, iStockParameterIndex);
}

wxString kwxFormatWrapper::getFullName()
{
    return m_pSelectedEngine->getFullName();
}

float kwxFormatWrapper::getInputLevelDb()
{
    return m_pSelectedEngine->getInputLevelDb();
}

float kwxFormatWrapper::getInputLevelAfterGainDb()
{
    return m_pSelectedEngine->getInputLevelAfterGainDb();
}

float kwxFormatWrapper::getOutputLevelDb()
{
    return m_pSelectedEngine->getOutputLevelDb();
}

float kwxFormatWrapper::getLimitLampLevel()
{
    return m_pSelectedEngine->getLimitLampLevel();
}

wxString kwxFormatWrapper::getUserGuideFile()
{
    return m_pSelectedEngine->getUserGuideFile();
}

void kwxFormatWrapper::OnOpenAbout(wxWindow* pParent)
{
    m_pSelectedEngine->OnOpenAbout(pParent);
}

bool kwxFormatWrapper::setCurrentBank(int iBankID)
{
    return m_pSelectedEngine->setCurrentBank(iBankID);
}

bool kwxFormatWrapper::loadProgram(int iPresetID)
{
    return m_pSelectedEngine->loadProgram(iPresetID);
}

void kwxFormatWrapper::getProgramName(char* pText)
{
    m_pSelectedEngine->getProgramName(pText);
}

wxString kwxFormatWrapper::getProgramNameString()
{
    return m_pSelectedEngine->getProgramNameString();
}

void kwxFormatWrapper::setProgramName(const char* pText)
{
    m_pSelectedEngine->setProgramName(pText);
}

void kwxFormatWrapper::setProgramNameString(const wxString& text)
{
    m_pSelectedEngine->setProgramNameString(text);
}

// The editor comes from the engine selected now, while getGUI and detachGUI ask the one selected
// when they are called. A switch in between changes which engine they reach.
kwxGenericGUI* kwxFormatWrapper::createGUI(wxWindow* pParent)
{
    return m_pSelectedEngine->createGUI(pParent);
}

kwxModulePanel* kwxFormatWrapper::getModuleGUI(int iChainIndex, wxWindow* pParent)
{
    return m_pSelectedEngine->getModuleGUI(iChainIndex, pParent);
}

int kwxFormatWrapper::getUnitHeight()
{
    return m_pSelectedEngine->getUnitHeight();
}

int kwxFormatWrapper::getIOChannelCount()
{
    return m_pSelectedEngine->getIOChannelCount();
}

const char* kwxFormatWrapper::getVendorString()
{
    return m_pSelectedEngine->getVendorString();
}

const char* kwxFormatWrapper::getEffectName()
{
    return m_pSelectedEngine->getEffectName();
}

int kwxFormatWrapper::getAutomatableParameterCount()
{
    return m_pSelectedEngine->getAutomatableParameterCount();
}

float kwxFormatWrapper::getSampleRate()
{
    return m_pSelectedEngine->getSampleRate();
}

float kwxFormatWrapper::getProcessingSampleRate()
{
    return m_pSelectedEngine->getProcessingSampleRate();
}

int kwxFormatWrapper::getPresetsInBank()
{
    return m_pSelectedEngine->getPresetsInBank();
}

const char* kwxFormatWrapper::getPresetName(int iIndex)
{
    return m_pSelectedEngine->getPresetName(iIndex);
}

int kwxFormatWrapper::getCurrentProgram()
{
    return m_pSelectedEngine->getCurrentProgram();
}

// Unselected engines do not get the message from here, so they cannot follow controller moves made
// before they are switched in.
bool kwxFormatWrapper::receiveMidiMessage(unsigned char status, unsigned char data1, unsigned char data2)
{
    return m_pSelectedEngine->receiveMidiMessage(status, data1, data2);
}

// ---- the wrapper's own answers: the hosts ask the selected engine itself for these ----

kwxControlCallback* kwxFormatWrapper::getControlCallback()
{
    // No engine is asked from here to getHostAutomationFloat_Now. Arguments are ignored and output
    // pointers are left unwritten, so a caller must test the result before reading through them.
    return nullptr;
}

bool kwxFormatWrapper::isBankManagementEnabled()
{
    return false;
}

int kwxFormatWrapper::savePresetToBank(const wxString&, int, const wxString&, int)
{
    return 0;
}

bool kwxFormatWrapper::deleteProgram(bool)
{
    return false;
}

bool kwxFormatWrapper::exportBank()
{
    return false;
}

bool kwxFormatWrapper::importBank()
{
    return false;
}

bool kwxFormatWrapper::exportProgram(const wxString&)
{
    return false;
}

// False even after setOutputLimiter(true), because that call is passed on without being remembered
// here. The actual state has to be asked of an engine.
bool kwxFormatWrapper::isOutputLimiterOn()
{
    return false;
}

kwxTextFile* kwxFormatWrapper::openOptions(bool)
{
    // With no file opened, closeOptions has nothing to release, and the option readers and writers
    // below accept this null because they ignore the pointer.
    return nullptr;
}

bool kwxFormatWrapper::getOption(const wxString&, bool)
{
    return false;
}

// The last argument does not come back as a default: passing true still gives false. In the same
// way getOptionInt gives -1 whatever number is passed.
bool kwxFormatWrapper::getOptionBool(kwxTextFile*, const wxString&, bool)
{
    return false;
}

bool kwxFormatWrapper::hasModuleParameterMap()
{
    return false;
}

bool kwxFormatWrapper::getParamMapEntryMidi(const kwxParamMap&, kwxParamMapPosition, std::int32_t*, std::int32_t*)
{
    return false;
}

bool kwxFormatWrapper::acceptsBankChunks()
{
    return false;
}

StockParameter* kwxFormatWrapper::getAutomatableParameter(int)
{
    return nullptr;
}

bool kwxFormatWrapper::sendAutomationInt(int, int)
{
    return false;
}

bool kwxFormatWrapper::sendAutomationBool(int, bool)
{
    return false;
}

bool kwxFormatWrapper::sendAutomationFloat(int, float)
{
    return false;
}

bool kwxFormatWrapper::setHostAutomationFloat_0_1_Now(int, float)
{
    return false;
}

bool kwxFormatWrapper::setHostAutomationFloat_Now(int, float)
{
    return false;
}

bool kwxFormatWrapper::setPreset(const char*, int, bool)
{
    return false;
}

// Neither the buffer pointer nor the size is set, so after the false the caller's variables hold
// what they held before and there is nothing to free. getBank behaves alike.
bool kwxFormatWrapper::getPreset(char**, int*)
{
    return false;
}

bool kwxFormatWrapper::setBank(const char*, int)
{
    return false;
}

bool kwxFormatWrapper::getBank(char**, int*)
{
    return false;
}

bool kwxFormatWrapper::testPresetTimerTooClose(int)
{
    return false;
}

bool kwxFormatWrapper::isOversampling()
{
    return false;
}

Vo_miscCoreAccess* kwxFormatWrapper::findModuleInChain(const char*)
{
    return nullptr;
}

kwxPresetManager* kwxFormatWrapper::getPresetManager()
{
    return nullptr;
}

// Empty bodies like this one accept the call and drop it; nothing is stored that a later getter
// could return.
void kwxFormatWrapper::readOptions()
{
}

void kwxFormatWrapper::deleteCurrentBank(int)
{
}

void kwxFormatWrapper::resetInputPeak()
{
}

void kwxFormatWrapper::setInputAutoLevel(bool)
{
}

void kwxFormatWrapper::resetOutputPeak()
{
}

void kwxFormatWrapper::setOutputAutoLevel(bool)
{
}

void kwxFormatWrapper::closeOptions(kwxTextFile*)
{
}

void kwxFormatWrapper::setOption(const wxString&, bool)
{
}

void kwxFormatWrapper::setOptionBool(kwxTextFile*, const wxString&, bool)
{
}

void kwxFormatWrapper::setOptionString(kwxTextFile*, const wxString&, const wxString&)
{
}

void kwxFormatWrapper::setOptionInt(kwxTextFile*, const wxString&, int)
{
}

void kwxFormatWrapper::beginParameterEdit()
{
}

void kwxFormatWrapper::endParameterEdit()
{
}

// The 0 need not be a usable time: testPresetTimerTooClose ignores its argument and answers false,
// so this pair does not hold back a preset.
std::int64_t kwxFormatWrapper::startPresetTimer()
{
    return 0;
}

void kwxFormatWrapper::OnStartStream()
{
}

void kwxFormatWrapper::OnStopStream()
{
}

void kwxFormatWrapper::showCpuLoad(float)
{
}

void kwxFormatWrapper::addCustomMenus(wxMenuBar*)
{
}

void kwxFormatWrapper::OnCustomMenu(int)
{
}

// A fade requested on the wrapper reaches no engine. prepareSwitch calls requestFade on the
// engines themselves.
void kwxFormatWrapper::requestFade(bool)
{
}

// Here -1 means none, since 0 could be taken for a first entry; the index and id queries below
// answer alike. getCurrentProgram differs: it is forwarded to the selected engine.
int kwxFormatWrapper::getCurrentBank()
{
    return -1;
}

int kwxFormatWrapper::getCurrentProgramId()
{
    return -1;
}

int kwxFormatWrapper::importProgram(const wxString&)
{
    return -1;
}

int kwxFormatWrapper::newBank()
{
    return -1;
}

int kwxFormatWrapper::getOptionInt(kwxTextFile*, const wxString&, int)
{
    return -1;
}

int kwxFormatWrapper::getChainRowIndex(const kwxParamMap&, kwxParamMapPosition)
{
    return -1;
}

int kwxFormatWrapper::findModuleCore(const char*)
{
    return -1;
}

wxString kwxFormatWrapper::getProgramKeyPrefix()
{
    return wxString();
}

wxString kwxFormatWrapper::getOptionString(kwxTextFile*, const wxString&, const wxString&)
{
    return wxString();
}

wxString kwxFormatWrapper::getParamMapEntryName(const kwxParamMap&, kwxParamMapPosition)
{
    return wxString();
}

wxString kwxFormatWrapper::getChainRowName(const kwxParamMap&, kwxParamMapPosition)
{
    return wxString();
}

// Zero is also a valid position in the 0 to 1 range, so the result alone does not show that no
// engine was asked.
float kwxFormatWrapper::getHostAutomationFloat_0_1_Now(int)
{
    return 0.0f;
}

float kwxFormatWrapper::getHostAutomationFloat_Now(int)
{
    return 0.0f;
}

// ---- the standalone program's host services ----

void kwxFormatWrapperLive::setParameterAutomatedBool(int, bool)
{
}

// The value is dropped, as in the bool and float versions: neither the wrapper nor an engine is
// told. A caller that wants the parameter itself changed has to use the setStockParameter calls.
void kwxFormatWrapperLive::setParameterAutomatedInt(int, int, int, int)
{
}

void kwxFormatWrapperLive::setParameterAutomatedFloat(int, float, float, float)
{
}

// The text is fixed and does not depend on the selected engine, so it can be asked with none
// selected.
wxString kwxFormatWrapperLive::getHostName()
{
    return "Live Host";
}

// Neither this nor endEdit keeps any state, so the two need not be balanced here.
void kwxFormatWrapperLive::beginEdit(int)
{
}

void kwxFormatWrapperLive::endEdit(int)
{
}

// ---- engine deletion ----

void deleteEngines(kwxFormatWrapper& wrapper)
{
    // Covers slot 0 of both banks. No audio call may run meanwhile, since process and
    // processInterleaved use the selected pointer without taking a lock.
    for (int bank = 0; bank < 2; ++bank) {
        if (Vo_miscNativeAccess* pEngine = wrapper.getEngine(bank, 0)) {
            // A program load still running on the engine's loader thread ends before any part of it goes.
            if (auto* pFloat = dynamic_cast<kwxcGenericNative<float, 0>*>(pEngine))
                pFloat->stopProgramLoader();
            else if (auto* pDouble = dynamic_cast<kwxcGenericNative<double, 1>*>(pEngine))
                pDouble->stopProgramLoader();
            delete pEngine;
            // Emptying the slot at once keeps getEngine from handing out the freed pointer and
            // makes a second deleteEngines call skip this bank.
            wrapper.setEngine(bank, 0, nullptr);
        }
    }
    // Bank -1 matches neither bank, so the selection becomes null. It is a separate copy of a
    // pointer and may still refer to an engine just deleted.
    wrapper.selectEngine(0, -1);
}
