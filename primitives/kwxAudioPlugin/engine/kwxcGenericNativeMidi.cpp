// The engine's parameter-map rows for the MIDI map dialog, its MIDI dispatch to the chain and the mapped
// parameters, and the host's list of automatable parameters.
#include "kwxcGenericNative.h"

#include "kwxRackHooks.h"
#include "kwxcModuleCore.h"
#include "kwxLog/kwxLog.h"

#include <wx/thread.h>

namespace {

// The module core keeps its panel pointer to itself; the dispatch only needs to know whether one exists.
template <typename T, int N>
struct kwxcPanelOf : kwxcModuleCore<T, N> {
    // A protected member may be named only through the derived class, yet the pointer to member
    // formed that way belongs to the base and applies to any core. No core is cast to kwxcPanelOf.
    // The result is null while the module has no panel.
    static kwxModulePanel* of(kwxcModuleCore<T, N>* pCore)
    {
        return (pCore->*(&kwxcPanelOf::m_pGUI)).load();
    }
};

} // namespace

template <typename T, int N>
wxString kwxcGenericNative<T, N>::getParamMapEntryName(const kwxParamMap&, kwxParamMapPosition position)
{
    wxCriticalSectionLocker lock(m_lock);
    const int id = position->iStockParameterIndex;
    // The index comes from a map row, so it is checked before it reaches the table. An unknown or
    // unnamed parameter gives an empty name.
    if (id < 0 || id >= KWX_STOCK_PARAMETERS || m_stockParameters[id].name == nullptr)
        return wxString();
    return wxString::FromUTF8(m_stockParameters[id].name);
}

// Either output pointer may be null. A data value of -1 means that the row answers to any first
// data byte, as OnMidiMessage applies it.
template <typename T, int N>
bool kwxcGenericNative<T, N>::getParamMapEntryMidi(const kwxParamMap&, kwxParamMapPosition position,
                                                   std::int32_t* piStatus, std::int32_t* piData)
{
    wxCriticalSectionLocker lock(m_lock);
    if (piStatus != nullptr)
        *piStatus = position->iMidiStatus;
    if (piData != nullptr)
        *piData = position->iMidiData1;
    return true;
}

template <typename T, int N>
wxString kwxcGenericNative<T, N>::getChainRowName(const kwxParamMap&, kwxParamMapPosition position)
{
    wxCriticalSectionLocker lock(m_lock);
    const int module = position->iModuleIndex;
    // A negative index stands for the engine's own parameters, the same rule by which
    // OnMidiMessage picks its target.
    if (module < 0)
        return "Chain header";
    if (!isChainPosition(module))
        return wxString();
    const char* pName = m_chain[module]->getModuleName();
    return pName != nullptr ? wxString::FromUTF8(pName) : wxString();
}

// The index is returned unchecked: it may be negative or name no module of the chain, cases that
// getChainRowName tells apart.
template <typename T, int N>
int kwxcGenericNative<T, N>::getChainRowIndex(const kwxParamMap&, kwxParamMapPosition position)
{
    wxCriticalSectionLocker lock(m_lock);
    return position->iModuleIndex;
}

template <typename T, int N>
wxString kwxcGenericNative<T, N>::getAutomatableParameterName(int iAutoParameterIndex)
{
    // The index counts automatable parameters in the order they were registered and is not a stock
    // id. The ids in the list were range-checked by makeParameterAutomatable.
    if (iAutoParameterIndex < 0 || iAutoParameterIndex >= static_cast<int>(m_automatableIds.size()))
        return wxString();
    const StockParameter& entry = m_stockParameters[m_automatableIds[iAutoParameterIndex]];
    return entry.name != nullptr ? wxString::FromUTF8(entry.name) : wxString();
}

