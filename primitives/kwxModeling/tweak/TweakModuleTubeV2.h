// The tube stage editor of the tweak window: type, character, configuration and component values of one
// stage's record, edited in place under the engine lock, and Apply into the running stage; the guard of the
// module for the analyses it opens. GUI thread.
#pragma once

#include "kwxAnalysisDialog.h"
#include "kwxAnalysisListDialog.h"
#include "kwxBodeFlogger.h"
#include "kwxTweakEditor.h"

#include "kwxModeling/kwxcTube3.h"

#include <cstddef>
#include <memory>
#include <string>

struct TubeParameters;
class Vo_kwxcTube;
class kwxSlider;
class kwxStaticBitmap;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxStaticText;

// When a slider row of the editor may be moved.
enum class TubeSliderEnable { Always, CathodeCapacitor, PushPull, ForceBias, NotPushPull, Triode, TrebleBoost };

// One slider of the editor: the record field it edits and how it shows it. The plate load row's label and range
// are the triode ones; a pentode stage takes pentodeLabel and the pentode range.
struct TubeSliderRow {
    const char* label;
    float min, max;
    float log; // taper exponent; negative: linear
    const char* format;
    int offset; // of the float field in the record
    int width;  // -1: the control's own
    TubeSliderEnable enable;
    const char* tip;
    const char* pentodeLabel = nullptr;
    float pentodeMin = 0, pentodeMax = 0;
};

class TweakModuleTubeV2 : public kwxTweakEditor, public kwxAnalysisModuleGuard {
    wxDECLARE_DYNAMIC_CLASS(TweakModuleTubeV2);

public:
    static constexpr int kSliderCount = 17;
    static constexpr int kPlateLoadRow = 1;
    static constexpr int kFeedbackRow = 3;
    static const TubeSliderRow kSliders[kSliderCount];
    static constexpr int kTriodeTypes[] = {0, 1, 2, 4, 5, 6, 11, 12, 16, 17};
    static constexpr int kPentodeTypes[] = {3, 7, 8, 9, 10, 13, 14, 15};
    static bool isTriodeType(int iType);

    TweakModuleTubeV2() = default;
    TweakModuleTubeV2(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                      const wxSize& size, long style);

    void setStruct(TubeParameters* pRecord, Vo_miscCoreAccess* pModule, Vo_kwxcTube* pTube, int iCount,
                   int iOptions);
    void refreshControls();
    bool storeCharacter();
    void updateBypassReadout(bool bValid);
    void updateMillerReadout(bool bValid);
    static bool ShowToolTips() { return true; }

    // One slider row moved to a value: the field written under the engine lock, as a move of the slider does.
    void writeSlider(int iRow, float value);
    // Apply: the character, then the record into the running stage. false when nothing reached the stage.
    bool apply();

    // The guard of the transient and sine dialogs, which feed a private stage and read only the module's rate:
    // the step runs under the engine lock (processing not suspended), nothing once the module was let go.
    bool measureModule(const kwxAnalysisStep& step) override;
    bool isModuleLetGo() const override { return kwxTweakEditor::isModuleLetGo(); }

    // ---- views for the opener and tests ----
    TubeParameters* record() const { return m_pRecord; }
    Vo_miscCoreAccess* module() const { return m_pModule; }
    Vo_kwxcTube* tube() const { return m_pTube; }
    int count() const { return m_iCount; }
    int options() const { return m_iOptions; }
    kwxSlider* slider(int iRow) const { return m_pSliders[iRow]; }
    wxChoice* typeList() const { return m_pTypeList; }
    wxChoice* characterList() const { return m_pCharacterList; }
    wxCheckBox* onlyInternalsBox() const { return m_pOnlyInternals; }
    wxCheckBox* cathodeCapacitorBox() const { return m_pCathodeCapacitorBox; }
    wxCheckBox* forceBiasBox() const { return m_pForceBiasBox; }
    wxCheckBox* disableBox() const { return m_pDisableBox; }
    wxRadioButton* plateFollowerRadio() const { return m_pPlateFollower; }
    wxRadioButton* pushPullRadio() const { return m_pPushPull; }
    wxRadioButton* singleEndedRadio() const { return m_pSingleEnded; }
    wxStaticText* bypassReadout() const { return m_pBypassText; }
    wxStaticText* millerReadout() const { return m_pMillerText; }
    wxButton* applyButton() const { return m_pApply; }
    wxButton* editInternalsButton() const { return m_pEditInternals; }
    kwxStaticBitmap* picture() const { return m_pPicture; }
    const wxString& pictureFile() const { return m_sPictureFile; }

