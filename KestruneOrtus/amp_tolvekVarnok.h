// The three-channel full amplifier model (Ultra, Crunch, Clean): six preamp triodes, three tonestacks, a
// long-tailed-pair phase inverter and a push-pull output stage on a sagging supply. Built by the engine's
// catalogue; its hooks run under the engine lock (OnProcess on the audio thread).
#pragma once

#include "VarnokParameters.h"
#include "kwxModuleCatalogue.h"
#include "kwxModeling/kwxcDiodeGate.h"
#include "kwxModeling/kwxcGenfilter.h"
#include "kwxModeling/kwxcPowerSupply.h"
#include "kwxModeling/kwxcSignalIO.h"
#include "kwxModeling/kwxcSignalSplit.h"
#include "kwxModeling/kwxcTonestack.h"
#include "kwxModeling/kwxcTransformer.h"
#include "kwxModeling/kwxcTube3.h"
#include "kwxcModuleCore.h"

#include <vector>

// The stock ids the amplifier answers.
enum VarnokStockId : int {
    VARNOK_ID_BASS = 1,
    VARNOK_ID_MID = 2,
    VARNOK_ID_TREBLE = 3,
    VARNOK_ID_DRIVE = 23,
    VARNOK_ID_OUTPUT_LEVEL = 28,
    VARNOK_ID_GAIN = 106,
    VARNOK_ID_VOLUME = 107,
    VARNOK_ID_SELECT_ULTRA = 180,
    VARNOK_ID_SELECT_CRUNCH = 181,
    VARNOK_ID_SELECT_CLEAN = 182,
    VARNOK_ID_AMP_BASS = 244,
    VARNOK_ID_AMP_MID = 245,
    VARNOK_ID_AMP_TREBLE = 246,
    VARNOK_ID_AMP_OUTPUT_LEVEL = 248,
};

template <class T, int N>
class amp_tolvekVarnok : public kwxcModuleCore<T, N> {
public:
    using Filter = kwxcGenfilter<T, N>;

    explicit amp_tolvekVarnok(Vo_miscNativeAccess* pEngine);
    ~amp_tolvekVarnok() override = default;

    // Vo_miscCoreAccess
    const char* getModuleName() override { return "amp_tolvekVarnok"; }
    int getCategory() override { return KWX_CATEGORY_AMPS; }
    int buildTweakStages(tweakModuleDialog* pDialog) override;
    void getDefaultCabinet(wxString& out) override;
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
    int OnSetPreset(const void* pBlock, int iSize) override;
    int getPresetPayloadSize() override { return static_cast<int>(VarnokParameters::STORED_SIZE); }
    unsigned char* OnGetPreset() override;
    int OnSetStockParameter(int iStockParameterIndex, float fValue, int iValue, bool bValue) override;
    int OnGetStockParameter(int iStockParameterIndex, float& fValue, int& iValue, bool& bValue) override;
    int getDefaultChannelMode() override { return KWX_CHANNEL_MODE_MONO; }

    // Brings the selected channel's tonestack, gain and volume factors and voicing filters up to the block.
    void updateChannelCoefficients();

    // Read-only views of the block and the derived state (editors, tests).
    const VarnokParameters& parameters() const { return m_parameters; }
    bool isCleanActive() const { return m_bCleanActive; }
    bool isCrunchActive() const { return m_bCrunchActive; }
    T channelGain() const { return m_fChannelGain; }
    T channelVolume() const { return m_fChannelVolume; }
    T driveFactor() const { return m_fDrive; }
    T outputGain() const { return m_fOutputGain; }
    T cleanVolumePosition() const { return m_fCleanVolumePosition; }
    const Filter& channelShape(int i) const { return *m_channelShapes[i]; }
    const kwxcTonestack<T, N>& cleanTonestack() const { return m_tonestackClean; }
    const kwxcTonestack<T, N>& crunchTonestack() const { return m_tonestackCrunch; }
    const kwxcTonestack<T, N>& ultraTonestack() const { return m_tonestackUltra; }
    const kwxcSignalSplit<T, N>& cleanVolume() const { return m_cleanVolume; }

private:
    // controls
    int selectChannel(int iStockParameterIndex, bool bSelect);
    int setToneControl(int iOffset, float fValue);
    int setChannelGain(float fValue);
    int setChannelVolume(float fValue);
    int setDrive(float fValue);
    int setOutputLevel(float fValue);
    bool readToneControl(int iOffset, float& fValue) const;
    // coefficient update, one function per channel
    void updateCleanChannel();
    void updateUltraChannel();
    void updateCrunchChannel();
    void updateTonestack(kwxcTonestack<T, N>& tonestack, const TonestackParameters& record);
    T processingRate();

