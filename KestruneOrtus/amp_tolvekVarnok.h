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

// The fixed voicing filters, in member order; the three channel shapes are designed per channel.
enum VarnokFilter : int {
    VARNOK_INPUT_LOW_PASS,
    VARNOK_CLEAN_SHELF_1,
    VARNOK_CLEAN_SHELF_2,
    VARNOK_V1A_SHELF_1,
    VARNOK_V1A_SHELF_2,
    VARNOK_MERGE_SHELF_1,
    VARNOK_MERGE_SHELF_2,
    VARNOK_MASTER_SHELF_1,
    VARNOK_MASTER_SHELF_2,
    VARNOK_LEAD_LOW_PASS,
    VARNOK_CHANNEL_SHAPE_1,
    VARNOK_CHANNEL_SHAPE_2,
    VARNOK_CHANNEL_SHAPE_3,
    VARNOK_V2B_INPUT_SHELF_1,
    VARNOK_V2B_INPUT_SHELF_2,
    VARNOK_V2B_INPUT_HIGH_PASS,
    VARNOK_V2B_INPUT_SHELF_3,
    VARNOK_V2A_INPUT_SHELF,
    VARNOK_V2A_OUTPUT_SHELF_1,
    VARNOK_V2A_OUTPUT_SHELF_2,
    VARNOK_V2A_OUTPUT_SHELF_3,
    VARNOK_LEAD_TONE_SHELF,
    VARNOK_FILTER_COUNT,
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
    // The module's face (amp_tolvekVarnok_gui); null only without a parent window.
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
    void OnPrepare() override;
    using kwxcModuleCore<T, N>::OnProcess;
    void OnProcess(kwxcAlignedBuffer<T>* pBuffers, int iFrames, int iChannels) override;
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
    const Filter& channelShape(int i) const { return *m_filters[VARNOK_CHANNEL_SHAPE_1 + i]; }
    const Filter& voicingFilter(VarnokFilter id) const { return *m_filters[id]; }
    // Stage k of the record order; V1B is the double-precision stage of stageV1B.
    const kwxcTube3<T, N>& stage(int k) const { return *m_stages[k]; }
    const kwxcTube3<double, 1>& stageV1B() const { return m_tubeV1B; }
    const kwxcPowerSupply<T, N>& powerSupply() const { return m_powerSupply; }
    const kwxcTransformer<T, N>& transformer() const { return m_transformer; }
    const kwxcDiodeGate<T, N>& diodeGate() const { return m_diodeGate; }
    T feedbackGain() const { return m_fFeedbackGain; }
    T feedbackState(int channel) const { return m_fFeedbackState[channel]; }
    const kwxcTonestack<T, N>& cleanTonestack() const { return m_tonestackClean; }
    const kwxcTonestack<T, N>& crunchTonestack() const { return m_tonestackCrunch; }
    const kwxcTonestack<T, N>& ultraTonestack() const { return m_tonestackUltra; }
    const kwxcSignalSplit<T, N>& cleanVolume() const { return m_cleanVolume; }

private:
    // preparation steps, in order
    void prepareSignalStage(T fs);
    void prepareSupplyAndStages(T fs);
    void prepareTonestacksAndTransformer(T fs);
    void designVoicingFilters(T fs);
    void prepareFeedbackLoop();
    void reapplyControls();
    // the chain over n samples of channel c, in place
    void runPreamp(T* p, int n, int c);
    void runCleanFront(T* p, int n, int c);
    void runLeadFront(T* p, int n, int c);
    void runLeadBack(T* p, int n, int c);
    void runPowerAmp(T* p, int n, int c);
    void oversampledStage(kwxcTube3<T, N>& stage, T* p, int n, int c);
    static T mergeChannels(T a);
    void rechargeSupply(int c);
    void scaleFeedback(int c);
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
    // views for the editors and tests, in VarnokFilter and record order (null for V1B)
    const Filter* const m_filters[VARNOK_FILTER_COUNT] = {
        &m_inputLowPass,    &m_cleanShelf1,     &m_cleanShelf2,       &m_v1aShelf1,       &m_v1aShelf2,
        &m_mergeShelf1,     &m_mergeShelf2,     &m_masterShelf1,      &m_masterShelf2,    &m_leadLowPass,
        &m_channelShape1,   &m_channelShape2,   &m_channelShape3,     &m_v2bInputShelf1,  &m_v2bInputShelf2,
        &m_v2bInputHighPass, &m_v2bInputShelf3, &m_v2aInputShelf,     &m_v2aOutputShelf1, &m_v2aOutputShelf2,
        &m_v2aOutputShelf3, &m_leadToneShelf};
    const kwxcTube3<T, N>* const m_stages[VARNOK_STAGE_COUNT] = {
        &m_tubeV1A, nullptr, &m_tubeV2A, &m_tubeV2B, &m_tubeV3A, &m_tubeV3B, &m_tubeLtpPositive, &m_tubeLtpNegative,
        &m_tubeOutput};
};

// Appends the amplifier's catalogue entry (category "Amps").
void amp_tolvekVarnok_register(std::vector<MODULE_CORE_INFO*>& cores);
