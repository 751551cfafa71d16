// The drop-down lists of the harmonic distortion, oscilloscope and transient dialogs: items that carry their
// integer values as client data, the item of a setting selected, and the value of a selection read back.
#include "kwxAnalysisChoice.h"

#include <cmath>
#include <cstdint>

void kwxFillAnalysisChoice(wxChoice* pChoice, const std::vector<kwxAnalysisChoiceItem>& items, float fSetting)
{
    if (pChoice == nullptr)
        return;
    const bool bComparable = std::isfinite(fSetting) && std::fabs(fSetting) < 2.0e9f;
    const int iSetting = bComparable ? static_cast<int>(fSetting) : 0;
    int iSelect = wxNOT_FOUND;
    for (const kwxAnalysisChoiceItem& item : items) {
        const int iIndex = pChoice->Append(wxString::FromUTF8(item.text),
                                           reinterpret_cast<void*>(static_cast<std::intptr_t>(item.value)));
        if (iSelect == wxNOT_FOUND && bComparable && item.value == iSetting)
            iSelect = iIndex;
    }
    if (iSelect != wxNOT_FOUND)
        pChoice->SetSelection(iSelect);
}

bool kwxAnalysisChoiceValue(wxChoice* pChoice, int iSelection, int& iValue)
{
    if (pChoice == nullptr || iSelection < 0 || static_cast<unsigned>(iSelection) >= pChoice->GetCount() ||
        !pChoice->HasClientUntypedData())
        return false;
    iValue = static_cast<int>(reinterpret_cast<std::intptr_t>(pChoice->GetClientData(iSelection)));
    return true;
}