// Modules get each message first and unfiltered. A program change then ends the dispatch, and
// other messages go on to the parameter map.
template <typename T, int N>
bool kwxcGenericNative<T, N>::OnMidiMessage(unsigned char status, unsigned char data1, unsigned char data2)
{
    for (Vo_miscCoreAccess* pModule : m_chain)
        pModule->OnMidiMessage(status, data1, data2);
    // Dropping the low four bits removes the MIDI channel: 0xB3 becomes 0xB0, so rows match on
    // every channel.
    const int type = status & 0xF0;
    // A note-on with velocity 0 is a note-off in MIDI. Without this return, releasing the key
    // would flip a mapped switch a second time.
    if (type == 0x90 && data2 == 0)
        return true;
    if (type == 0xC0) {
        // The program number is in the first data byte. While loading is deferred the change is
        // only queued.
        if (isProgramLoadDeferred())
            queueProgramChange(data1);
        else
            loadProgram(data1);
        return true;
    }
    for (const ParamMapEntry& row : m_paramMap) {
        // A row with status 0xB0 and data 7 takes controller 7 but not 10. A status of -1 never
        // matches, because type lies between 0 and 0xF0.
        if (row.iMidiStatus != type || (row.iMidiData1 != -1 && row.iMidiData1 != data1))
            continue;
        const int id = row.iStockParameterIndex;
        if (id < 0 || id >= KWX_STOCK_PARAMETERS)
            continue;
        const int module = row.iModuleIndex;
        if (module >= 0 && !isChainPosition(module))
            continue; // a row naming no module of this chain reaches nobody
        const StockParameter& p = m_stockParameters[id];
        Vo_miscCoreAccess* pModule = module >= 0 ? m_chain[module] : nullptr;
        if (p.kind == KWX_PARAMETER_KIND_CONTINUOUS) {
            // A data byte above 127 is no MIDI value; it is held at the top so the value stays in the range.
            const float position = static_cast<float>(data2 > 127 ? 127 : data2) / 127.0f;
            // Data 0 gives the minimum and 127 the maximum. For a range of -32 to +32, data 64
            // gives -32 + 64 / 127 * 64, about 0.25.
            const float v = p.min + position * (p.max - p.min);
            if (pModule == nullptr)
                setStockParameterFloat(id, v);
            else
                pModule->setStockParameterFloat(id, v);
        } else if (p.kind == KWX_PARAMETER_KIND_SWITCH) {
            // A switch is flipped from its present state, and data2 does not choose the new one.
            bool b = false;
            if (pModule == nullptr) {
                getStockParameterBool(id, &b);
                setStockParameterBool(id, !b);
            } else {
                pModule->getStockParameterBool(id, b);
                pModule->setStockParameterBool(id, !b);
                Core* pCore = static_cast<Core*>(pModule);
                if (kwxModulePanel* pPanel = kwxcPanelOf<T, N>::of(pCore)) {
                    // Windows only on the GUI thread; elsewhere the refresh asked below updates the controls.
                    if (wxThread::IsMain())
                        kwxRack().refreshPanelEnables(pPanel);
                    pCore->checkGuardBytes("enabling or disabling controls");
                }
            }
        }
        // The display that follows the row's target is updated: the chain header for an engine
        // parameter, otherwise the module's own panel.
        if (pModule == nullptr)
            reflectChainHeader();
        else
            pModule->reflectGUI();
    }
    return true;
}

// The order of calls fixes the host's numbering: the first parameter registered becomes 0, the
// next 1. Inserting a call earlier shifts every later index. Call it once per parameter, as a
// second call would append the id again and renumber it.
template <typename T, int N>
void kwxcGenericNative<T, N>::makeParameterAutomatable(int iStockParameterIndex)
{
    if (iStockParameterIndex < 0 || iStockParameterIndex >= KWX_STOCK_PARAMETERS)
        return;
    StockParameter& p = m_stockParameters[iStockParameterIndex];
    const int n = static_cast<int>(m_automatableIds.size());
    KWX_LOG(KWX_LOG_VERBOSE, "Making internal parameter %d (%s) automatable. Automatable parameter is %d",
            iStockParameterIndex, p.shortName != nullptr ? p.shortName : "", n);
    p.automationIndex = n;
    // The stored value starts at the minimum, whatever it held before.
    p.value = p.min;
    m_automatableIds.push_back(iStockParameterIndex);
}

template class kwxcGenericNative<float, 0>;
template class kwxcGenericNative<double, 1>;
