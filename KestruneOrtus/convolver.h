// The speaker cabinet module: convolves the signal with a recorded impulse file, optionally at half rate, then a
// speaker stage and bass and treble shelves. Made by the engine's catalogue; hooks run under the engine lock.
#pragma once

#include "ConvolverParameters.h"
#include "convolverImpulseLoad.h"
#include "kwxModuleCatalogue.h"
#include "kwxcConvolver.h"
#include "kwxcGenfilter.h"
#include "kwxcModuleCore.h"
#include "speaker_dist.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// Stock parameter ids the module answers.
enum : int {
    KWX_STOCK_CABINET_IMPULSE_NAME = 116,       // text: the impulse file
    KWX_STOCK_CABINET_FORCE_DOWNSAMPLING = 117, // convolve at half the processing rate
    KWX_STOCK_CABINET_RELATIVE_NAME = 118,      // the name is relative to the impulses folder
    KWX_STOCK_CABINET_HI_RES = 119,             // trim the impulse at -48 dB instead of -32 dB
    KWX_STOCK_CABINET_BASS = 150,               // "Bass adjust", dB
    KWX_STOCK_CABINET_TREBLE = 152,             // "Treble adjust", dB
    KWX_STOCK_CABINET_STRESS_A = 173,           // "Stress, Type A"
    KWX_STOCK_CABINET_STRESS_B = 174,           // "Stress, Type B"
};

// Stored impulse names whose files are installed under a changed name: old text, new text, tried in order.
struct kwxImpulseNameRepair {
    const char* oldText;
    const char* newText;
};
extern const kwxImpulseNameRepair legacyImpulseNameRepairs[12];
// text with every occurrence of oldText replaced by newText, the search going on behind each replacement.
std::string replaceAllOccurrences(const std::string& text, const std::string& oldText, const std::string& newText);
// The file an impulse name stands for: relative to impulsesFolder (which ends with "/") or complete. False: the
// name is refused (it leaves the folder, or is no wave file) and logged. A missing file is looked for under its
// legacy renames; the one found gives repairedName, the stored name repaired the same way (else it is emptied).
bool resolveImpulsePath(const std::string& name, bool bRelative, const std::string& impulsesFolder,
                        std::string& path, std::string& repairedName);

template <class T, int N>
class convolver : public kwxcModuleCore<T, N> {
public:
    explicit convolver(Vo_miscNativeAccess* pEngine);
    ~convolver() override;

    const char* getModuleName() override { return "convolver"; }
    int getCategory() override { return KWX_CATEGORY_SPEAKERS; }
    bool isCabinetModule() override { return true; }
    // Loads name relative to the impulses folder: two locked calls (marker, then name), then a panel refresh.
    void loadDefaultCabinet(const wxString& name) override;
    void OnPrepare() override;
    void OnUnprepare() override;
    // The cabinet's panel (convolver_gui); none without a parent window.
    kwxModulePanel* createGUI(wxWindow* pParent, const wxPoint& position) override;
    int OnSetPreset(const void* pBlock, int iSize) override;
    int getPresetPayloadSize() override { return kConvolverParametersBytes; }
    unsigned char* OnGetPreset() override;
    int OnSetStockParameterString(int iStockParameterIndex, const char* pText) override;
    int OnSetStockParameter(int iStockParameterIndex, float fValue, int iValue, bool bValue) override;
    int OnGetStockParameterString(int iStockParameterIndex, wxString& out) override;
    int OnGetStockParameter(int iStockParameterIndex, float& fValue, int& iValue, bool& bValue) override;
    int getDefaultChannelMode() override { return KWX_CHANNEL_MODE_MONO; }
    // The engine's loader, under the engine lock: the load of the newest name and switches asked for, which it
    // runs without the lock; then taking it in (the impulse, and the half-rate path with it).
    std::shared_ptr<kwxModuleLoad> runDeferredWork() override;
    void takeFinishedLoad() override;
    // One block in place (audio thread): optional 2:1, the impulse, 1:2, the speaker stage, the two shelves.
    using kwxcModuleCore<T, N>::OnProcess;
    void OnProcess(kwxcAlignedBuffer<T>* pChannels, int iFrames, int iChannels) override;
    // 2:1 of channel 0 or 1 in place, continuous across blocks; the number of samples written.
    int decimateChannel(T* buffer, int frames, int channel);

    // Read access for the panel and tests.
    const ConvolverParameters& parameters() const { return m_parameters; }
    const kwxcConvolver<T, N>* impulse() const { return m_pConvolver.get(); }
    kwxcConvolver<T, N>* impulse() { return m_pConvolver.get(); }
    const kwxcGenfilter<T, N>& bassShelf() const { return m_bassShelf; }
    const kwxcGenfilter<T, N>& trebleShelf() const { return m_trebleShelf; }
    const speaker_dist<T, N>& speakerStage() const { return m_speakerDist; }
    bool isHalfRate() const { return m_bHalfRate; }

private:
    using ImpulseLoad = kwxcImpulseLoad<T, N>;
    // A new name or preparation switch (any thread, under the engine lock): the impulse is rebuilt by the engine's
    // loader thread without the lock, and until it is taken in the old impulse plays as it was prepared. Without
    // a loader it is rebuilt here.
    void requestReload();
    // The impulse rebuilt on this thread from the current settings (prepare, and where there is no loader).
    void reloadImpulse();
    // Every load made before is stale: a prepare, a new block or a newer request supersedes it.
    void forgetQueuedLoads();
    // The current settings copied into a new load; null without memory (logged).
    std::shared_ptr<ImpulseLoad> makeLoad();
    void takeLoad(ImpulseLoad& load);
    std::string impulsesFolder() const;
    void validateFrequencies();
    // Designs both shelves from the block at the processing rate (prepare step).
    void setupToneFilters();
    void runSpeakerAndShelves(T* buffer, int frames, int channel);
    static bool isSwitchOn(std::int32_t field) { return field == KWX_ON_FLAG; }

    // derived state: the impulse object (null before the first prepare and after unprepare)
    std::unique_ptr<kwxcConvolver<T, N>> m_pConvolver;
    // tone shelves; their first-order sections run on the signal
    kwxcGenfilter<T, N> m_bassShelf;
    kwxcGenfilter<T, N> m_trebleShelf;
    // the speaker stage (its curves are built by the prepare step and by ids 173 and 174)
    speaker_dist<T, N> m_speakerDist;
    // settings: the stored block
    ConvolverParameters m_parameters;
    // forceDownsampling holds 2006: the impulse is prepared for, and the convolution runs at, half the rate
    bool m_bHalfRate = false;
    // Loads (under the engine lock but the flag): a request waits for runDeferredWork; the count of requests,
    // prepares and new blocks, whose newest value alone a finished load may carry to be taken in; the load the
    // loader runs.
    std::atomic<bool> m_bReloadQueued{false};
    std::uint32_t m_iLoadGeneration = 0;
    std::shared_ptr<ImpulseLoad> m_pLoadInFlight;
};

void convolver_register(std::vector<MODULE_CORE_INFO*>& cores);
