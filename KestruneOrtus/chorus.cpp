// The chorus stomp box: two chorus channels, the second one's LFO ahead by the stereo width, with three
// colouring filters on tweak pages. Set on the GUI or host thread, processed on the audio thread; all under
// the engine lock.
#include "chorus.h"
#include "chorus_gui.h"

#include "kwxAudioPlugin/engine/kwxcGenericNative.h"
#include "kwxModeling/tweak/tweakModuleDialog.h"
#include "kwxByteCursor/kwxByteCursor.h"
#include "kwxLog/kwxLog.h"
#include "kwxDspBase/kwxCrackers.h"
#include "kwxDspBase/kwxSampleGuard.h"

#include <cstring>
#include <new>

namespace {

// Runs two chorus channels over the first two buffers of a block, driven by one parameter record,
// m_parameters. The record is filled by defaults, a preset block, single stock parameters or the
// tweak pages' editors. OnPrepare hands the whole record to both channels, while a stock parameter
// also goes straight to their setters. Presets travel as a byte image whose field order is fixed
// by writeBlock and readBlock.
const char* const kSource = "KestruneOrtus/chorus";
const char* const kColoringCaptions[3] = {"Filter coloring 1", "Filter coloring 2", "Filter coloring 3"};
constexpr int kFilterPageFlag = 1;
constexpr int kFilterPageOptions = 0;

struct FilterDefault {
    float frequencyHz, bandGainDB, q, outputGainDB;
    std::int32_t type;
};
constexpr FilterDefault kFilterDefaults[3] = {{278.0f, 6.0f, 0.5f, 0.0f, GENFILTER_LOWSHELF},
                                              {1678.0f, 16.0f, 0.5f, 0.0f, GENFILTER_HIGHSHELF},
                                              {5678.0f, 0.0f, 0.7f, 0.0f, GENFILTER_LOWPASS}};

} // namespace

template <class T, int N>
chorus<T, N>::chorus(Vo_miscNativeAccess* pEngine) : kwxcModuleCore<T, N>(pEngine)
{
    // Fills the record only; the channels are not set up until OnPrepare passes it to them.
    loadDefaults();
}

template <class T, int N>
void chorus<T, N>::loadDefaults()
{
    // Only these fields: the reserved bytes and each record's last 16 bytes keep their content.
    ChorusParameters& p = m_parameters;
    p.speed = 0.1f;
    p.depth = 2.0f;
    p.feedback = 4.0f;
    p.delayMs = 20.0f;
    p.maxDelayMs = 200.0f;
    p.width = 9.0f;
    p.mix = 90.0f;
    p.coloring = 5.0f;
    for (int i = 0; i < 3; ++i) {
        p.filters[i].frequencyHz = kFilterDefaults[i].frequencyHz;
        p.filters[i].bandGainDB = kFilterDefaults[i].bandGainDB;
        p.filters[i].q = kFilterDefaults[i].q;
        p.filters[i].outputGainDB = kFilterDefaults[i].outputGainDB;
        p.filters[i].type = kFilterDefaults[i].type;
    }
}

// The field order here is the preset format: eight floats, three filter records, then the reserved
// bytes. Changing it alone would make readBlock put stored values into the wrong fields.
template <class T, int N>
void chorus<T, N>::writeBlock(unsigned char* pBytes) const
{
    kwxByteWriter writer(pBytes, CHORUS_PARAMETERS_BYTES);
    const ChorusParameters& p = m_parameters;
    for (float f : {p.speed, p.depth, p.feedback, p.delayMs, p.maxDelayMs, p.width, p.mix, p.coloring})
        writer.writeFloat(f);
    for (const GenfilterParameters& r : p.filters)
        writeGenfilterParameters(writer, r);
    writer.writeBytes(p.reserved, sizeof p.reserved);
}

// Mirrors writeBlock step for step. Values are taken as they come, without range checks.
template <class T, int N>
void chorus<T, N>::readBlock(const unsigned char* pBytes)
{
    kwxByteReader reader(pBytes, CHORUS_PARAMETERS_BYTES);
    ChorusParameters& p = m_parameters;
    for (float* f : {&p.speed, &p.depth, &p.feedback, &p.delayMs, &p.maxDelayMs, &p.width, &p.mix, &p.coloring})
        reader.readFloat(*f);
    for (GenfilterParameters& r : p.filters)
        readGenfilterParameters(reader, r);
    reader.readBytes(p.reserved, sizeof p.reserved);
}

// The dialog receives pointers into this module, so the module has to outlive the pages. Returns 0
// without a dialog, 1 once the three pages are added.
template <class T, int N>
int chorus<T, N>::buildTweakStages(tweakModuleDialog* pDialog)
{
    if (pDialog == nullptr)
        return 0;
    // The editors work on the records and channel 0's filters; every prepare designs both channels from them.
    for (int i = 0; i < 3; ++i)
        pDialog->addGenfilterPage(&m_parameters.filters[i], m_channels[0].getColoringFilter(i), kFilterPageFlag,
                                  kColoringCaptions[i], kFilterPageOptions);
    return 1;
}

template <class T, int N>
void chorus<T, N>::OnPrepare()
{
    kwxScopeTrace scope(kSource, __LINE__, N == 0 ? "chorus<float, 0>::OnPrepare" : "chorus<double, 1>::OnPrepare");
    // The index c tells a channel which side it is, which the width offset of the second LFO
    // depends on.
    for (int c = 0; c < 2; ++c)
        m_channels[c].prepare(this->getProcessingSampleRate(), m_parameters, c);
}

