#include "kwxFactoryBank.h"

#include "kwxBankLevels.h"
#include "kwxStagedFolder.h"

#include "EmberlinControls.h"
#include "KortusNative_nimbse.h"
#include "KortusStockParameters.h"
#include "StockParameter.h"
#include "amp_tolvekEmberlin.h"
#include "amp_tolvekVarnok.h"
#include "chorus.h"
#include "compressor_simple.h"
#include "convolver.h"
#include "delay.h"
#include "fx_03.h"
#include "kwxMessage/kwxMessage.h"
#include "kwxmmFileHandling/kwxInstallation.h"
#include "kwxmmFileHandling/kwxUtf32Field.h"
#include "ped_screamer.h"
#include "reverb_2.h"
#include "utl_tuner.h"
#include "wah.h"

#include <wx/defs.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace fs = std::filesystem;

namespace {

constexpr float kRate = 48000.0f;

kwxFactorySetting knob(int id, float value)
{
    return {id, kwxFactoryValueKind::Float, value, nullptr};
}

kwxFactorySetting on(int id, bool bValue = true)
{
    return {id, kwxFactoryValueKind::Bool, bValue ? 1.0f : 0.0f, nullptr};
}

kwxFactorySetting step(int id, int value)
{
    return {id, kwxFactoryValueKind::Int, static_cast<float>(value), nullptr};
}

kwxFactoryModule cabinet(const char* pName = nullptr)
{
    return {"convolver", {{KWX_STOCK_CABINET_IMPULSE_NAME, kwxFactoryValueKind::Cabinet, 0.0f, pName}}};
}

// The Emberlin amplifier on one channel: channel first, since the gain and tone controls address the selected
// one. The clean programs play without the bright switch: its treble lift at low volume settings squashes the
// pick attack into the power amp.
kwxFactoryModule emberlinClean(float volume, float reverb)
{
    return {"amp_tolvekEmberlin",
            {on(EMBERLIN_ID_CLEAN), on(EMBERLIN_ID_BRIGHT, false), knob(EMBERLIN_ID_FIRST_GAIN, volume),
             knob(EMBERLIN_ID_TREBLE, 6.0f), knob(EMBERLIN_ID_REVERB, reverb)}};
}

kwxFactoryModule emberlinLead(float gain, float volume)
{
    return {"amp_tolvekEmberlin",
            {on(EMBERLIN_ID_CLEAN, false), knob(EMBERLIN_ID_FIRST_GAIN, gain), knob(EMBERLIN_ID_SECOND_GAIN, volume),
             knob(EMBERLIN_ID_REVERB, 0.0f)}};
}

kwxFactoryModule varnok(int channelId, float gain, float volume, float drive, float mid)
{
    return {"amp_tolvekVarnok",
            {on(channelId), knob(VARNOK_ID_GAIN, gain), knob(VARNOK_ID_VOLUME, volume), knob(VARNOK_ID_DRIVE, drive),
             knob(VARNOK_ID_MID, mid)}};
}

// The clean programs' compressor: fast enough to round off the pick attack that would otherwise take the
// output's peaks far above its loudness, gentle enough to leave the playing its dynamics.
kwxFactoryModule cleanCompressor()
{
    return {"compressor_simple",
            {knob(COMPRESSOR_SIMPLE_COMPRESSION, 4.0f), knob(COMPRESSOR_SIMPLE_THRESHOLD, -30.0f),
             knob(COMPRESSOR_SIMPLE_ATTACK, 10.0f), knob(COMPRESSOR_SIMPLE_OUTPUT, 0.0f)}};
}

// The cabinet with its speaker stage set: both stress controls at 0 give a linear cabinet for the clean sounds,
// high values soften the attack of the lead sound.
kwxFactoryModule cabinet(float stressA, float stressB)
{
    kwxFactoryModule module = cabinet();
    module.settings.push_back(knob(KWX_STOCK_CABINET_STRESS_A, stressA));
    module.settings.push_back(knob(KWX_STOCK_CABINET_STRESS_B, stressB));
    return module;
}

// The output levels are measured when the bank is built (the tuner, dry, plays at unity). Clean is the most
// dynamic program and Lead the most compressed one, Crunch lies between them.
std::vector<kwxFactoryProgram> buildPrograms()
{
    return {
        {"Clean", 0.0f, 0.0f, {cleanCompressor(), emberlinClean(4.0f, 85.0f), cabinet(0.0f, 0.0f)}},
        {"Clean chorus", 0.0f, 0.0f,
         {cleanCompressor(), emberlinClean(4.0f, 0.0f), cabinet(0.0f, 0.0f),
          {"chorus",
           {knob(KWX_STOCK_CHORUS_SPEED, 0.6f), knob(KWX_STOCK_CHORUS_DEPTH, 4.0f),
            knob(KWX_STOCK_CHORUS_FEEDBACK, 2.0f), knob(KWX_STOCK_CHORUS_MIX, 80.0f)}}}},
        {"Crunch", 0.0f, 0.0f, {emberlinLead(4.0f, 5.0f), cabinet()}},
        {"Lead", 0.0f, 0.0f,
         {{"ped_screamer",
           {knob(PED_SCREAMER_DRIVE, 2.0f), knob(PED_SCREAMER_VOLUME, 8.0f), knob(PED_SCREAMER_MID, 8.0f)}},
          varnok(VARNOK_ID_SELECT_ULTRA, 8.0f, 7.0f, 9.0f, 5.0f), cabinet(10.0f, 10.0f),
          {"delay2",
           {knob(KWX_STOCK_DELAY_TIME, 380.0f), knob(KWX_STOCK_DELAY_FEEDBACK, 2.0f),
            knob(KWX_STOCK_DELAY_MIX, 20.0f)}},
          {"reverb_2", {knob(KWX_STOCK_REVERB_LENGTH, 1200.0f), knob(KWX_STOCK_REVERB_AMOUNT, 3.0f)}}}},
        {"Blues", 0.0f, 0.0f,
         {{"pre_tolvekEmberlin",
           {on(EMBERLIN_ID_CLEAN, false), knob(EMBERLIN_ID_FIRST_GAIN, 5.0f), knob(EMBERLIN_ID_SECOND_GAIN, 5.0f)}},
          {"power_tolvekEmberlin", {}}, cabinet(KWX_FACTORY_DEFAULT_CABINET)}},
        {"Wah lead", 0.0f, 0.0f,
         {{"wah", {step(KWX_STOCK_WAH_MODE, WAH_MODE_AUTO), knob(KWX_STOCK_WAH_AMOUNT, 7.0f)}},
          emberlinLead(6.0f, 5.0f), cabinet()}},
        {"Phaser rhythm", 0.0f, 0.0f,
         {{"fx_03",
           {knob(KWX_STOCK_PHASER_RATE, 0.5f), knob(KWX_STOCK_PHASER_FEEDBACK, 4.0f),
            knob(KWX_STOCK_PHASER_DEPTH, 5.0f)}},
          varnok(VARNOK_ID_SELECT_CRUNCH, 4.0f, 5.0f, 5.0f, 5.0f), cabinet()}},
        {"Tuner", 0.0f, 0.0f, {{"utl_tuner", {on(UTL_TUNER_SILENCE, false)}}}, false},
    };
}

// The generator's engines: the data folder as installation folder, their own files in scratch, no editor, and
// every message box recorded instead of shown. The folders and the answer hook are restored afterwards.
class kwxFactoryEngineScope {
public:
    kwxFactoryEngineScope(const fs::path& dataFolder, const fs::path& scratch)
        : m_savedInstallationDir(kwxInstallationDir), m_savedDataDir(kwxDataDir),
          m_savedHook(kwxMessageGetAnswerHook()), m_scratch(scratch)
    {
        std::error_code error;
        fs::remove_all(scratch, error);
        if (!fs::create_directories(scratch, error))
            throw kwxDatagenError("cannot make " + scratch.string());
        kwxInstallationDir = dataFolder.string();
        kwxDataDir = scratch.string();
        kwxMessageSetAnswerHook([this](long, const char*, const char* pText) {
            if (m_box.empty())
                m_box = pText != nullptr ? pText : "";
            return wxID_OK;
        });
    }
    ~kwxFactoryEngineScope()
    {
        kwxMessageSetAnswerHook(m_savedHook);
        kwxInstallationDir = m_savedInstallationDir;
        kwxDataDir = m_savedDataDir;
        std::error_code error;
        fs::remove_all(m_scratch, error);
    }

