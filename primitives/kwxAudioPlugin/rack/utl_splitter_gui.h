// The faces of the parallel section: the one-unit head of chain A or B with its caption, and the merge face with
// the two chains' pans, their blend and its readout, the invert switch and the centre button. GUI thread.
#pragma once

#include "kwxModulePanel.h"

class kwxControl;
class kwxPushButton;
class kwxStaticText;

class utl_splitter_a_gui : public kwxModulePanel {
public:
    utl_splitter_a_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                       const wxPoint& position);

    // The chain-B background and caption; called before the face is set up.
    bool setChainB();
    bool isChainB() const { return m_bChainB; }

    int getButtonMask() override { return 0; }
    wxString getBackgroundFileName() override;
    bool OnCreatePanelAndControls() override;
    void getButtonGroupPosition(int* x, int* y) override;
    void OnReflectGUI() override {}

private:
    bool m_bChainB = false;
};

class utl_splitter_merge_gui : public kwxModulePanel {
public:
    utl_splitter_merge_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                           const wxPoint& position);

    int getButtonMask() override { return 0; }
    wxString getBackgroundFileName() override { return "utl_splitter_merge_background.jpg"; }
    bool OnCreatePanelAndControls() override;
    void OnReflectGUI() override;
    int getLearnParameter(kwxControl* pControl) override;

    // The readout of a blend: "100 - m / m" with m the mix limited to 0..100 and truncated.
    static wxString blendText(float fMix);

private:
    void OnScrollPanA(wxScrollEvent& event);
    void OnScrollPanB(wxScrollEvent& event);
    void OnScrollMix(wxScrollEvent& event);
    void OnButtonInvert(wxCommandEvent& event);
    void OnButtonResetBlend(wxCommandEvent& event);
    void showBlend(float fMix);

    kwxControl* m_pPanA = nullptr;
    kwxControl* m_pPanB = nullptr;
    kwxControl* m_pMix = nullptr;
    kwxPushButton* m_pInvert = nullptr;
    kwxStaticText* m_pSayBlend = nullptr;

    wxDECLARE_EVENT_TABLE();
};
