// The standalone program's modal dialogs in nesting order, and the innermost-out end of a close.
#include "kwxLiveModalStack.h"

#include "kwxLog/kwxLog.h"

#include <wx/dialog.h>

#include <algorithm>

kwxLiveModalStack::kwxLiveModalStack()
{
    Register();
}

kwxLiveModalStack::~kwxLiveModalStack()
{
    Unregister();
}

bool kwxLiveModalStack::endInnermost()
{
    if (m_dialogs.empty())
        return false;
    wxDialog* pInnermost = m_dialogs.back();
    if (pInnermost->IsModal()) {
        KWX_LOG(KWX_LOG_STATUS, "Closing: the dialog \"%s\" ends first",
                static_cast<const char*>(pInnermost->GetTitle().utf8_str()));
        pInnermost->EndModal(wxID_CANCEL);
    }
    return true;
}

int kwxLiveModalStack::Enter(wxDialog* pDialog)
{
    m_dialogs.push_back(pDialog);
    return wxID_NONE;
}

void kwxLiveModalStack::Exit(wxDialog* pDialog)
{
    const auto entry = std::find(m_dialogs.rbegin(), m_dialogs.rend(), pDialog);
    if (entry != m_dialogs.rend())
        m_dialogs.erase(std::next(entry).base());
}
