// The generic power amp: compressor, input triode, drive, second triode, push-pull output stage, character
// filters, sagging supply and output transformer. Created by the catalogue; OnProcess runs on the audio thread.
#include "power_01.h"
#include "power_01_gui.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxcGenericNative.h"
#include "kwxModeling/tweak/tweakModuleDialog.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kSource = "KestruneOrtus/power_01";

constexpr float kDefaultDrive = 3.0f;
constexpr float kMaxDrive = 10.0f;       // the drive curve has no value from 12 on; 10 is its top
constexpr float kOutputRangeDB = 32.0f;  // output level limit, either way
constexpr float kFixedAttenuationDB = 32.0f;
constexpr float kDriveFactor = 0.33f;    // fixed gain in front of the second triode
constexpr float kCurrentFactor = 0.25f;  // output signal to supply current
constexpr int kCharacterNone = 5;
constexpr int kCharacterClean = 4;
constexpr int kTubeTriodeA = 1;          // "12AX7 / ECC83 Triode (A)"
constexpr int kTubeEL84 = 8;             // "EL84 Pentode"
constexpr int kTransformerMatching = 5;
constexpr float kDcBlockerHz = 5.0f;     // below the transformer's primary high pass
constexpr int kSettleSamples = 64;       // the stage's 15 kHz output low pass settles within a few samples

void loadCharacterDefaults(GenfilterParameters& r, float frequencyHz)
{
    r.frequencyHz = frequencyHz;
    r.bandGainDB = 3.0f;
    r.q = 0.5f;
    r.outputGainDB = 0.0f;
    r.type = GENFILTER_LOWSHELF;
}

// The drive as the derived values use it: ln(6 - d / 2) has no value from 12 on, so it is held to 0..10.
float usableDrive(float fStored)
{
    return std::clamp(sanitizeNumber(fStored), 0.0f, kMaxDrive);
}

bool writeTube(kwxByteWriter& writer, const TubeParameters& record)
{
    std::uint8_t image[TUBE_PARAMETERS_SIZE];
    return writeTubeParameters(record, image, sizeof image) == sizeof image && writer.writeBytes(image, sizeof image);
}

bool readTube(kwxByteReader& reader, TubeParameters& record)
{
    std::uint8_t image[TUBE_PARAMETERS_SIZE];
    return reader.readBytes(image, sizeof image) && readTubeParameters(image, sizeof image, &record);
}

} // namespace

// Offsets: see Power01Parameters.
bool writePower01Parameters(const Power01Parameters& r, std::uint8_t* pBytes, std::size_t size)
{
    if (pBytes == nullptr || size < Power01Parameters::STORED_SIZE)
        return false;
    kwxByteWriter w(pBytes, Power01Parameters::STORED_SIZE);
    return w.writeFloat(r.fDrive) && w.writeFloat(r.fOutputDB) && w.writeFloat(r.fReserved8)
           && w.writeFloat(r.fReserved12) && w.writeInt32(r.iReserved16) && w.writeBytes(r.reserved20, sizeof r.reserved20)
           && writeTube(w, r.inputStage) && writeTube(w, r.triode) && writeTube(w, r.outputStage)
           && r.compressor.writeTo(w) && w.writeBytes(r.compressorReserved, sizeof r.compressorReserved)
           && r.powerSupply.writeTo(w) && r.transformer.writeTo(w)
           && w.writeBytes(r.transformerReserved, sizeof r.transformerReserved)
           && writeGenfilterParameters(w, r.character1) && writeGenfilterParameters(w, r.character2)
           && w.writeBytes(r.reserved900, sizeof r.reserved900) && w.remaining() == 0;
}

