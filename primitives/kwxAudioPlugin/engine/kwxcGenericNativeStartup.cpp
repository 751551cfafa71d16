// The engine's second start-up phase: host and build lines, the catalogue, the module cost table from
// "performance.ini", the start-up bank and program; and the processor-load estimate of a loaded program.
#include "kwxcGenericNative.h"

#include "kwxPresetManager.h"
#include "kwxLog/kwxLog.h"
#include "kwxTextFile/kwxTextFile.h"
#include "kwxmmFileHandling/kwxInstallation.h"

#include <wx/filefn.h>

#include <charconv>
#include <string>

namespace {

// The C scanner's "%f" in the C locale: leading blanks and a plus sign are skipped; no number leaves -1.0.
float parseCost(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // std::from_chars accepts a leading minus but no plus, so the plus has to be skipped by hand.
    if (i < text.size() && text[i] == '+')
        ++i;
    float value = -1.0f;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    // Parsing stops at the first character that cannot belong to the number, so "2.5 us" gives
    // 2.5. A value out of float range is an error and also ends as -1.0.
    const auto result = std::from_chars(first, last, value);
    if (result.ec != std::errc())
        return -1.0f;
    return value;
}

} // namespace

template <typename T, int N>
void kwxcGenericNative<T, N>::postCtor(int iDefaultBank, int iDefaultProgram)
{
    KWX_TRACE_SCOPE(N == 1 ? "kwxcGenericNative<double, 1>::postCtor" : "kwxcGenericNative<float, 0>::postCtor");
    const wxString hostName = m_pHost != nullptr ? m_pHost->getHostName() : wxString("host-less engine");
    KWX_LOG(KWX_LOG_STATUS, "We are a %s", static_cast<const char*>(hostName.utf8_str()));
    KWX_LOG(KWX_LOG_STATUS, "Program built %s", __DATE__);
    LoadModuleCoreCategories();
    LoadModuleCoreList();
    loadModulePerformance();
    KWX_LOG(KWX_LOG_STATUS, "Asked to set default preset: %d %d", iDefaultBank, iDefaultProgram);
    // -1 means no explicit choice: the bank then comes from the preset manager and stays -1
    // without one, while the program falls back to 0.
    int bank = iDefaultBank;
    if (bank == -1)
        bank = m_pPresetManager != nullptr ? m_pPresetManager->getFirstAvailableBankID() : -1;
    else
        KWX_LOG(KWX_LOG_STATUS, "Forcing bank %d on startup", bank);
    int program = iDefaultProgram;
    if (program == -1)
        program = 0;
    else
        KWX_LOG(KWX_LOG_STATUS, "Forcing program %d on startup", program);
    // The bank goes first because loadProgram receives only a program number.
    setCurrentBank(bank);
    loadProgram(program);
    OnPostCtor();
}

// Walks m_catalogue, so the catalogue must be filled before this runs. Without a readable file the
// table gets no entries.
template <typename T, int N>
void kwxcGenericNative<T, N>::loadModulePerformance()
{
    const std::string path = kwxDataPath("performance.ini");
    if (path.empty() || !wxFileExists(wxString::FromUTF8(path)))
        return;
    kwxTextFile file;
    if (!file.Open(path))
        return;
    for (const MODULE_CORE_INFO* pInfo : m_catalogue) {
        const std::string name(pInfo->name.utf8_str());
        double mono = parseCost(file.getValue(name + " mono", "-1.0"));
        double stereo = parseCost(file.getValue(name + " stereo", "-1.0"));
        // Only an exact 0 is derived from the other mode: mono 0.5 with stereo 0 gives stereo 1.0.
        // A missing key reads as -1.0 and stays negative, which marks the cost as unknown.
        if (stereo == 0.0 && mono > 0.0)
            stereo = 2.0 * mono;
        if (mono == 0.0 && stereo > 0.0)
            mono = stereo * 0.5;
        modulePerformanceTable.push_back(ModulePerformanceEntry{pInfo->name, mono, stereo});
        double percent = -100.0;
        for (const ModulePerformanceEntry& entry : modulePerformanceTable)
            if (entry.name == pInfo->name) {
                // Microseconds per sample times samples per second, as a share of one second: 2.0
                // gives 8.82 %. An unknown cost of -1.0 shows up as -4.41 %.
                percent = entry.stereoMicrosPerSample * 44100.0 / 1000000.0 * 100.0;
                break;
            }
        KWX_LOG(KWX_LOG_TEXTDUMP, "Module %s consumes %.02f %% CPU at 44100 samplerate, stereo.", name.c_str(),
                percent);
    }
    file.Close();
}

// All or nothing: one module without a table entry, or with a negative cost, ends the estimate
// with no log line, since a partial sum would read too low.
template <typename T, int N>
void kwxcGenericNative<T, N>::estimateProgramLoad()
{
    double sum = 0.0;
    for (Vo_miscCoreAccess* pModule : m_chain) {
        const char* pName = pModule->getModuleName();
        const wxString name = wxString::FromUTF8(pName != nullptr ? pName : "");
        const ModulePerformanceEntry* pEntry = nullptr;
        for (const ModulePerformanceEntry& entry : modulePerformanceTable)
            if (entry.name == name) {
                pEntry = &entry;
                break;
            }
        if (pEntry == nullptr)
            return;
        const double cost = pModule->getChannelMode() == KWX_CHANNEL_MODE_MONO ? pEntry->monoMicrosPerSample
                                                                                 : pEntry->stereoMicrosPerSample;
        if (cost < 0.0)
            return;
        // Uses the current processing rate, not the table log's 44100. The sum is a fraction: 2.0
        // at 48000 adds 0.096, logged as 9.60 %.
        sum += cost * getProcessingSampleRate() / 1000000.0;
    }
    KWX_LOG(KWX_LOG_STATUS, "Estimated CPU load for this preset is %.2f %%", sum * 100.0);
}

// The member templates are defined in this source file, so both engine precisions are instantiated
// here for other sources to link against.
template class kwxcGenericNative<float, 0>;
template class kwxcGenericNative<double, 1>;
