// The editor of a cabinet's inner size: width, height and depth in inches on three sliders, written back into
// the module's record in metres by "Done" only (the close box discards). Opened by the tweak window's cabinet
// page; GUI thread, the record read and written under the engine lock.
#pragma once

#include "kwxTweakEditor.h"
#include "kwxTweakRecords.h"

class kwxSlider;

class TweakModuleCabinetBox : public kwxTweakEditor {
    wxDECLARE_DYNAMIC_CLASS(TweakModuleCabinetBox);

public:
    static constexpr int kWidthId = 10000;
    static constexpr int kHeightId = 10001;
    static constexpr int kDepthId = 10002;
    // Centimetres per inch of the stored sizes (2.56, as the stored records have always been read).
    static constexpr double kCentimetresPerInch = 2.56;

    TweakModuleCabinetBox() = default;
    TweakModuleCabinetBox(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                          const wxSize& size, long style);

    // Binds the record and shows its sizes in inches, each clamped to its slider; false when the module is gone.
    bool setStruct(CabinetBoxParameters* pRecord);

    static float inchesOf(float metres);
    static float metresOf(float inches);

    CabinetBoxParameters* record() const { return m_pRecord; }
    kwxSlider* widthSlider() const { return m_pWidth; }
    kwxSlider* heightSlider() const { return m_pHeight; }
    kwxSlider* depthSlider() const { return m_pDepth; }

protected:
    void clearControls() override;
    void CreateControls() override;

private:
    kwxSlider* makeSlider(int id, const char* label, float minimum, float maximum);
    void OnSDoneClick(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    CabinetBoxParameters* m_pRecord = nullptr; // the module's
    // The sliders' bound values, inches; nothing reaches the record before "Done".
    float m_fDepth = 0.0f;
    float m_fHeight = 0.0f;
    float m_fWidth = 0.0f;
    kwxSlider* m_pWidth = nullptr;
    kwxSlider* m_pHeight = nullptr;
    kwxSlider* m_pDepth = nullptr;

    wxDECLARE_EVENT_TABLE();
};