bool readPower01Parameters(const std::uint8_t* pBytes, std::size_t size, Power01Parameters* pRecord)
{
    if (pBytes == nullptr || pRecord == nullptr || size < Power01Parameters::STORED_SIZE)
        return false;
    kwxByteReader rd(pBytes, Power01Parameters::STORED_SIZE);
    Power01Parameters r;
    const bool ok = rd.readFloat(r.fDrive) && rd.readFloat(r.fOutputDB) && rd.readFloat(r.fReserved8)
                    && rd.readFloat(r.fReserved12) && rd.readInt32(r.iReserved16)
                    && rd.readBytes(r.reserved20, sizeof r.reserved20) && readTube(rd, r.inputStage)
                    && readTube(rd, r.triode) && readTube(rd, r.outputStage) && r.compressor.readFrom(rd)
                    && rd.readBytes(r.compressorReserved, sizeof r.compressorReserved) && r.powerSupply.readFrom(rd)
                    && r.transformer.readFrom(rd) && rd.readBytes(r.transformerReserved, sizeof r.transformerReserved)
                    && readGenfilterParameters(rd, r.character1) && readGenfilterParameters(rd, r.character2)
                    && rd.readBytes(r.reserved900, sizeof r.reserved900);
    if (!ok)
        return false;
    *pRecord = r;
    return true;
}

template <class T, int N>
power_01<T, N>::power_01(Vo_miscNativeAccess* pEngine) : kwxcModuleCore<T, N>(pEngine)
{
    loadDefaults();
}

// Writes only the fields that have defaults: a reset keeps every other byte of a loaded preset.
template <class T, int N>
void power_01<T, N>::loadDefaults()
{
    Power01Parameters& p = m_parameters;
    p.fDrive = kDefaultDrive;
    p.fOutputDB = 0.0f;
    p.compressor.fThresholdDB = -48.0f;
    p.compressor.fAmount = 15.0f;
    p.compressor.fAttackMs = 250.0f;
    p.fReserved8 = 0.0f;
    p.fReserved12 = 10.0f;
    p.iReserved16 = 0;
    loadCharacterDefaults(p.character1, 330.0f);
    loadCharacterDefaults(p.character2, 180.0f);

    loadTubeTypeDefaults(kTubeTriodeA, &p.inputStage);
    p.inputStage.character = kCharacterNone;
    p.inputStage.dynamicBiasAmount = 3.0f;
    p.inputStage.gridResistorKOhm = 220.0f;
    p.inputStage.attenuationDB = -15.0f;

    loadTubeTypeDefaults(kTubeTriodeA, &p.triode);
    p.triode.character = kCharacterClean;
    p.triode.dynamicBiasAmount = 3.0f;
    p.triode.clipLimit = 3.5f;
    p.triode.clipSoftness = 1.0f;
    p.triode.attenuationDB = -5.0f;

    loadTubeTypeDefaults(kTubeEL84, &p.outputStage);
    kwxcTransformer<T, N>::loadDefaults(kTransformerMatching, &p.transformer);
    kwxcPowerSupply<T, N>::loadDefaults(POWERSUPPLY_TUBE_SAGGING, &p.powerSupply);
}

template <class T, int N>
int power_01<T, N>::buildTweakStages(tweakModuleDialog* pDialog)
{
    if (pDialog == nullptr)
        return 0;
    Power01Parameters& p = m_parameters;
    pDialog->addTubePage(&p.inputStage, "Input stage", &m_tubeInputStage, 0, 0);
    ++pDialog->m_iCurrentStage;
    pDialog->addPicturePage("tweak_gain.png", nullptr, -1, -1);
    ++pDialog->m_iCurrentStage;
    pDialog->addTubePage(&p.triode, "Triode", &m_tubeTriode, 0, 0);
    ++pDialog->m_iCurrentStage;
    pDialog->addTubePage(&p.outputStage, "Output stage", &m_tubeOutputStage, 0, 0);
    ++pDialog->m_iCurrentStage;
    // In signal order: the filter behind the output stage first, the one at the end of the chain second.
    pDialog->addGenfilterPage(&p.character2, &m_filterCharacter2, 1, "Output stage character", 0);
    ++pDialog->m_iCurrentStage;
    pDialog->addGenfilterPage(&p.character1, &m_filterCharacter1, 1, "Final character", 0);
    ++pDialog->m_iCurrentStage;
    pDialog->addPowerSupplyPage(&p.powerSupply, &m_powerSupply);
    pDialog->addTransformerPage(&p.transformer);
    return 1;
}

