/*
 * Converts host samples to circuit volts and runs them through up to three filter bands on the way
 * into an amplifier model and three more on the way out. Settings travel from a stored record,
 * read whole or replaced by defaults, through setParameters, which turns them into a level, filter
 * designs and on/off flags. The sample routines use just those derived values, so a changed record
 * has no effect until it is passed to setParameters again. The sample rate has to be set before
 * that call, because the designs depend on it.
 */
#include "kwxModeling/kwxcSignalIO.h"

#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxDspBase/kwxSampleGuard.h"
#include "kwxModeling/kwxcFilterRecovery.h"
#include "kwxModeling/kwxcTubeParameters.h"

#include <cmath>

namespace {

constexpr float kNominalLevelTop = 10.0f; // volts, the editor's slider

// Sets five fields and leaves the rest of the band as the caller had it, so a caller wanting a
// fully known band must clear it first.
void setBand(GenfilterParameters& band, float frequencyHz, float q, std::int32_t type)
{
    band.frequencyHz = frequencyHz;
    band.bandGainDB = 0.0f;
    band.q = q;
    band.outputGainDB = 0.0f;
    band.type = type;
}

} // namespace

bool SignalIOParameters::readFrom(kwxByteReader& reader)
{
    const std::size_t available = reader.remaining();
    // Reading into a local keeps a record that ends midway from leaving the caller's settings half
    // replaced.
    SignalIOParameters stored;
    bool ok = reader.readFloat(stored.fNominalInputLevel);
    // The read order is the stored layout: 4 + 6 x 36 + 6 x 4 = 244 bytes. After the first
    // failure, ok short-circuits the remaining reads.
    for (GenfilterParameters& band : stored.inputBands)
        ok = ok && readGenfilterParameters(reader, band);
    for (GenfilterParameters& band : stored.outputBands)
        ok = ok && readGenfilterParameters(reader, band);
    for (std::int32_t& word : stored.iInputBandSwitch)
        ok = ok && reader.readInt32(word);
    for (std::int32_t& word : stored.iOutputBandSwitch)
        ok = ok && reader.readInt32(word);
    if (!ok) {
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING,
               "Signal input/output record is short (%u of %u bytes): using the defaults",
               static_cast<unsigned>(available), static_cast<unsigned>(STORED_SIZE));
        *this = SignalIOParameters();
        // Needs the reset above, since loadDefaults does not touch every byte of a band. The
        // function uses neither T nor N, so either instantiation would do.
        kwxcSignalIO<float, 0>::loadDefaults(this);
        return false;
    }
    *this = stored;
    return true;
}

// Must keep the field order of readFrom. A failure stops further writes but does not take back
// fields already written.
bool SignalIOParameters::writeTo(kwxByteWriter& writer) const
{
    bool ok = writer.writeFloat(fNominalInputLevel);
    for (const GenfilterParameters& band : inputBands)
        ok = ok && writeGenfilterParameters(writer, band);
    for (const GenfilterParameters& band : outputBands)
        ok = ok && writeGenfilterParameters(writer, band);
    for (std::int32_t word : iInputBandSwitch)
        ok = ok && writer.writeInt32(word);
    for (std::int32_t word : iOutputBandSwitch)
        ok = ok && writer.writeInt32(word);
    return ok;
}

template <typename T, int N>
void kwxcSignalIO<T, N>::loadDefaults(SignalIOParameters* record)
{
    record->fNominalInputLevel = static_cast<float>(std::exp(-20.0 / 8.656)); // -20 dB
    setBand(record->inputBands[0], 160.0f, 0.5f, GENFILTER_LOWSHELF);
    setBand(record->inputBands[1], 550.0f, 0.4f, GENFILTER_PEAKING);
    setBand(record->inputBands[2], 4250.0f, 0.5f, GENFILTER_HIGHSHELF);
    setBand(record->outputBands[0], 50.0f, 0.5f, GENFILTER_LOWSHELF);
    setBand(record->outputBands[1], 750.0f, 0.4f, GENFILTER_PEAKING);
    setBand(record->outputBands[2], 4250.0f, 0.5f, GENFILTER_HIGHSHELF);
    for (int k = 0; k < 3; ++k) {
        record->iInputBandSwitch[k] = 0;
        record->iOutputBandSwitch[k] = 0;
    }
}

template <typename T, int N>
void kwxcSignalIO<T, N>::setParameters(const SignalIOParameters* record)
{
    if (record == nullptr)
        return;
    // Held to the editor's top of 10 V (0 still silences): a stored 1e30 V drove the amplifier behind it to 1e11
    // and more.
    m_fNominalLevel = T(kwxBoundStored(record->fNominalInputLevel, 0.0f, kNominalLevelTop));
    for (int k = 0; k < 3; ++k) {
        // The rate is written into the bands before their design, which reads it.
        m_inputFilters[k].m_sampleRate = T(m_fSampleRate);
        m_inputFilters[k].setupFromParameters(record->inputBands[k]);
        m_outputFilters[k].m_sampleRate = T(m_fSampleRate);
        m_outputFilters[k].setupFromParameters(record->outputBands[k]);
        // The histories stay, but not one that a NaN sample left.
        kwxClearNonFiniteHistory(m_inputFilters[k]);
        kwxClearNonFiniteHistory(m_outputFilters[k]);
        // Just the exact stored value counts as on; a switch holding 1 reads as off.
        m_bInputEnabled[k] = record->iInputBandSwitch[k] == KWX_PRESET_TRUE;
        m_bOutputEnabled[k] = record->iOutputBandSwitch[k] == KWX_PRESET_TRUE;
    }
}

// The level comes first, so the bands work on volts: at the default level a sample of 0.5 enters
// band 1 as about 0.0496. A disabled band is skipped and its history stands still, so it resumes
// from old samples when enabled again.
template <typename T, int N>
T kwxcSignalIO<T, N>::processInput(T x, int channel)
{
    T y = x * m_fNominalLevel;
    for (int k = 0; k < 3; ++k)
        if (m_bInputEnabled[k])
            y = m_inputFilters[k].processBiquad(y, channel);
    return y;
}

// The nominal level is not divided out here; with all bands off the sample passes unchanged.
template <typename T, int N>
T kwxcSignalIO<T, N>::processOutput(T x, int channel)
{
    T y = x;
    for (int k = 0; k < 3; ++k)
        if (m_bOutputEnabled[k])
            y = m_outputFilters[k].processBiquad(y, channel);
    return y;
}

// The member templates are defined in this source file, so other sources can link against just
// these two combinations.
template class kwxcSignalIO<float, 0>;
template class kwxcSignalIO<double, 1>;