    // A new engine at the bank's rate with an empty rack and both auto-levels off.
    std::unique_ptr<KortusNative_nimbse<float, 0>> makeEngine()
    {
        auto engine = std::make_unique<KortusNative_nimbse<float, 0>>(nullptr);
        engine->postCtor(-1, -1);
        engine->setExternalSampleRate(kRate);
        engine->setInputAutoLevel(false);
        engine->setOutputAutoLevel(false);
        engine->prepareProcessing();
        return engine;
    }

    // Fails the step when a box came up since the last check.
    void checkNoBox(const std::string& where)
    {
        if (!m_box.empty())
            throw kwxDatagenError(where + ": a message box came up: " + m_box);
    }

    kwxFactoryEngineScope(const kwxFactoryEngineScope&) = delete;
    kwxFactoryEngineScope& operator=(const kwxFactoryEngineScope&) = delete;

private:
    std::string m_savedInstallationDir;
    std::string m_savedDataDir;
    kwxMessageAnswerHook m_savedHook;
    fs::path m_scratch;
    std::string m_box;
};

bool sameValue(float a, float b)
{
    return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::fabs(a));
}

// A value outside its stock row's range would be stored as written and heard limited: refused here. Ids
// without a row (a module's own steps) are the module's to check.
void checkStockRange(int id, float fValue, const std::string& where)
{
    std::size_t count = 0;
    const KortusStockParameterRow* rows = kortusStockParameterRows(count);
    for (std::size_t r = 0; r < count; ++r)
        if (rows[r].iStockParameterIndex == id && !(fValue >= rows[r].fMin && fValue <= rows[r].fMax))
            throw kwxDatagenError(where + ": the value " + std::to_string(fValue) + " of stock id " +
                                  std::to_string(id) + " lies outside its range");
}