template <class T, int N>
void power_01<T, N>::OnPrepare()
{
    kwxScopeTrace scope(kSource, __LINE__, N == 0 ? "power_01<float, 0>::OnPrepare" : "power_01<double, 1>::OnPrepare");
    Power01Parameters& p = m_parameters;
    const T fs = static_cast<T>(this->getProcessingSampleRate());

    m_powerSupply.prepare(fs, &p.powerSupply);
    // Charged, as silence leaves it: from empty, every stage's resting level would follow the supply as it
    // charges, and a silent input would thump for a quarter of a second after every preparation.
    m_powerSupply.settleCharged();
    // The stages read the supply's direct factor from their records.
    const float direct = static_cast<float>(m_powerSupply.getDirectFactor());
    p.inputStage.sagSupplyRatio = direct;
    p.triode.sagSupplyRatio = direct;
    p.outputStage.sagSupplyRatio = direct;

    m_compressors[0].prepare(fs, &p.compressor, true);
    m_compressors[1].prepareLike(m_compressors[0], &p.compressor, true);

    // The rate first: a design reads it, and a neutral (type 0) record does not set it.
    m_filterCharacter1.setSampleRate(fs);
    m_filterCharacter1.setupFromParameters(p.character1);
    m_filterCharacter2.setSampleRate(fs);
    m_filterCharacter2.setupFromParameters(p.character2);

    m_tubeInputStage.setParameters(static_cast<float>(fs), &p.inputStage);
    m_tubeTriode.setParameters(static_cast<float>(fs), &p.triode);
    m_tubeOutputStage.setParameters(static_cast<float>(fs), &p.outputStage);

    const bool bSingleEnded = p.outputStage.configuration == TUBE_SINGLE_ENDED;
    m_transformer.prepare(fs, &p.transformer, bSingleEnded, static_cast<float>(m_powerSupply.getInfluence()));
    m_bSingleEnded = bSingleEnded;
    if (m_bSingleEnded) {
        settleSingleEndedStage();
        m_dcBlocker.setupHP(fs, T(kDcBlockerHz), T(0.5f));
        m_dcBlocker.reset();
    }

    this->setStockParameterFloat(KWX_STOCK_POWER_DRIVE, sanitizeNumber(p.fDrive));
}

template <class T, int N>
kwxModulePanel* power_01<T, N>::createGUI(wxWindow* pParent, const wxPoint& position)
{
    if (pParent == nullptr)
        return nullptr; // no window to show it in
    return new power_01_gui(pParent, this, this->getEngine(), position);
}

template <class T, int N>
void power_01<T, N>::OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels)
{
    if (pChannels == nullptr || iFrames < 1)
        return;
    const int channels = std::min(iChannels, 2);
    for (int c = 0; c < channels; ++c) {
        T* p = pChannels[c].data();
        if (p == nullptr)
            continue;
        for (int i = 0; i < iFrames; ++i)
            p[i] = processOneSample(p[i], c);
    }
}

template <class T, int N>
T power_01<T, N>::processOneSample(T x, int c)
{
    // A sample that is no number would stay in every filter and stage memory: it plays as silence.
    if (!std::isfinite(x))
        x = 0;
    // The supply weight of this sample is taken before this sample drains the supply.
    const T s = m_powerSupply.supplyLevel(c);
    const T w = s * s;
    T y = kwxFlushDenormal(x * m_compressors[c].getGain(x));
    y = m_tubeInputStage.processSample(y, w, c); // inverted; the chain keeps the sign
    y = y * m_driveAmount * T(kDriveFactor);
    y = m_tubeTriode.processSample(y, w, c);
    y = m_tubeOutputStage.processPushPull(y, -y, w, c);
    if (m_bSingleEnded)
        y = blockRestingDC(y, w, c);
    drainAndRecharge(y, c);
    y = m_filterCharacter2.processBiquad(y, c);
    T feedback = 0; // the transformer's primary signal; this module has no feedback loop
    y = m_transformer.processSample(y, c, w, &feedback);
    y = m_filterCharacter1.processBiquad(y, c);
    return kwxFlushDenormal(y * m_outputGain);
}

