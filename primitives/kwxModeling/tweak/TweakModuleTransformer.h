// The editor of a module's output transformer record (matching, winding corners, direct contribution, leakage),
// written under the engine lock and heard once the tweak window has prepared the module again. Opened by the
// tweak window's output transformer page; GUI thread.
#pragma once

#include "kwxTweakEditor.h"
#include "kwxModeling/kwxcTransformer.h"

class kwxSlider;
class kwxStaticBitmap;

class TweakModuleTransformer : public kwxTweakEditor {
    wxDECLARE_DYNAMIC_CLASS(TweakModuleTransformer);

public:
    static constexpr int kSecondaryLowPassId = 10000;
    static constexpr int kPrimaryHighPassId = 10001;
    static constexpr int kDirectContributionId = 10002;
    static constexpr int kMatchingId = 10003;
    static constexpr int kFluxLeakageId = 10004;
    static constexpr int kPreviewId = 10039;
    static constexpr int kDone = 0; // what Done ends the run with
    // The record's leakage where it holds none, and the coefficient where the old integer gives no level.
    static constexpr float kDefaultLeakage = 0.0003f;
    static constexpr float kDefaultCoefficient = 0.5f;
    static constexpr const char* kPreviewFile = "skins/200x200.png_";

    TweakModuleTransformer() = default;
    TweakModuleTransformer(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                           const wxSize& size, long style);

    // Repairs the record, converts an old-style matching to the coefficient, binds the sliders (clamped values
    // written back) and draws the preview, all under the engine lock; false when the module is gone.
    bool setStruct(TransformerParameters* pRecord);

    // The coefficient whose saturation level equals the old integer's (9000 e^(6 (c - 0.5)) = 3000 m).
    static float coefficientOfMatching(std::int32_t matching);

    // The record the editor is bound to.
    const TransformerParameters* record() const { return m_pRecord; }
    kwxSlider* matchingSlider() const { return m_pMatching; }
    kwxSlider* primaryHighPassSlider() const { return m_pPrimaryHighPass; }
    kwxSlider* secondaryLowPassSlider() const { return m_pSecondaryLowPass; }
    kwxSlider* directContributionSlider() const { return m_pDirectContribution; }
    kwxSlider* fluxLeakageSlider() const { return m_pFluxLeakage; }
    kwxStaticBitmap* preview() const { return m_pPreview; }

protected:
    void clearControls() override;
    void CreateControls() override;

private:
    kwxSlider* createSlider(int id, const char* label, float minimum, float maximum, const char* valueText,
                            float fLog, const char* tip);
    void repairRecord();
    // The sliders are bound to the editor's copy (they write it while dragged, outside the lock); this step
    // carries the five slider fields from the copy into the module's record.
    void commitShown();
    void updateMatchingLabel();
    // The input drive (a sine, across) against the saturated core flux (up), from a transformer prepared
    // stand-alone at 44100 Hz from the shown record, drawn once into the picture's bitmap.
    void drawPreview();
    void OnSliderScroll(wxScrollEvent& event);
    void OnMatchingScroll(wxScrollEvent& event);
    void OnDoneClick(wxCommandEvent& event);

    TransformerParameters* m_pRecord = nullptr; // the module's
    TransformerParameters m_shown;              // the sliders' bound values
    kwxSlider* m_pMatching = nullptr;
    kwxSlider* m_pPrimaryHighPass = nullptr;
    kwxSlider* m_pSecondaryLowPass = nullptr;
    kwxSlider* m_pDirectContribution = nullptr;
    kwxSlider* m_pFluxLeakage = nullptr;
    kwxStaticBitmap* m_pPreview = nullptr;

    wxDECLARE_EVENT_TABLE();
};