    // settings: the preset block
    VarnokParameters m_parameters;
    // circuit blocks, each designed from its record
    kwxcSignalIO<T, N> m_signalIO;
    kwxcDiodeGate<T, N> m_diodeGate;
    kwxcPowerSupply<T, N> m_powerSupply;
    kwxcTube3<T, N> m_tubeV1A;
    kwxcTube3<double, 1> m_tubeV1B; // double precision in both engines
    kwxcTube3<T, N> m_tubeV2A;
    kwxcTube3<T, N> m_tubeV2B;
    kwxcTube3<T, N> m_tubeV3A;
    kwxcTube3<T, N> m_tubeV3B;
    // derived values: which channel the chain runs
    bool m_bCleanActive = false;
    bool m_bCrunchActive = false;
    kwxcTube3<T, N> m_tubeLtpPositive;
    kwxcTube3<T, N> m_tubeLtpNegative;
    kwxcTube3<T, N> m_tubeOutput;
    kwxcSignalSplit<T, N> m_cleanVolume;
    T m_fCleanVolumePosition = 0; // the position last given to m_cleanVolume
    T m_fChannelGain = 0;
    T m_fChannelVolume = 0;
    kwxcTonestack<T, N> m_tonestackClean;
    kwxcTonestack<T, N> m_tonestackCrunch;
    kwxcTonestack<T, N> m_tonestackUltra;
    T m_fDrive = 0;
    T m_fOutputGain = 0;
    kwxcTransformer<T, N> m_transformer;
    // run state: the negative-feedback signal per channel, and its gain
    T m_fFeedbackState[2] = {0, 0};
    T m_fFeedbackGain = 0;
    // fixed voicing filters (only their first-order sections run)
    Filter m_inputLowPass{1, T(44100)};
    Filter m_cleanShelf1{1, T(44100)};
    Filter m_cleanShelf2{1, T(44100)};
    Filter m_v1aShelf1{1, T(44100)};
    Filter m_v1aShelf2{1, T(44100)};
    Filter m_mergeShelf1{1, T(44100)};
    Filter m_mergeShelf2{1, T(44100)};
    Filter m_masterShelf1{1, T(44100)};
    Filter m_masterShelf2{1, T(44100)};
    Filter m_leadLowPass{1, T(44100)};
    Filter m_channelShape1{1, T(44100)};
    Filter m_channelShape2{1, T(44100)};
    Filter m_channelShape3{1, T(44100)};
    Filter m_v2bInputShelf1{1, T(44100)};
    Filter m_v2bInputShelf2{1, T(44100)};
    Filter m_v2bInputHighPass{1, T(44100)};
    Filter m_v2bInputShelf3{1, T(44100)};
    Filter m_v2aInputShelf{1, T(44100)};
    Filter m_v2aOutputShelf1{1, T(44100)};
    Filter m_v2aOutputShelf2{1, T(44100)};
    Filter m_v2aOutputShelf3{1, T(44100)};
    Filter m_leadToneShelf{1, T(44100)};
    const Filter* const m_channelShapes[3] = {&m_channelShape1, &m_channelShape2, &m_channelShape3};
};

// Appends the amplifier's catalogue entry (category "Amps").
void amp_tolvekVarnok_register(std::vector<MODULE_CORE_INFO*>& cores);