// How long a cabinet's impulse may take to load on the engine's loader thread.
constexpr int kLoadBoundMs = 10000;

// The cabinet an amplifier before position names, or the default cabinet.
std::string cabinetFor(const std::vector<Vo_miscCoreAccess*>& chain, std::size_t position)
{
    for (std::size_t p = position; p-- > 0;) {
        wxString name;
        chain[p]->getDefaultCabinet(name);
        if (!name.empty())
            return std::string(name.utf8_str());
    }
    return KWX_FACTORY_DEFAULT_CABINET;
}

// The engine's loader thread reads the impulse: the check waits for it.
void setCabinet(Vo_miscNativeAccess& engine, Vo_miscCoreAccess& module, const std::string& name,
                const std::string& where)
{
    if (module.setStockParameterBool(KWX_STOCK_CABINET_RELATIVE_NAME, true) == 0)
        throw kwxDatagenError(where + ": the relative-name switch was refused");
    module.setStockParameterString(KWX_STOCK_CABINET_IMPULSE_NAME, name.c_str());
    if (!engine.waitForWorkerIdle(kLoadBoundMs))
        throw kwxDatagenError(where + ": the impulse " + name + " was not loaded within " +
                              std::to_string(kLoadBoundMs) + " ms");
    auto* pCabinet = dynamic_cast<convolver<float, 0>*>(&module);
    if (pCabinet == nullptr || pCabinet->impulse() == nullptr || pCabinet->impulse()->isEmpty())
        throw kwxDatagenError(where + ": the impulse " + name + " did not load");
}

