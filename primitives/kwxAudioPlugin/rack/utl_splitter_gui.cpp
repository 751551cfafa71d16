// The faces of the parallel section: the one-unit head of chain A or B with its caption, and the merge face with
// the two chains' pans, their blend and its readout, the invert switch and the centre button. GUI thread.
#include "utl_splitter_gui.h"

#include "utl_splitter.h"

#include "kwxControl/kwxControl.h"
#include "kwxLog/kwxLog.h"
#include "kwxPushButton/kwxPushButton.h"
#include "kwxStaticText/kwxStaticText.h"

#include <wx/xrc/xmlres.h>

#include <cmath>
#include <new>

namespace {

constexpr const char* kHeadLayout = "IDS_UTL_SPLITTER_GUI";
constexpr const char* kMergeLayout = "IDS_UTL_SPLITTER_MERGE_GUI";
constexpr float kCentre = 50.0f;

// The control named xrcName among the panel's descendants, or null (with a warning) when the skin has none or one
// of another class.
template <class C>
C* findControl(wxWindow* pPanel, const char* xrcName)
{
    wxWindow* pWindow = pPanel->FindWindow(wxXmlResource::GetXRCID(xrcName));
    C* pControl = dynamic_cast<C*>(pWindow);
    if (pControl == nullptr)
        kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING,
               pWindow == nullptr ? "The skin has no control %s" : "The skin's control %s is of another class",
               xrcName);
    return pControl;
}

// A skin without the face's layout: the window is created plainly, so set-up sizes a real window.
bool createPlainFace(wxPanel* pPanel, wxWindow* pParent, const wxPoint& position, const char* xrcName)
{
    kwxLog(__FILE__, __LINE__, KWX_LOG_WARNING, "The skin has no panel %s: the face shows its background only",
           xrcName);
    if (pPanel->GetHandle() == nullptr)
        pPanel->Create(pParent, wxID_ANY, position, wxDefaultSize, wxTAB_TRAVERSAL);
    return false;
}

} // namespace

// ================= chain head =================

utl_splitter_a_gui::utl_splitter_a_gui(wxWindow* parent, Vo_miscCoreAccess* core, Vo_miscNativeAccess* engine,
                                       const wxPoint& position)
    : kwxModulePanel(parent, core, engine, position)
{
}

bool utl_splitter_a_gui::setChainB()
{
    m_bChainB = true;
    return true;
}

wxString utl_splitter_a_gui::getBackgroundFileName()
{
    return m_bChainB ? "utl_splitter_b_background.jpg" : "utl_splitter_a_background.jpg";
}

void utl_splitter_a_gui::getButtonGroupPosition(int* x, int* y)
{
    *x = 674;
    *y = 4;
}

bool utl_splitter_a_gui::OnCreatePanelAndControls()
{
    if (!loadSkinPanel(kHeadLayout))
        return createPlainFace(this, getParentWindow(), getSlotPosition(), kHeadLayout);
    if (auto* pCaption = findControl<kwxStaticText>(this, "IDS_SAY_CHAIN"))
        pCaption->setLabel(wxString("Signal chain ") + (m_bChainB ? "B" : "A"));
    Layout();
    return true;
}

// ================= merge =================

wxBEGIN_EVENT_TABLE(utl_splitter_merge_gui, kwxModulePanel)
    EVT_COMMAND_SCROLL(XRCID("IDS_PAN_A"), utl_splitter_merge_gui::OnScrollPanA)
    EVT_COMMAND_SCROLL(XRCID("IDS_PAN_B"), utl_splitter_merge_gui::OnScrollPanB)
    EVT_COMMAND_SCROLL(XRCID("IDS_MIX"), utl_splitter_merge_gui::OnScrollMix)
    EVT_BUTTON(XRCID("IDS_INVERT"), utl_splitter_merge_gui::OnButtonInvert)
    EVT_BUTTON(XRCID("IDS_RESET_BLEND"), utl_splitter_merge_gui::OnButtonResetBlend)
wxEND_EVENT_TABLE()

utl_splitter_merge_gui::utl_splitter_merge_gui(wxWindow* parent, Vo_miscCoreAccess* core,
                                               Vo_miscNativeAccess* engine, const wxPoint& position)
    : kwxModulePanel(parent, core, engine, position)
{
}

bool utl_splitter_merge_gui::OnCreatePanelAndControls()
{
    if (!loadSkinPanel(kMergeLayout))
        return createPlainFace(this, getParentWindow(), getSlotPosition(), kMergeLayout);
    m_pPanA = findControl<kwxControl>(this, "IDS_PAN_A");
    m_pPanB = findControl<kwxControl>(this, "IDS_PAN_B");
    m_pMix = findControl<kwxControl>(this, "IDS_MIX");
    m_pInvert = findControl<kwxPushButton>(this, "IDS_INVERT");
    m_pSayBlend = findControl<kwxStaticText>(this, "IDS_SAY_BLEND");
    Layout();
    return true;
}

