/*
 * Finds a knob or slider by XRC name and returns it as a plain kwxControl, and gives a bare window
 * to a panel whose layout did not load.
 */
#include "kwxPanelControls.h"

#include "kwxKnob/kwxKnob.h"
#include "kwxSlider/kwxSlider.h"

bool kwxCreatePlainPanel(wxPanel* pPanel, wxWindow* pParent, const wxPoint& position, const char* xrcName)
{
    KWX_LOG(KWX_LOG_WARNING, "The skin has no panel %s: the face shows its background only", xrcName);
    // A panel that already has its native window keeps it; Create must not run twice on one
    // window.
    if (pPanel->GetHandle() == nullptr)
        pPanel->Create(pParent, wxID_ANY, position, wxDefaultSize, wxTAB_TRAVERSAL);
    return false;
}

kwxControl* kwxFindValueControl(wxWindow* pPanel, const char* xrcName)
{
    wxWindow* pWindow = pPanel->FindWindow(wxXmlResource::GetXRCID(xrcName));
    if (auto* pKnob = dynamic_cast<kwxKnob*>(pWindow))
        return pKnob;
    if (auto* pSlider = dynamic_cast<kwxSlider*>(pWindow))
        return pSlider;
    KWX_LOG(KWX_LOG_WARNING, pWindow == nullptr ? "The skin has no control %s" : "The skin's control %s is no knob or slider",
            xrcName);
    return nullptr;
}
