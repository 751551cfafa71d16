// The editor of a module's feedback loop: the magnitude of the signed feedback coefficient on a slider and its
// sign on the "Inverted" box, written under the engine lock at every control change and heard once the tweak
// window has prepared the module again. Opened by the tweak window's feedback page; GUI thread.
#pragma once

#include "kwxTweakEditor.h"

class kwxSlider;
class wxCheckBox;

class TweakModuleNFB : public kwxTweakEditor {
    wxDECLARE_DYNAMIC_CLASS(TweakModuleNFB);

public:
    static constexpr int kCoefficientId = 10001;
    static constexpr int kInvertedId = 10110;
    static constexpr int kDone = 1; // what Done ends the run with

    TweakModuleNFB() = default;
    TweakModuleNFB(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                   const wxSize& size, long style);

    // Shows the coefficient (magnitude on the slider, a negative sign as Inverted), read under the engine lock;
    // the coefficient is not written. false when the module is gone.
    bool setStruct(float* pCoefficient, Vo_miscCoreAccess* pModule);
    // Writes the controls into the coefficient under the engine lock: the slider's value, negated when Inverted.
    void apply();

    // What the editor is bound to: the record field and the module that owns it.
    const float* coefficient() const { return m_pCoefficientValue; }
    const Vo_miscCoreAccess* module() const { return m_pModule; }
    kwxSlider* coefficientSlider() const { return m_pCoefficient; }
    wxCheckBox* invertedBox() const { return m_pInverted; }

protected:
    void clearControls() override;
    void CreateControls() override;

private:
    void OnCoefficientScroll(wxScrollEvent& event);
    void OnInvertedClick(wxCommandEvent& event);
    void OnDoneClick(wxCommandEvent& event);

    float* m_pCoefficientValue = nullptr;  // the module's record field
    Vo_miscCoreAccess* m_pModule = nullptr; // the record's owner, as the opener names it
    kwxSlider* m_pCoefficient = nullptr;
    wxCheckBox* m_pInverted = nullptr;

    wxDECLARE_EVENT_TABLE();
};