// Sets one value through the module's setter of its kind and reads it back: the module must take and keep it.
void applySetting(Vo_miscCoreAccess& module, const kwxFactorySetting& setting, const std::string& where)
{
    if (setting.kind != kwxFactoryValueKind::Cabinet)
        checkStockRange(setting.iStockId, setting.fValue, where);
    bool bKept = false;
    switch (setting.kind) {
    case kwxFactoryValueKind::Float: {
        float value = 0.0f;
        bKept = module.setStockParameterFloat(setting.iStockId, setting.fValue) != 0 &&
                module.getStockParameterFloat(setting.iStockId, value) != 0 && sameValue(value, setting.fValue);
        break;
    }
    case kwxFactoryValueKind::Bool: {
        const bool bWanted = setting.fValue != 0.0f;
        bool bValue = !bWanted;
        bKept = module.setStockParameterBool(setting.iStockId, bWanted) != 0 &&
                module.getStockParameterBool(setting.iStockId, bValue) != 0 && bValue == bWanted;
        break;
    }
    case kwxFactoryValueKind::Int: {
        const int iWanted = static_cast<int>(setting.fValue);
        int iValue = iWanted + 1;
        bKept = module.setStockParameterInt(setting.iStockId, iWanted) != 0 &&
                module.getStockParameterInt(setting.iStockId, iValue) != 0 && iValue == iWanted;
        break;
    }
    case kwxFactoryValueKind::Cabinet:
        bKept = true; // set by setCabinet, which knows the chain
        break;
    }
    if (!bKept)
        throw kwxDatagenError(where + ": the module refused or changed the value of stock id " +
                              std::to_string(setting.iStockId));
}

void setEngineGain(Vo_miscNativeAccess& engine, int id, float fDb, const std::string& where)
{
    checkStockRange(id, fDb, where);
    float value = 0.0f;
    if (!engine.setStockParameterFloat(id, fDb) || !engine.getStockParameterFloat(id, &value) ||
        !sameValue(value, fDb))
        throw kwxDatagenError(where + ": the engine refused the gain " + std::to_string(fDb) + " dB");
}

void buildRack(KortusNative_nimbse<float, 0>& engine, const kwxFactoryProgram& program, const std::string& where)
{
    engine.clearPreset();
    for (const kwxFactoryModule& entry : program.chain) {
        const std::string at = where + ", " + entry.catalogueName;
        const int index = engine.findModuleCore(entry.catalogueName);
        if (index < 0)
            throw kwxDatagenError(at + ": no such module in the catalogue");
        const std::size_t position = engine.chain().size();
        engine.insertModuleLast(index);
        if (engine.chain().size() != position + 1 ||
            std::strcmp(engine.chain().back()->getModuleName(), entry.catalogueName) != 0)
            throw kwxDatagenError(at + ": the module could not be inserted");
        Vo_miscCoreAccess& module = *engine.chain().back();
        for (const kwxFactorySetting& setting : entry.settings) {
            if (setting.kind == kwxFactoryValueKind::Cabinet)
                setCabinet(engine, module,
                           setting.pText != nullptr ? setting.pText : cabinetFor(engine.chain(), position), at);
            applySetting(module, setting, at);
        }
    }
    setEngineGain(engine, KWX_STOCK_PARAMETER_INPUT_LEVEL, program.fInputDb, where);
    setEngineGain(engine, KWX_STOCK_PARAMETER_OUTPUT_LEVEL, program.fOutputDb, where);
    engine.setProgramNameString(wxString::FromUTF8(program.name));
}

std::vector<std::uint8_t> takeChunk(Vo_miscNativeAccess& engine, const std::string& where)
{
    char* pData = nullptr;
    int iSize = 0;
    if (!engine.getPreset(&pData, &iSize) || pData == nullptr || iSize <= 0) {
        delete[] pData;
        throw kwxDatagenError(where + ": the engine wrote no program");
    }
    std::vector<std::uint8_t> chunk(pData, pData + iSize);
    delete[] pData;
    return chunk;
}

