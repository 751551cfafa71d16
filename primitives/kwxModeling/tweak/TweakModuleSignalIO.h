// The editor of a module's input and output shaping: the nominal input level and six bands (three before the
// circuit, three after), each written into the module's record and applied to its running signal block at once,
// under the engine lock. Opened by the tweak window's signal input / output page; GUI thread.
#pragma once

#include "kwxTweakEditor.h"
#include "kwxModeling/kwxcSignalIO.h"

class kwxSlider;
class kwxStaticBitmap;
class wxCheckBox;
class wxChoice;

class TweakModuleSignalIO : public kwxTweakEditor {
    wxDECLARE_DYNAMIC_CLASS(TweakModuleSignalIO);

public:
    static constexpr int kBands = 6; // input 1..3, then output 1..3
    static constexpr int kTypeEntries = 7;
    static constexpr int kNominalLevelId = 10002;
    static constexpr int kInputPictureId = 10037;
    static constexpr int kOutputPictureId = 10013;
    static constexpr int kEnabledSwitch = 2006;

    // The ids of one band's controls.
    struct BandIds {
        int check, type, gain, frequency, q;
    };
    static const BandIds kBandIds[kBands];

    TweakModuleSignalIO() = default;
    TweakModuleSignalIO(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                        const wxSize& size, long style);

    // Binds the editor to the record and the running block, shows and repairs every field, and applies the
    // record to the block, all in one section under the engine lock. false when the module is gone.
    bool setStruct(SignalIOParameters* pRecord, Vo_kwxcSignalIO* pBlock);

    // The controls, for the tweak window's tests.
    SignalIOParameters* record() const { return m_pRecord; }
    Vo_kwxcSignalIO* block() const { return m_pBlock; }
    kwxSlider* nominalLevel() const { return m_pNominalLevel; }
    wxCheckBox* enableBox(int band) const { return m_bands[band].enable; }
    wxChoice* typeList(int band) const { return m_bands[band].type; }
    kwxSlider* gainSlider(int band) const { return m_bands[band].gain; }
    kwxSlider* frequencySlider(int band) const { return m_bands[band].frequency; }
    kwxSlider* qSlider(int band) const { return m_bands[band].q; }

protected:
    void clearControls() override;
    void CreateControls() override;

private:
    struct BandControls {
        wxCheckBox* enable = nullptr;
        wxChoice* type = nullptr;
        kwxSlider* gain = nullptr;
        kwxSlider* frequency = nullptr;
        kwxSlider* q = nullptr;
    };

    GenfilterParameters& band(int k) const;
    std::int32_t& bandSwitch(int k) const;
    wxSizer* createBandColumn(int k);
    kwxSlider* createSlider(int id, const wxSize& size, int skinType, float fLog, const char* label, float minimum,
                            float maximum, const char* valueText);
    // The steps of the binding, run under the engine lock.
    void showBand(int k);
    void showRecord();
    // The sliders are bound to the editor's copy (they write it while dragged, outside the lock); this step
    // carries the slider fields between the copy and the module's record, under the engine lock.
    void commitShown(bool bToRecord);
    void bindAllScrolls(int id, void (TweakModuleSignalIO::*handler)(wxScrollEvent&));

    void OnEnableClick(wxCommandEvent& event);
    void OnTypeSelected(wxCommandEvent& event);
    void OnBandScroll(wxScrollEvent& event);
    void OnNominalLevelScroll(wxScrollEvent& event);
    void OnSDoneClick(wxCommandEvent& event);

    SignalIOParameters* m_pRecord = nullptr; // the module's
    Vo_kwxcSignalIO* m_pBlock = nullptr;     // the module's
    SignalIOParameters m_shown;              // the sliders' bound values
    kwxSlider* m_pNominalLevel = nullptr;
    BandControls m_bands[kBands];

    wxDECLARE_EVENT_TABLE();
};
