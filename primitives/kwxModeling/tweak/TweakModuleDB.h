// The editor of one level of a module: a slider in decibels whose every move writes the level and the matching
// gain and reciprocal into each element of the module's two arrays, heard at once. Opened by the tweak window's
// level pages (single- or double-precision arrays); GUI thread, each write under the engine lock.
#pragma once

#include "kwxTweakEditor.h"

class kwxSlider;

class TweakModuleDB : public kwxTweakEditor {
    wxDECLARE_DYNAMIC_CLASS(TweakModuleDB);

public:
    static constexpr int kLevelId = 10001;
    static constexpr int kDone = 1; // what "Done" ends the run with

    TweakModuleDB() = default;
    TweakModuleDB(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                  const wxSize& size, long style);

    // Binds the level (shown, checked, clamped to -32 .. 32 dB and written back) and the arrays of one
    // precision; the arrays are written only when the slider moves. false when the module is gone.
    bool setStruct(float* pLevelDB, float* pGains, float* pReciprocalGains, int iCount);
    bool setStruct(double* pLevelDB, double* pGains, double* pReciprocalGains, int iCount);

    kwxSlider* levelSlider() const { return m_pLevel; }
    // The bound level and arrays (those of the other precision are null) and the element count.
    void* level() const { return m_pLevelFloat != nullptr ? static_cast<void*>(m_pLevelFloat) : m_pLevelDouble; }
    void* gains() const { return m_pGainsFloat != nullptr ? static_cast<void*>(m_pGainsFloat) : m_pGainsDouble; }
    void* reciprocals() const
    {
        return m_pReciprocalsFloat != nullptr ? static_cast<void*>(m_pReciprocalsFloat) : m_pReciprocalsDouble;
    }
    int count() const { return m_iCount; }
    // The gain of a level in single precision, and its reciprocal (a silent level gives 0 and 1).
    static float gainOf(float levelDB);
    static float reciprocalOf(float gain);

protected:
    void clearControls() override;
    void CreateControls() override;
    bool isCentred() const override { return false; }

private:
    void bindLevel();
    void storeLevel();
    void writeArrays(float gain, float reciprocal);
    void OnLevelScroll(wxScrollEvent& event);
    void OnSDoneClick(wxCommandEvent& event);

    // The module's level, in the precision of its page (one of the two is set).
    float* m_pLevelFloat = nullptr;
    double* m_pLevelDouble = nullptr;
    float* m_pGainsFloat = nullptr;
    float* m_pReciprocalsFloat = nullptr;
    double* m_pGainsDouble = nullptr;
    double* m_pReciprocalsDouble = nullptr;
    int m_iCount = 0;
    // The slider's bound value; copied into the module's level under the engine lock.
    float m_fShownLevel = 0.0f;
    kwxSlider* m_pLevel = nullptr;

    wxDECLARE_EVENT_TABLE();
};