    // Control identifiers (the sliders take kFirstSliderId + row).
    enum {
        ID_TYPE = 10300, ID_ONLY_INTERNALS, ID_EDIT_INTERNALS, ID_CHARACTER, ID_PLATE_FOLLOWER, ID_PUSH_PULL,
        ID_SINGLE_ENDED, ID_CATHODE_CAPACITOR, ID_FORCE_BIAS, ID_SINE, ID_TRANSIENT, ID_TRANSFER, ID_BODE,
        ID_APPLY, ID_DONE, ID_DISABLE, ID_PICTURE, kFirstSliderId = 10340
    };

protected:
    void clearControls() override;
    void CreateControls() override;

private:
    bool designStage(float rate);
    wxSizer* createSelectionBox();
    wxSizer* createSchematicBox();
    wxSizer* createTweaksBox();
    wxSizer* createRightColumn();
    kwxSlider* createSlider(int iRow);
    void refreshPicture(int iConfiguration);
    void refreshEnabling(bool bTriode, int iConfiguration);
    // Reads a field, sanitises it, clamps it into its slider's range and writes it back; engine lock held.
    float showField(int iRow, bool bTriode);
    void rescalePlateLoad(float factor);
    void setConfiguration(int iConfiguration, int iRescaleFrom, float factor);
    void rebuildTypeList(bool bTriode, int iType);
    // The analyses' private stages are designed from a copy of the record as it stands (applied or not), read
    // under the engine lock with the module's processing rate; false when the module is gone.
    bool copyRecord(TubeParameters& copy, float* pRate);
    // The Bode run of a private double-precision stage at 44100 Hz; an empty title asks for the Bode presenter.
    void runBode(const wxString& title);
    void showBodePresenter(const kwxBodeFlogger<double, 1>& logger);
    // Runs a transient or sine wave dialog over a private stage designed from the record; the dialog measures
    // through this editor's guard, so it reads nothing of a module that was let go.
    void runOnPrivateStage(kwxStageAnalysisDialog& dialog);

    void OnTubeTypeSelected(wxCommandEvent& event);
    void OnEditInternalsClick(wxCommandEvent& event);
    void OnPlateFollowerSelected(wxCommandEvent& event);
    void OnPushPullSelected(wxCommandEvent& event);
    void OnSingleEndedSelected(wxCommandEvent& event);
    void OnSliderScroll(wxScrollEvent& event);
    void OnCathodeCapacitorClick(wxCommandEvent& event);
    void OnFixedBiasClick(wxCommandEvent& event);
    void OnDisableCircuitClick(wxCommandEvent& event);
    void OnBodeClick(wxCommandEvent& event);
    void OnTransferClick(wxCommandEvent& event);
    void OnTransientClick(wxCommandEvent& event);
    void OnSineWaveClick(wxCommandEvent& event);
    void OnApplyClick(wxCommandEvent& event);
    void OnDoneClick(wxCommandEvent& event);

    TubeParameters* m_pRecord = nullptr;
    Vo_miscCoreAccess* m_pModule = nullptr;
    Vo_kwxcTube* m_pTube = nullptr;
    std::unique_ptr<kwxcTubeSpare> m_pSpare; // Apply designs here, outside the engine lock
    kwxBodeTakeStore m_bodeTakes;            // the probes of the last Bode run, for the next one
    int m_iCount = 0;
    int m_iOptions = 0;

    kwxSlider* m_pSliders[kSliderCount] = {};
    wxChoice* m_pTypeList = nullptr;
    wxChoice* m_pCharacterList = nullptr;
    wxCheckBox* m_pOnlyInternals = nullptr;
    wxButton* m_pEditInternals = nullptr;
    wxRadioButton* m_pPlateFollower = nullptr;
    wxRadioButton* m_pPushPull = nullptr;
    wxRadioButton* m_pSingleEnded = nullptr;
    wxCheckBox* m_pCathodeCapacitorBox = nullptr;
    wxCheckBox* m_pForceBiasBox = nullptr;
    wxCheckBox* m_pDisableBox = nullptr;
    kwxStaticBitmap* m_pPicture = nullptr;
    wxStaticText* m_pBypassText = nullptr;
    wxStaticText* m_pMillerText = nullptr;
    wxButton* m_pApply = nullptr;
    wxString m_sPictureFile;

    wxDECLARE_EVENT_TABLE();
};
