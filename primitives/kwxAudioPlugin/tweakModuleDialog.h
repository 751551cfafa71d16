// The page list a module declares for its component-level tweak window: the stage counter and the page adders
// that a module's buildTweakStages calls (GUI thread). Stand-in until the tweak window exists; it keeps these.
#pragma once

#include <wx/string.h>

struct TubeParameters;
struct TonestackParameters;
struct GenfilterParameters;
struct PowerSupplyParameters;
struct TransformerParameters;
struct SignalIOParameters;
class Vo_kwxcTube;
template <class T, int N> class kwxcGenfilter;
template <class T, int N> class kwxcPowerSupply;
template <class T, int N> class kwxcSignalIO;

// The negative-feedback loop record of the amplifier blocks: one float, the signed feedback coefficient.
struct FeedbackParameters {
    float coefficient;
};
static_assert(sizeof(FeedbackParameters) == 4, "FeedbackParameters is one stored float");

class tweakModuleDialog {
public:
    virtual ~tweakModuleDialog() = default;

    // The column the next column page takes; modules advance it by one between their stages.
    int m_iCurrentStage = 0;

    virtual void addPicturePage(const wxString& iconFile, const char* caption, int x, int y);
    virtual void addTubePage(TubeParameters* pRecord, const char* caption, Vo_kwxcTube* pTube, int iUnused,
                             int iOption);
    virtual void addTonestackPage(TonestackParameters* pRecord, const char* caption, int iOption, int x, int y);
    virtual void addGenfilterPage(GenfilterParameters* pRecord, kwxcGenfilter<float, 0>* pFilter, int iFlag,
                                  const char* caption, int iOption);
    virtual void addGenfilterPage(GenfilterParameters* pRecord, kwxcGenfilter<double, 1>* pFilter, int iFlag,
                                  const char* caption, int iOption);
    virtual void addPowerSupplyPage(PowerSupplyParameters* pRecord, kwxcPowerSupply<float, 0>* pSupply);
    virtual void addPowerSupplyPage(PowerSupplyParameters* pRecord, kwxcPowerSupply<double, 1>* pSupply);
    virtual void addTransformerPage(TransformerParameters* pRecord);
    virtual void addFeedbackPage(FeedbackParameters* pRecord);
    virtual void addSignalIOPage(SignalIOParameters* pRecord, kwxcSignalIO<float, 0>* pBlock);
    virtual void addSignalIOPage(SignalIOParameters* pRecord, kwxcSignalIO<double, 1>* pBlock);
};