template <class T, int N>
kwxModulePanel* chorus<T, N>::createGUI(wxWindow* pParent, const wxPoint& position)
{
    if (pParent == nullptr)
        return nullptr; // no window to show it in
    return new chorus_gui(pParent, this, this->getEngine(), position);
}

template <class T, int N>
void chorus<T, N>::OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels)
{
    // Runs before the channels because a NaN entering a feedback path would keep circulating. It
    // is given all iChannels, not just the two processed below.
    kwxZeroNonFiniteChannels(pBuffers, iFrames, iChannels);
    // One channel uses m_channels[0] alone; with six, buffers 2 to 5 get no chorus; zero or less
    // skips the loop.
    const int iUsed = iChannels < 2 ? iChannels : 2;
    for (int c = 0; c < iUsed; ++c)
        m_channels[c].process(pBuffers[c].data(), iFrames);
}

// A null block restores the defaults. Any other block is laid over the current settings, so a
// short one changes only its leading fields: 8 bytes replace speed and depth and leave the rest.
// Only the record changes here, not the channels.
template <class T, int N>
int chorus<T, N>::OnSetPreset(const void* pBlock, int iSize)
{
    if (pBlock == nullptr) {
        loadDefaults();
        return 1;
    }
    unsigned char image[CHORUS_PARAMETERS_BYTES];
    writeBlock(image);
    // A negative size becomes 0 before the cast, which would otherwise turn it into a huge count;
    // a longer block is cut to the image's size.
    const int iCopied = iSize < 0 ? 0 : (iSize > CHORUS_PARAMETERS_BYTES ? CHORUS_PARAMETERS_BYTES : iSize);
    std::memcpy(image, pBlock, static_cast<std::size_t>(iCopied));
    readBlock(image);
    return 1;
}

template <class T, int N>
unsigned char* chorus<T, N>::OnGetPreset()
{
    // The caller gets a fresh array on each call, or null when memory runs out.
    unsigned char* pCopy = new (std::nothrow) unsigned char[CHORUS_PARAMETERS_BYTES];
    if (pCopy != nullptr)
        writeBlock(pCopy);
    return pCopy;
}

// Shared by the setter and the getter, so both accept the same indices. The maximum delay and the
// filter records have no index here and give null like an unknown one.
template <class T, int N>
float* chorus<T, N>::fieldOf(int iStockParameterIndex)
{
    switch (iStockParameterIndex) {
    case KWX_STOCK_CHORUS_DELAY:
        return &m_parameters.delayMs;
    case KWX_STOCK_CHORUS_MIX:
        return &m_parameters.mix;
    case KWX_STOCK_CHORUS_FEEDBACK:
        return &m_parameters.feedback;
    case KWX_STOCK_CHORUS_SPEED:
        return &m_parameters.speed;
    case KWX_STOCK_CHORUS_DEPTH:
        return &m_parameters.depth;
    case KWX_STOCK_CHORUS_WIDTH:
        return &m_parameters.width;
    case KWX_STOCK_CHORUS_COLORING:
        return &m_parameters.coloring;
    default:
        return nullptr;
    }
}

template <class T, int N>
int chorus<T, N>::OnSetStockParameter(int iStockParameterIndex, float fValue, int, bool)
{
    float* pField = fieldOf(iStockParameterIndex);
    if (pField == nullptr)
        return 0;
    *pField = fValue;
    // The record keeps the value as given, while the channels get the sanitised one.
    const float v = sanitizeNumber(fValue);
    for (kwxcChorus<T, N>& channel : m_channels) {
        switch (iStockParameterIndex) {
        case KWX_STOCK_CHORUS_DELAY:
            channel.setDelay(v, this->getProcessingSampleRate());
            break;
        case KWX_STOCK_CHORUS_MIX:
            channel.setMix(v);
            break;
        case KWX_STOCK_CHORUS_FEEDBACK:
            channel.setFeedback(v);
            break;
        case KWX_STOCK_CHORUS_SPEED:
            channel.setSpeed(v);
            break;
        case KWX_STOCK_CHORUS_DEPTH:
            channel.setDepth(v);
            break;
        case KWX_STOCK_CHORUS_WIDTH:
            channel.setWidth(v); // moves channel 1's LFO only
            break;
        // Only colouring can arrive here, since fieldOf has turned away unknown indices. An index
        // added there needs its own case, or its value would set the colouring.
        default:
            channel.setColoring(v);
            break;
        }
    }
    return 1;
}

template <class T, int N>
int chorus<T, N>::OnGetStockParameter(int iStockParameterIndex, float& fValue, int&, bool&)
{
    const float* pField = fieldOf(iStockParameterIndex);
    if (pField == nullptr)
        return 0;
    // Sanitised on reading too, because the setter and presets store raw values. An unknown index
    // leaves fValue untouched.
    fValue = sanitizeNumber(*pField);
    return 1;
}

// The member templates are defined in this source file, so other files can link only against the
// pairs instantiated here.
template class chorus<float, 0>;
template class chorus<double, 1>;

void chorus_register(std::vector<MODULE_CORE_INFO*>& cores)
{
    REGISTER_CORE(cores, "chorus", chorus, KWX_CATEGORY_STOMP_BOXES);
}
