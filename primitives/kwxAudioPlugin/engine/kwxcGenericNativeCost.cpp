// The engine's module cost measurement: every catalogue module alone in the chain, timed over a fixed test
// signal at one and two channels, written with the processor's description to "performance.ini".
#include "kwxcGenericNative.h"

#include "kwxRackHooks.h"
#include "kwxcModuleCore.h"
#include "kwxcGenericNativeScope.h"
#include "kwxLog/kwxLog.h"
#include "kwxRegistry.h"
#include "kwxTextFile/kwxTextFile.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/filefn.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr int kTestFrames = 1024;
// Each timing covers 1024 * 100 = 102400 frames, so one tick of the millisecond clock is about
// 0.0098 uS per frame in the result.
constexpr int kTestRepeats = 100;

// "%.04f" in the C locale, whatever the user's locale is.
std::string fixed4(double value)
{
    // Four decimals of a usual cost need far fewer than 64 characters. A value too long for the
    // buffer makes to_chars report an error, and the text is then empty instead of cut.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 4);
    return std::string(text, result.ec == std::errc() ? result.ptr : text);
}

// Wall-clock milliseconds (1 ms resolution): the cost figures are kept in whole milliseconds, so a finer clock
// would add nothing.
long long nowMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

// The outputs get their fallbacks first and each registry text replaces its own only when it can
// be read, so a missing value leaves "Error" as the name or an empty identifier. All three
// pointers must be valid.
template <typename T, int N>
void kwxcGenericNative<T, N>::getProcessorDescription(wxString* pName, wxString* pIdentifier, wxString* pExtra)
{
    *pName = "Error";
    *pIdentifier = wxString();
    *pExtra = "Win32";
    const std::string key = "Hardware\\Description\\System\\CentralProcessor\\0";
    std::string value;
    // The registry buffer holds at most 250 bytes of each text.
    if (kwxRegistryReadString(key, "ProcessorNameString", value))
        *pName = wxString::FromUTF8(value.substr(0, 250).c_str());
    if (kwxRegistryReadString(key, "Identifier", value))
        *pIdentifier = wxString::FromUTF8(value.substr(0, 250).c_str());
}

// Answers microseconds per frame for the whole channel set, not per channel, or -1.0 when a buffer
// gets no memory. The module must already be prepared, and it stays in the channel mode of the
// last call.
template <typename T, int N>
double kwxcGenericNative<T, N>::timeModule(Vo_miscCoreAccess* pModule, int iChannels)
{
    kwxcAlignedBuffer<T> source[2];
    kwxcAlignedBuffer<T> work[2];
    for (int c = 0; c < 2; ++c) {
        if (!source[c].grow(kTestFrames) || !work[c].grow(kTestFrames))
            return -1.0;
        // The argument runs from 0 to just under 10 radians, about 1.6 sine periods per block,
        // with the same signal on both channels.
        for (int n = 0; n < kTestFrames; ++n)
            source[c][n] = static_cast<T>(std::sin(n * 10.0 / kTestFrames));
    }
    pModule->setChannelMode(iChannels);
    int frames = 0;
    // The clock starts once the buffers are filled, so allocation and the sine are not counted.
    // The copies inside the loop are.
    const long long t0 = nowMilliseconds();
    for (int r = 0; r < kTestRepeats; ++r) {
        // The module works in place on these buffers. Without a fresh copy each repeat would be
        // fed the output of the one before.
        for (int c = 0; c < iChannels; ++c)
            std::memcpy(work[c].data(), source[c].data(), sizeof(T) * kTestFrames);
        pModule->OnProcess(work, kTestFrames, iChannels);
        frames += kTestFrames;
    }
    const long long t1 = nowMilliseconds();
    // Milliseconds times 1000 over frames: 50 ms for 102400 frames gives about 0.4883 uS.
    const double cost = static_cast<double>(t1 - t0) * 1000.0 / frames;
    KWX_LOG(KWX_LOG_TEXTDUMP, "Module %s consumes %.4f uS per sample (%d channels). Tested on %d samples.",
            pModule->getModuleName(), cost, iChannels, frames);
    return cost;
}