wxString utl_splitter_merge_gui::blendText(float fMix)
{
    // A stored mix may be anything: the readout stays within 0..100 (NaN reads as 0).
    const float fLimited = fMix > 100.0f ? 100.0f : (fMix >= 0.0f ? fMix : 0.0f);
    const int m = static_cast<int>(std::trunc(fLimited));
    return wxString::Format("%d/%d", 100 - m, m);
}

void utl_splitter_merge_gui::showBlend(float fMix)
{
    if (m_pSayBlend != nullptr)
        m_pSayBlend->setLabel(blendText(fMix));
}

void utl_splitter_merge_gui::OnReflectGUI()
{
    float fValue = 0.0f;
    getFloatParameter(KWX_STOCK_SPLITTER_PAN_A, &fValue);
    if (m_pPanA != nullptr)
        m_pPanA->setValue(fValue);
    getFloatParameter(KWX_STOCK_SPLITTER_PAN_B, &fValue);
    if (m_pPanB != nullptr)
        m_pPanB->setValue(fValue);
    getFloatParameter(KWX_STOCK_SPLITTER_MIX, &fValue);
    if (m_pMix != nullptr)
        m_pMix->setValue(fValue);
    showBlend(fValue);
    bool bInvert = true;
    getBoolParameter(KWX_STOCK_SPLITTER_SWITCH, &bInvert);
    if (m_pInvert != nullptr)
        m_pInvert->setState(bInvert, false);
}

int utl_splitter_merge_gui::getLearnParameter(kwxControl* pControl)
{
    if (pControl == nullptr)
        return kLearnByEvent;
    if (pControl == m_pPanA)
        return KWX_STOCK_SPLITTER_PAN_A;
    if (pControl == m_pPanB)
        return KWX_STOCK_SPLITTER_PAN_B;
    if (pControl == m_pMix)
        return KWX_STOCK_SPLITTER_MIX;
    if (pControl == m_pInvert)
        return KWX_STOCK_SPLITTER_SWITCH;
    return kLearnByEvent;
}

// None of the parallel section's ids is host-automatable: the values go to the module only.
void utl_splitter_merge_gui::OnScrollPanA(wxScrollEvent&)
{
    if (m_pPanA != nullptr)
        setFloatParameter(KWX_STOCK_SPLITTER_PAN_A, m_pPanA->getValue(), false);
}

void utl_splitter_merge_gui::OnScrollPanB(wxScrollEvent&)
{
    if (m_pPanB != nullptr)
        setFloatParameter(KWX_STOCK_SPLITTER_PAN_B, m_pPanB->getValue(), false);
}

void utl_splitter_merge_gui::OnScrollMix(wxScrollEvent&)
{
    if (m_pMix == nullptr)
        return;
    const float fMix = m_pMix->getValue();
    setFloatParameter(KWX_STOCK_SPLITTER_MIX, fMix, false);
    showBlend(fMix);
}

void utl_splitter_merge_gui::OnButtonInvert(wxCommandEvent&)
{
    if (m_pInvert != nullptr)
        setBoolParameter(KWX_STOCK_SPLITTER_SWITCH, m_pInvert->state, false);
}

void utl_splitter_merge_gui::OnButtonResetBlend(wxCommandEvent&)
{
    setFloatParameter(KWX_STOCK_SPLITTER_MIX, kCentre, false);
    OnReflectGUI();
}

// The splitters' panels: declared by the modules in the engine, made here beside their face.
template <class T, int N>
kwxModulePanel* utl_splitter_a<T, N>::createGUI(wxWindow* pParent, const wxPoint& position)
{
    if (pParent == nullptr)
        return nullptr;
    return new (std::nothrow) utl_splitter_a_gui(pParent, this, this->getEngine(), position);
}

template <class T, int N>
kwxModulePanel* utl_splitter_b<T, N>::createGUI(wxWindow* pParent, const wxPoint& position)
{
    // The chain-A head, switched to its chain-B background and caption before the editor sets it up.
    if (pParent == nullptr)
        return nullptr;
    auto* pPanel = new (std::nothrow) utl_splitter_a_gui(pParent, this, this->getEngine(), position);
    if (pPanel != nullptr)
        pPanel->setChainB();
    return pPanel;
}

template kwxModulePanel* utl_splitter_a<float, 0>::createGUI(wxWindow*, const wxPoint&);
template kwxModulePanel* utl_splitter_a<double, 1>::createGUI(wxWindow*, const wxPoint&);
template kwxModulePanel* utl_splitter_b<float, 0>::createGUI(wxWindow*, const wxPoint&);
template kwxModulePanel* utl_splitter_b<double, 1>::createGUI(wxWindow*, const wxPoint&);
