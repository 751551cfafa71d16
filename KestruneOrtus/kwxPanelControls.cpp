/*
 * Fallback for a face whose skin lacks its panel: logs the name, creates a bare window if none
 * exists, returns false.
 */
#include "kwxPanelControls.h"

bool kwxCreatePlainPanel(wxPanel* pPanel, wxWindow* pParent, const wxPoint& position, const char* xrcName)
{
    KWX_LOG(KWX_LOG_WARNING, "The skin has no panel %s: the face shows its background only", xrcName);
    if (pPanel->GetHandle() == nullptr)
        pPanel->Create(pParent, wxID_ANY, position, wxDefaultSize, wxTAB_TRAVERSAL);
    return false;
}