template <typename T, int N>
void kwxcGenericNative<T, N>::measureModulePerformance()
{
    KWX_ENGINE_SCOPE("measureModulePerformance");
    // Held until the user's program is back. Audio blocks enter the same lock in runBlockLocked,
    // so none runs through the chain while modules are swapped here.
    wxCriticalSectionLocker lock(m_lock);
    if (m_pGUI == nullptr)
        return;
    const std::string path = kwxDataPath("performance.ini");
    if (path.empty()) {
        KWX_LOG(KWX_LOG_ERROR, "No data folder: the module costs are not measured");
        return;
    }
    // The run empties the rack: the user's program is kept aside and loaded again at the end.
    char* pUserProgram = nullptr;
    int iUserProgramSize = 0;
    // Up to here the rack is untouched, so each early return leaves the user's program in place.
    // From here on this method owns the chunk, and a new way out must still pass it to
    // restoreUserProgram.
    if (!getPreset(&pUserProgram, &iUserProgramSize) || pUserProgram == nullptr) {
        KWX_LOG(KWX_LOG_ERROR, "The rack could not be kept aside: the module costs are not measured");
        delete[] pUserProgram;
        return;
    }
    kwxTextFile file;
    // Only a missing file is created, so an existing one is opened and keeps its other entries.
    if (!wxFileExists(wxString::FromUTF8(path)))
        file.Create(path);
    const bool bOpen = file.IsOpened() || file.Open(path);
    wxString name, identifier, extra;
    getProcessorDescription(&name, &identifier, &extra);
    file.setSectionValue("Processor", "ProcessorNameString", std::string(name.utf8_str()), false);
    file.setSectionValue("Processor", "Identifier", std::string(identifier.utf8_str()), false);
    file.setSectionValue("Processor", "Extra2", std::string(extra.utf8_str()), false);
    double stereoSum = 0.0;
    for (int i = 0; i < static_cast<int>(m_catalogue.size()); ++i) {
        // Removes the module of the pass before, so that the new one is alone in the chain, as
        // documentModule requires.
        deleteCurrentModules(m_paramMap, m_chain);
        Vo_miscCoreAccess* pModule = createNewModule(i, false);
        if (pModule == nullptr)
            continue; // a withdrawn entry makes no module and has no cost
        m_chain.push_back(pModule);
        // Default settings come before prepare, the order buildChainFromChunk also keeps, so the
        // module is prepared for the settings it is timed with.
        pModule->resetPreset();
        pModule->prepare();
        // The editor has to show the new chain before documentModule asks it for its window.
        kwxRack().refreshModuleConfiguration(m_pGUI, true);
        documentModule(i);
        const double mono = timeModule(pModule, 1);
        const double stereo = timeModule(pModule, 2);
        const std::string moduleName(m_catalogue[i]->name.utf8_str());
        if (bOpen) {
            file.setSectionValue("Processor", moduleName + " mono", fixed4(mono), false);
            file.setSectionValue("Processor", moduleName + " stereo", fixed4(stereo), false);
        } else {
            // The run goes on without the file: timeModule still logs each cost.
            KWX_LOG(KWX_LOG_ERROR, "Could not open or create performance file");
        }
        stereoSum += stereo;
        pModule->unprepare();
    }
    // An empty catalogue has no mean: 0 is written.
    const double mean =
        m_catalogue.empty() ? 0.0 : stereoSum / static_cast<double>(m_catalogue.size()) * 44100.0 / 1000000.0 * 100.0;
    // The mean is the share of one second at 44100 Hz in stereo: 0.5 uS per frame is 22050 uS per
    // second, written as "2.2050 %".
    file.setSectionValue("Processor", "Mean CPU load", fixed4(mean) + " %", false);
    deleteCurrentModules(m_paramMap, m_chain);
    kwxRack().refreshModuleConfiguration(m_pGUI, true);
    file.Close();
    restoreUserProgram(pUserProgram, iUserProgramSize);
}

// The panel the editor shows for the only module of the chain saves the module's documentation.
template <typename T, int N>
void kwxcGenericNative<T, N>::documentModule(int iCatalogueIndex)
{
    wxWindow* pEditor = m_pGUI != nullptr ? kwxRack().shownEditorWindow(m_pGUI) : nullptr;
    // A chain of any other length, or an editor with no window shown, is passed over silently. The
    // index must be that of the module in the chain, since the category is taken from the
    // catalogue.
    if (m_chain.size() != 1 || pEditor == nullptr)
        return;
    kwxModulePanel* pPanel = static_cast<Core*>(m_chain[0])->getGUI(pEditor);
    if (pPanel != nullptr)
        kwxRack().saveDocumentation(pPanel, m_catalogue[iCatalogueIndex]->category);
}

// Takes ownership of pProgram and frees it whether or not it could be loaded. The editor is
// refreshed in both cases, so it shows the rack as it really is.
template <typename T, int N>
void kwxcGenericNative<T, N>::restoreUserProgram(char* pProgram, int iSize)
{
    if (!setPreset(pProgram, iSize, true))
        KWX_LOG(KWX_LOG_ERROR, "The rack of %d bytes could not be loaded again after the measurement", iSize);
    delete[] pProgram;
    if (m_pGUI != nullptr)
        kwxRack().refreshModuleConfiguration(m_pGUI, true);
}

// The members are defined in source files, not in the header, so each of these files instantiates
// both engines for the members it defines.
template class kwxcGenericNative<float, 0>;
template class kwxcGenericNative<double, 1>;