// The chunk read into a fresh engine and written again must give the same bytes.
void checkRoundTrip(kwxFactoryEngineScope& scope, const std::vector<std::uint8_t>& chunk, const std::string& where)
{
    auto reader = scope.makeEngine();
    if (!reader->setPreset(reinterpret_cast<const char*>(chunk.data()), static_cast<int>(chunk.size()), false))
        throw kwxDatagenError(where + ": the program does not read back");
    scope.checkNoBox(where + " (read back)");
    if (takeChunk(*reader, where) != chunk)
        throw kwxDatagenError(where + ": the program read back is written with other bytes");
}

// The program as written, played from a fresh engine (no state left from an earlier run) at a 0 dB trim.
kwxBankPlayed playProgram(kwxFactoryEngineScope& scope, const std::vector<std::uint8_t>& chunk, double diPeakDb,
                          const std::string& where)
{
    auto player = scope.makeEngine();
    if (!player->setPreset(reinterpret_cast<const char*>(chunk.data()), static_cast<int>(chunk.size()), false))
        throw kwxDatagenError(where + ": the program does not load to be measured");
    const kwxBankPlayed played = kwxBankMeasure(
        [&player](float** inputs, float** outputs, int frames) { player->process(inputs, outputs, frames); },
        kwxBankPhrase(diPeakDb), KWX_BANK_PHRASE_PLAYED_FRAMES);
    if (!played.bFinite || played.rmsDb < -90.0)
        throw kwxDatagenError(where + ": the program plays " +
                              (played.bFinite ? "silence" : "values that are not finite"));
    return played;
}

// Sets the output trim from the program played at a normal, a hot and a full-scale DI peak.
void setMeasuredLevel(kwxFactoryEngineScope& scope, Vo_miscNativeAccess& engine, const std::string& where)
{
    setEngineGain(engine, KWX_STOCK_PARAMETER_OUTPUT_LEVEL, 0.0f, where);
    const std::vector<std::uint8_t> chunk = takeChunk(engine, where);
    const double trim =
        kwxBankOutputTrimDb(playProgram(scope, chunk, -12.0, where), playProgram(scope, chunk, -6.0, where),
                            playProgram(scope, chunk, 0.0, where));
    setEngineGain(engine, KWX_STOCK_PARAMETER_OUTPUT_LEVEL, static_cast<float>(trim), where);
}

BankRecord makeRecord(int iProgram, const char* pName, std::vector<std::uint8_t> chunk)
{
    BankRecord record{};
    record.head.iPresetID = iProgram;
    stringToUtf32BE(pName, record.head.name, static_cast<int>(kBankProgramNameBytes));
    record.head.iDataSize = static_cast<std::int32_t>(chunk.size());
    record.data = std::move(chunk);
    return record;
}

} // namespace

const std::vector<kwxFactoryProgram>& kwxFactoryPrograms()
{
    static const std::vector<kwxFactoryProgram> programs = buildPrograms();
    return programs;
}

kwxBankRecords kwxBuildFactoryBank(const std::vector<kwxFactoryProgram>& programs, const fs::path& dataFolder,
                                   const fs::path& scratch)
{
    kwxFactoryEngineScope scope(dataFolder, scratch);
    auto engine = scope.makeEngine();
    scope.checkNoBox("factory bank engine");
    kwxBankRecords records;
    for (std::size_t n = 0; n < programs.size(); ++n) {
        const std::string where = "factory program " + std::to_string(n) + " \"" + programs[n].name + "\"";
        buildRack(*engine, programs[n], where);
        if (programs[n].bMeasureLevel)
            setMeasuredLevel(scope, *engine, where);
        std::vector<std::uint8_t> chunk = takeChunk(*engine, where);
        scope.checkNoBox(where);
        checkRoundTrip(scope, chunk, where);
        records.push_back(makeRecord(static_cast<int>(n), programs[n].name, std::move(chunk)));
    }
    return records;
}

BankFileHeader kwxFactoryBankHeader()
{
    BankFileHeader header{};
    header.iVersion = kBankFileVersion;
    header.iBankID = KWX_FACTORY_BANK_ID;
    stringToUtf32BE(KWX_FACTORY_BANK_NAME, header.name, kBankNameWrittenBytes);
    return header;
}