// Runs the freshly designed stage on silence, at sagged and then at full supply (the supply starts charged,
// so the stage's filters are left where a silent full supply holds them), until its output filters have
// settled, and keeps both resting outputs per channel.
template <class T, int N>
void power_01<T, N>::settleSingleEndedStage()
{
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < kSettleSamples; ++i)
            m_restSagged[c] = m_tubeOutputStage.processPushPull(T(0), T(0), T(0), c);
        for (int i = 0; i < kSettleSamples; ++i)
            m_restFull[c] = m_tubeOutputStage.processPushPull(T(0), T(0), T(1), c);
    }
}

template <class T, int N>
T power_01<T, N>::blockRestingDC(T y, T w, int c)
{
    const T rest = w * m_restFull[c] + (T(1) - w) * m_restSagged[c];
    return m_dcBlocker.processFirstOrder(y - rest, c);
}

template <class T, int N>
void power_01<T, N>::drainAndRecharge(T y, int c)
{
    const T current = kwxFlushDenormal(y * T(kCurrentFactor));
    m_powerSupply.drain(current, c);
    m_powerSupply.recharge(c);
}

template <class T, int N>
int power_01<T, N>::OnSetStockParameter(int id, float fValue, int, bool)
{
    switch (id) {
    case KWX_STOCK_POWER_DRIVE:
        setDrive(fValue);
        return 1;
    case KWX_STOCK_OUTPUT_LEVEL:
    case KWX_STOCK_POWERAMP_OUTPUT:
        setOutputLevel(fValue);
        return 1;
    default:
        return 0;
    }
}

template <class T, int N>
int power_01<T, N>::OnGetStockParameter(int id, float& fValue, int&, bool&)
{
    switch (id) {
    case KWX_STOCK_POWER_DRIVE:
        fValue = sanitizeNumber(m_parameters.fDrive);
        return 1;
    case KWX_STOCK_OUTPUT_LEVEL:
    case KWX_STOCK_POWERAMP_OUTPUT:
        fValue = sanitizeNumber(m_parameters.fOutputDB);
        return 1;
    default:
        return 0;
    }
}

template <class T, int N>
void power_01<T, N>::setDrive(float fValue)
{
    m_parameters.fDrive = fValue;
    const T d = static_cast<T>(usableDrive(fValue));
    m_driveAmount = T(1) - std::log(T(5) * (T(1) - d / T(10)) + T(1)) / std::log(T(6));
    // The output gain depends on the drive; the re-send keeps both current.
    this->setStockParameterFloat(KWX_STOCK_POWERAMP_OUTPUT, sanitizeNumber(m_parameters.fOutputDB));
}

template <class T, int N>
void power_01<T, N>::setOutputLevel(float fValue)
{
    m_parameters.fOutputDB = fValue;
    const float o = sanitizeNumber(fValue);
    if (o == KWX_SILENCE_DB) {
        m_outputGain = 0;
        return;
    }
    const T level = static_cast<T>(std::clamp(o, -kOutputRangeDB, kOutputRangeDB));
    const T d = static_cast<T>(usableDrive(m_parameters.fDrive));
    m_outputGain = kwxDBToGain<T>(level - T(kFixedAttenuationDB) - d);
}

template class power_01<float, 0>;
template class power_01<double, 1>;

void power_01_register(std::vector<MODULE_CORE_INFO*>& cores)
{
    REGISTER_CORE(cores, "power_01", power_01, KWX_CATEGORY_POWERAMPS);
}
